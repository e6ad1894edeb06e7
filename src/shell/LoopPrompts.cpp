/*
 * Puts up the loop safety prompts around operations that move the loop current or PV, naming the
 * device from the link's record; when the setting is off, ConfirmManual answers true and
 * MayReturnToAutomatic shows nothing.
 */
#include "shell/LoopPrompts.h"

#include "platform/MessageBox.h"
#include "shell/PageHost.h"

namespace loop_prompts {

// Any nonzero stored value counts as on.
bool Enabled(IPageHost& host) { return host.Profile().GetInt(profile::kLoopPrompts) != 0; }

// Example: tag "PT-101" and model "3051" at address 2 give "PT-101 (3051) at polling address 2";
// with no record, "the device at polling address 2". The model is looked up only when the link has
// a record.
QString DeviceName(IPageHost& host, int address) {
    CHartComm& comm = host.Comm();
    const CHartDevice* d = comm.FindDevice(address);
    const QString tag = d ? d->m_strTag.trimmed() : QString();
    const QString model = d ? comm.GetDeviceTypeName(address).trimmed() : QString();
    QString name = tag.isEmpty() ? QStringLiteral("the device") : tag;
    if (!model.isEmpty())
        name += QStringLiteral(" (%1)").arg(model);
    return name + QStringLiteral(" at polling address %1").arg(address);
}

namespace {
// The box's text is the prompt, a blank line and "Device:" with the name; it is marked as a loop
// prompt before it is shown.
int Prompt(IPageHost& host, int address, const QString& text, vmc::BoxIcon icon, int buttons) {
    vmc::BoxRecord box{vmc::ProgramTitle(),
                       text + QStringLiteral(".\n\nDevice: ") + DeviceName(host, address), icon, buttons};
    box.loopPrompt = true;
    return vmc::MessageBoxes().Show(box);
}
} // namespace

// Only OK counts as confirmation; any other button returns false.
bool ConfirmManual(IPageHost& host, int address) {
    if (!Enabled(host))
        return true;
    return Prompt(host, address, ManualText(), vmc::BoxIcon::Warning, vmc::MB_OKCANCEL) == vmc::IDOK;
}

// The box's result is not used.
void MayReturnToAutomatic(IPageHost& host, int address) {
    if (Enabled(host))
        Prompt(host, address, AutomaticText(), vmc::BoxIcon::Information, vmc::MB_OK);
}

} // namespace loop_prompts
