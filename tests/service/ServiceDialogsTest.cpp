// The debug and service dialogs against simulated transmitters: what each sends and shows, the
// refusals and link failures (reported once, resent at most three times, never shown as data),
// and the fields that must not reach the device.
#include "misc/MiscFixture.h"

#include "hart/MakerCommands.h"
#include "pages/service/ServiceDialogs.h"
#include "platform/MessageBox.h"
#include "platform/TimeScale.h"
#include "sim/cmd/ServiceState.h"

#include <QPushButton>
#include <QTableWidget>

using namespace testing_support;
using namespace hart::maker;

namespace {

// Filled by arg() with the command number, so kRefused.arg(220) gives the box text expected when
// command 220 is refused.
const QString kRefused = QStringLiteral("[Cmd#%1] Because occur an error, fail a command!");

// Each test builds one transmitter at address 1, connects to it, and opens one dialog built on
// *host, which the fixture owns in dlg.
class ServiceDialogTest : public MiscPageTest {
protected:
    // Destroys the dialog first, because it was constructed on *host, before the base fixture's
    // own teardown runs.
    void TearDown() override {
        dlg.reset();
        MiscPageTest::TearDown();
    }
    // A transmitter of the model at address 1; setup() may change it before the link starts.
    void Start(const char* model, const std::function<void(sim::SimDevice&)>& setup = {}) {
        // The returned device is handed to setup before ConnectTo, so faults or stored blocks are
        // already in place for the dialog's first read.
        sim::SimDevice& d = loop.AddDevice(QLatin1String(model), 1, 0x0A01);
        if (setup)
            setup(d);
        ConnectTo(1);
    }
    // reads is how many transactions Settle waits for after show(): one for the normal opening
    // read, four where a refused read is asked again three times. EXPECT is used rather than
    // ASSERT because the function returns a value. The reference stays valid until the next Open
    // or TearDown.
    template <class D> D& Open(std::size_t reads = 1) {
        auto* d = new D(*host);
        dlg.reset(d);
        d->show();
        EXPECT_TRUE(Settle(reads));
        return *d;
    }
    // Clicks through QTest, so a disabled button ignores the press just as it would for a user.
    void Press(int id) { QTest::mouseClick(Ctl<QPushButton>(dlg.get(), id), Qt::LeftButton); }
    QString Field(int id) { return Ctl<QLineEdit>(dlg.get(), id)->text(); }
    // Returns the device's service state by value, a snapshot taken at the time of the call.
    sim::ServiceState State() {
        return OnDevice<sim::ServiceState>(1, [](sim::ServiceState& s, sim::SimDevice&) { return s; });
    }
    // The wrapper returns 0 so the lambda passed to OnDevice hands back a value.
    template <class F> void Change(F f) {
        OnDevice<sim::ServiceState>(1, [&](sim::ServiceState& s, sim::SimDevice& d) {
            f(s, d);
            return 0;
        });
    }
    std::vector<SentFrame> Frames() { return SentFrames(*line); }

    std::unique_ptr<QDialog> dlg;
};

// ---- For Debug ----

TEST_F(ServiceDialogTest, ForDebugShowsBytesAndFloatsInDecAndHex) {
    Start("KT410", [](sim::SimDevice& d) {
        // Three bytes and two floats; every other place in the lists shows 0.
        d.Ext<sim::ServiceState>().debug = DebugBlock{{1, 2, 255}, {1.0f, -2.5f}};
    });
    auto& d = Open<CForDebugDlg>();
    EXPECT_EQ(Sent(), (std::vector<int>{220}));
    EXPECT_EQ(Field(CForDebugDlg::IDC_BYTE_COUNT), "3");
    EXPECT_EQ(Field(CForDebugDlg::IDC_FLOAT_COUNT), "2");
    // List 0 holds the bytes in eight columns; lists 1 and 2 hold the floats four per list. Row 0
    // is decimal and row 1 is hex. Floats are shown in hex as big-endian IEEE-754 single bytes:
    // 1.0f is 3F 80 00 00 and -2.5f is C0 20 00 00.
    const struct {
        int list, column;
        const char* dec;
        const char* hex;
    } cells[] = {
        {0, 0, "1", "01"}, {0, 1, "2", "02"}, {0, 2, "255", "FF"}, {0, 3, "0", "0"}, {0, 7, "0", "0"},
        {1, 0, "1.000000", "3F 80 00 00"}, {1, 1, "-2.500000", "C0 20 00 00"}, {1, 2, "0", "0"}, {1, 3, "0", "0"},
        {2, 0, "0", "0"}, {2, 3, "0", "0"},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(d.Cell(c.list, 0, c.column), c.dec) << c.list << "/" << c.column;
        EXPECT_EQ(d.Cell(c.list, 1, c.column), c.hex) << c.list << "/" << c.column;
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// Counts beyond the eight places, or beyond what the answer carries, show what there is.
TEST_F(ServiceDialogTest, ForDebugCountsBeyondTheAnswerOrTheDisplay) {
    Start("KT410", [](sim::SimDevice& d) {
        // Ten bytes and nine floats, more than the eight byte columns and eight float places can
        // show.
        d.Ext<sim::ServiceState>().debug = DebugBlock{std::vector<std::uint8_t>(10, 7), std::vector<float>(9, 2.0f)};
    });
    auto& d = Open<CForDebugDlg>();
    // The count field shows the full ten even though only eight byte cells exist. The ninth float
    // has no cell at all.
    EXPECT_EQ(Field(CForDebugDlg::IDC_BYTE_COUNT), "10");
    EXPECT_EQ(d.Cell(0, 0, 7), "7");
    EXPECT_EQ(d.Cell(2, 0, 3), "2.000000") << "the eighth float";
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ServiceDialogTest, ForDebugCycleRepeatsUntilRequest) {
    Start("KT410");
    auto& d = Open<CForDebugDlg>();
    line->ClearWrites();
    // A cycle of 3 seconds. The 2500 ms wait ends before the first period does, so no request may
    // appear yet.
    Retype(Ctl<QLineEdit>(&d, CForDebugDlg::IDC_CYCLE), QStringLiteral("3"));
    Press(CForDebugDlg::IDC_APPLY);
    EXPECT_TRUE(d.IsCycling());
    QTest::qWait(vmc::ScaledMs(2500));
    EXPECT_TRUE(Sent().empty()) << "nothing before the first 3 s";
    // Three more requests must follow, at one every 3 s, within the 20000 ms limit.
    ASSERT_TRUE(Settle(3, 20000)) << "a 220 every 3 s";
    for (int c : Sent())
        EXPECT_EQ(c, 220);
    Press(CForDebugDlg::IDC_REQUEST);
    EXPECT_FALSE(d.IsCycling());
    ASSERT_TRUE(WaitIdle());
    line->ClearWrites();
    // 7000 ms covers more than two periods, so a cycle that was still running would have sent
    // something.
    QTest::qWait(vmc::ScaledMs(7000));
    EXPECT_TRUE(Sent().empty()) << "Request stopped the cycle";
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ServiceDialogTest, ForDebugCycleValuesThatStartNothing) {
    Start("KT410");
    auto& d = Open<CForDebugDlg>();
    // Each case types one cycle value and checks the single box it raises and that no cycle
    // starts. 6, -1 and x give an error box with the program title as caption. 0 and empty give a
    // warning box with a shorter caption.
    const struct {
        const char* cycle;
        const char* text;
        const char* caption;
        vmc::BoxIcon icon;
    } cases[] = {
        {"6", "Invalid Data!", "Korvex VMC70 Ver 2.3.33", vmc::BoxIcon::Error},
        {"-1", "Invalid Data!", "Korvex VMC70 Ver 2.3.33", vmc::BoxIcon::Error},
        {"x", "Invalid Data!", "Korvex VMC70 Ver 2.3.33", vmc::BoxIcon::Error},
        {"0", "No Data!", "VMC70", vmc::BoxIcon::Warning},
        {"", "No Data!", "VMC70", vmc::BoxIcon::Warning},
    };
    for (const auto& c : cases) {
        Boxes().Clear();
        Retype(Ctl<QLineEdit>(&d, CForDebugDlg::IDC_CYCLE), QString::fromLatin1(c.cycle));
        Press(CForDebugDlg::IDC_APPLY);
        ASSERT_EQ(Boxes().Boxes().size(), 1u) << c.cycle;
        EXPECT_EQ(Boxes().Boxes()[0].text, c.text) << c.cycle;
        EXPECT_EQ(Boxes().Boxes()[0].caption, c.caption) << c.cycle;
        EXPECT_EQ(Boxes().Boxes()[0].icon, c.icon) << c.cycle;
        EXPECT_FALSE(d.IsCycling()) << c.cycle;
    }
}

// A refusal empties the lists instead of leaving the last answer on show, is reported once, and
// is asked again three times at most.
TEST_F(ServiceDialogTest, ForDebugRefusalIsNotShownAsData) {
    Start("KT410");
    auto& d = Open<CForDebugDlg>();
    // The default debug block gives a byte count of 4, and an unset cell shows 0.
    ASSERT_EQ(d.Cell(0, 0, 0), "0");
    ASSERT_EQ(Field(CForDebugDlg::IDC_BYTE_COUNT), "4");
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->faults.refuse = -1; });
    line->ClearWrites();
    Press(CForDebugDlg::IDC_REQUEST);
    // Four requests in all: the first plus three repeats. The further 2000 ms wait shows that no
    // fifth request follows.
    ASSERT_TRUE(Settle(4));
    QTest::qWait(vmc::ScaledMs(2000));
    EXPECT_EQ(Sent(), (std::vector<int>{220, 220, 220, 220}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{kRefused.arg(220)}));
    // After a refusal, the first cell and the count field are empty, not 0 and not the 4 shown
    // before.
    EXPECT_EQ(d.Cell(0, 0, 0), "");
    EXPECT_EQ(Field(CForDebugDlg::IDC_BYTE_COUNT), "");
}

// A transmitter that starts refusing while the cycle runs: one box, three more requests, and the
// cycle stops rather than boxing every few seconds.
TEST_F(ServiceDialogTest, ForDebugCycleEndsWhenTheDeviceKeepsRefusing) {
    Start("KT410");
    auto& d = Open<CForDebugDlg>();
    // A cycle of 1 s, so without a stop the refusals would raise a box every second.
    Retype(Ctl<QLineEdit>(&d, CForDebugDlg::IDC_CYCLE), QStringLiteral("1"));
    Press(CForDebugDlg::IDC_APPLY);
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->faults.refuse = -1; });
    line->ClearWrites();
    // Waits until the dialog itself ends the cycle, then checks that exactly four requests and one
    // box came from it.
    ASSERT_TRUE(SpinUntil([&] { return !d.IsCycling(); }, 20000));
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(vmc::ScaledMs(3000));
    EXPECT_EQ(Sent(), (std::vector<int>{220, 220, 220, 220}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{kRefused.arg(220)}));
}

TEST_F(ServiceDialogTest, NoResponseIsReportedOnceAndAskedThreeTimesMore) {
    Start("KT410");
    Open<CForDebugDlg>();
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->faults.silent = -1; });
    line->ClearWrites();
    Press(CForDebugDlg::IDC_REQUEST);
    // Each of the four transactions is sent up to six times by the link. So the test waits for 24
    // frames, or for an idle link, and accepts any multiple of four up to 24.
    ASSERT_TRUE(SpinUntil([&] { return Sent().size() >= 4 * 6u; }, 30000) && WaitIdle(30000));
    QTest::qWait(vmc::ScaledMs(3000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"No Response!"}));
    const auto sent = Sent();
    EXPECT_EQ(sent.size() % 4, 0u);
    EXPECT_LE(sent.size(), 4u * 6u) << "four transactions of the link's attempts";
}

// ---- Test Mode ----

TEST_F(ServiceDialogTest, TestModeReadsTheModeAndOkClosesOnTheAnswer) {
    Start("KT410");
    auto& d = Open<CTestModeDlg>();
    // Opening sends only 167, and its answer selects mode 0 in a list of two modes.
    EXPECT_EQ(Sent(), (std::vector<int>{167}));
    auto* mode = Ctl<QComboBox>(&d, CTestModeDlg::IDC_MODE);
    EXPECT_EQ(mode->currentText(), "Mode 0 (Normal Mode)");
    EXPECT_EQ(mode->count(), 2);
    line->ClearWrites();
    Choose(mode, 1);
    Press(CTestModeDlg::IDC_OK);
    // Right after OK is pressed, 157 is still unanswered, and the dialog closes only when the
    // answer comes.
    EXPECT_TRUE(d.isVisible()) << "open until the answer";
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].command, 157);
    // The frame data is compared as hex text. The last byte, 01, is the chosen mode index.
    EXPECT_EQ(hart::HexText(Frames()[0].data).trimmed(), "54 45 53 54 01");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(State().testMode, 1);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ServiceDialogTest, TestModeRefusedStaysOpenWithItsButton) {
    // With writeProtect set, the device refuses the 157 write, while the 167 read on opening still
    // succeeds.
    Start("KT410", [](sim::SimDevice& dev) { dev.writeProtect = 1; });
    auto& d = Open<CTestModeDlg>();
    line->ClearWrites();
    Choose(Ctl<QComboBox>(&d, CTestModeDlg::IDC_MODE), 1);
    Press(CTestModeDlg::IDC_OK);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(Sent(), (std::vector<int>{157})) << "a refused write is not repeated";
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{kRefused.arg(157)}));
    EXPECT_TRUE(d.isVisible()) << "a refusal is not taken for success";
    EXPECT_TRUE(Ctl<QPushButton>(&d, CTestModeDlg::IDC_OK)->isEnabled());
    EXPECT_EQ(State().testMode, 0);
    Boxes().Clear();
    line->ClearWrites();
    // Cancel closes the dialog without sending anything to the device.
    Press(CTestModeDlg::IDC_CANCEL);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(Sent().empty());
}

// ---- CFG_MULT ----

TEST_F(ServiceDialogTest, CfgMultReadsAndWritesThePackedWord) {
    Start("KP510");
    auto& d = Open<CCfgMultDlg>();
    // Opening reads with 248, and the fields show the stored multiplier, averaging rate and cycle
    // time.
    EXPECT_EQ(Sent(), (std::vector<int>{248}));
    EXPECT_EQ(Field(CCfgMultDlg::IDC_MULT), "1");
    EXPECT_EQ(Field(CCfgMultDlg::IDC_AVRATE), "100");
    EXPECT_EQ(Field(CCfgMultDlg::IDC_CYCLETIME), "10");
    line->ClearWrites();
    Retype(Ctl<QLineEdit>(&d, CCfgMultDlg::IDC_MULT), QStringLiteral("2"));
    Retype(Ctl<QLineEdit>(&d, CCfgMultDlg::IDC_AVRATE), QStringLiteral("100"));
    Retype(Ctl<QLineEdit>(&d, CCfgMultDlg::IDC_CYCLETIME), QStringLiteral("2.5"));
    Press(CCfgMultDlg::IDC_APPLY);
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].command, 238);
    // Eight data bytes: 2.0f as big-endian IEEE-754 single (40 00 00 00), then the packed 32-bit
    // word 0x00A064. AVRATE 100 is 0x064 in its low twelve bits, and the cycle time 2.5 fills the
    // bits above them.
    EXPECT_EQ(hart::HexText(Frames()[0].data).trimmed(), "40 00 00 00 00 00 A0 64");
    EXPECT_EQ(State().cfg, (CfgMult{2.0f, 0xA064}));
    EXPECT_EQ(Field(CCfgMultDlg::IDC_CYCLETIME), "2.5");
    // Apply comes back enabled, and the dialog stays open after a successful write.
    EXPECT_TRUE(Ctl<QPushButton>(&d, CCfgMultDlg::IDC_APPLY)->isEnabled());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ServiceDialogTest, CfgMultFieldsThatSendNothing) {
    Start("KP510");
    auto& d = Open<CCfgMultDlg>();
    const struct {
        const char* mult;
        const char* avRate;
        const char* cycle;
    } cases[] = {
        {"1", "4096", "2.5"}, // past twelve bits
        {"1", "-1", "2.5"},
        {"1", "", "2.5"},     // empty is not 0
        {"1", "100", "1024"}, // CYCLETIME would run into bit 24
        {"1", "100", "-0.25"},
        {"1", "100", ""},
        {"", "100", "2.5"},
        {"1e39", "100", "2.5"}, // no float holds it
        {"nan", "100", "2.5"},
    };
    for (const auto& c : cases) {
        Boxes().Clear();
        line->ClearWrites();
        Retype(Ctl<QLineEdit>(&d, CCfgMultDlg::IDC_MULT), QString::fromLatin1(c.mult));
        Retype(Ctl<QLineEdit>(&d, CCfgMultDlg::IDC_AVRATE), QString::fromLatin1(c.avRate));
        Retype(Ctl<QLineEdit>(&d, CCfgMultDlg::IDC_CYCLETIME), QString::fromLatin1(c.cycle));
        Press(CCfgMultDlg::IDC_APPLY);
        QCoreApplication::processEvents();
        // Each rejected case must raise exactly one "Wrong Number!" error box and send no frame.
        ASSERT_EQ(Boxes().Boxes().size(), 1u) << c.mult << " " << c.avRate << " " << c.cycle;
        EXPECT_EQ(Boxes().Boxes()[0].text, "Wrong Number!");
        EXPECT_EQ(Boxes().Boxes()[0].icon, vmc::BoxIcon::Error);
        EXPECT_TRUE(Sent().empty()) << c.mult << " " << c.avRate << " " << c.cycle;
    }
}

// A device that refuses the read gets it again three times at most, with one box; Apply works
// afterwards.
TEST_F(ServiceDialogTest, CfgMultRefusedReadIsRepeatedThreeTimesAtMost) {
    Start("KP510");
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->faults.refuse = -1; });
    // Open waits for four transactions here: the refused first read and its three repeats.
    auto& d = Open<CCfgMultDlg>(4);
    QTest::qWait(vmc::ScaledMs(2000));
    EXPECT_EQ(Sent(), (std::vector<int>{248, 248, 248, 248}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{kRefused.arg(248)}));
    EXPECT_TRUE(Ctl<QPushButton>(&d, CCfgMultDlg::IDC_APPLY)->isEnabled()) << "the button comes back";
}

// ---- Auto Zeroing ----

TEST_F(ServiceDialogTest, AutoZeroingFillsSixFieldsAndWritesThem) {
    Start("KP510", [](sim::SimDevice& dev) {
        // A check count of -300 and five floats. The dialog spreads them over its six fields.
        dev.Ext<sim::ServiceState>().autoZero = AutoZero{-300, {0.5f, 1.25f, 2.0f, 0.1f, 5.0f}};
    });
    auto& d = Open<CAutoZeroingDlg>();
    EXPECT_EQ(Sent(), (std::vector<int>{249}));
    const std::pair<int, const char*> shown[] = {
        {CAutoZeroingDlg::IDC_CHECK_COUNT, "-300"}, {CAutoZeroingDlg::IDC_ZERO_BAND, "0.5"},
        {CAutoZeroingDlg::IDC_AVOID_BAND, "1.25"},  {CAutoZeroingDlg::IDC_SHIFT_LIMIT, "2"},
        {CAutoZeroingDlg::IDC_VARIATION, "0.1"},    {CAutoZeroingDlg::IDC_ESCAPE, "5"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Field(id), text) << id;
    line->ClearWrites();
    Retype(Ctl<QLineEdit>(&d, CAutoZeroingDlg::IDC_CHECK_COUNT), QStringLiteral("12"));
    Retype(Ctl<QLineEdit>(&d, CAutoZeroingDlg::IDC_ESCAPE), QStringLiteral("-2.5"));
    Press(CAutoZeroingDlg::IDC_APPLY);
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].command, 239);
    // 239 carries 22 bytes: a 16-bit check count plus five 4-byte floats (2 + 20). Only the two
    // edited fields differ from what was read.
    EXPECT_EQ(Frames()[0].data, EncodeAutoZero({12, {0.5f, 1.25f, 2.0f, 0.1f, -2.5f}}));
    EXPECT_EQ(Frames()[0].data.size(), 22u);
    EXPECT_EQ(State().autoZero, (AutoZero{12, {0.5f, 1.25f, 2.0f, 0.1f, -2.5f}}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ServiceDialogTest, AutoZeroingFieldsThatSendNothing) {
    Start("KP510");
    auto& d = Open<CAutoZeroingDlg>();
    // 40000 lies outside what the 16-bit check count takes, and inf is not a finite float.
    const std::pair<int, const char*> cases[] = {
        {CAutoZeroingDlg::IDC_CHECK_COUNT, "40000"}, // past 16 bits
        {CAutoZeroingDlg::IDC_CHECK_COUNT, ""},
        {CAutoZeroingDlg::IDC_ZERO_BAND, ""},
        {CAutoZeroingDlg::IDC_ESCAPE, "inf"},
    };
    for (const auto& [id, text] : cases) {
        Boxes().Clear();
        line->ClearWrites();
        auto* edit = Ctl<QLineEdit>(&d, id);
        const QString before = edit->text();
        Retype(edit, QString::fromLatin1(text));
        Press(CAutoZeroingDlg::IDC_APPLY);
        QCoreApplication::processEvents();
        EXPECT_EQ(BoxTexts().size(), 1u) << id << " " << text;
        EXPECT_TRUE(Sent().empty()) << id << " " << text;
        // Puts the field's earlier text back, so the next case has only its own bad field.
        Retype(edit, before);
    }
}

} // namespace
