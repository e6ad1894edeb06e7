#pragma once
// The loop safety prompts a handheld gives around anything that moves the loop current or the
// PV (span, zero, sensor zero, loop test, DAC trims, range and transfer function writes, totalizer
// reset, polling address changes): before, "Set the control loop to manual" with the device
// named; after, "The loop may be returned to automatic control". One setting turns them off.
#include "shell/Profile.h"

#include <QString>

class IPageHost;

namespace profile {
inline constexpr CProfileKey kLoopPrompts{"Prompts", "LoopSafety", 1, 0, 1};
} // namespace profile

namespace loop_prompts {

bool Enabled(IPageHost& host);
// The device as the prompts name it: tag, model and polling address.
QString DeviceName(IPageHost& host, int address);
// Before: true when the user has set the loop to manual (OK) or prompts are off; false on Cancel.
bool ConfirmManual(IPageHost& host, int address);
// After: the loop may go back to automatic control.
void MayReturnToAutomatic(IPageHost& host, int address);

inline QString ManualText() { return QStringLiteral("Set the control loop to manual"); }
inline QString AutomaticText() { return QStringLiteral("The loop may be returned to automatic control"); }

} // namespace loop_prompts
