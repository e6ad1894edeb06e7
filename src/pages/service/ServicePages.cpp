/*
 * Binds each service menu command to a function that builds the matching dialog or property sheet
 * on the stack, parented to the host's dialog parent, and runs it modally. The object lives only
 * until that run returns.
 */
#include "pages/service/ServicePages.h"

#include "pages/service/CalibPropSheet.h"
#include "pages/service/SelfCompensation.h"
#include "pages/service/ServiceDialogs.h"
#include "pages/service/TemperatureDialogs.h"
#include "resources/CommandIds.h"
#include "shell/PageCatalog.h"
#include "shell/PageHost.h"

namespace {
template <class D> void Run(IPageHost& host) {
    D dlg(host, host.DialogParent());
    dlg.exec();
}
// Property sheets are run through DoModal, not exec.
template <class S> void RunSheet(IPageHost& host) {
    S sheet(host, host.DialogParent());
    sheet.DoModal();
}
} // namespace

void RegisterServicePages(CPageCatalog& catalog) {
    catalog.Register(res::ID_FOR_DEBUG, Run<CForDebugDlg>);
    catalog.Register(res::ID_TEST_MODE, Run<CTestModeDlg>);
    catalog.Register(res::ID_CFG_MULT, Run<CCfgMultDlg>);
    catalog.Register(res::ID_AUTO_ZEROING, Run<CAutoZeroingDlg>);
    catalog.Register(res::ID_INITIALIZE_TEMP, Run<CInitializeForTempDlg>);
    catalog.Register(res::ID_IMSI2, Run<CCJChangeDlg>);
    catalog.Register(res::ID_SELF_COMPENSATION, RunSheet<CSelfComPropSheet>);
    catalog.Register(res::ID_IMSI, Run<CCalibPropSheet>);
}
