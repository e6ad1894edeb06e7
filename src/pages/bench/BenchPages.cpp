/*
 * Registers the bench dialogs with the page catalog under their command ids. Each entry builds its
 * dialog on the host's dialog parent and runs it modally. Remote Control first runs a setup
 * dialog, and its choices live on in a shared object held by the catalog entry.
 */
#include "pages/bench/BenchPages.h"

#include "pages/bench/AutoCalibrationForTemp.h"
#include "pages/bench/BenchPorts.h"
#include "pages/bench/ChamberControlDlg.h"
#include "pages/bench/DeviceSettingDlg.h"
#include "pages/bench/ModbusDlg.h"
#include "pages/bench/RemoteControlDlg.h"
#include "pages/bench/RemoteSetupDlg.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "shell/PageCatalog.h"
#include "shell/PageHost.h"

#include <memory>

namespace {

// "Remote Control": the serial settings first (the choices of the time before are shown again),
// then the multimeter window on the chosen port of the port map.
void OpenRemoteControl(IPageHost& host, CRemoteSetup& last) {
    // The setup dialog comes back until a port above 0 is chosen or the user cancels. Each pass
    // starts from the choices of the pass before.
    for (;;) {
        CRemoteSetupDlg setup(last, OpenableBenchPorts(host), host.DialogParent());
        if (setup.exec() != QDialog::Accepted)
            return;
        last = setup.Choices();
        if (last.port > 0)
            break;
        vmc::ShowBox(QStringLiteral("ERROR"), QStringLiteral("ComPort를 설정해주세요"));
    }
    // The chosen port is looked up again in the port map; a port that is no longer there gives an
    // empty path, a message and no window.
    const QString path = BenchPortPath(host, last.port);
    if (path.isEmpty()) {
        vmc::ShowBox(QStringLiteral("COMPORT OPEN FAIL "), QStringLiteral("ComPort가 검색되지 않았습니다."));
        return;
    }
    CRemoteControlDlg dlg(host, last.Line(path.toStdString()), last.port, host.DialogParent());
    dlg.exec();
}

} // namespace

void RegisterBenchPages(CPageCatalog& catalog) {
    catalog.Register(res::ID_AUTOCAL_TEMP, [](IPageHost& host) {
        CAutoCalibrationForTemp sheet(host, host.DialogParent());
        sheet.exec();
    });
    catalog.Register(res::ID_CHAMBER_CONTROLLER, [](IPageHost& host) {
        CChamberControlDlg dlg(host, host.DialogParent());
        dlg.exec();
    });
    catalog.Register(res::ID_DEVICE_SETTING, [](IPageHost& host) {
        CDeviceSettingDlg dlg(host, host.DialogParent());
        dlg.exec();
    });
    catalog.Register(res::ID_MODBUS, [](IPageHost& host) {
        CModbusDlg dlg(host, host.DialogParent());
        dlg.exec();
    });
    // The shared pointer is captured by value, so one CRemoteSetup lasts as long as the catalog
    // entry and carries the choices from one opening to the next.
    catalog.Register(res::ID_REMOTE_CONTROL, [last = std::make_shared<CRemoteSetup>()](IPageHost& host) {
        OpenRemoteControl(host, *last);
    });
}
