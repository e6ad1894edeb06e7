// The self compensation sheet against a simulated transmitter: the 174 frames a write sends, the
// checks that stop a write before its first frame, refusals and link failures that end a write
// with its buttons back, and the calibration mode read and written with 185 / 175.
#include "misc/MiscFixture.h"

#include "hart/MakerCommands.h"
#include "pages/service/SelfCompensation.h"
#include "platform/MessageBox.h"
#include "sim/cmd/ServiceState.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

using namespace testing_support;
using namespace hart::maker;

namespace {

using Row = CSelfCompensation::Row;

// Each test adds a KP510 at polling address 1, connects to it and opens the self compensation
// sheet. It then clears the line's log, so Frames() holds only what the test itself sends.
class SelfCompensationTest : public MiscPageTest {
protected:
    // The sheet is destroyed before the base fixture's teardown runs.
    void TearDown() override {
        sheet.reset();
        MiscPageTest::TearDown();
    }
    // The setup callback runs after the device is added and before the connection, so a change
    // such as writeProtect is already in force when the sheet opens.
    void Start(const std::function<void(sim::SimDevice&)>& setup = {}) {
        sim::SimDevice& d = loop.AddDevice(QStringLiteral("KP510"), 1, 0x0A01);
        if (setup)
            setup(d);
        ConnectTo(1);
        sheet = std::make_unique<CSelfComPropSheet>(*host);
        sheet->Open();
        // Events queued by opening the sheet are handled here, so frames sent on opening are
        // cleared along with the log.
        QCoreApplication::processEvents();
        line->ClearWrites();
    }
    CSelfCompensation& Page() { return sheet->Page(); }
    template <class W = QWidget> W* C(int id) { return Ctl<W>(sheet.get(), id); }
    void Press(int id) { QTest::mouseClick(C<QPushButton>(id), Qt::LeftButton); }
    // Ticks the row with a mode and a value.
    void Tick(const Row& r, int mode, const QString& value) {
        // Radios are indexed by mode. A row is sent only once it has a mode, a value and a ticked
        // use box, and Tick sets all three.
        QTest::mouseClick(C<QRadioButton>(r.radios[static_cast<std::size_t>(mode)]), Qt::LeftButton);
        Retype(C<QLineEdit>(r.value), value);
        C<QCheckBox>(r.use)->setChecked(true);
    }
    // The 20 ms wait gives the write time to start before the wait loop checks IsWriting. qWaitFor
    // returns false on timeout, and the caller's ASSERT turns that into a failure.
    bool WriteDone(int limitMs = 5000) {
        QTest::qWait(20);
        return QTest::qWaitFor([&] { return !Page().IsWriting() && LinkFree(); }, limitMs);
    }
    bool LinkFree() {
        const int s = host->Comm().GetComState();
        // Comm states 0, 5 and 6 are the ones these tests treat as an idle link.
        return s == 0 || s == 5 || s == 6;
    }
    // Returns the device's self compensation entries, keyed by row type.
    std::map<int, SelfCompensationEntry> Held() {
        return OnDevice<sim::TableState>(1, [](sim::TableState& s, sim::SimDevice&) { return s.selfCompensation; });
    }
    std::vector<SentFrame> Frames() { return SentFrames(*line); }

    std::unique_ptr<CSelfComPropSheet> sheet;
};

QString Hex(const hart::Bytes& b) { return hart::HexText(b).trimmed(); }

TEST_F(SelfCompensationTest, AllNineRowsGoOutInFiveFramesAndTheDeviceHoldsThem) {
    Start();
    const auto& rows = CSelfCompensation::Rows();
    // The mode cycles 0, 1, 2, 3 across the nine rows, and the values run 1.5, 2.5 and so on up to
    // 9.5.
    for (std::size_t i = 0; i < rows.size(); ++i)
        Tick(rows[i], static_cast<int>(i % 4), QString::number(1.5 + static_cast<double>(i)));
    Press(CSelfCompensation::IDC_WRITE);
    ASSERT_TRUE(WriteDone());
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 5u);
    // A frame is one variable byte followed by seven bytes per row: type, mode, unit and a 4-byte
    // float. Two rows take 1 + 14 = 15 bytes and one row takes 8, so nine rows go out as 2, 2, 2,
    // 2 and 1. In frame 0, the float 1.5 is 3F C0 00 00.
    const std::size_t sizes[] = {15, 15, 15, 15, 8};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(frames[f].command, 174);
        EXPECT_EQ(frames[f].data.size(), sizes[f]) << "frame " << f;
    }
    // Variable 1 (PV); Vref mode 0 unit 36 (mV) 1.5; RTD_Max mode 1 unit 37 (ohm) 2.5.
    EXPECT_EQ(Hex(frames[0].data), "01 01 00 24 3F C0 00 00 02 01 25 40 20 00 00");
    // The last frame carries Piezo Sensor alone, with its default unit kPa (12).
    EXPECT_EQ(Hex(frames[4].data), "01 15 00 0C 41 18 00 00");
    const auto held = Held();
    // One entry per row type, each with the mode and value it was ticked with.
    ASSERT_EQ(held.size(), 9u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SelfCompensationEntry& e = held.at(rows[i].type);
        EXPECT_EQ(e.mode, i % 4) << rows[i].name;
        EXPECT_FLOAT_EQ(e.value, 1.5f + static_cast<float>(i)) << rows[i].name;
    }
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(C<QPushButton>(CSelfCompensation::IDC_WRITE)->isEnabled());
}

// The sheet's Apply writes as "설정" does and is there again for the next write.
TEST_F(SelfCompensationTest, ApplyWritesTheTickedRows) {
    Start();
    // The expected frame is variable 01, type 03, mode 02, unit 0x20 (32) and -3.0 as C0 40 00 00.
    Tick(CSelfCompensation::Rows()[2], 2, QStringLiteral("-3"));
    ASSERT_TRUE(sheet->ApplyButton()->isEnabled());
    QTest::mouseClick(sheet->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(WriteDone());
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Hex(frames[0].data), "01 03 02 20 C0 40 00 00") << "Cold-Junction, Prog., degC";
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    // After an Apply, Cancel reads "Exit" and OK is hidden.
    EXPECT_EQ(sheet->CancelButton()->text(), "Exit");
    EXPECT_FALSE(sheet->OkButton()->isVisible());
}

// Whatever is missing stops the write before anything is sent, and says so once.
TEST_F(SelfCompensationTest, IncompleteRowsStopTheWholeWrite) {
    Start();
    const auto& rows = CSelfCompensation::Rows();
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString box;
        int focus; // control that takes the focus; 0 for none
    } cases[] = {
        {"no row ticked", [] {}, "No Data!", 0},
        {"two rows without a mode",
         [&] {
             C<QCheckBox>(rows[0].use)->setChecked(true);
             C<QCheckBox>(rows[1].use)->setChecked(true);
         },
         "Select a Vref   RTD_Max", 0},
        // The first row is complete; the Part would have sent it and dropped the second.
        {"a unit combo left empty",
         [&] {
             // Row 0 is complete while row 5 loses its unit. The box appears with no frame sent,
             // so every ticked row is checked before the first send.
             Tick(rows[0], 1, "1");
             Tick(rows[5], 1, "2");
             C<QComboBox>(rows[5].unitCombo)->setCurrentIndex(-1);
         },
         "Select a Unit", rows[5].unitCombo},
        {"an empty value",
         [&] {
             Tick(rows[0], 1, "1");
             Tick(rows[3], 1, "");
         },
         "Please enter a number.", rows[3].value},
        {"a value a float cannot hold",
         [&] { Tick(rows[4], 1, "1e39"); }, "Please enter a number.", rows[4].value},
        {"no transmitter variable",
         [&] {
             Tick(rows[0], 1, "1");
             C<QComboBox>(CSelfCompensation::IDC_VARIABLE)->setCurrentIndex(-1);
         },
         "Select a Transmitter Variable", CSelfCompensation::IDC_VARIABLE},
    };
    for (const auto& c : cases) {
        Restart();
        // Start builds a new sheet each time, so ticks from one case do not carry into the next.
        Start();
        c.prepare();
        Boxes().Clear();
        Press(CSelfCompensation::IDC_WRITE);
        // The 50 ms wait gives any frame the write might send time to reach the log before
        // Frames() is checked.
        QTest::qWait(50);
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{c.box})) << c.name;
        EXPECT_TRUE(Frames().empty()) << c.name;
        EXPECT_FALSE(Page().IsWriting()) << c.name;
        EXPECT_TRUE(C<QPushButton>(CSelfCompensation::IDC_WRITE)->isEnabled()) << c.name;
        if (c.focus != 0) {
            EXPECT_TRUE(C(c.focus)->hasFocus()) << c.name;
        }
    }
}

// A refused frame is reported with the command-error box and ends the write; the buttons come back.
TEST_F(SelfCompensationTest, RefusalEndsTheWriteWithOneBox) {
    // The device is write-protected before the connection. Four ticked rows would need two frames,
    // yet the refusal of the first ends the write.
    Start([](sim::SimDevice& d) { d.writeProtect = 1; });
    const auto& rows = CSelfCompensation::Rows();
    for (std::size_t i = 0; i < 4; ++i)
        Tick(rows[i], 1, "1");
    Press(CSelfCompensation::IDC_WRITE);
    ASSERT_TRUE(WriteDone());
    EXPECT_EQ(Frames().size(), 1u) << "no frame after the refusal";
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"[Cmd#174] Because occur an error, fail a command!"}));
    EXPECT_TRUE(C<QPushButton>(CSelfCompensation::IDC_WRITE)->isEnabled());
    // The refused frame leaves nothing stored on the device.
    EXPECT_TRUE(Held().empty());
}

// Code 9 moves the focus to the transmitter variable.
TEST_F(SelfCompensationTest, UnknownVariableFocusesTheVariable) {
    Start();
    Choose(C<QComboBox>(CSelfCompensation::IDC_VARIABLE), 4); // FV: a KP510 has no such variable
    Tick(CSelfCompensation::Rows()[0], 1, "1");
    Press(CSelfCompensation::IDC_WRITE);
    ASSERT_TRUE(WriteDone());
    // The device's error code ends the write after its first frame, with one box.
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(C(CSelfCompensation::IDC_VARIABLE)->hasFocus());
}

TEST_F(SelfCompensationTest, SilentDeviceEndsTheWriteWithItsBox) {
    Start();
    // silent = -1 makes the device stop answering. The link's retries repeat the first frame,
    // which is why the wait limit is longer.
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->faults.silent = -1; });
    Tick(CSelfCompensation::Rows()[0], 1, "1");
    Tick(CSelfCompensation::Rows()[1], 1, "1");
    Tick(CSelfCompensation::Rows()[2], 1, "1");
    Press(CSelfCompensation::IDC_WRITE);
    ASSERT_TRUE(WriteDone(20000));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"No Response!"}));
    for (const SentFrame& f : Frames())
        EXPECT_EQ(Hex(f.data), Hex(Frames()[0].data)) << "only the first frame, retried by the link";
    EXPECT_TRUE(C<QPushButton>(CSelfCompensation::IDC_WRITE)->isEnabled());
    // Besides Write, the calibration Read button is enabled again after the failure.
    EXPECT_TRUE(C<QPushButton>(CSelfCompensation::IDC_CAL_READ)->isEnabled());
}

TEST_F(SelfCompensationTest, CalibrationModeWriteAndRead) {
    Start();
    Retype(C<QLineEdit>(CSelfCompensation::IDC_CAL_WRITE_MODE), QStringLiteral("2"));
    Retype(C<QLineEdit>(CSelfCompensation::IDC_CAL_WRITE_VALUE), QStringLiteral("1.5"));
    Press(CSelfCompensation::IDC_CAL_WRITE);
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].command, 175);
    // Command 175 carries one mode byte followed by the value as a float, here 02 and then 1.5 as
    // 3F C0 00 00.
    EXPECT_EQ(Hex(Frames()[0].data), "02 3F C0 00 00");
    const CalibrationMode held =
        OnDevice<sim::TableState>(1, [](sim::TableState& s, sim::SimDevice&) { return s.calibration; });
    EXPECT_EQ(held, (CalibrationMode{2, 1.5f}));

    line->ClearWrites();
    Press(CSelfCompensation::IDC_CAL_READ);
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].command, 185);
    // Command 185 is sent with no data, and the reply fills both read fields.
    EXPECT_TRUE(Frames()[0].data.empty());
    EXPECT_EQ(C<QLineEdit>(CSelfCompensation::IDC_CAL_READ_MODE)->text(), "2");
    EXPECT_EQ(C<QLineEdit>(CSelfCompensation::IDC_CAL_READ_VALUE)->text(), "1.5");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SelfCompensationTest, CalibrationFieldsAreCheckedBeforeSending) {
    Start();
    // A mode outside 0 to 255, or an empty one, puts the focus on the mode field. An empty, NaN or
    // infinite value puts it on the value field.
    const struct {
        const char* mode;
        const char* value;
        QString box;
        int focus;
    } cases[] = {
        {"256", "1", "Please enter an integer between 0 and 255.", CSelfCompensation::IDC_CAL_WRITE_MODE},
        {"-1", "1", "Please enter an integer between 0 and 255.", CSelfCompensation::IDC_CAL_WRITE_MODE},
        {"", "1", "Please enter an integer between 0 and 255.", CSelfCompensation::IDC_CAL_WRITE_MODE},
        {"1", "", "Please enter a number.", CSelfCompensation::IDC_CAL_WRITE_VALUE},
        {"1", "nan", "Please enter a number.", CSelfCompensation::IDC_CAL_WRITE_VALUE},
        {"1", "inf", "Please enter a number.", CSelfCompensation::IDC_CAL_WRITE_VALUE},
    };
    // Every case reuses the same sheet. Since no case may send a frame, the log should stay empty
    // throughout.
    for (const auto& c : cases) {
        Boxes().Clear();
        Retype(C<QLineEdit>(CSelfCompensation::IDC_CAL_WRITE_MODE), QString::fromLatin1(c.mode));
        Retype(C<QLineEdit>(CSelfCompensation::IDC_CAL_WRITE_VALUE), QString::fromLatin1(c.value));
        Press(CSelfCompensation::IDC_CAL_WRITE);
        QTest::qWait(30);
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{c.box})) << c.mode << "/" << c.value;
        EXPECT_TRUE(C(c.focus)->hasFocus()) << c.mode << "/" << c.value;
        EXPECT_TRUE(Frames().empty()) << c.mode << "/" << c.value;
    }
}

TEST_F(SelfCompensationTest, RefusedCalibrationWriteIsReportedAndTheButtonsComeBack) {
    // The write-protected device refuses 175. Settle(1) waits for that single exchange, after
    // which the box and the Write button are checked.
    Start([](sim::SimDevice& d) { d.writeProtect = 1; });
    Retype(C<QLineEdit>(CSelfCompensation::IDC_CAL_WRITE_MODE), QStringLiteral("2"));
    Retype(C<QLineEdit>(CSelfCompensation::IDC_CAL_WRITE_VALUE), QStringLiteral("1.5"));
    Press(CSelfCompensation::IDC_CAL_WRITE);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"[Cmd#175] Because occur an error, fail a command!"}));
    EXPECT_TRUE(C<QPushButton>(CSelfCompensation::IDC_CAL_WRITE)->isEnabled());
}

} // namespace
