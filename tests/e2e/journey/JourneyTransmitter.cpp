// The Transmitter Setup menu's windows: information, sensor and output, setup, status, command
// test.
#include "JourneyFixture.h"

#include "pages/transmitter/CommandTestDialog.h"
#include "pages/transmitter/SensorOutputInformation.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterInformation.h"
#include "pages/transmitter/TransmitterSetup.h"
#include "pages/transmitter/TransmitterSheets.h"
#include "pages/transmitter/TransmitterStatus.h"
#include "resources/CommandIds.h"
#include "shell/FrameMenus.h"

#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

using namespace res;

namespace testing_support {
namespace {

const QKeySequence kCtrlI(Qt::CTRL | Qt::Key_I);
const QKeySequence kCtrlE(Qt::CTRL | Qt::Key_E);
const QKeySequence kCtrlA(Qt::CTRL | Qt::Key_A);

// Transmitter Information: identity shown as the device holds it; a new message is written.
void InformationWalk(JourneyTest& t, int address, const QString& message) {
    // The expected identity is read from the simulated device before the window opens, so the
    // check compares the window against the device's own state rather than against anything the
    // window cached.
    const auto [tag, year, day] =
        t.Device(address, [](sim::SimDevice& d) { return std::tuple(d.tag, d.year, d.day); });
    // Mark starts the span of requests that the WaitCommands and Since calls inside the window
    // inspect, so only the requests sent on opening are counted.
    t.Mark();
    t.InWindow<CTransmitterInfoPropSheet>([&] { t.Press(kCtrlI); }, [&](CTransmitterInfoPropSheet& sheet) {
        CTransmitterInformation* info = sheet.InformationPage();
        // Opening the sheet sends these four reads; the walk stops here if they never arrive.
        ASSERT_TRUE(t.WaitCommands({13, 12, 16, 15}));
        // Every request since the mark must carry the address of the device the walk was given,
        // whichever row is current.
        for (const auto& r : t.Since())
            EXPECT_EQ(r.address, address);
        EXPECT_EQ(Text(info, IDC_INFO_TAG).trimmed(), tag);
        EXPECT_EQ(Text(info, IDC_INFO_YEAR), QString::number(year));
        EXPECT_EQ(Text(info, IDC_INFO_DAY).toInt(), day);
        // The streamed front() is evaluated only when the expectation fails, that is, only when at
        // least one box text exists.
        EXPECT_TRUE(Boxes().Texts().empty()) << Boxes().Texts().front().toStdString();
        t.Mark();
        Retype(Control<QLineEdit>(info, IDC_INFO_MESSAGE), message);
        Click(sheet.ApplyButton());
        // Apply writes the message with command 17 and reads it back with command 12, which is
        // what lets the result text say "read back".
        ASSERT_TRUE(t.WaitCommands({17, 12}));
        EXPECT_EQ(info->ResultText(), "Written and read back: Message \"" + message + "\"");
        Click(sheet.CancelButton()); // "&Exit"
    });
    // The device's stored copy is checked only when LiveDevice() holds; otherwise the second
    // opening below is the only proof the value stuck.
    if (t.LiveDevice()) {
        EXPECT_EQ(t.Device(address, [](sim::SimDevice& d) { return d.message.trimmed(); }), message);
    }
    // Opened again, it reads the new message back from the device.
    t.InWindow<CTransmitterInfoPropSheet>([&] { t.Press(kCtrlI); }, [&](CTransmitterInfoPropSheet& sheet) {
        // No Mark precedes this opening, so the walk waits on the page's loaded flag instead of on
        // a command list.
        ASSERT_TRUE(t.WaitUntil([&] { return sheet.InformationPage()->IsLoaded(); }));
        EXPECT_EQ(Text(sheet.InformationPage(), IDC_INFO_MESSAGE).trimmed(), message);
        Click(sheet.CancelButton());
    });
}


// The user clicks a tab of a sheet.
void ClickTab(QWidget& sheet, int index) {
    auto* tabs = sheet.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // The click lands in the middle of the tab's rectangle, as a user's click would; processEvents
    // lets the tab switch run before the caller waits for the page's reads.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QCoreApplication::processEvents();
}

// Sensor & Output Information: the sensor limits as the device has them; the software write
// protection is switched on.
void SensorOutputWalk(JourneyTest& t) {
    // Sensor serial and limits are taken from address 0, the row this walk's entry clicks.
    const auto [serial, upper, lower] = t.Device(0, [](sim::SimDevice& d) {
        return std::tuple(d.sensorSerial, d.sensorUpperLimit, d.sensorLowerLimit);
    });
    t.Mark();
    t.InWindow<CTransmitterInfoPropSheet>([&] { t.Press(kCtrlI); }, [&](CTransmitterInfoPropSheet& sheet) {
        ASSERT_TRUE(t.WaitCommands({13, 12, 16, 15}));
        t.Mark();
        ClickTab(sheet, 1);
        // Switching to the second tab sends its own reads, counted from the Mark just before the
        // click.
        ASSERT_TRUE(t.WaitCommands({14, 15, 162}));
        CSensorOutputInformation* page = sheet.SensorPage();
        EXPECT_EQ(Text(page, IDC_SENSOR_SERIAL), QString::number(serial));
        EXPECT_EQ(Text(page, IDC_SENSOR_UPPER).toFloat(), upper);
        EXPECT_EQ(Text(page, IDC_SENSOR_LOWER).toFloat(), lower);
        EXPECT_EQ(Text(page, IDC_SENSOR_UPPER_UNIT), "(kPa)");
        EXPECT_FALSE(Text(page, IDC_SENSOR_TYPE).isEmpty());
        EXPECT_EQ(Text(page, IDC_SENSOR_WRITE_PROTECT), "No Write Protected (s/w)");
        t.Mark();
        auto* protect = Control<QComboBox>(page, IDC_SENSOR_WRITE_PROTECT);
        Choose(protect, QStringLiteral("Write Protected (s/w)"));
        // Return commits the combo box choice before Apply.
        QTest::keyClick(protect, Qt::Key_Return); // the choice is made
        Click(sheet.ApplyButton());
        ASSERT_TRUE(t.WaitCommands({159}));
        // Command 159 carries exactly one data byte, the one the chosen entry stands for.
        EXPECT_EQ(t.Since()[0].data, (std::vector<std::uint8_t>{241}));
        EXPECT_EQ(Text(page, IDC_SENSOR_WRITE_PROTECT), "Write Protected (s/w)");
        ASSERT_TRUE(t.WaitUntil([&] { return !page->ResultText().isEmpty(); }));
        EXPECT_EQ(page->ResultText(), "Written and read back: Write Protect Write Protected (s/w)");
        // The last request after the write must be command 15, the read that backs up "Written and
        // read back".
        EXPECT_EQ(t.CommandsSince().back(), 15) << "read back";
        Click(sheet.CancelButton());
    });
    if (t.LiveDevice()) {
        EXPECT_EQ(t.Device(0, [](sim::SimDevice& d) { return d.writeProtect; }), 241);
    }
    t.InWindow<CTransmitterInfoPropSheet>([&] { t.Press(kCtrlI); }, [&](CTransmitterInfoPropSheet& sheet) {
        ClickTab(sheet, 1);
        ASSERT_TRUE(t.WaitUntil([&] { return sheet.SensorPage()->IsLoaded(); }));
        EXPECT_EQ(Text(sheet.SensorPage(), IDC_SENSOR_WRITE_PROTECT), "Write Protected (s/w)");
        Click(sheet.CancelButton());
    });
}

// Transmitter Setup: the output and the range as the device has them; a new damping is written
// on Apply and read back.
void SetupWalk(JourneyTest& t, int address, const QString& unit) {
    // Range and damping come from the device at the given address so both transmitters are checked
    // against their own values.
    const auto [upper, lower, damping] = t.Device(address, [](sim::SimDevice& d) {
        return std::tuple(d.upperRange, d.lowerRange, d.damping);
    });
    // One opener is shared by both openings so the second window is reached exactly as the first.
    auto open = [&] { t.Press(kCtrlE); };
    t.Mark();
    t.InWindow<CTransmitterSetupPropSheet>(open, [&](CTransmitterSetupPropSheet& sheet) {
        CTransmitterSetup* page = sheet.SetupPage();
        ASSERT_TRUE(t.WaitCommands({3, 2, 162, 15}));
        ASSERT_TRUE(t.WaitUntil([&] { return page->IsLoaded(); }));
        for (const auto& r : t.Since())
            EXPECT_EQ(r.address, address);
        EXPECT_EQ(Text(page, IDC_SETUP_UPPER).toFloat(), upper);
        EXPECT_EQ(Text(page, IDC_SETUP_LOWER).toFloat(), lower);
        EXPECT_EQ(Text(page, IDC_SETUP_DAMPING).toFloat(), damping);
        EXPECT_EQ(Text(page, IDC_SETUP_UNIT), unit);
        EXPECT_FALSE(Text(page, IDC_SETUP_PV).isEmpty());
        EXPECT_FALSE(Text(page, IDC_SETUP_AO).isEmpty());
        t.Mark();
        Retype(Control<QLineEdit>(page, IDC_SETUP_DAMPING), QStringLiteral("2.5"));
        Click(sheet.ApplyButton());
        // The wait accepts command 34 at any position among the requests since the mark, and
        // WaitSettled then lets the remaining exchanges finish before the requests are inspected.
        ASSERT_TRUE(t.WaitUntil([&] {
            const auto c = t.CommandsSince();
            return std::find(c.begin(), c.end(), 34) != c.end();
        }));
        ASSERT_TRUE(t.WaitSettled());
        const auto sent = t.Since();
        // The find cannot reach end() here, because the wait above only passes once a command 34
        // is present.
        const auto write = std::find_if(sent.begin(), sent.end(), [](const LineRequest& r) { return r.command == 34; });
        // 2.5 as a big-endian IEEE 754 single: 2.5 = 1.25 × 2^1, exponent 1 + 127 = 128, giving
        // 0x40200000.
        EXPECT_EQ(write->data, (std::vector<std::uint8_t>{0x40, 0x20, 0x00, 0x00}));
        EXPECT_EQ(Text(page, IDC_SETUP_DAMPING).toFloat(), 2.5f);
        Click(sheet.CancelButton());
    });
    if (t.LiveDevice()) {
        EXPECT_EQ(t.Device(address, [](sim::SimDevice& d) { return d.damping; }), 2.5f);
    }
    t.InWindow<CTransmitterSetupPropSheet>(open, [&](CTransmitterSetupPropSheet& sheet) {
        ASSERT_TRUE(t.WaitUntil([&] { return sheet.SetupPage()->IsLoaded(); }));
        ASSERT_TRUE(t.WaitSettled());
        EXPECT_EQ(Text(sheet.SetupPage(), IDC_SETUP_DAMPING).toFloat(), 2.5f);
        Click(sheet.CancelButton());
    });
}

// Transmitter Status: the additional status on opening and on "Status"; a self test runs behind
// the wait window until the device reports it finished, then the status is read again.
void StatusWalk(JourneyTest& t) {
    // Status is opened on address 0, the row this walk's entry clicks.
    t.Mark();
    t.InWindow<CTransmitterStatus>([&] { t.Press(kCtrlA); }, [&](CTransmitterStatus& dlg) {
        ASSERT_TRUE(t.WaitCommands({48}));
        EXPECT_EQ(t.Since()[0].address, 0);
        EXPECT_FALSE(dlg.FieldText(0).isEmpty()) << "the answer is shown";
        EXPECT_TRUE(dlg.MeaningsText().startsWith("Device status 0x")) << dlg.MeaningsText().toStdString();
        EXPECT_TRUE(dlg.MeaningsText().contains("Health: ")) << dlg.MeaningsText().toStdString();
        t.Mark();
        // "Status" must send command 48 again, seen after a fresh mark.
        Click(Control<QPushButton>(&dlg, IDC_STATUS_READ));
        ASSERT_TRUE(t.WaitCommands({48}));
        t.Mark();
        // The OK answer is queued before the click so the "Do you run Self Test?" box is answered
        // without blocking the walk.
        Boxes().QueueAnswer(vmc::IDOK); // "Do you run Self Test?"
        Click(Control<QPushButton>(&dlg, IDC_STATUS_SELF_TEST));
        ASSERT_TRUE(t.WaitUntil([] {
            const auto texts = Boxes().Texts();
            return std::find(texts.begin(), texts.end(), "Complete Self Test!") != texts.end();
        }));
        // Command 48 as the last request marks the status read that follows a finished self test.
        ASSERT_TRUE(t.WaitUntil([&] { return t.CommandsSince().back() == 48; }));
        ASSERT_TRUE(t.WaitSettled());
        const auto commands = t.CommandsSince();
        EXPECT_EQ(commands.front(), 41);
        // Between the leading 41 and the closing 48 only command 1 may appear; for example [41, 1,
        // 1, 1, 48] has three 1s, which is 5 - 2.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), 1), static_cast<long>(commands.size()) - 2)
            << "the device is asked until it has finished: " << ::testing::PrintToString(commands);
        // Exactly the confirmation and the completion box must have been shown, in that order;
        // Clear empties them so the test's closing check for stray boxes holds.
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Do you run Self Test?", "Complete Self Test!"}));
        Boxes().Clear();
        Click(Control<QPushButton>(&dlg, 1)); // "Exit"
    });
}

// HART Command Test: command 34 with a float row writes a damping; the answer's bytes are shown.
void CommandTestWalk(JourneyTest& t) {
    // The Command Test window has no shortcut in this walk and is reached through its menu action.
    t.InWindow<CCommandTestDlg>([&] { t.frame()->Menus().MenuAction(ID_COMMAND_TEST)->trigger(); },
                                [&](CCommandTestDlg& dlg) {
        t.Mark();
        Retype(Control<QLineEdit>(&dlg, IDC_TEST_COMMAND), QStringLiteral("34"));
        Retype(Control<QLineEdit>(&dlg, IDC_TEST_OFFSET), QStringLiteral("0"));
        Choose(Control<QComboBox>(&dlg, IDC_TEST_DATA_TYPE), QStringLiteral("Float32"));
        // The value 4 in a Float32 row at offset 0 becomes the request data 0x40800000, since 4 =
        // 1.0 × 2^2 and the exponent 2 + 127 = 129.
        Retype(Control<QLineEdit>(&dlg, IDC_TEST_DATA_VALUE), QStringLiteral("4"));
        Click(Control<QPushButton>(&dlg, IDC_TEST_ADD));
        Click(Control<QPushButton>(&dlg, IDC_TEST_RUN));
        ASSERT_TRUE(t.WaitCommands({34}));
        // Address 2 is the row clicked for this entry; the test window sends to the current
        // device.
        EXPECT_EQ(t.Since()[0].address, 2);
        EXPECT_EQ(t.Since()[0].data, (std::vector<std::uint8_t>{0x40, 0x80, 0x00, 0x00}));
        ASSERT_TRUE(t.WaitUntil([&] { return Text(&dlg, IDC_TEST_RESPONSE_COMMAND) == "34"; }));
        // A zero first response code together with the meaning text below shows the device
        // accepted the write.
        EXPECT_EQ(Text(&dlg, IDC_TEST_RESPONSE_CODE0), "00");
        EXPECT_TRUE(Text(&dlg, IDC_TEST_RESPONSE_MEANING).startsWith("No Cmd-Specific Errors; device status: "))
            << Text(&dlg, IDC_TEST_RESPONSE_MEANING).toStdString();
        EXPECT_TRUE(Text(&dlg, IDC_TEST_DATA_BUFFER).contains("40 80 00 00")) << Text(&dlg, IDC_TEST_DATA_BUFFER).toStdString();
        // reject closes the dialog directly, so no exit button is looked up.
        dlg.reject();
    });
    if (t.LiveDevice()) {
        EXPECT_EQ(t.Device(2, [](sim::SimDevice& d) { return d.damping; }), 4.0f);
    }
}

} // namespace

// Each entry gives a name, the tree row to click (-1 clicks none, leaving the device the search
// left current, which the first walk expects to be address 6), the program variant to start, and
// the walk; only the command test needs the Admin variant.
std::vector<JourneyWindow> TransmitterWindows() {
    return {
        {"information right after the search", -1, ProgramVariant::User,
         [](JourneyTest& t) { InformationWalk(t, 6, QStringLiteral("FIRST LOOK")); }},
        {"information", 0, ProgramVariant::User,
         [](JourneyTest& t) { InformationWalk(t, 0, QStringLiteral("CHECKED TODAY")); }},
        {"sensor and output information", 0, ProgramVariant::User, SensorOutputWalk},
        {"setup", 0, ProgramVariant::User, [](JourneyTest& t) { SetupWalk(t, 0, QStringLiteral("kPa")); }},
        {"setup of a temperature transmitter", 1, ProgramVariant::User, [](JourneyTest& t) { SetupWalk(t, 1, QStringLiteral("˚C")); }},
        {"status", 0, ProgramVariant::User, StatusWalk},
        {"command test", 2, ProgramVariant::Admin, CommandTestWalk},
    };
}

} // namespace testing_support
