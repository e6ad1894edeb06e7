// "Initialize For Temp" and "CJ Change" against a simulated temperature transmitter: the check
// sequence with its readings at the edges of their bands, the settling time on the time scale,
// refusals and silence, and the cold-junction block read, copied and written.
#include "misc/MiscFixture.h"

#include "hart/MakerCommands.h"
#include "pages/service/TemperatureDialogs.h"
#include "platform/MessageBox.h"
#include "platform/TimeScale.h"
#include "sim/cmd/ServiceState.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

using namespace testing_support;
using namespace hart::maker;

namespace {

// Keeps the open dialog in dlg so that each test's dialog is destroyed by the fixture rather than
// by the test body.
class TemperatureDialogTest : public MiscPageTest {
protected:
    // The dialog is destroyed first, and only then does the base fixture tear down the host and
    // loop it was built over.
    void TearDown() override {
        dlg.reset();
        MiscPageTest::TearDown();
    }
    // A KT410 alone at address 0 reading rtd on its RTD and tc on its thermocouple input.
    void Start(float rtd, float tc) {
        // The readings are stored on the simulated device before ConnectTo, so the transmitter
        // already holds them when the dialog first asks.
        sim::SimDevice& d = loop.AddDevice(QStringLiteral("KT410"), 0, 0x0B01);
        d.rtdReading = rtd;
        d.tcReading = tc;
        ConnectTo(0);
    }
    // Ownership passes to dlg, and this replaces and destroys any dialog from an earlier Open.
    // processEvents lets the shown dialog settle before the test clicks it. The returned reference
    // is valid until the next Open or TearDown.
    template <class D> D& Open() {
        auto* d = new D(*host);
        dlg.reset(d);
        d->show();
        QCoreApplication::processEvents();
        return *d;
    }
    // Press and Label act on whichever dialog dlg currently holds, looking controls up by their
    // numeric id.
    void Press(int id) { QTest::mouseClick(Ctl<QPushButton>(dlg.get(), id), Qt::LeftButton); }
    QString Label(int id) { return Ctl<QLabel>(dlg.get(), id)->text(); }
    // Walks every id from IDC_COMM_TEST to IDC_SENSOR_BACK inclusive, so the ids are taken to be
    // consecutive. The expected rows have five entries, one for each box in that range, in id
    // order.
    std::vector<bool> Ticks() {
        std::vector<bool> t;
        for (int id = CInitializeForTempDlg::IDC_COMM_TEST; id <= CInitializeForTempDlg::IDC_SENSOR_BACK; ++id)
            t.push_back(Ctl<QCheckBox>(dlg.get(), id)->isChecked());
        return t;
    }
    // Both conditions must hold: the run must end within limitMs, and the link must then go idle.
    // WaitIdle is not reached when the spin times out.
    bool Ended(CInitializeForTempDlg& d, int limitMs = 20000) {
        return SpinUntil([&] { return !d.IsRunning(); }, limitMs) && WaitIdle();
    }
    std::unique_ptr<QDialog> dlg;
};

// The rows put the RTD band at 58 to 68 and the thermocouple band at 45 to 55, both inclusive.
// 68.0 and 58.0 pass, while 68.01 and 57.99 fail. A bad RTD reading ends the run after its 210,
// with one tick, and PV2 keeps its band caption. A bad thermocouple reading ends it after the
// second 210, with three ticks. Only a passing run with backToRtd sends the closing 152 and gets
// the fifth tick.
TEST_F(TemperatureDialogTest, InitializeRunsItsStepsAndJudgesTheBands) {
    // commands holds the HART command numbers in the order sent, ticks holds the expected state of
    // each step check box, and pv1/pv2 hold the expected label texts.
    const struct {
        float rtd, tc;
        bool backToRtd;
        const char* result;
        std::vector<int> commands;
        std::vector<bool> ticks;
        const char* pv1;
        const char* pv2;
    } cases[] = {
        {63.2f, 49.8f, false, "Good!!", {0, 210, 152, 210}, {1, 1, 1, 1, 0}, "63.2000", "49.8000"},
        {63.2f, 49.8f, true, "Good!!", {0, 210, 152, 210, 152}, {1, 1, 1, 1, 1}, "63.2000", "49.8000"},
        {68.0f, 45.0f, false, "Good!!", {0, 210, 152, 210}, {1, 1, 1, 1, 0}, "68.0000", "45.0000"},
        {58.0f, 55.0f, false, "Good!!", {0, 210, 152, 210}, {1, 1, 1, 1, 0}, "58.0000", "55.0000"},
        {68.01f, 50.0f, false, "Bad!!", {0, 210}, {1, 0, 0, 0, 0}, "68.0100", "(PV : 50 ± 5℃)"},
        {57.99f, 50.0f, false, "Bad!!", {0, 210}, {1, 0, 0, 0, 0}, "57.9900", "(PV : 50 ± 5℃)"},
        {63.0f, 44.99f, false, "Bad!!", {0, 210, 152, 210}, {1, 1, 1, 0, 0}, "63.0000", "44.9900"},
        {63.0f, 55.01f, true, "Bad!!", {0, 210, 152, 210}, {1, 1, 1, 0, 0}, "63.0000", "55.0100"},
    };
    for (const auto& c : cases) {
        // Each row starts from a fresh loop, so neither sent commands nor device state carry over
        // from the row before.
        Restart();
        Start(c.rtd, c.tc);
        auto& d = Open<CInitializeForTempDlg>();
        // Clicking the RTD radio before Start is what adds the closing 152 switch-back in the rows
        // that pass the thermocouple band.
        if (c.backToRtd)
            QTest::mouseClick(Ctl<QRadioButton>(&d, CInitializeForTempDlg::IDC_RTD), Qt::LeftButton);
        // The queued OK answers the "Are you ready?" confirmation that Start raises, and lets the
        // sequence begin.
        Boxes().QueueAnswer(vmc::IDOK);
        Press(CInitializeForTempDlg::IDC_START);
        ASSERT_TRUE(Ended(d)) << c.rtd << " " << c.tc;
        EXPECT_EQ(Label(CInitializeForTempDlg::IDC_RESULT), c.result) << c.rtd << " " << c.tc;
        EXPECT_EQ(Sent(), c.commands) << c.rtd << " " << c.tc;
        EXPECT_EQ(Ticks(), c.ticks) << c.rtd << " " << c.tc;
        EXPECT_EQ(Label(CInitializeForTempDlg::IDC_PV1), QString::fromUtf8(c.pv1));
        EXPECT_EQ(Label(CInitializeForTempDlg::IDC_PV2), QString::fromUtf8(c.pv2));
        // Gathers the payload of every 152 frame. The first must carry the first fixed payload
        // and, when a second is sent, it must carry the other. Rows that stop after the first 210
        // send no 152 at all.
        const auto frames = SentFrames(*line);
        std::vector<hart::Bytes> sensors;
        for (const auto& f : frames)
            if (f.command == 152)
                sensors.push_back(f.data);
        if (!sensors.empty()) {
            EXPECT_EQ(sensors[0], (hart::Bytes{0x01, 0x31}));
        }
        if (sensors.size() > 1) {
            EXPECT_EQ(sensors[1], (hart::Bytes{0x01, 0x41}));
        }
        // Even a bad result raises no box of its own, so the confirmation is the only box in every
        // row.
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Are you ready?"}));
        // After every row, pass or fail, Start is usable again and the polling address is left at
        // 0.
        EXPECT_TRUE(Ctl<QPushButton>(&d, CInitializeForTempDlg::IDC_START)->isEnabled());
        EXPECT_EQ(host->Comm().GetPollingAddress(), 0);
    }
}

// The second reading waits 10 s (on the time scale) for the thermocouple input to settle.
TEST_F(TemperatureDialogTest, InitializeWaitsForTheSwitchOverToSettle) {
    Start(63.2f, 49.8f);
    auto& d = Open<CInitializeForTempDlg>();
    Boxes().QueueAnswer(vmc::IDOK);
    Press(CInitializeForTempDlg::IDC_START);
    // Step 2 is the wait after the switch-over. Waiting for three sent commands makes sure the 152
    // has gone out before the clock starts.
    ASSERT_TRUE(SpinUntil([&] { return d.Step() == 2; }));
    ASSERT_TRUE(WaitSent(3));
    // Eight scaled seconds is short of the ten-second settling time, so the second 210 must not
    // have been sent yet.
    QTest::qWait(vmc::ScaledMs(8000));
    EXPECT_EQ(Sent(), (std::vector<int>{0, 210, 152})) << "nothing within the 10 s";
    ASSERT_TRUE(Ended(d));
    EXPECT_EQ(Sent(), (std::vector<int>{0, 210, 152, 210}));
}

TEST_F(TemperatureDialogTest, InitializeCancelledSendsNothing) {
    Start(63.2f, 49.8f);
    Open<CInitializeForTempDlg>();
    // Cancelling the confirmation must stop the run before any command, even after two scaled
    // seconds.
    Boxes().QueueAnswer(vmc::IDCANCEL);
    Press(CInitializeForTempDlg::IDC_START);
    QTest::qWait(vmc::ScaledMs(2000));
    EXPECT_TRUE(Sent().empty());
    // The confirmation is an OK/Cancel box under the program's full caption. The result label
    // stays empty because no check ran.
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].caption, "Korvex VMC70 Ver 2.3.33");
    EXPECT_EQ(Boxes().Boxes()[0].buttons, vmc::MB_OKCANCEL);
    EXPECT_EQ(Label(CInitializeForTempDlg::IDC_RESULT), "");
}

// Silence at the first command is the result itself; a refused switch-over is asked again three
// times, 1.5 s apart, then reported once and judged "Bad!!".
TEST_F(TemperatureDialogTest, InitializeEndsBadOnSilenceOrRefusal) {
    Start(63.2f, 49.8f);
    // With the transmitter made silent, command 0 gets no answer, and that alone yields "Bad!!".
    loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->faults.silent = -1; });
    auto& d = Open<CInitializeForTempDlg>();
    Boxes().QueueAnswer(vmc::IDOK);
    Press(CInitializeForTempDlg::IDC_START);
    // The longer limit leaves room for the link's own retries before the silence is declared.
    ASSERT_TRUE(Ended(d, 30000));
    EXPECT_EQ(Label(CInitializeForTempDlg::IDC_RESULT), "Bad!!");
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Are you ready?"})) << "no box for a silent transmitter";

    Restart();
    Start(63.2f, 49.8f);
    // With write protection on, the transmitter refuses each 152 switch-over.
    loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->writeProtect = 1; });
    auto& e = Open<CInitializeForTempDlg>();
    Boxes().QueueAnswer(vmc::IDOK);
    Press(CInitializeForTempDlg::IDC_START);
    ASSERT_TRUE(SpinUntil([&] { return e.Step() == 2; }));
    // 1.2 scaled seconds is inside the 1.5-second pause, so the first repeat of 152 has not gone
    // out yet.
    QTest::qWait(vmc::ScaledMs(1200));
    EXPECT_EQ(Sent(), (std::vector<int>{0, 210, 152})) << "the pause before asking again";
    ASSERT_TRUE(Ended(e, 30000));
    // Four 152 frames in all: the first attempt plus three repeats, followed by a single error
    // box.
    EXPECT_EQ(Sent(), (std::vector<int>{0, 210, 152, 152, 152, 152}));
    EXPECT_EQ(Label(CInitializeForTempDlg::IDC_RESULT), "Bad!!");
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Are you ready?", "[Cmd#152] Because occur an error, fail a command!"}));
    EXPECT_TRUE(Ctl<QPushButton>(&e, CInitializeForTempDlg::IDC_START)->isEnabled());
}

// ---- CJ Change ----

TEST_F(TemperatureDialogTest, CjChangeReadsCopiesAndWrites) {
    Start(63.2f, 49.8f);
    // The extra value is set before the dialog opens, so Read shows 1 and its hex field shows the
    // big-endian IEEE 754 bytes of 1.0f.
    loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->Ext<sim::ServiceState>().coldJunction.extra = 1.0f; });
    auto& d = Open<CCJChangeDlg>();
    // Opening the dialog sends nothing; only Read sends 223.
    EXPECT_TRUE(Sent().empty()) << "nothing before Read";
    Press(CCJChangeDlg::IDC_READ);
    ASSERT_TRUE(WaitSent(1));
    EXPECT_EQ(Sent(), (std::vector<int>{223}));
    // Ids 1046 to 1049 are the four read-side values between the count and the extra field. They
    // are printed with six significant digits.
    const std::pair<int, const char*> read[] = {
        {CCJChangeDlg::IDC_READ_MODE, "1"}, {CCJChangeDlg::IDC_READ_COUNT, "19245.2"}, {1046, "179.742"},
        {1047, "-0.00283572"},              {1048, "-4.34251e-07"},                  {1049, "7.78656e-12"},
        {CCJChangeDlg::IDC_EXTRA, "1"},     {CCJChangeDlg::IDC_EXTRA_HEX, "3F 80 00 00"},
    };
    for (const auto& [id, text] : read)
        EXPECT_EQ(Ctl<QLineEdit>(&d, id)->text(), text) << id;
    // Copy moves the read row into the write row, and only the count is checked here.
    Press(CCJChangeDlg::IDC_COPY);
    EXPECT_EQ(Ctl<QLineEdit>(&d, CCJChangeDlg::IDC_WRITE_COUNT)->text(), "19245.2");
    Retype(Ctl<QLineEdit>(&d, CCJChangeDlg::IDC_WRITE_MODE), QStringLiteral("2"));
    // The expected block puts -1.5 second among the values, so field 1053 is the write-side
    // partner of read field 1047.
    Retype(Ctl<QLineEdit>(&d, 1053), QStringLiteral("-1.5"));
    // Clearing the recorded writes leaves the write as the only frame that SentFrames reports.
    line->ClearWrites();
    Press(CCJChangeDlg::IDC_WRITE);
    ASSERT_TRUE(WaitSent(1));
    // Extra is written as 0.0f even though 1.0f was read, so the write frame does not carry the
    // read extra. Twenty-one bytes is the mode byte plus five 4-byte floats: count, four values
    // and extra.
    const ColdJunctionBlock written{2, 19245.2f, {179.742f, -1.5f, -4.34251e-07f, 7.78656e-12f}, 0.0f};
    ASSERT_EQ(SentFrames(*line).size(), 1u);
    EXPECT_EQ(SentFrames(*line)[0].command, 224);
    EXPECT_EQ(SentFrames(*line)[0].data, EncodeColdJunction(written, false));
    EXPECT_EQ(SentFrames(*line)[0].data.size(), 21u);
    // The simulator's held block must match what was written in mode and values.
    const ColdJunctionBlock held = OnDevice<sim::ServiceState>(0, [](sim::ServiceState& s, sim::SimDevice&) {
        return s.coldJunction;
    });
    EXPECT_EQ(held.mode, 2);
    EXPECT_EQ(held.values, written.values);
    // The read row is refreshed from the 224 answer, so it shows the written mode and the new
    // second value.
    EXPECT_EQ(Ctl<QLineEdit>(&d, CCJChangeDlg::IDC_READ_MODE)->text(), "2") << "the answer shows what is held";
    EXPECT_EQ(Ctl<QLineEdit>(&d, 1047)->text(), "-1.5");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(TemperatureDialogTest, CjChangeWriteRowMustBeComplete) {
    Start(63.2f, 49.8f);
    auto& d = Open<CCJChangeDlg>();
    // Fills all six write fields with valid values; the ids run consecutively from IDC_WRITE_MODE.
    const char* full[6] = {"1", "2", "3", "4", "5", "6"};
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {CCJChangeDlg::IDC_WRITE_MODE, ""},    // an empty field is not 0
        {CCJChangeDlg::IDC_WRITE_MODE, "256"}, // one byte
        {CCJChangeDlg::IDC_WRITE_COUNT, ""},
        {1055, ""},
        {1052, "nan"},
    };
    for (const auto& c : cases) {
        // Refilled before every row, so the earlier row's broken field cannot be the one that
        // fails.
        for (int i = 0; i < 6; ++i)
            Retype(Ctl<QLineEdit>(&d, CCJChangeDlg::IDC_WRITE_MODE + i), QString::fromLatin1(full[i]));
        Retype(Ctl<QLineEdit>(&d, c.id), QString::fromLatin1(c.text));
        Boxes().Clear();
        line->ClearWrites();
        Press(CCJChangeDlg::IDC_WRITE);
        // A scaled second gives any late send time to show before Sent() is checked.
        QTest::qWait(vmc::ScaledMs(1000));
        EXPECT_EQ(BoxTexts().size(), 1u) << c.id << " '" << c.text << "'";
        EXPECT_TRUE(Sent().empty()) << c.id << " '" << c.text << "'";
    }
}

TEST_F(TemperatureDialogTest, CjChangeRefusedWriteKeepsTheReadRow) {
    Start(63.2f, 49.8f);
    auto& d = Open<CCJChangeDlg>();
    Press(CCJChangeDlg::IDC_READ);
    ASSERT_TRUE(WaitSent(1));
    // Write protection is turned on only after Read succeeds, so only the 224 write is refused.
    loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->writeProtect = 1; });
    Press(CCJChangeDlg::IDC_COPY);
    Retype(Ctl<QLineEdit>(&d, CCJChangeDlg::IDC_WRITE_MODE), QStringLiteral("3"));
    line->ClearWrites();
    Press(CCJChangeDlg::IDC_WRITE);
    ASSERT_TRUE(WaitSent(1));
    QTest::qWait(vmc::ScaledMs(2000));
    // A refused 224 is sent once and not repeated, unlike the 152 switch-over. One error box names
    // the command.
    EXPECT_EQ(Sent(), (std::vector<int>{224}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"[Cmd#224] Because occur an error, fail a command!"}));
    // The read row still shows mode 1, not the 3 that was typed, and both buttons are usable
    // again.
    EXPECT_EQ(Ctl<QLineEdit>(&d, CCJChangeDlg::IDC_READ_MODE)->text(), "1");
    EXPECT_TRUE(Ctl<QPushButton>(&d, CCJChangeDlg::IDC_WRITE)->isEnabled());
    EXPECT_TRUE(Ctl<QPushButton>(&d, CCJChangeDlg::IDC_READ)->isEnabled());
}

} // namespace
