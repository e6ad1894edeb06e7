// The main frame's commands: connection, preconditions of the device commands, Data Trend mode,
// exclusive commands, commands without their pages, variants, exit and the lost port.
#include "ShellFixture.h"

#include "shell/DeviceCommands.h"
#include "shell/ExternalProgram.h"
#include "shell/LinkCommands.h"
#include "shell/ComSetupDialog.h"
#include "shell/DeviceListView.h"
#include "hart/widgets/RightCodeView.h"
#include "shell/SearchDialog.h"
#include "shell/AboutDialog.h"
#include "shell/PollingAddressDialog.h"
#include "monitor/ProgressBar.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <QMenuBar>
#include <QToolBar>

using namespace testing_support;
using namespace res;

namespace {

class FrameTest : public ShellTest {
protected:
    // Only valid when at least one box has been recorded.
    const vmc::BoxRecord& LastBox() { return Boxes().Boxes().back(); }
    void ExpectOnlyBox(const QString& caption, const QString& text, vmc::BoxIcon icon) {
        // On failure, the text of the first box is printed to show which box was raised when more
        // than one was.
        ASSERT_EQ(Boxes().Boxes().size(), 1u) << (Boxes().Boxes().empty() ? "" : Boxes().Boxes()[0].text.toStdString());
        EXPECT_EQ(Boxes().Boxes()[0].caption, caption);
        EXPECT_EQ(Boxes().Boxes()[0].text, text);
        EXPECT_EQ(Boxes().Boxes()[0].icon, icon);
    }
};

TEST_F(FrameTest, ConnectAtStartIsQuietAndAConnectCommandReportsAFailure) {
    // With the port failing to open, the start-up connect stays silent, but an explicit Com.
    // Connect reports the failure in a box.
    line->SetOpenFails(true);
    StartProgram();
    EXPECT_TRUE(Boxes().Boxes().empty());
    EXPECT_FALSE(frame->Comm().IsConnected());
    EXPECT_EQ(RootText(), "Offline");
    EXPECT_EQ(MenuAction(ID_COM_CONNECT)->text(), "Com. Connect(&C)");
    // Top-level menus 2 and 3 stay greyed while offline.
    EXPECT_FALSE(frame->Menus().TopLevel(2)->isEnabled());
    EXPECT_FALSE(frame->Menus().TopLevel(3)->isEnabled());

    Command(ID_COM_CONNECT);
    ExpectOnlyBox("Korvex VMC70 Ver 2.3.33", "Can't connect this communication.", vmc::BoxIcon::Error);
    EXPECT_EQ(RootText(), "Offline");
    // The box text stays short, while the message pane carries the reason for the failure.
    EXPECT_TRUE(frame->MessageText().contains("the port is in use by another program")) << frame->MessageText().toStdString();

    line->SetOpenFails(false);
    Boxes().Clear();
    Command(ID_COM_CONNECT);
    EXPECT_TRUE(Boxes().Boxes().empty());
    EXPECT_TRUE(frame->Comm().IsConnected());
    // The root item turns Online asynchronously, so it is polled rather than checked at once.
    EXPECT_TRUE(SpinUntil([&] { return RootText() == "Online"; }));
    EXPECT_EQ(MenuAction(ID_COM_CONNECT)->text(), "Com. Disconnect(&d)");
    EXPECT_FALSE(frame->Menus().TopLevel(2)->isEnabled()) << "greyed until a search finds devices";
}

TEST_F(FrameTest, DisconnectAsksFirst) {
    loop.AddDevice("KP510", 0, 1);
    StartProgram();
    ChooseAddresses({0});
    Search();
    ASSERT_EQ(TreeRows().size(), 1);

    // Cancel at the question must leave the connection and the found device in the tree.
    Boxes().QueueAnswer(vmc::IDCANCEL);
    Command(ID_COM_CONNECT);
    ExpectOnlyBox("Korvex VMC70 Ver 2.3.33", "Do you stop this communication?", vmc::BoxIcon::Information);
    EXPECT_EQ(LastBox().buttons, vmc::MB_OKCANCEL);
    EXPECT_TRUE(frame->Comm().IsConnected());
    EXPECT_EQ(TreeRows().size(), 1) << "Cancel leaves the tree as it was";

    Boxes().Clear();
    Boxes().QueueAnswer(vmc::IDOK);
    Command(ID_COM_CONNECT);
    // OK disconnects and clears both the tree and the selection. The menu item turns back into
    // Connect.
    EXPECT_FALSE(frame->Comm().IsConnected());
    EXPECT_EQ(RootText(), "Offline");
    EXPECT_TRUE(TreeRows().isEmpty());
    EXPECT_TRUE(frame->SelectedDevices().IsEmpty());
    EXPECT_EQ(MenuAction(ID_COM_CONNECT)->text(), "Com. Connect(&C)");
    EXPECT_FALSE(frame->Menus().TopLevel(2)->isEnabled());
}

// The precondition sequence of a device command, each row from a fresh start.
TEST_F(FrameTest, DeviceCommandPreconditions) {
    struct Case {
        const char* name;
        bool connected;
        bool searchFirst;
        bool untickAll;
        int command;
        std::vector<int> answers;
        std::vector<QString> boxes;
        std::vector<Opened> opened;
    };
    const QString title = "Korvex VMC70 Ver 2.3.33";
    // Each row gives the connection state, whether a search runs first, whether everything is then
    // unticked, the command, the box answers queued in order, the boxes expected and the pages
    // expected to open as (command, address) pairs. In the two "no devices" rows that open a page,
    // answering Yes searches and then opens at address 5. Command Test skips the box that
    // announces the address.
    const std::vector<Case> cases = {
        {"not connected", false, false, false, ID_TRANSMITTER_INFO, {},
         {"This communication connection is not established!"}, {}},
        {"no devices, No", true, false, false, ID_TRANSMITTER_INFO, {vmc::IDNO}, {"Would you like to Search?  "}, {}},
        {"no devices, Yes", true, false, false, ID_TRANSMITTER_STATUS, {vmc::IDYES},
         {"Would you like to Search?  ", "Current selected Address is No. 5   "}, {{ID_TRANSMITTER_STATUS, 5}}},
        {"Command Test searches without announcing", true, false, false, ID_COMMAND_TEST, {vmc::IDYES},
         {"Would you like to Search?  "}, {{ID_COMMAND_TEST, 5}}},
        {"nothing ticked", true, true, true, ID_TRANSMITTER_SETUP, {}, {"Select a Device!"}, {}},
        {"ticked", true, true, false, ID_LCD_DISPLAY_MODE, {}, {}, {{ID_LCD_DISPLAY_MODE, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row rebuilds the loop with devices at 2 and 5 and starts the program anew.
        loop.RemoveAll();
        loop.AddDevice("KP510", 2, 0x0702);
        loop.AddDevice("KP520", 5, 0x0705);
        // A failing open leaves the program unconnected for the first row.
        if (!c.connected)
            line->SetOpenFails(true);
        StartProgram();
        ChooseAddresses({2, 5});
        if (c.searchFirst)
            Search();
        if (c.untickAll)
            vmc::SendMessage(frame->DeviceTreeView()->Handle(), vmc::WM_TREE_CHECK, 255, 0);
        Boxes().Clear();
        for (int a : c.answers)
            Boxes().QueueAnswer(a);
        opened.clear();
        Command(c.command);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(opened, c.opened);
        if (!Boxes().Boxes().empty()) {
            // The not-connected warning uses the short caption "VMC70", and every other box uses
            // the full title.
            EXPECT_EQ(Boxes().Boxes()[0].caption, c.connected ? title : QString("VMC70"));
        }
        // Whatever the row, no page is left registered as the receiver.
        EXPECT_FALSE(frame->Relay().Receiver().IsValid());
        // The program is torn down before the loop stops, and a new line is made so the next row's
        // StartProgram opens a fresh one.
        app.reset();
        loop.Stop();
        line = vmc::SimulatedLine::Create();
    }
}

TEST_F(FrameTest, AfterAPageTheReceiverIsResetAndTheStatusPanesCleared) {
    loop.AddDevice("KP510", 0, 1);
    StartProgram();
    ChooseAddresses({0});
    loop.AtAddress(0)->coldStart = true;
    Search();
    testing_support::Recorder page;
    int coldStartLamp = -1;
    // The page body runs while the command's page is open. It takes the receiver, writes a
    // message, raises the cold-start flag and sends command 1, then waits for the answer. The lamp
    // image is read before the page closes.
    onOpen = [&](IPageHost& host) {
        host.Relay().SetReceiver(page.Handle());
        host.SetMessageText("Reading...");
        loop.AtAddress(0)->coldStart = true;
        host.Comm().Request(1, 0);
        SpinUntil([&] { return !page.Of(vmc::WM_HART_RECEIVE).empty(); });
        coldStartLamp = frame->CodeView()->ImageOf(2, 1);
    };
    Command(ID_TRANSMITTER_INFO);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(page.Of(vmc::WM_HART_RECEIVE).size(), 1u);
    // While the page is open, its answer still lights the cold-start bit in the frame's status-bit
    // view.
    EXPECT_EQ(coldStartLamp, CRightCodeView::kSetImage) << "the page's answer reached the status-bit view";
    // Closing the page resets the receiver, empties the message pane, shows READY in pane 0 and
    // clears the status-bit lamp.
    EXPECT_FALSE(frame->Relay().Receiver().IsValid());
    EXPECT_EQ(frame->MessageText(), "");
    EXPECT_EQ(frame->StatusPanes().Pane(0)->text(), "READY");
    EXPECT_EQ(frame->CodeView()->ImageOf(2, 1), CRightCodeView::kClearImage) << "cleared with the message pane";
}

TEST_F(FrameTest, DataTrendChoosesSingleOrMultiDropPages) {
    struct Case {
        std::vector<int> ticked;
        int current;
        int page;
        std::vector<std::int32_t> selectedAfter;
    };
    // A lone address 0 gets the single-drop page, while two ticks or a lone non-zero address get
    // the multi-drop page. The page opens at the highest ticked address, and the selection is left
    // holding only that address.
    const Case cases[] = {
        {{0, 3}, 3, kPageTrendMulti, {3}},
        {{5}, 5, kPageTrendMulti, {5}},
        {{0}, 0, kPageTrendSingle, {0}},
    };
    for (int a : {0, 3, 5})
        loop.AddDevice("KP510", a, 0x0800 + static_cast<std::uint32_t>(a));
    StartProgram();
    ChooseAddresses({0, 3, 5});
    Search();
    for (const Case& c : cases) {
        // Every row first unticks all devices, then ticks its own.
        vmc::SendMessage(frame->DeviceTreeView()->Handle(), vmc::WM_TREE_CHECK, 255, 0);
        for (int a : c.ticked)
            vmc::SendMessage(frame->DeviceTreeView()->Handle(), vmc::WM_TREE_CHECK, static_cast<vmc::WPARAM>(a), 1);
        opened.clear();
        Boxes().Clear();
        Command(ID_DATA_TREND);
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_EQ(opened, (std::vector<Opened>{{c.page, c.current}}));
        EXPECT_EQ(frame->SelectedDevices(), c.selectedAfter);
    }
    // The multi-drop pages may move the polling address; it comes back afterwards.
    onOpen = [](IPageHost& host) { host.Comm().SetPollingAddress(3); };
    vmc::SendMessage(frame->DeviceTreeView()->Handle(), vmc::WM_TREE_CHECK, 5, 1);
    Command(ID_DATA_TREND);
    EXPECT_EQ(frame->CurrentDevice(), 5);
}

TEST_F(FrameTest, ExclusiveCommandsCheckTheModel) {
    loop.AddDevice("KP510F", 1, 0x0901); // type 96
    loop.AddDevice("KL710", 2, 0x0902);  // type 126
    loop.AddDevice("KT410", 3, 0x0903);  // temperature
    loop.AddDevice("3051", 4, 0x0904);   // another maker
    // Same device type as the KP510F but another maker, so the model check looks past the type
    // number.
    loop.AddDevice("3051", 5, 0x0905).deviceType = 96; // another maker's type 96: not a KP510F
    StartProgram();
    ChooseAddresses({1, 2, 3, 4, 5});
    Search();
    struct Case {
        int command;
        int device;
        QString box;
        bool opens;
    };
    const QString kp510f = "This is an exclusive menu for KP-510F.   ";
    const QString kl710 = "This is an exclusive menu for KL-710.   ";
    const QString maker = "This menu is Korvex Transmitter whole aspect menus.   ";
    // The totalizer opens only on the KP510F, and the GWR level only on the KL710. Any other maker
    // gets the whole-aspect message. For Debug opens on the KL710 and KT410 but is refused on the
    // KP510F.
    const Case cases[] = {
        {ID_TOTALIZE, 1, "", true},
        {ID_TOTALIZE, 2, kp510f, false},
        {ID_TOTALIZE, 4, maker, false},
        {ID_TOTALIZE, 5, maker, false},
        {ID_GWR_LEVEL, 2, "", true},
        {ID_GWR_LEVEL, 1, kl710, false},
        {ID_GWR_LEVEL, 4, maker, false},
        {ID_FOR_DEBUG, 3, "", true},
        {ID_FOR_DEBUG, 2, "", true},
        {ID_FOR_DEBUG, 1, "Not for Temp. Transmitter", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " on " << c.device);
        // Each row ticks its device without unticking the earlier ones.
        vmc::SendMessage(frame->DeviceTreeView()->Handle(), vmc::WM_TREE_CHECK, static_cast<vmc::WPARAM>(c.device), 1);
        Boxes().Clear();
        opened.clear();
        Command(c.command);
        EXPECT_EQ(BoxTexts(), c.box.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.box});
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        // The exclusive-menu boxes carry no icon; the For Debug refusal's icon is not checked.
        if (!c.box.isEmpty() && c.command != ID_FOR_DEBUG) {
            EXPECT_EQ(Boxes().Boxes()[0].icon, vmc::BoxIcon::None);
        }
    }
    // With nothing ticked, both exclusive commands ask for a device before checking any model.
    vmc::SendMessage(frame->DeviceTreeView()->Handle(), vmc::WM_TREE_CHECK, 255, 0);
    for (int command : {ID_TOTALIZE, ID_GWR_LEVEL}) {
        Boxes().Clear();
        Command(command);
        EXPECT_EQ(BoxTexts(), std::vector<QString>{"Select a Device!"});
    }
}

TEST_F(FrameTest, CommandsWithoutTheirPagesStayInTheMenuDisabled) {
    // Only Transmitter Info has a page, so commands backed by pages that are not there stay listed
    // but disabled.
    pageKeys = {ID_TRANSMITTER_INFO};
    StartProgram(ProgramVariant::Admin);
    for (int id : {ID_LOGFILE_SETUP, ID_TRANSMITTER_SETUP, ID_DATA_TREND, ID_MODBUS, ID_REMOTE_CONTROL, ID_IMSI}) {
        QAction* a = MenuAction(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_FALSE(a->isEnabled()) << id;
        // Checks every action bound to the id, such as toolbar copies, not just the menu entry.
        for (QAction* each : frame->Menus().Actions(id))
            EXPECT_FALSE(each->isEnabled()) << id << " " << each->text().toStdString();
    }
    for (int id : {ID_TRANSMITTER_INFO, ID_SEARCH_DEVICE, ID_COM_SETUP, ID_FRAME_DEBUG, ID_POLLING_ADDRESS_SETTING})
        EXPECT_TRUE(MenuAction(id)->isEnabled()) << id;
    // A disabled command does nothing even when issued directly.
    Boxes().Clear();
    Command(ID_TRANSMITTER_SETUP);
    EXPECT_TRUE(Boxes().Boxes().empty());
}

TEST_F(FrameTest, TheVariantsDifferInTheirMenus) {
    auto topLevel = [&] {
        QStringList captions;
        for (QAction* a : frame->menuBar()->actions())
            captions << a->text();
        return captions;
    };
    StartProgram(ProgramVariant::User);
    EXPECT_EQ(topLevel(), (QStringList{"System(&S)", "Search(&E)", "Transmitter Setup(&X)", "Data Trend(&T)",
                                       "View(&V)", "Help(&H)"}));
    EXPECT_EQ(MenuAction(ID_MODBUS), nullptr);
    EXPECT_EQ(MenuAction(ID_TRANSMITTER_SETUP)->text(), "Transmitter Setup(&X)\tCtrl+E");
    EXPECT_EQ(MenuAction(ID_APP_ABOUT)->text(), "VMC70 Info(&A)...");
    QStringList tools;
    for (QAction* a : frame->Menus().ToolBar()->actions())
        tools << (a->isSeparator() ? QString("-") : a->toolTip());
    EXPECT_EQ(tools, (QStringList{"Exit", "-", "Hart Modem Connect", "Com.Setup", "Log File", "-", "Device Connect", "-",
                                  "Transmitter Information", "Transmitter Setup", "Transmitter Status",
                                  "LCD Display Mode", "-", "View Data", "-", "Program Information"}));
    // The first program is destroyed before the Admin variant starts.
    app.reset();

    StartProgram(ProgramVariant::Admin);
    EXPECT_EQ(topLevel(), (QStringList{"System(&S)", "Search(&E)", "Transmitter Setup(&X)", "Data Trend(&T)",
                                       "Auto Calibration(&A)", "View(&V)", "Help(&H)"}));
    EXPECT_NE(MenuAction(ID_MODBUS), nullptr);
    EXPECT_EQ(MenuAction(ID_TRANSMITTER_SETUP)->text(), "Transmitter Setup(&E)\tCtrl+E");
}

TEST_F(FrameTest, ComSetupStoresAndReconnectsOnlyWhenNeeded) {
    loop.AddDevice("KP510", 0, 1);
    StartProgram();
    ChooseAddresses({0});
    Search();
    const int opens = portsOpened;
    // Drives the dialog through its widgets' object names. The retry combo index is retry - 1, so
    // one attempt is index 0. Master 0 picks radio 1002 and any other master picks 1003. Button 1
    // is OK and button 2 is Cancel.
    auto runSetup = [&](int port, int retry, int master, bool ok) {
        WhenDialogOpens<CComSetupDlg>([=](CComSetupDlg& d) {
            d.findChild<QCheckBox*>("1353")->click(); // "COM %d" for every number
            auto* ports = d.findChild<QComboBox*>("1354");
            for (int i = 0; i < ports->count(); ++i)
                if (CComSetupDlg::PortNumberOf(ports->itemText(i)) == port)
                    ports->setCurrentIndex(i);
            d.findChild<QComboBox*>("1001")->setCurrentIndex(retry - 1);
            d.findChild<QRadioButton*>(master == 0 ? "1002" : "1003")->setChecked(true);
            d.findChild<QPushButton*>(ok ? "1" : "2")->click();
        });
        Command(ID_COM_SETUP);
    };
    // Opened once and synced before each read, so it sees what the program has written since.
    QSettings stored(SettingsPath(), QSettings::IniFormat);

    // Changing only the attempts keeps the port open but still clears the tree and the device
    // count.
    runSetup(1, 3, 1, true); // only the attempts change
    EXPECT_EQ(portsOpened, opens) << "no reconnect";
    EXPECT_TRUE(frame->Comm().IsConnected());
    EXPECT_EQ(frame->Comm().GetRetryCount(), 3);
    EXPECT_TRUE(TreeRows().isEmpty()) << "the tree is cleared";
    EXPECT_TRUE(frame->SelectedDevices().IsEmpty());
    EXPECT_EQ(frame->Comm().GetDeviceCount(), 0);
    stored.sync();
    EXPECT_EQ(stored.value("Communication/RetryCount").toInt(), 3);
    EXPECT_EQ(stored.value("Communication/ComPort").toInt(), 1);

    // Another port reopens the link exactly once and stores both the port and the master type.
    runSetup(4, 3, 0, true); // another port
    EXPECT_EQ(portsOpened, opens + 1);
    EXPECT_TRUE(frame->Comm().IsConnected());
    EXPECT_EQ(frame->Comm().GetComPort(), 4);
    EXPECT_EQ(frame->Comm().GetMasterType(), 0);
    stored.sync();
    EXPECT_EQ(stored.value("Communication/ComPort").toInt(), 4);
    EXPECT_EQ(stored.value("Communication/MasterType").toInt(), 0);
    EXPECT_EQ(app->m_nComPort, 4);

    // Cancel keeps port 4 both in the link and in the stored settings, and raises no box.
    runSetup(9, 1, 1, false); // Cancel
    EXPECT_EQ(portsOpened, opens + 1);
    EXPECT_EQ(frame->Comm().GetComPort(), 4);
    stored.sync();
    EXPECT_EQ(stored.value("Communication/ComPort").toInt(), 4);
    EXPECT_TRUE(Boxes().Boxes().empty());
}

TEST_F(FrameTest, ALostPortIsReportedAndTheProgramCanReconnect) {
    loop.AddDevice("KP510", 0, 1);
    StartProgram();
    ChooseAddresses({0});
    Search();
    testing_support::Recorder page;
    frame->Relay().SetReceiver(page.Handle());
    // The silent device keeps the transaction open, so the unplug happens while an answer is
    // awaited.
    loop.AtAddress(0)->faults.silent = -1;
    frame->Comm().SetPollingAddress(0);
    ASSERT_EQ(frame->Comm().Request(1, 0), 1); // a transaction is open when the adapter goes
    line->Unplug();
    // The loss is reported asynchronously, so the test waits for the box.
    ASSERT_TRUE(SpinUntil([&] { return !Boxes().Boxes().empty(); }));
    EXPECT_EQ(LastBox().caption, "Korvex VMC70 Ver 2.3.33");
    EXPECT_TRUE(LastBox().text.startsWith("The connection to the HART modem on the simulated loop was lost"))
        << LastBox().text.toStdString();
    EXPECT_FALSE(frame->Comm().IsConnected());
    EXPECT_EQ(RootText(), "Offline");
    EXPECT_EQ(MenuAction(ID_COM_CONNECT)->text(), "Com. Connect(&C)");
    // The page waiting on the open transaction gets exactly one failure message.
    EXPECT_EQ(page.Of(vmc::WM_HART_FAIL), (std::vector<Received>{{vmc::WM_HART_FAIL, 6, 0}}))
        << "the waiting page hears that no answer will come";
    EXPECT_TRUE(TreeRows().isEmpty());
    // The found-device list is emptied along with the tree.
    EXPECT_EQ(frame->DeviceListView()->rowCount(), 0) << "the found-device list goes with the tree";

    Replug();
    loop.AtAddress(0)->faults.silent = 0;
    Boxes().Clear();
    Command(ID_COM_CONNECT);
    EXPECT_TRUE(frame->Comm().IsConnected());
    Search();
    EXPECT_EQ(TreeRows().size(), 1);
    // A fresh search after reconnecting shows exactly one row, for address 00.
    ASSERT_EQ(frame->DeviceListView()->rowCount(), 1) << "no row left over from before the loss";
    EXPECT_EQ(frame->DeviceListView()->item(0, 0)->text(), "00");
    EXPECT_TRUE(Boxes().Boxes().empty());
}

TEST_F(FrameTest, TheStatusBarFollowsEachTransaction) {
    loop.AddDevice("KP510", 0, 1);
    loop.AddDevice("KP510", 1, 2).faults.silent = -1;
    StartProgram();
    CHartComm& comm = frame->Comm();
    // Waits until the link is idle or has given up with no response.
    auto settle = [&] {
        return SpinUntil([&] {
            const int s = comm.GetComState();
            return s == hart::IDLE_COM_STATE || s == hart::NORESPONSE_COM_STATE;
        });
    };
    comm.SetPollingAddress(0);
    ASSERT_EQ(comm.Request(0, 0), 1);
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();
    CProgressBar* progress = frame->StatusPanes().Progress();
    ASSERT_TRUE(progress->IsShown());
    // One accepted answer leaves the progress bar shown and full at 50 of 50.
    EXPECT_EQ(progress->Pos(), 50) << "an accepted answer fills the bar";
    EXPECT_EQ(progress->Upper(), 50);

    // A silent device: three sends, the pane counting the retries, then the failure.
    QStringList retryPane;
    comm.SetRetryCount(3);
    comm.SetPollingAddress(1);
    ASSERT_EQ(comm.Request(1, 0), 1);
    // A text is recorded only when it differs from the last one, so retryPane holds the distinct
    // retry texts in order.
    SpinUntil([&] {
        const QString t = frame->StatusPanes().Pane(3)->text();
        if (retryPane.isEmpty() || retryPane.back() != t)
            retryPane << t;
        return comm.GetComState() == hart::NORESPONSE_COM_STATE;
    });
    EXPECT_TRUE(retryPane.contains("Retry : 1"));
    EXPECT_TRUE(retryPane.contains("Retry : 2"));
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();
    // After the failure the bar is hidden, pane 2 holds a single space and the retry pane is back
    // at 0.
    EXPECT_FALSE(progress->IsShown()) << "a failed transaction removes the bar";
    EXPECT_EQ(frame->StatusPanes().Pane(2)->text(), " ");
    EXPECT_EQ(frame->StatusPanes().Pane(3)->text(), "Retry : 0");
}

TEST_F(FrameTest, PollingAddressSettingOwnsTheLoopWhileOpen) {
    loop.AddDevice("KP510", 0, 1);
    StartProgram(ProgramVariant::Admin);
    ChooseAddresses({0});
    Search();
    ASSERT_EQ(TreeRows().size(), 1);
    int retriesWhileOpen = -1;
    int devicesWhileOpen = -1;
    // While the dialog is open the link runs with two retries and no devices, the frame counts as
    // searching and the dialog is the receiver. Button 2 closes it.
    WhenDialogOpens<CPollingAddressDlg>([&](CPollingAddressDlg& d) {
        retriesWhileOpen = frame->Comm().GetRetryCount();
        devicesWhileOpen = frame->Comm().GetDeviceCount();
        EXPECT_TRUE(frame->IsSearching());
        EXPECT_EQ(frame->Relay().Receiver(), d.Handle());
        d.findChild<QPushButton*>("2")->click();
    });
    Command(ID_POLLING_ADDRESS_SETTING);
    EXPECT_EQ(retriesWhileOpen, 2);
    EXPECT_EQ(devicesWhileOpen, 0);
    // Closing the dialog clears the tree and selection, restores five retries, ends searching and
    // drops the receiver.
    EXPECT_TRUE(TreeRows().isEmpty());
    EXPECT_TRUE(frame->SelectedDevices().IsEmpty());
    EXPECT_EQ(frame->Comm().GetRetryCount(), 5);
    EXPECT_FALSE(frame->IsSearching());
    EXPECT_FALSE(frame->Relay().Receiver().IsValid());

    // OK answers the disconnect question, so the second command finds no connection and warns.
    Boxes().QueueAnswer(vmc::IDOK);
    Command(ID_COM_CONNECT); // disconnect
    Boxes().Clear();
    Command(ID_POLLING_ADDRESS_SETTING);
    ExpectOnlyBox("VMC70", "This communication connection is not established!", vmc::BoxIcon::Warning);
}

TEST_F(FrameTest, AboutNamesTheVariantAndTheVersion) {
    for (auto [variant, text] : {std::pair{ProgramVariant::User, "For User"},
                                 std::pair{ProgramVariant::Admin, "For Administrator"}}) {
        StartProgram(variant);
        QString shownVariant, shownVersion, caption;
        WhenDialogOpens<CAboutDlg>([&](CAboutDlg& d) {
            caption = d.windowTitle();
            shownVariant = d.findChild<QLabel*>("1356")->text();
            shownVersion = d.findChild<QLabel*>("1368")->text();
            d.findChild<QPushButton*>("1")->click();
        });
        Command(ID_APP_ABOUT);
        EXPECT_EQ(caption, "Korvex VMC70");
        EXPECT_EQ(shownVariant, text);
        EXPECT_EQ(shownVersion, "Ver 2.3.33");
        // Each variant starts a fresh program and stops the loop after checking its About box.
        app.reset();
        loop.Stop();
    }
}

TEST_F(FrameTest, APortLostDuringASearchEndsTheSearch) {
    for (int a = 0; a < 4; ++a)
        loop.AddDevice("KP510", a, 0x0C00 + static_cast<std::uint32_t>(a));
    StartProgram();
    ChooseAddresses({0, 1, 2, 3});
    WhenDialogOpens<CSearchDialog>([this](CSearchDialog& d) {
        // A timer the dialog owns: it goes with the dialog, so nothing is left holding itself.
        auto* poll = new QTimer(&d);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, &d, [this, &d, poll] {
            if (d.CurrentAddress() == 2) {
                poll->stop();
                line->Unplug();
            }
        });
        poll->start();
    });
    Search(); // returns: the dialog does not wait for an answer that cannot come
    // The search ends offline with a loss box, menu 2 greyed and five retries restored.
    EXPECT_FALSE(frame->Comm().IsConnected());
    EXPECT_EQ(RootText(), "Offline");
    ASSERT_FALSE(Boxes().Boxes().empty());
    EXPECT_TRUE(LastBox().text.contains("was lost"));
    EXPECT_FALSE(frame->Menus().TopLevel(2)->isEnabled());
    EXPECT_EQ(frame->Comm().GetRetryCount(), 5);
}

TEST_F(FrameTest, AcceleratorsWorkWhileTheirMenuIsGreyed) {
    line->SetOpenFails(true);
    StartProgram();
    ASSERT_FALSE(frame->Menus().TopLevel(2)->isEnabled());
    // The key click reaches the frame only once its window is active.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_I, Qt::ControlModifier);
    ExpectOnlyBox("VMC70", "This communication connection is not established!", vmc::BoxIcon::Warning);
}

TEST_F(FrameTest, ExitAsksAndTheCloseBoxDoesNot) {
    StartProgram();
    // Cancel at the exit question keeps the frame visible, and OK closes it.
    Boxes().QueueAnswer(vmc::IDCANCEL);
    Command(ID_APP_EXIT);
    ExpectOnlyBox("Korvex VMC70 Ver 2.3.33", "Do you exit Korvex VMC70 Ver 2.3.33?", vmc::BoxIcon::Question);
    EXPECT_TRUE(frame->isVisible());
    Boxes().QueueAnswer(vmc::IDOK);
    Command(ID_APP_EXIT);
    EXPECT_FALSE(frame->isVisible());

    app.reset();
    StartProgram();
    Boxes().Clear();
    // The close box closes the frame without asking.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(Boxes().Boxes().empty());
}

TEST_F(FrameTest, OpenHandsTheChosenTextFileToTheDesktop) {
    StartProgram();
    std::vector<QUrl> handed;
    QString chosen = "/tmp/log file.txt";
    // Both hooks are replaced, so no real file dialog or desktop call runs.
    frame->SetFileChooser([&](QWidget*) { return chosen; });
    frame->SetUrlOpener([&](const QUrl& url) {
        handed.push_back(url);
        return true;
    });
    Command(ID_FILE_OPEN_TEXT);
    // A path containing a space is handed over as a local-file URL.
    EXPECT_EQ(handed, (std::vector<QUrl>{QUrl::fromLocalFile("/tmp/log file.txt")}));
    // An empty choice counts as a cancelled dialog, and nothing further is handed.
    chosen.clear(); // the dialog was cancelled
    Command(ID_FILE_OPEN_TEXT);
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(FrameTest, FrameDebugStartsAndClosesTheMonitorProgram) {
    // Putting FRAMEDEBUG_DIR first on PATH makes that directory's framedebug the one that starts.
    qputenv("PATH", QByteArray(FRAMEDEBUG_DIR) + ":" + qgetenv("PATH"));
    StartProgram(ProgramVariant::Admin);
    // The probe watches for the program named framedebug, which must not be running before the
    // command.
    CExternalProgram probe("framedebug", "FrameDebug");
    ASSERT_FALSE(probe.IsRunning());
    Command(ID_FRAME_DEBUG);
    EXPECT_TRUE(frame->FrameDebugOn());
    EXPECT_TRUE(MenuAction(ID_FRAME_DEBUG)->isChecked());
    ASSERT_TRUE(SpinUntil([&] { return probe.IsRunning(); }, 10000));
    Command(ID_FRAME_DEBUG);
    EXPECT_FALSE(MenuAction(ID_FRAME_DEBUG)->isChecked());
    EXPECT_TRUE(SpinUntil([&] { return !probe.IsRunning(); }, 10000));

    // Started again and the window closed with the close box: the monitor goes too.
    Command(ID_FRAME_DEBUG);
    ASSERT_TRUE(SpinUntil([&] { return probe.IsRunning(); }, 10000));
    // Closing the frame also ends a running monitor, without a box.
    frame->close();
    EXPECT_TRUE(SpinUntil([&] { return !probe.IsRunning(); }, 10000));
    EXPECT_TRUE(Boxes().Boxes().empty());
}

} // namespace

// Com. Setup's HART timing and wider search: stored, handed to the link, and the search goes on
// past 15 to find a HART 7 device at address 40.
TEST_F(FrameTest, ComSetupHartTimingAndSearchTo63) {
    loop.AddDevice("KP510", 3, 0x000103);
    loop.AddDevice("H7PT", 40, 0x00C0DE);
    StartProgram();
    // The frame starts with Long timing, which is index 0 in the timing combo.
    EXPECT_EQ(frame->Comm().GetResponseTiming(), hart::ResponseTiming::Long) << "the default";
    WhenDialogOpens<CComSetupDlg>([](CComSetupDlg& d) {
        auto* timing = d.findChild<QComboBox*>("1900");
        EXPECT_EQ(timing->currentIndex(), 0);
        // Index 1 selects Hart timing, and the 1901 click turns on the stored SearchTo63 choice.
        timing->setCurrentIndex(1);
        d.findChild<QCheckBox*>("1901")->click();
        d.findChild<QPushButton*>("1")->click();
    });
    Command(ID_COM_SETUP);
    EXPECT_EQ(frame->Comm().GetResponseTiming(), hart::ResponseTiming::Hart);
    QSettings stored(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("Communication/HartTiming").toInt(), 1);
    EXPECT_EQ(stored.value("Communication/SearchTo63").toInt(), 1);

    ChooseAddresses({3});
    line->ClearWrites();
    Search();
    std::vector<int> polled;
    // Consecutive requests to one address are collapsed, so each polled address appears once in
    // order: 3, then 16 through 63.
    for (const auto& r : Requests())
        if (r.command == 0 && (polled.empty() || polled.back() != r.shortAddress))
            polled.push_back(r.shortAddress);
    std::vector<int> expected{3};
    for (int a = 16; a <= 63; ++a)
        expected.push_back(a);
    EXPECT_EQ(polled, expected);
    EXPECT_EQ(TreeRows().size(), 2);
    // The device at 40 is found with its expanded identity and its manufacturer code.
    ASSERT_NE(frame->Comm().FindDevice(40), nullptr);
    EXPECT_TRUE(frame->Comm().HasExpandedIdentity(40));
    EXPECT_EQ(frame->Comm().GetManufacturerCode(40), 0x0026);

    // A program started later reads both choices back.
    app.reset();
    // The program is started again with false as the second argument, and it reads back both
    // stored choices.
    StartProgram(ProgramVariant::User, false);
    EXPECT_EQ(frame->Comm().GetResponseTiming(), hart::ResponseTiming::Hart);
    EXPECT_TRUE(app->m_bSearchTo63);
}
