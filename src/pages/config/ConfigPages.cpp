/*
 * Binds two command ids to handlers; each handler builds its dialog for the host, parents it to
 * the host's dialog parent and runs it modally until it closes.
 */
#include "pages/config/ConfigPages.h"

#include "pages/config/ConfigurationDialog.h"
#include "pages/records/CalibrationRecordDialog.h"
#include "resources/CommandIds.h"
#include "shell/PageCatalog.h"
#include "shell/PageHost.h"

void RegisterConfigPages(CPageCatalog& catalog) {
    catalog.Register(res::ID_CONFIGURATION_FILES, [](IPageHost& host) {
        CConfigurationDialog dlg(host, host.DialogParent());
        dlg.exec();
    });
    catalog.Register(res::ID_CALIBRATION_RECORD, [](IPageHost& host) {
        CCalibrationRecordDialog dlg(host, host.DialogParent());
        dlg.exec();
    });
}
