// The DAC trim wizards and the "Zero Adjustment" dialog against the simulated loop.
#include "TrimFixture.h"
#include "pages/transmitter/PageText.h"
#include "pages/trim/DACTrimWizard.h"
#include "pages/trim/TrimIds.h"
#include "pages/trim/ZeroAdjustmentDialog.h"

using namespace testing_support;
using namespace res;

namespace {

// Fixture for the DAC trim wizards: each test calls Start first, because Active, Next and Setup
// all go through the sheet that Start creates.
class DacTrimTest : public TrimTest {
protected:
    // Adds a KP510 to the simulated loop, connects the host to it and opens a wizard of the
    // requested kind. The sheet is built on *host, so the connection must exist before it.
    void Start(CDACTrimPropSheet::Kind kind) {
        loop.AddDevice("KP510", 0, 1);
        ConnectTo(0);
        sheet = std::make_unique<CDACTrimPropSheet>(*host, kind);
        sheet->Open();
    }
    // Resets the sheet before the base TearDown runs, so the sheet built on *host is gone before
    // the base fixture tears down its own state.
    void TearDown() override {
        sheet.reset();
        TrimTest::TearDown();
    }
    QWidget* Active() const { return sheet->ActivePage(); }
    void Next() { sheet->NextButton()->click(); }
    // Types a meter value on the active page and sends it with "Setup".
    void Setup(const QString& value, int command, std::size_t count = 1) {
        Type(Active(), IDC_DACTRIM_VALUE, value);
        Click(Active(), IDC_DACTRIM_SETUP);
        ASSERT_TRUE(WaitCommand(command, count));
    }
    std::unique_ptr<CDACTrimPropSheet> sheet;
};

} // namespace

// Current wizard path: two Nexts reach the 4 mA page, which fixes the loop with command 40. The
// first Setup sends 5.5 mA with command 45 and is refused with one box. The second sends 4.1 mA,
// which is accepted. Two more Nexts fix 20 mA, 19.8 goes out with command 46, and "Exit" sends a
// last command 40 before the sheet closes.
TEST_F(DacTrimTest, CurrentWizardTrimsZeroAndGainAndLetsTheLoopGo) {
    Start(CDACTrimPropSheet::Kind::Current);
    EXPECT_EQ(sheet->windowTitle(), "DAC Trim for Current");
    ASSERT_EQ(sheet->PageCount(), 5);
    for (int i = 0; i < sheet->PageCount(); ++i)
        EXPECT_EQ(sheet->Page(i)->Caption(), "DAC Trim");
    EXPECT_EQ(Active()->objectName(), QString::number(IDD_DACTRIM_WIZARD1));
    EXPECT_FALSE(sheet->BackButton()->isEnabled());
    Next();
    Next(); // 4 mA
    ASSERT_TRUE(WaitCommand(40));
    EXPECT_EQ(Active()->objectName(), QString::number(IDD_DACTRIM_CURRENT3));
    EXPECT_EQ(TextOf(Active(), IDC_DACTRIM_RESULT), "") << "a new page starts without a result";
    // A reading too far off is refused; the page says why and what the device keeps.
    Setup("5.5", 45);
    EXPECT_EQ(TextOf(Active(), IDC_DACTRIM_RESULT),
              QStringLiteral("DAC zero trim refused: %1. The device keeps its previous trim")
                  .arg(RefusalReason(45, 3)));
    // The refusal also raises exactly one message box; clearing it lets the final check expect no
    // boxes at all.
    EXPECT_EQ(Boxes().Texts().size(), 1u);
    Boxes().Clear();
    Setup("4.1", 45, 2);
    EXPECT_EQ(TextOf(Active(), IDC_DACTRIM_VALUE), "4.1"); // the value the transmitter applied
    EXPECT_EQ(TextOf(Active(), IDC_DACTRIM_RESULT), "Written and read back: DAC zero trim at 4.100 mA");
    Next();
    Next(); // 20 mA
    ASSERT_TRUE(WaitCommand(40, 2));
    EXPECT_EQ(Active()->objectName(), QString::number(IDD_DACTRIM_CURRENT5));
    EXPECT_TRUE(sheet->FinishButton()->isVisible());
    EXPECT_EQ(sheet->FinishButton()->text(), "Exit");
    Setup("19.8", 46);
    sheet->FinishButton()->click();
    ASSERT_TRUE(WaitCommand(40, 3));
    EXPECT_FALSE(sheet->isVisible());

    // The refused 5.5 still appears on the wire, so six frames are expected. Each carries one
    // float at offset 0, and the closing command 40 carries 0.0, after which the device no longer
    // has a fixed current.
    const auto frames = FramesOf({40, 45, 46});
    const std::vector<std::pair<int, float>> expected = {{40, 4.0f},  {45, 5.5f},  {45, 4.1f},
                                                         {40, 20.0f}, {46, 19.8f}, {40, 0.0f}};
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].command, expected[i].first) << i;
        ASSERT_EQ(frames[i].data.size(), 4u) << i;
        EXPECT_FLOAT_EQ(FloatAt(frames[i].data, 0), expected[i].second) << i;
    }
    // The device took both trims: the zero trim took 0.1 mA off the output, the gain trim then
    // added 0.2 mA at 20 mA and nothing at 4 mA; the loop is free.
    const auto [at4, at20, fixed] = OnDevice(0, [](sim::SimDevice& d) {
        return std::tuple{4.0f * d.dacGainTrim + d.dacZeroTrim, 20.0f * d.dacGainTrim + d.dacZeroTrim,
                          d.fixedCurrent.has_value()};
    });
    EXPECT_NEAR(at4, 3.9f, 1e-4f);
    EXPECT_NEAR(at20, 20.1f, 1e-4f);
    EXPECT_FALSE(fixed);
    EXPECT_TRUE(Boxes().Texts().empty());
}

// Voltage wizard: it has a first page for the resistor, so it has six pages instead of five. Meter
// readings typed in volts are converted to milliamperes before they are sent.
TEST_F(DacTrimTest, VoltageWizardConvertsVoltsOverTheResistor) {
    Start(CDACTrimPropSheet::Kind::Voltage);
    EXPECT_EQ(sheet->windowTitle(), "DAC Trim for Voltage");
    ASSERT_EQ(sheet->PageCount(), 6);
    EXPECT_EQ(Active()->objectName(), QString::number(IDD_DACTRIM_VOLTAGE0));
    Type(Active(), IDC_DACTRIM_VALUE, "250");
    Next();
    // The resistance typed on the first page is kept on the sheet when Next leaves that page.
    EXPECT_FLOAT_EQ(sheet->m_fDACTrimResistance, 250.0f);
    Next();
    Next(); // 4 mA
    ASSERT_TRUE(WaitCommand(40));
    EXPECT_EQ(Active()->objectName(), QString::number(IDD_DACTRIM_VOLTAGE3));
    // With 250 ohms, 1.0 V becomes 1.0 / 250 = 0.004 A, which is the 4.0 mA checked in the command
    // 45 frame.
    Setup("1.0", 45);
    ASSERT_EQ(FramesOf({45}).size(), 1u);
    EXPECT_FLOAT_EQ(FloatAt(FramesOf({45})[0].data, 0), 4.0f);
    // The applied value comes back in milliamperes and is shown in volts again.
    EXPECT_EQ(TextOf(Active(), IDC_DACTRIM_VALUE), "1");
    // Cancel in the middle lets the loop go.
    sheet->CancelButton()->click();
    // Cancel sends a second command 40, and its value of 0.0 is what leaves the device without a
    // fixed current.
    ASSERT_TRUE(WaitCommand(40, 2));
    EXPECT_FLOAT_EQ(FloatAt(FramesOf({40})[1].data, 0), 0.0f);
    EXPECT_FALSE(OnDevice(0, [](sim::SimDevice& d) { return d.fixedCurrent.has_value(); }));
}

// A resistance of 0 keeps the wizard on the resistor page and raises one box. Only the lower bound
// of its text is checked.
TEST_F(DacTrimTest, ResistanceMustBePositive) {
    Start(CDACTrimPropSheet::Kind::Voltage);
    Type(Active(), IDC_DACTRIM_VALUE, "0");
    Next();
    EXPECT_EQ(Active()->objectName(), QString::number(IDD_DACTRIM_VOLTAGE0));
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_TRUE(Boxes().Texts()[0].startsWith("Please enter a number between 1 and"));
}

namespace {

// One revision case for the zero adjustment dialog. It holds the (command, data) pairs expected in
// order while the dialog opens, and whether the factory controls are shown.
struct RevisionCase {
    int revision;
    std::vector<std::pair<int, hart::Bytes>> opening;
    bool factory;
};

class ZeroAdjustmentTest : public TrimDialogTest<CZeroAdjustmentDlg> {
protected:
    // Always uses a KP510; only the revision differs between the tests.
    void Open(int revision) { TrimDialogTest::Open(QStringLiteral("KP510"), revision); }
};

class ZeroAdjustmentRevisionTest : public ZeroAdjustmentTest, public ::testing::WithParamInterface<RevisionCase> {};

} // namespace

// Revision 3 opens with commands 236 and 3, both without data. Revision 4 sends command 144 twice,
// with 16 and then 1, before command 3, and only revision 4 shows the four factory controls.
// Either way the simulated PV reads back at about 50.
TEST_P(ZeroAdjustmentRevisionTest, OpeningReadsTheOffsetsTheRevisionKeeps) {
    const RevisionCase c = GetParam();
    Open(c.revision);
    ASSERT_TRUE(WaitSent(c.opening.size()));
    EXPECT_EQ(Sent(), c.opening);
    EXPECT_EQ(dlg->IsFactoryMode(), c.factory);
    for (int id : {IDC_ZA_FACTORY_ADJ, IDC_ZA_FACTORY_OFFSET, IDC_ZA_FACTORY_ZERO, IDC_ZA_CLEAR})
        EXPECT_EQ(Ctl(dlg.get(), id)->isVisible(), c.factory) << id;
    EXPECT_EQ(TextOf(dlg.get(), IDC_ZA_UNIT1), TextOf(dlg.get(), IDC_ZA_UNIT2));
    EXPECT_NEAR(TextOf(dlg.get(), IDC_ZA_MEASURED_PV).toFloat(), 50.0f, 4.0f);
}

// The name generator yields test names Revision3 and Revision4.
INSTANTIATE_TEST_SUITE_P(Revisions, ZeroAdjustmentRevisionTest,
                         ::testing::Values(RevisionCase{3, {{236, {}}, {3, {}}}, false},
                                           RevisionCase{4, {{144, {16}}, {144, {1}}, {3, {}}}, true}),
                         [](const auto& p) { return "Revision" + std::to_string(p.param.revision); });

// Starting from a PV of about 50, writing 10 sends command 246 with 10.0. The dialog then waits
// before reading the PV with command 3, so no command 3 may appear until the wait is over. The
// zero offset that results is about 10 - 50 = -40.
TEST_F(ZeroAdjustmentTest, WriteMovesThePvAfterTheWait) {
    Open(3);
    ASSERT_TRUE(WaitSent(2));
    // Drops the opening frames, so index 0 of each FramesOf result below is the frame sent by the
    // write.
    line->ClearWrites();
    Type(dlg.get(), IDC_ZA_ADJUSTING_PV, "10");
    Click(dlg.get(), IDC_ZA_WRITE);
    ASSERT_TRUE(WaitCommand(246));
    ASSERT_EQ(FramesOf({246})[0].data.size(), 4u);
    EXPECT_FLOAT_EQ(FloatAt(FramesOf({246})[0].data, 0), 10.0f);
    EXPECT_TRUE(dlg->IsWaiting());
    EXPECT_TRUE(FramesOf({3}).empty()) << "the PV is read once the transmitter has settled";
    ASSERT_TRUE(WaitCommand(3));
    EXPECT_FALSE(dlg->IsWaiting());
    EXPECT_NEAR(TextOf(dlg.get(), IDC_ZA_MEASURED_PV).toFloat(), 10.0f, 0.5f);
    EXPECT_NEAR(TextOf(dlg.get(), IDC_ZA_ZERO_OFFSET).toFloat(), -40.0f, 4.0f);
    const QString result = TextOf(dlg.get(), IDC_ZA_RESULT);
    EXPECT_TRUE(result.startsWith("Written and read back: Zero adjustment, zero offset -") &&
                result.contains("; PV now 1"))
        << result.toStdString();

    // A write-protected transmitter refuses; the dialog says so in words.
    OnDevice(0, [](sim::SimDevice& d) { d.writeProtect = 1; });
    line->ClearWrites();
    Boxes().Clear();
    Click(dlg.get(), IDC_ZA_WRITE);
    ASSERT_TRUE(WaitCommand(246));
    // The refusal box arrives asynchronously after the frame, so the test spins until it appears
    // before reading the result text.
    ASSERT_TRUE(SpinUntil([&] { return !Boxes().Texts().empty(); }));
    EXPECT_EQ(TextOf(dlg.get(), IDC_ZA_RESULT),
              QStringLiteral("Zero adjustment refused: %1. The device keeps its zero offset")
                  .arg(RefusalReason(246, 7)));
}

// In factory mode (revision 4) a write sends command 145 with five bytes: a mode byte of 16, then
// the float. It is followed by command 144 with 1 and a PV read with command 3.
TEST_F(ZeroAdjustmentTest, FactoryModeWritesWithTheModeByte) {
    Open(4);
    ASSERT_TRUE(WaitSent(3));
    line->ClearWrites();
    Type(dlg.get(), IDC_ZA_ADJUSTING_PV, "10");
    Click(dlg.get(), IDC_ZA_WRITE);
    ASSERT_TRUE(WaitSent(3));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, 145);
    ASSERT_EQ(sent[0].second.size(), 5u);
    EXPECT_EQ(sent[0].second[0], 16);
    EXPECT_FLOAT_EQ(FloatAt(sent[0].second, 1), 10.0f);
    EXPECT_EQ(sent[1], (std::pair<int, hart::Bytes>{144, {1}}));
    EXPECT_EQ(sent[2].first, 3);
    EXPECT_NEAR(TextOf(dlg.get(), IDC_ZA_MEASURED_PV).toFloat(), 10.0f, 0.5f);

    // "Factory Zero Adjustment" moves the factory offset; "Clear" takes the user zero back.
    line->ClearWrites();
    // A factory zero of 12 against a PV of about 10 leaves a factory offset of about 12 - 10 = 2,
    // and its frame starts with mode byte 1.
    Type(dlg.get(), IDC_ZA_FACTORY_ADJ, "12");
    Click(dlg.get(), IDC_ZA_FACTORY_ZERO);
    ASSERT_TRUE(WaitSent(2));
    sent = Sent();
    EXPECT_EQ(sent[0].second[0], 1);
    EXPECT_FLOAT_EQ(FloatAt(sent[0].second, 1), 12.0f);
    EXPECT_NEAR(TextOf(dlg.get(), IDC_ZA_FACTORY_OFFSET).toFloat(), 2.0f, 0.5f);
    line->ClearWrites();
    // Clear sends mode byte 48 with 0.0, which resets the user zero offset to "0". The PV then
    // goes back to about 50 plus the factory offset of 2, that is about 52.
    Click(dlg.get(), IDC_ZA_CLEAR);
    ASSERT_TRUE(WaitSent(2));
    sent = Sent();
    EXPECT_EQ(sent[0].second[0], 48);
    EXPECT_FLOAT_EQ(FloatAt(sent[0].second, 1), 0.0f);
    EXPECT_EQ(TextOf(dlg.get(), IDC_ZA_ZERO_OFFSET), "0");
    // Only the factory offset of about +2 remains.
    EXPECT_NEAR(TextOf(dlg.get(), IDC_ZA_MEASURED_PV).toFloat(), 52.0f, 4.0f);
    EXPECT_TRUE(Boxes().Texts().empty());
}
