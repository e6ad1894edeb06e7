#include "pages/bench/BenchPages.h"

#include "pages/bench/AutoCalibrationForTemp.h"
#include "pages/bench/ChamberControlDlg.h"
#include "pages/bench/DeviceSettingDlg.h"
#include "pages/bench/ModbusDlg.h"
#include "resources/CommandIds.h"
#include "shell/PageCatalog.h"
#include "shell/PageHost.h"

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
}
