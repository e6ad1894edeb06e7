/*
 * Builds and runs the main window: it creates the link, its relay, the audit log and the four
 * views, wires the menus' commands into OnCommand, and passes link and connection commands to
 * CLinkCommands and search and page commands to CDeviceCommands. The constructor lays everything
 * out and hooks the relay's com-state and port-lost callbacks; OnCreate must follow it to
 * configure and connect the link. Commands pass through IsCommandAvailable first, which also
 * decides which menu items are enabled. The left splitter's sizes are forced from the option
 * form's collapsed flag rather than from the user's dragging.
 */
#include "shell/MainFrame.h"

#include "hart/AuditLog.h"
#include "hart/widgets/RightCodeView.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "resources/Menus.h"
#include "resources/Strings.h"
#include "shell/AboutDialog.h"
#include "shell/App.h"
#include "shell/DeviceCommands.h"
#include "shell/DeviceListView.h"
#include "shell/DeviceTree.h"
#include "shell/ExternalProgram.h"
#include "shell/FrameMenus.h"
#include "shell/LinkCommands.h"
#include "shell/SearchOption.h"
#include "shell/StatusPanes.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

using namespace res;

namespace {

// Heights in pixels the option pane gets when its form is collapsed or expanded; the tree takes
// the rest of the left column.
constexpr int kCollapsedOptionHeight = 112;
constexpr int kExpandedOptionHeight = 250;

// Returns the chosen existing file, or an empty string when the dialog is cancelled or nothing was
// selected.
QString ChooseTextFile(QWidget* parent) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    dlg.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
    dlg.selectFile(QStringLiteral("*.txt"));
    dlg.setOption(QFileDialog::ReadOnly, false);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().front();
}

} // namespace

// The relay is built from the link, which works because the link member is declared, and so
// constructed, before it.
CMainFrame::CMainFrame(CVMC70App& app)
    : m_app(app), m_wndHartComm(std::make_unique<CHartComm>()), m_relay(std::make_unique<CLinkRelay>(*m_wndHartComm)),
      m_frameMonitor(std::make_unique<CExternalProgram>(QStringLiteral("framedebug"), QStringLiteral("FrameDebug"))),
      m_autoCalibration(std::make_unique<CExternalProgram>(QStringLiteral("autocal"),
                                                           QStringLiteral("Auto Calibration for Pressure Transmitter"))),
      m_chooseTextFile(&ChooseTextFile),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(res::TitleText());
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    resize(880, 700);

    // The command objects exist before the views and menus, whose callbacks reach them.
    m_linkCommands = std::make_unique<CLinkCommands>(*this);
    m_deviceCommands = std::make_unique<CDeviceCommands>(*this);
    BuildViews();
    // Every menu, tool bar and pop-up command goes back through OnCommand.
    m_menus = std::make_unique<CFrameMenus>(*this, app.MenuResource(), [this](int id) { OnCommand(id); });
    m_tree->SetPopupMenu(m_menus->TreePopup());
    // The status panes arrive after the views; SetMessageText and UpdatePollingPane check for them
    // because of that order.
    m_status = new CStatusPanes(statusBar());
    m_menus->SetChecked(ID_VIEW_TOOLBAR, true);
    m_menus->SetChecked(ID_VIEW_STATUS_BAR, true);
    m_menus->SetChecked(ID_FRAME_DEBUG, false);
    // Needs m_menus, so it runs after the menus exist.
    ApplyCommandStates();

    // Every write the program makes, whichever window makes it, is kept in the audit log.
    QString auditPath = app.Profile().GetString(QStringLiteral("Records"), QStringLiteral("AuditLog")).trimmed();
    // An empty or blank setting falls back to the audit log's default path.
    if (auditPath.isEmpty())
        auditPath = hart::AuditLog::DefaultPath();
    m_audit = std::make_unique<hart::AuditLog>(auditPath);
    m_audit->Attach(*m_wndHartComm);

    m_relay->SetDeviceTree(m_tree->Handle());
    // The hook runs for every com-state change; the health column is refreshed only when the link
    // returns to idle, i.e. after an exchange ends.
    m_relay->SetComStateHook([this](int state, int retry) {
        m_status->OnComState(state, retry);
        // Every answer may change a device's status bits; the list keeps its health column current.
        if (m_list && state == hart::IDLE_COM_STATE)
            m_list->RefreshHealth();
    });
    m_relay->SetPortLostHook([this](int error) { m_linkCommands->OnPortLost(error); });
}

// External programs are closed first; the guard in CloseExternalPrograms makes this harmless after
// closeEvent already did it.
CMainFrame::~CMainFrame() {
    CloseExternalPrograms();
    // The hooks that capture this are cleared before members go, so a disconnect below does not
    // call back into the frame being destroyed.
    m_wndHartComm->SetTransactionHook(nullptr);
    m_relay->SetComStateHook(nullptr);
    m_relay->SetPortLostHook(nullptr);
    if (m_wndHartComm->IsConnected())
        m_wndHartComm->Disconnect();
}

// The window is two columns: tree over search options on the left, device list over code view on
// the right.
void CMainFrame::BuildViews() {
    auto* columns = new QSplitter(Qt::Horizontal, this);
    columns->setObjectName(QStringLiteral("splitter"));
    m_leftSplitter = new QSplitter(Qt::Vertical, columns);
    auto* right = new QSplitter(Qt::Vertical, columns);

    m_list = new CVMC70View(*m_wndHartComm);
    // The tree is given the list so it can keep the list's rows in step with its own.
    m_tree = new CLeftView(*this, *m_list);
    m_option = new CSearchOption;
    m_codeView = new CRightCodeView(*m_relay);
    // The form keeps its size and its pane shows as much of it as the pane's height allows.
    auto* optionPane = new QScrollArea;
    optionPane->setObjectName(QStringLiteral("optionPane"));
    optionPane->setWidget(m_option);
    // Resizable inside a scroll area with both scroll bars off, so a short pane just clips the
    // form.
    optionPane->setWidgetResizable(true);
    optionPane->setFrameShape(QFrame::NoFrame);
    optionPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionPane->setMinimumHeight(0);
    m_leftSplitter->addWidget(m_tree);
    m_leftSplitter->addWidget(optionPane);
    // The tree may collapse to nothing; the option pane may not.
    m_leftSplitter->setCollapsible(0, true);
    m_leftSplitter->setCollapsible(1, false);
    right->addWidget(m_list);
    right->addWidget(m_codeView);
    m_leftSplitter->setSizes({450, kCollapsedOptionHeight});
    right->setSizes({210, 140});
    // The initial column split matches the 880-pixel window width; only the right column stretches
    // on resize.
    columns->setSizes({355, 880 - 355});
    columns->setStretchFactor(1, 1);
    setCentralWidget(columns);

    // The option pane's height follows its "SHOW"/"HIDE" button, not the splitter handle.
    connect(m_leftSplitter, &QSplitter::splitterMoved, this, [this] { ApplyOptionPaneHeight(); });
    // The option form's search button runs the same command as the menu item.
    m_option->SetSearchCommand([this] { OnCommand(ID_SEARCH_DEVICE); });
    m_option->SetCollapseHook([this](bool collapsed) {
        m_bOptionCollapsed = collapsed;
        ApplyOptionPaneHeight();
    });
}

// Must run once after construction; the starting flag is cleared only after the first connect so
// its failure stays silent.
void CMainFrame::OnCreate() {
    m_linkCommands->ConfigureLink();
    m_linkCommands->ConnectAtStart();
    m_bStarting = false;
    const int mode = m_app.Profile().GetInt(profile::kDetectMode);
    // Modes 1 and 2 go through the command so the menu check, the stored setting and the tree
    // names are updated; any other stored value is kept without a menu check.
    if (mode == 2)
        OnCommand(ID_VIEW_UNIQUEID);
    else if (mode == 1)
        OnCommand(ID_VIEW_TAG);
    else
        m_nDetectMode = mode;
    // The polling pane keeps its template until a device becomes current.
}

int CMainFrame::ConfiguredRetryCount() const { return m_app.m_nRetryCount; }

CProfile& CMainFrame::Profile() { return m_app.Profile(); }

CComPortMap* CMainFrame::PortMap() { return &m_app.PortMap(); }

QString CMainFrame::BenchFolder() { return m_app.BenchFolder(); }

// The text is kept even before the status panes exist; an empty text also resets the code view's
// status display.
void CMainFrame::SetMessageText(const QString& text) {
    m_strMessageText = text;
    if (m_status)
        m_status->SetMessageText(text);
    if (text.isEmpty())
        vmc::SendMessage(m_relay->CodeView(), vmc::WM_HART_STATUSRESET, 0, 0);
}

void CMainFrame::UpdatePollingPane() {
    if (m_status)
        m_status->UpdatePolling(m_wndHartComm->GetPollingAddress());
}

void CMainFrame::ResetReceiver() {
    m_relay->SetReceiver({});
    SetMessageText(QString());
}

// The Data Trend menu also needs its command to be available, so it can stay disabled while device
// menus are on.
void CMainFrame::EnableDeviceMenus(bool on) {
    m_bDeviceMenus = on;
    m_menus->SetTopLevelEnabled(kTransmitterMenuPosition, on);
    m_menus->SetTopLevelEnabled(kDataTrendMenuPosition, on && IsCommandAvailable(ID_DATA_TREND));
}

// Page commands are answered by the device commands; of the rest only the fixed list is available,
// and any other id is disabled and ignored.
bool CMainFrame::IsCommandAvailable(int id) const {
    if (m_deviceCommands->IsPageCommand(id))
        return m_deviceCommands->IsAvailable(id);
    switch (id) {
    case ID_COM_SETUP:
    case ID_COM_CONNECT:
    case ID_APP_EXIT:
    case ID_SEARCH_DEVICE:
    case ID_FRAME_DEBUG:
    case ID_FILE_OPEN_TEXT:
    case ID_VIEW_TAG:
    case ID_VIEW_UNIQUEID:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_APP_ABOUT:
    case ID_POLLING_ADDRESS_SETTING: return true;
    default: return false;
    }
}

// Device menus are re-applied from the stored flag so the per-item pass does not leave them out of
// step.
void CMainFrame::ApplyCommandStates() {
    for (int id : m_menus->CommandIds())
        m_menus->SetEnabled(id, IsCommandAvailable(id));
    EnableDeviceMenus(m_bDeviceMenus);
}

void CMainFrame::OnCommand(int id) {
    // Unavailable commands are dropped here as well, whatever sent them.
    if (!IsCommandAvailable(id))
        return;
    if (m_deviceCommands->IsPageCommand(id)) {
        m_deviceCommands->OnPageCommand(id);
        return;
    }
    switch (id) {
    case ID_COM_SETUP: m_linkCommands->OnComSetup(); break;
    case ID_COM_CONNECT: m_linkCommands->OnComConnect(); break;
    case ID_SEARCH_DEVICE: m_deviceCommands->OnSearch(); break;
    case ID_POLLING_ADDRESS_SETTING: m_deviceCommands->OnPollingAddressSetting(); break;
    case ID_APP_EXIT: OnExit(); break;
    case ID_FRAME_DEBUG: OnFrameDebug(); break;
    case ID_FILE_OPEN_TEXT: OnOpenTextFile(); break;
    case ID_VIEW_TAG: SetDetectMode(1); break;
    case ID_VIEW_UNIQUEID: SetDetectMode(2); break;
    // The menu check follows the bar's visibility after the toggle.
    case ID_VIEW_TOOLBAR: {
        QToolBar* bar = m_menus->ToolBar();
        bar->setVisible(!bar->isVisible());
        m_menus->SetChecked(ID_VIEW_TOOLBAR, bar->isVisible());
        break;
    }
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        m_menus->SetChecked(ID_VIEW_STATUS_BAR, statusBar()->isVisible());
        break;
    case ID_APP_ABOUT: m_app.OnAppAbout(); break;
    default: break;
    }
}

void CMainFrame::SetDetectMode(int mode) {
    m_menus->SetChecked(ID_VIEW_TAG, mode == 1);
    m_menus->SetChecked(ID_VIEW_UNIQUEID, mode == 2);
    m_nDetectMode = mode;
    m_app.Profile().WriteInt(profile::kDetectMode, mode);
    // Asks the tree to rename its rows for the new naming mode.
    vmc::SendMessage(m_tree->Handle(), vmc::WM_TREE_RENAME, static_cast<vmc::WPARAM>(-1), -1);
}

// Example: a 562-pixel column collapsed gives 450 to the tree and 112 to the options; a 100-pixel
// column gives the tree max(0, -12) = 0 and the options all 100.
void CMainFrame::ApplyOptionPaneHeight() {
    const int total = m_leftSplitter->height();
    const int option = m_bOptionCollapsed ? kCollapsedOptionHeight : kExpandedOptionHeight;
    const int tree = std::max(0, total - option);
    // The option pane gets total minus tree, so the two sizes always add up to the column height.
    m_leftSplitter->setSizes({tree, total - tree});
}

// Resize and show re-apply the heights, since the splitter would otherwise distribute the new
// height on its own.
void CMainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    ApplyOptionPaneHeight();
}

void CMainFrame::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    ApplyOptionPaneHeight();
}

// Only OK closes; the close runs through closeEvent.
void CMainFrame::OnExit() {
    if (vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Do you exit %1?").arg(vmc::ProgramTitle()),
                     vmc::BoxIcon::Question, vmc::MB_OKCANCEL) == vmc::IDOK)
        close();
}

// An empty path means the choice was cancelled; otherwise the file goes to whatever opener is
// installed.
void CMainFrame::OnOpenTextFile() {
    const QString path = m_chooseTextFile(this);
    if (path.isEmpty())
        return;
    if (!m_openUrl(QUrl::fromLocalFile(path)))
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("No program on this desktop opens \"%1\".").arg(path),
                     vmc::BoxIcon::Warning);
}

// Toggles the frame monitor; a failed start turns the flag back off so the menu check matches.
void CMainFrame::OnFrameDebug() {
    m_bFrameDebug = !m_bFrameDebug;
    if (m_bFrameDebug) {
        QString error;
        if (!m_frameMonitor->Start(&error)) {
            m_bFrameDebug = false;
            vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("The frame monitor could not be started.\n%1").arg(error),
                         vmc::BoxIcon::Error);
        }
    } else {
        m_frameMonitor->Close();
    }
    m_menus->SetChecked(ID_FRAME_DEBUG, m_bFrameDebug);
}

// The flag makes this run once, whether the close event or the destructor gets there first; only
// programs that were started are closed.
void CMainFrame::CloseExternalPrograms() {
    if (m_bClosed)
        return;
    m_bClosed = true;
    if (m_autoCalibration->WasStarted())
        m_autoCalibration->Close();
    if (m_frameMonitor->WasStarted())
        m_frameMonitor->Close();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    CloseExternalPrograms();
    QMainWindow::closeEvent(e);
}
