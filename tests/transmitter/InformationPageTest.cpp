// "Transmitter Information" against the simulated loop: what the pages read when they open, what
// "&Apply" writes, and what the pages refuse.
#include "TransmitterFixture.h"
#include "pages/transmitter/SensorOutputInformation.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterInformation.h"
#include "pages/transmitter/TransmitterSheets.h"

#include <QTabBar>

using namespace testing_support;
using namespace res;

namespace {

class InformationTest : public PageOnSimTest {
protected:
    void TearDown() override {
        sheet.reset(); // before the host it talks to
        PageOnSimTest::TearDown();
    }
    // Each device gets its own id by adding the polling address to 0x000330, so address 3 becomes
    // 0x000333. The identity test below expects exactly these values on screen: tag "PT-3",
    // message, final assembly 4711, date 2021-03-09 and sensor serial 123456.
    sim::SimDevice& AddKP510(int address) {
        sim::SimDevice& d = loop.AddDevice("KP510", address, 0x000330 + static_cast<std::uint32_t>(address));
        d.tag = QStringLiteral("PT-%1").arg(address);
        d.message = QStringLiteral("LINE 4 FEED");
        d.finalAssembly = 4711;
        d.day = 9;
        d.month = 3;
        d.year = 2021;
        d.sensorSerial = 123456;
        return d;
    }
    // Opens the sheet on the current device and waits for the first page's reads.
    void OpenSheet(std::size_t reads = 4) {
        // The counts given to WaitSent include everything sent on the line since the last
        // ClearWrites, not just this sheet's requests. The default of 4 matches the page's reads
        // 13, 12, 16 and 15, and a HART 7 device passes 5 because command 20 follows them.
        sheet = std::make_unique<CTransmitterInfoPropSheet>(*host);
        sheet->Open();
        ASSERT_TRUE(WaitSent(reads));
        info = sheet->InformationPage();
    }
    // The wait is relative to what was already sent. The default of 3 is commands 14, 15 and 162;
    // a device of another maker gets only 14 and 15, so its test passes 2.
    void ShowSensorPage(std::size_t reads = 3) {
        const std::size_t before = SentCommands(*line).size();
        ASSERT_TRUE(sheet->SetActivePage(1));
        ASSERT_TRUE(WaitSent(before + reads));
        sensor = sheet->SensorPage();
    }
    void Apply(std::size_t expectSent) {
        Click(sheet->ApplyButton());
        ASSERT_TRUE(WaitSent(expectSent));
    }
    // Looks the device up by polling address rather than by id, so f sees whichever device sits at
    // that address at the time of the call.
    template <class F> auto OnDevice(int address, F f) {
        return loop.With([&](sim::SimLoop& l) { return f(*l.AtAddress(address)); });
    }

    std::unique_ptr<CTransmitterInfoPropSheet> sheet;
    CTransmitterInformation* info = nullptr;
    CSensorOutputInformation* sensor = nullptr;
};

} // namespace

TEST_F(InformationTest, OpeningReadsTheCurrentDeviceAndShowsItsIdentity) {
    // The device at address 0 is not used by the sheet; it is there to show that the page talks
    // only to the current device.
    AddKP510(0);
    AddKP510(3);
    ConnectTo(3);
    OpenSheet();
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{13, 12, 16, 15}));
    // Command 13 is counted twice: once from the identification during ConnectTo and once from the
    // page's own read.
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& d) { return d.received; }),
              (std::map<int, int>{{0, 1}, {13, 2}, {12, 1}, {16, 1}, {15, 1}}))
        << "identified (0, 13), then read by the page";
    EXPECT_TRUE(OnDevice(0, [](sim::SimDevice& d) { return d.received.empty(); })) << "only the current device";

    const std::pair<int, QString> shown[] = {
        {IDC_INFO_POLLING, "3"},         {IDC_INFO_TAG, "PT-3"},
        {IDC_INFO_MANUFACTURER, "Norvane Works"}, {IDC_INFO_TYPE, "KP510"},
        {IDC_INFO_PRODUCT_ID, "819"},    {IDC_INFO_UNIQUE_ID, "06 6B 00 03 33 "},
        {IDC_INFO_DISTRIBUTOR, "Norvane Works"}, {IDC_INFO_MESSAGE, "LINE 4 FEED"},
        {IDC_INFO_YEAR, "2021"},         {IDC_INFO_MONTH, "3"},
        {IDC_INFO_DAY, "9"},             {IDC_INFO_DESCRIPTOR, "CAP PRESSURE TX"},
        {IDC_INFO_FINAL_ASSEMBLY, "4711"}, {IDC_INFO_UNIVERSAL_REV, "5"},
        {IDC_INFO_DEVICE_REV, "3"},      {IDC_INFO_SOFTWARE_REV, "12"},
        {IDC_INFO_REQUEST_PREAMBLES, "5"}, {IDC_INFO_RESPONSE_PREAMBLES, "5"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Text(info, id), text) << "control " << id;
    EXPECT_FALSE(Control<QWidget>(info, IDC_INFO_TODAY)->isVisible());

    // Reading a number other than 0 is not an edit: nothing is written back, "&Apply" stays off.
    QTest::qWait(vmc::ScaledMs(1000));
    EXPECT_EQ(SentCommands(*line).size(), 4u);
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    EXPECT_TRUE(Boxes().Texts().empty());

    ShowSensorPage();
    EXPECT_EQ(From(SentCommands(*line), 4), (std::vector<int>{14, 15, 162}));
    // Frames 0 to 5 are 13, 12, 16, 15, 14 and 15, so frame 6 is the 162 request sent when the
    // sensor page opens.
    EXPECT_EQ(From(SentFrames(*line), 6)[0].data, hart::Bytes{1}) << "sensor type of variable 1";
    const std::pair<int, QString> sensorShown[] = {
        {IDC_SENSOR_SERIAL, "123456"},    {IDC_SENSOR_MIN_SPAN, "1"},       {IDC_SENSOR_UPPER, "200"},
        {IDC_SENSOR_LOWER, "-100"},       {IDC_SENSOR_SPAN_UNIT, "(kPa)"},  {IDC_SENSOR_UPPER_UNIT, "(kPa)"},
        {IDC_SENSOR_LOWER_UNIT, "(kPa)"}, {IDC_SENSOR_TYPE, "(H)GP-RC 5"},  {IDC_SENSOR_ALARM, "high"},
        {IDC_SENSOR_WRITE_PROTECT, "No Write Protected (s/w)"},
    };
    for (const auto& [id, text] : sensorShown)
        EXPECT_EQ(Text(sensor, id), text) << "control " << id;
    EXPECT_FALSE(Control<QWidget>(sensor, IDC_SENSOR_GAIN)->isVisible());
    EXPECT_FALSE(Control<QWidget>(sensor, IDC_SENSOR_ZERO_GROUP)->isVisible());
}

TEST_F(InformationTest, EditsAreWrittenOnApplyKeptByTheDeviceAndReadBack) {
    AddKP510(3);
    ConnectTo(3);
    OpenSheet();
    Retype(Control<QLineEdit>(info, IDC_INFO_MESSAGE), "boiler room");
    Retype(Control<QLineEdit>(info, IDC_INFO_FINAL_ASSEMBLY), "16777215");
    // One click on the up arrow takes the day from 9 to 10, which the device later keeps and the
    // result text reports as 2021-03-10.
    QTest::mouseClick(Control<CSpinBuddy>(info, IDC_INFO_DAY_SPIN)->UpButton(), Qt::LeftButton);
    QTest::qWait(vmc::ScaledMs(500));
    EXPECT_EQ(SentCommands(*line).size(), 4u) << "nothing before \"&Apply\"";
    // The text was typed in lower case, but the field already shows it in upper case before
    // anything is written.
    EXPECT_EQ(Text(info, IDC_INFO_MESSAGE), "BOILER ROOM");

    Apply(10);
    // Each write is followed by the read of what the device now holds.
    EXPECT_EQ(From(SentCommands(*line), 4), (std::vector<int>{17, 12, 19, 16, 18, 13}));
    EXPECT_EQ(From(SentFrames(*line), 4)[0].data, hart::PackAscii("BOILER ROOM", 32));
    // 16777215 is 2^24 - 1, the largest value the field accepts, and it goes out as three bytes of
    // 0xFF.
    EXPECT_EQ(From(SentFrames(*line), 4)[2].data, (hart::Bytes{0xFF, 0xFF, 0xFF}));
    // Two newlines mean three result lines, one for each write that has been read back.
    ASSERT_TRUE(SpinUntil([&] { return info->ResultText().count('\n') == 2; }));
    const QStringList result = info->ResultText().split('\n');
    EXPECT_EQ(result[0], "Written and read back: Message \"BOILER ROOM\"");
    EXPECT_EQ(result[1], "Written and read back: Final Assembly No. 16777215");
    EXPECT_TRUE(result[2].startsWith("Written and read back: Tag ") && result[2].endsWith("Date 2021-03-10"))
        << result[2].toStdString();
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& d) { return d.message.trimmed(); }), "BOILER ROOM");
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& d) { return d.finalAssembly; }), 16777215u);
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& d) { return d.day; }), 10);

    // A fresh sheet reads what the device now holds.
    sheet.reset();
    // Clearing the recorded writes makes the new sheet's WaitSent(4) count from zero again, not
    // from the 10 requests already sent.
    line->ClearWrites();
    OpenSheet();
    EXPECT_EQ(Text(info, IDC_INFO_MESSAGE), "BOILER ROOM");
    EXPECT_EQ(Text(info, IDC_INFO_FINAL_ASSEMBLY), "16777215");
    EXPECT_EQ(Text(info, IDC_INFO_DAY), "10");
}

TEST_F(InformationTest, FieldLimitsStopApplyBeforeAnythingIsSent) {
    AddKP510(3);
    ConnectTo(3);
    OpenSheet();
    struct Case {
        int id;
        QString typed;
        QString box;
    };
    const Case cases[] = {
        {IDC_INFO_POLLING, "16", "Please enter an integer between 0 and 15."},
        {IDC_INFO_MONTH, "13", "Please enter an integer between 1 and 12."},
        {IDC_INFO_YEAR, "1969", "Please enter an integer between 1970 and 2050."},
        {IDC_INFO_FINAL_ASSEMBLY, "16777216", "Please enter an integer between 0 and 16777215."},
    };
    // Each case starts with an empty box list and puts the old text back at the end, so only one
    // field is out of range at a time. Because of that, each refusal comes from that field's own
    // limit, and the count stays at the 4 opening reads.
    for (const Case& c : cases) {
        Boxes().Clear();
        auto* edit = Control<QLineEdit>(info, c.id);
        const QString before = edit->text();
        Retype(edit, c.typed);
        Click(sheet->ApplyButton());
        QTest::qWait(vmc::ScaledMs(300));
        EXPECT_EQ(Boxes().Texts(), std::vector<QString>{c.box}) << "control " << c.id;
        EXPECT_EQ(SentCommands(*line).size(), 4u) << "control " << c.id;
        EXPECT_TRUE(edit->hasFocus());
        Retype(edit, before);
    }
    // Polling address 16 was refused before any write, so the device stays at address 3.
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& d) { return d.pollingAddress; }), 3);
}

TEST_F(InformationTest, HardwareWriteProtectionCannotBeChosenAndIsReadBack) {
    AddKP510(3);
    ConnectTo(3);
    OpenSheet();
    ShowSensorPage();
    auto* list = Control<QComboBox>(sensor, IDC_SENSOR_WRITE_PROTECT);
    // The page keeps the hardware choice but refuses it on Apply. Apply(8) is the 7 reads so far
    // plus one read back with command 15, and no write is sent.
    Choose(list, 1); // "Write Protected (h/w)"
    EXPECT_EQ(list->currentText(), "Write Protected (h/w)");
    Apply(8);
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"Can't select a H/W Setup!"});
    EXPECT_EQ(Boxes().Boxes()[0].caption, "VMC70");
    EXPECT_EQ(From(SentCommands(*line), 7), std::vector<int>{15}) << "no 159, the setting is read back";
    // After the refusal, the list shows what the device reported on the read back, not what the
    // user chose.
    EXPECT_EQ(list->currentText(), "No Write Protected (s/w)");

    // The software setting goes to the device, which then refuses writes.
    Boxes().Clear();
    // Index 3 is the software setting. Apply(9) is the 8 requests so far plus the 159 write, which
    // then sits at frame 8.
    Choose(list, 3);
    Apply(9);
    EXPECT_EQ(From(SentFrames(*line), 8)[0].command, 159);
    EXPECT_EQ(From(SentFrames(*line), 8)[0].data, hart::Bytes{241});
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& d) { return d.writeProtect; }), 241);
    EXPECT_EQ(list->currentText(), "Write Protected (s/w)");
    // Once the device holds its software write protection, the message write sent by Apply(10) is
    // the one it refuses. The error box names that command, and focus goes back to the field.
    ASSERT_TRUE(sheet->SetActivePage(0));
    Retype(Control<QLineEdit>(info, IDC_INFO_MESSAGE), "X");
    Apply(10);
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"[Cmd#17] Because occur an error, fail a command!"});
    EXPECT_TRUE(Control<QLineEdit>(info, IDC_INFO_MESSAGE)->hasFocus());
}

TEST_F(InformationTest, AlarmSelectionIsWrittenOnlyToTheDualTemperatureTransmitter) {
    loop.AddDevice("KP510", 1, 0x10);
    loop.AddDevice("KT420", 2, 0x20);
    // Both models go through the same steps, but only the KT420 at address 2 turns the alarm
    // choice into a change that enables Apply.
    for (int address : {1, 2}) {
        sheet.reset();
        ConnectTo(address);
        OpenSheet();
        ShowSensorPage();
        Choose(Control<QComboBox>(sensor, IDC_SENSOR_ALARM), 1);
        const bool written = address == 2;
        EXPECT_EQ(sheet->ApplyButton()->isEnabled(), written) << address;
        if (written) {
            // The 7 reads on opening plus the 158 write give 8, so the write is frame 7 and
            // carries the chosen index 1.
            Apply(8);
            EXPECT_EQ(From(SentFrames(*line), 7)[0].command, 158);
            EXPECT_EQ(From(SentFrames(*line), 7)[0].data, hart::Bytes{1});
            EXPECT_EQ(OnDevice(2, [](sim::SimDevice& d) { return d.alarmSelect; }), 1);
            EXPECT_EQ(Text(sensor, IDC_SENSOR_TYPE), "T/C-K Type") << "named from the temperature sensors";
        }
        // Stops the simulated loop between devices so that each sheet starts from a fresh
        // connection.
        loop.Stop();
    }
}

TEST_F(InformationTest, AnotherMakersDeviceIsNotAskedTheMakersCommands) {
    loop.AddDevice("3051", 4, 0x44);
    ConnectTo(4);
    OpenSheet();
    // Only 14 and 15 are expected, because command 162 is not sent to a device of another maker.
    // The half-second wait then shows that nothing else follows and no error box appears.
    ShowSensorPage(2);
    QTest::qWait(vmc::ScaledMs(500));
    EXPECT_EQ(From(SentCommands(*line), 4), (std::vector<int>{14, 15}));
    EXPECT_EQ(Text(sensor, IDC_SENSOR_TYPE), "");
    EXPECT_TRUE(Boxes().Texts().empty());
}

// A date as the device keeps it (here 1900/1/1, date bytes never set) does not hold the user on
// the page: the limits are for what the user types. A typed year outside them keeps the page, and
// its tab, in front.
TEST_F(InformationTest, ADeviceDateOutsideTheTypedLimitsDoesNotHoldThePage) {
    sim::SimDevice& d = AddKP510(3);
    d.year = 1900;
    d.month = 1;
    d.day = 1;
    ConnectTo(3);
    OpenSheet();
    EXPECT_EQ(Text(info, IDC_INFO_YEAR), "1900");
    // Switching pages by clicking the tab bar, as a user would, goes through the sheet's check on
    // leaving a page, which calling SetActivePage would not do.
    auto* tabs = sheet->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    auto clickTab = [&](int index) { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center()); };

    clickTab(1);
    // 4 opening reads plus the 3 sensor reads give 7. Leaving the page with a device year of 1900
    // raised no box.
    ASSERT_TRUE(WaitSent(7));
    EXPECT_TRUE(Boxes().Texts().empty());
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(sheet->SensorPage()->isVisible());

    // Back on the first page a new tag goes out with the date the device keeps.
    clickTab(0);
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    Retype(Control<QLineEdit>(info, IDC_INFO_TAG), "PT-NEW");
    // Apply(9) is 7 plus the 18 write and the 13 read back.
    Apply(9);
    EXPECT_TRUE(Boxes().Texts().empty());
    const auto frames = SentFrames(*line);
    EXPECT_EQ(frames.back().command, 13) << "read back";
    const SentFrame write = frames[frames.size() - 2];
    EXPECT_EQ(write.command, 18);
    // The last three of the 21 data bytes are the date. Year 1900 goes out as 1900 - 1900 = 0, so
    // the device still holds 1900 afterwards.
    ASSERT_EQ(write.data.size(), 21u);
    EXPECT_EQ(hart::Bytes(write.data.end() - 3, write.data.end()), (hart::Bytes{1, 1, 0})) << "day, month, year - 1900";
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& dev) { return dev.tag.trimmed(); }), "PT-NEW");
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& dev) { return dev.year; }), 1900);

    // A year the user types is checked: the page and its tab stay in front.
    Retype(Control<QLineEdit>(info, IDC_INFO_YEAR), "1969");
    // The year typed here is only checked when the user tries to leave the page, so the click on
    // the other tab is refused and both the page and its tab stay in front.
    clickTab(1);
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"Please enter an integer between 1970 and 2050."});
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0) << "the tab of the page shown";
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(sheet->SensorPage()->isVisible());
    EXPECT_TRUE(Control<QLineEdit>(info, IDC_INFO_YEAR)->hasFocus());
}

// A device without command 16 (final assembly number) still lets the page write what the user
// changes; the refusal itself is reported.
TEST_F(InformationTest, ADeviceThatRefusesTheFinalAssemblyNumberCanStillBeEdited) {
    sim::SimDevice& d = AddKP510(3);
    // The device refuses command 16, but the other three opening reads still go out, and the
    // message field is still filled in.
    d.faults.unsupported = {16};
    ConnectTo(3);
    OpenSheet();
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"[Cmd#16] Because occur an error, fail a command!"});
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{13, 12, 16, 15}));
    EXPECT_EQ(Text(info, IDC_INFO_MESSAGE), "LINE 4 FEED");

    Boxes().Clear();
    Retype(Control<QLineEdit>(info, IDC_INFO_MESSAGE), "boiler room");
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    // Only the changed message is written: 4 opening reads plus 17 and 12 give 6.
    Apply(6);
    EXPECT_EQ(From(SentCommands(*line), 4), (std::vector<int>{17, 12}));
    EXPECT_EQ(OnDevice(3, [](sim::SimDevice& dev) { return dev.message.trimmed(); }), "BOILER ROOM");
    EXPECT_TRUE(Boxes().Texts().empty());
}

// A HART 7 device: the manufacturer from its own field, the expanded device type as its code,
// and the long tag read with command 20 after the HART 5 reads.
TEST_F(InformationTest, Hart7DeviceShowsItsExpandedIdentityAndLongTag) {
    // Address 7 and id 0x00C0DE. The last three bytes of the unique id shown below are that id.
    loop.AddDevice("H7PT", 7, 0x00C0DE);
    ConnectTo(7);
    OpenSheet(5);
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{13, 12, 16, 15, 20}));
    // The long tag field can fill in after command 20 has been sent, so the test waits for the
    // text instead of checking it at once.
    ASSERT_TRUE(SpinUntil([&] { return !Text(info, IDC_INFO_LONG_TAG).isEmpty(); }));
    const std::pair<int, QString> shown[] = {
        {IDC_INFO_MANUFACTURER, "Rosemount"},
        {IDC_INFO_TYPE, "0xE1A5"},
        {IDC_INFO_UNIQUE_ID, "21 A5 00 C0 DE "},
        {IDC_INFO_UNIVERSAL_REV, "7"},
        {IDC_INFO_LONG_TAG, "FEED PUMP 2 DISCHARGE PRESSURE"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Text(info, id), text) << "control " << id;
    EXPECT_TRUE(Control<QWidget>(info, IDC_INFO_LONG_TAG)->isVisible());
    EXPECT_TRUE(Boxes().Texts().empty());
}

TEST_F(InformationTest, Hart5DeviceHasNoLongTagRow) {
    AddKP510(3);
    ConnectTo(3);
    OpenSheet();
    QTest::qWait(vmc::ScaledMs(500));
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{13, 12, 16, 15}));
    EXPECT_FALSE(Control<QWidget>(info, IDC_INFO_LONG_TAG)->isVisible());
}

TEST_F(InformationTest, Hart7DeviceTakesAPollingAddressAbove15) {
    loop.AddDevice("H7PT", 7, 0x00C0DE);
    ConnectTo(7);
    OpenSheet(5);
    ASSERT_TRUE(SpinUntil([&] { return info->IsLoaded(); }));
    // A HART 7 device accepts addresses up to 63, so 64 is the first value it refuses. A HART 5
    // device is limited to 15.
    Retype(Control<QLineEdit>(info, IDC_INFO_POLLING), "64");
    Click(sheet->ApplyButton());
    QTest::qWait(vmc::ScaledMs(300));
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"Please enter an integer between 0 and 63."});
    Boxes().Clear();

    Retype(Control<QLineEdit>(info, IDC_INFO_POLLING), "40");
    Click(sheet->ApplyButton());
    // The wait is longer than the default because moving the device only shows once the simulated
    // loop has a device at address 40.
    ASSERT_TRUE(SpinUntil(
        [&] { return loop.With([](sim::SimLoop& l) { return l.AtAddress(40) != nullptr; }); }, 20000));
    const auto frames = SentFrames(*line);
    // The command 6 write is searched for among all frames, since the number of requests before it
    // is not fixed.
    const auto write =
        std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.command == 6; });
    ASSERT_NE(write, frames.end());
    EXPECT_EQ(write->data, hart::Bytes{40});
    EXPECT_TRUE(SpinUntil([&] { return Text(info, IDC_INFO_POLLING) == "40"; }));
}
