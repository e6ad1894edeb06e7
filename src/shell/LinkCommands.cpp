/*
 * Drives the serial link to the HART modem from the frame's side: it copies the program's port and
 * timing settings into the link, connects and disconnects on the user's commands and at start,
 * applies the Com. Setup dialog, and reacts when the port goes away. Each path ends by telling the
 * device tree through WM_HART_CONNECT, updating the connect menu caption and, where there is
 * something to say, the message pane. Device menus stay disabled after every one of these paths
 * until a search finds devices again.
 */
#include "shell/LinkCommands.h"

#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "shell/App.h"
#include "shell/ComSetupDialog.h"
#include "shell/FrameMenus.h"
#include "shell/LoopPrompts.h"
#include "shell/MainFrame.h"

#include <cstring>

CLinkCommands::CLinkCommands(CMainFrame& frame) : m_frame(frame) {}

// Text naming the link for messages: a fixed phrase for the simulated loop, the bare device path
// when a port override is set, otherwise the COM number with its path, e.g. COM 3 on /dev/ttyUSB0
// gives "COM 3 (/dev/ttyUSB0)".
QString CLinkCommands::PortDescription() const {
    CVMC70App& app = m_frame.App();
    if (app.IsSimulated())
        return QStringLiteral("the simulated loop");
    const QString path = QString::fromStdString(m_frame.Comm().CurrentPortName());
    if (!app.PortOverride().empty())
        return path;
    return QStringLiteral("COM %1 (%2)").arg(m_frame.Comm().GetComPort()).arg(path);
}

void CLinkCommands::ConfigureLink() {
    CVMC70App& app = m_frame.App();
    CHartComm& comm = m_frame.Comm();
    const CComPortMap& ports = app.PortMap();
    // The resolver holds a reference to the app's port map, so that map must outlive the link's
    // use of it; it turns a COM number into the device path.
    comm.SetPortResolver([&ports](int n) { return ports.PathFor(n).toStdString(); });
    comm.SetPortPath(app.PortOverride());
    // The link's port factory is replaced only when the app supplies one.
    if (app.PortFactory())
        comm.SetPortFactory(app.PortFactory());
    comm.SetComPort(app.m_nComPort);
    comm.SetRetryCount(app.m_nRetryCount);
    comm.SetMasterType(app.m_nMasterType);
    // A timing setting of 1 selects HART response timing; any other value selects the long timing.
    comm.SetResponseTiming(app.m_nHartTiming == 1 ? hart::ResponseTiming::Hart : hart::ResponseTiming::Long);
}

// The caption follows the link's actual state, so it reads "Disconnect" only while connected.
void CLinkCommands::UpdateLinkMenus() {
    const bool connected = m_frame.Comm().IsConnected();
    m_frame.Menus().SetCaption(res::ID_COM_CONNECT,
                               connected ? QStringLiteral("Com. Disconnect(&d)") : QStringLiteral("Com. Connect(&C)"));
    m_frame.EnableDeviceMenus(false); // until a search finds devices
}

// The first Connect runs while the frame is still starting, so a failure shows no box and sets no
// message text; only the result of the disconnect and second connect decides whether the tree is
// told the link is down.
void CLinkCommands::ConnectAtStart() {
    Connect(); // quiet: m_bStarting is still set
    CHartComm& comm = m_frame.Comm();
    comm.Disconnect();
    comm.Connect();
    // The second attempt decides what the window shows.
    if (!comm.IsConnected())
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_HART_CONNECT, vmc::HART_DISCONNECTED, 0);
    UpdateLinkMenus();
}

// Only settings that differ from the app's are pushed into the link before connecting.
void CLinkCommands::Connect() {
    CVMC70App& app = m_frame.App();
    CHartComm& comm = m_frame.Comm();
    if (comm.GetComPort() != app.m_nComPort)
        comm.SetComPort(app.m_nComPort);
    if (comm.GetRetryCount() != app.m_nRetryCount)
        comm.SetRetryCount(app.m_nRetryCount);
    if (comm.GetMasterType() != app.m_nMasterType)
        comm.SetMasterType(app.m_nMasterType);
    // On success only the menus change; the tree hears nothing from here.
    if (comm.Connect()) {
        UpdateLinkMenus();
        return;
    }
    // During start-up a failure is silent apart from the tree message below.
    if (!m_frame.IsStarting()) {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Can't connect this communication."), vmc::BoxIcon::Error);
        // The reason names the device itself; the pane names it once, as the user chose it.
        QString reason = QString::fromStdString(comm.LastConnectError());
        // Example: with port name "/dev/ttyS0" and error "/dev/ttyS0: Permission denied", the
        // prefix is removed and the pane reads "COM 1 (/dev/ttyS0): Permission denied".
        const QString device = QString::fromStdString(comm.CurrentPortName()) + QStringLiteral(": ");
        if (reason.startsWith(device))
            reason.remove(0, device.size());
        m_frame.SetMessageText(QStringLiteral("%1: %2").arg(PortDescription(), reason));
    }
    // Every failed connect, silent or not, leaves the tree in its disconnected state.
    vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_HART_CONNECT, vmc::HART_DISCONNECTED, 0);
}

// A nonzero result from the link counts as a successful disconnect.
bool CLinkCommands::Disconnect() { return m_frame.Comm().Disconnect() != 0; }

// Toggles the link: connects when down, otherwise asks before disconnecting; Cancel leaves the
// link and the views untouched.
void CLinkCommands::OnComConnect() {
    CHartComm& comm = m_frame.Comm();
    if (!comm.IsConnected()) {
        Connect();
        return;
    }
    if (vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Do you stop this communication?"), vmc::BoxIcon::Information,
                     vmc::MB_OKCANCEL) != vmc::IDOK)
        return;
    // The tree's found devices and the selection are dropped before the link goes down.
    vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_TREE_DEVICE, 1, 0);
    m_frame.SelectedDevices().RemoveAll();
    // The tree is told the link is down whether or not the disconnect succeeded; only a success
    // updates the menu caption.
    if (Disconnect()) {
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_HART_CONNECT, vmc::HART_DISCONNECTED, 0);
        UpdateLinkMenus();
    } else {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Can't stop this communication!"), vmc::BoxIcon::Error);
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_HART_CONNECT, vmc::HART_DISCONNECTED, 0);
    }
    m_frame.SetMessageText(QString());
}

void CLinkCommands::ForgetDevices() {
    m_frame.SelectedDevices().RemoveAll();
    m_frame.Comm().RemoveAllDevices();
}

// Cancel changes nothing, not even the loop-prompt setting.
void CLinkCommands::OnComSetup() {
    CVMC70App& app = m_frame.App();
    CComSetupDlg dlg(app.m_nComPortList, app.PortMap(), &m_frame);
    dlg.SetValues({app.m_nComPort, app.m_nRetryCount, app.m_nMasterType, app.m_nHartTiming, app.m_bSearchTo63,
                   m_frame.Profile().GetInt(profile::kLoopPrompts) != 0});
    if (dlg.exec() != QDialog::Accepted)
        return;
    const CComSetupValues v = dlg.Values();
    // The loop-prompt setting is written at once and does not depend on the link.
    m_frame.Profile().WriteInt(profile::kLoopPrompts, v.loopPrompts ? 1 : 0);
    CHartComm& comm = m_frame.Comm();

    vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_TREE_DEVICE, 1, 0);
    // Both flags are taken before the app's port is overwritten, because they compare against the
    // old one; a reconnect happens when the port changed or the link was down, so an unchanged
    // port on a live link only gets the new settings.
    const bool portChanged = v.port != app.m_nComPort;
    const bool reconnect = portChanged || !comm.IsConnected();
    // The port is narrowed to an 8-bit value when stored in the app.
    app.m_nComPort = static_cast<std::uint8_t>(v.port);
    app.m_nRetryCount = static_cast<short>(v.retryCount);
    app.m_nMasterType = static_cast<short>(v.masterType);
    app.m_nHartTiming = static_cast<short>(v.hartTiming);
    app.m_bSearchTo63 = v.searchTo63;
    app.StoreCommSettings();
    // Any change of settings drops the found devices and the selection, even when no reconnect
    // follows.
    ForgetDevices();
    // The override is cleared only for a changed port; with the same port a device given on the
    // command line stays in use.
    if (portChanged)
        app.SetPortOverride({}); // the port chosen here replaces a device given on the command line
    comm.SetPortPath(app.PortOverride());
    comm.SetComPort(v.port);
    comm.SetRetryCount(v.retryCount);
    comm.SetMasterType(v.masterType);
    comm.SetResponseTiming(v.hartTiming == 1 ? hart::ResponseTiming::Hart : hart::ResponseTiming::Long);
    m_frame.EnableDeviceMenus(false);

    // Same port and already connected: the new retry, master and timing settings apply to the live
    // link.
    if (!reconnect)
        return;
    if (comm.IsConnected()) {
        // If the old link will not close the dialog's changes stay stored but no new connection is
        // tried.
        if (!Disconnect()) {
            vmc::ShowBox(QString(), QStringLiteral("Can't stop this communication!"), vmc::BoxIcon::Error);
            return;
        }
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_HART_CONNECT, vmc::HART_DISCONNECTED, 0);
    }
    // Connect reports its own failure and sets the tree; the caption is then brought up to the
    // link's state.
    Connect();
    UpdateLinkMenus();
}

// A loss reported after the link is already down is ignored.
void CLinkCommands::OnPortLost(int error) {
    CHartComm& comm = m_frame.Comm();
    if (!comm.IsConnected())
        return;
    // The state is read before Disconnect; idle, error and no-response states mean no request is
    // waiting for an answer.
    const int state = comm.GetComState();
    const bool inTransaction = state != hart::IDLE_COM_STATE && state != hart::COMERROR_COM_STATE &&
                               state != hart::NORESPONSE_COM_STATE;
    // The description is taken while the link still holds its port name.
    const QString port = PortDescription();
    // The found devices go as on a disconnect: the tree and the list with them, so the next
    // search starts from empty views.
    vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_TREE_DEVICE, 1, 0);
    comm.Disconnect();
    m_frame.SelectedDevices().RemoveAll();
    vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_HART_CONNECT, vmc::HART_DISCONNECTED, 0);
    UpdateLinkMenus();
    m_frame.SetMessageText(QStringLiteral("Connection lost: %1").arg(port));
    // A page waiting for an answer hears that none will come.
    if (inTransaction)
        vmc::SendMessage(m_frame.Relay().Receiver(), vmc::WM_HART_FAIL, hart::NORESPONSE_COM_STATE, 0);
    // The errno-style code from the link is turned into text with strerror for the warning.
    vmc::ShowBox(vmc::ProgramTitle(),
                 QStringLiteral("The connection to the HART modem on %1 was lost (%2).\n\n"
                                "Check the adapter and its cable, then connect again with "
                                "System > Com. Connect.")
                     .arg(port, QString::fromLocal8Bit(std::strerror(error))),
                 vmc::BoxIcon::Warning);
}
