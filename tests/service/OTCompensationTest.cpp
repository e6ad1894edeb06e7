// The operating temperature compensation page in a Read / Setup sheet against a simulated
// transmitter: the 181 reads two points at a time until the table is full, the 171 write of the
// edited points, and the transfers that end early (no points, a count past the table, refusals,
// a silent device) with the sheet's buttons back.
#include "misc/MiscFixture.h"

#include "hart/CodeTables.h"
#include "hart/MakerCommands.h"
#include "pages/common/ReadSetupSheet.h"
#include "pages/service/OTCompensation.h"
#include "platform/MessageBox.h"
#include "platform/TimeScale.h"
#include "sim/cmd/ServiceState.h"

#include <QPushButton>

using namespace testing_support;
using namespace hart::maker;

namespace {

constexpr int kCapType = 12;

class OTCompensationTest : public MiscPageTest {
protected:
    void TearDown() override {
        sheet.reset();
        MiscPageTest::TearDown();
    }
    // A KP510 at address 1 whose (PV, type) tables hold degC values with second values 100 + k; setup() may change it.
    void Start(const std::function<void(sim::SimDevice&)>& setup = {}) {
        sim::SimDevice& d = loop.AddDevice(QStringLiteral("KP510"), 1, 0x0A01);
        for (int type : {kCapType, 3}) {
            sim::CompensationTable& t = sim::CompensationOf(d, 1, type);
            t.unit = 32;
            for (int k = 0; k < kCompensationPoints; ++k)
                t.points[static_cast<std::size_t>(k)].second = 100.0f + static_cast<float>(k);
        }
        if (setup)
            setup(d);
        ConnectTo(1);
        sheet = std::make_unique<CReadSetupSheet>(QStringLiteral("Sensor Input Conversion"), CReadSetupSheet::Writer::Setup);
        page = new COTCompensation(*host);
        sheet->AddPage(page);
        sheet->Open();
        ASSERT_TRUE(Settle(1)) << "14 on opening";
        line->ClearWrites();
    }
    void Read() { QTest::mouseClick(sheet->ReadButton(), Qt::LeftButton); }
    void PressSetup() { QTest::mouseClick(sheet->WriteButton(), Qt::LeftButton); }
    bool Done(int limitMs = 10000) {
        QTest::qWait(20);
        return QTest::qWaitFor([&] {
            const int s = host->Comm().GetComState();
            return !page->IsBusy() && (s == 0 || s == 5 || s == 6);
        }, limitMs);
    }
    bool ButtonsBack() { return sheet->ReadButton()->isEnabled() && sheet->WriteButton()->isEnabled(); }
    std::vector<SentFrame> Frames() { return SentFrames(*line); }
    sim::CompensationTable Held(int type = kCapType) {
        return OnDevice<sim::TableState>(1, [&](sim::TableState&, sim::SimDevice& d) { return sim::CompensationOf(d, 1, type); });
    }

    std::unique_ptr<CReadSetupSheet> sheet;
    COTCompensation* page = nullptr;
};

QString Hex(const hart::Bytes& b) { return hart::HexText(b).trimmed(); }

TEST_F(OTCompensationTest, OpeningAsksForTheSensorLimits) {
    Restart();
    loop.AddDevice(QStringLiteral("KP510"), 1, 0x0A01);
    ConnectTo(1);
    sheet = std::make_unique<CReadSetupSheet>(QStringLiteral("Sensor Input Conversion"), CReadSetupSheet::Writer::Setup);
    page = new COTCompensation(*host);
    sheet->AddPage(page);
    sheet->Open();
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(Sent(), (std::vector<int>{14}));
    const auto limits = loop.With([](sim::SimLoop& l) {
        const sim::SimDevice& d = *l.AtAddress(1);
        return std::pair(d.sensorLowerLimit, d.sensorUpperLimit);
    });
    EXPECT_EQ(page->SpinLower(), static_cast<int>(limits.first));
    EXPECT_EQ(page->SpinUpper(), static_cast<int>(limits.second));
    EXPECT_EQ(Ctl<QLineEdit>(page, COTCompensation::IDC_BASE)->text(), QString::asprintf("%.2f", double(limits.first)));
    EXPECT_TRUE(Ctl<QLineEdit>(page, COTCompensation::IDC_BASE)->isEnabled()) << "Cap. Type Sensor at start";
}

TEST_F(OTCompensationTest, ReadFillsAllTwentyCellsTwoPointsAFrame) {
    Start();
    Read();
    ASSERT_TRUE(Done());
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].command, 181);
        EXPECT_EQ(Hex(frames[i].data), QString::asprintf("01 00 0C %02X", static_cast<int>(2 * i)));
    }
    const auto held = Held();
    for (int k = 0; k < COTCompensation::kPoints; ++k) {
        const auto& p = held.points[static_cast<std::size_t>(k)];
        EXPECT_EQ(page->Cell(k)->text(), FieldBinding::FormatFloat(p.first)) << k;
        // Cells 18 and 19 too: the second values of points 8 and 9.
        EXPECT_EQ(page->Cell(k + 10)->text(), FieldBinding::FormatFloat(p.second)) << k + 10;
        EXPECT_TRUE(page->Cell(k)->isEnabled());
    }
    EXPECT_EQ(Ctl<QLabel>(page, COTCompensation::IDC_VALUE_UNIT)->text(),
              "[" + hart::GetCodeName(hart::UnitTable(), 32) + "]");
    EXPECT_TRUE(ButtonsBack());
    EXPECT_TRUE(BoxTexts().empty());
}

// "Delay Time" spaces the read frames on a timer; the read still ends with the whole table.
TEST_F(OTCompensationTest, DelayTimeSpacesTheReadFrames) {
    Start();
    Retype(Ctl<QLineEdit>(page, COTCompensation::IDC_DELAY), QStringLiteral("10000"));
    Read();
    ASSERT_TRUE(Settle(1));
    QTest::qWait(vmc::ScaledMs(2000));
    EXPECT_EQ(Frames().size(), 1u) << "the second frame waits for the delay";
    EXPECT_TRUE(page->IsBusy());
    ASSERT_TRUE(Done(20000));
    EXPECT_EQ(Frames().size(), 5u);
    EXPECT_EQ(page->Cell(19)->text(), FieldBinding::FormatFloat(109.0f));
}

// Setup right after a read has nothing to write; an edit of one point writes that point alone.
TEST_F(OTCompensationTest, SetupWritesTheEditedPointsOnly) {
    Start();
    Read();
    ASSERT_TRUE(Done());
    line->ClearWrites();
    PressSetup();
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"수정한 데이터가 없습니다"}));
    EXPECT_TRUE(Frames().empty());
    Boxes().Clear();

    Retype(page->Cell(3), QStringLiteral("2.5"));
    Retype(page->Cell(19), QStringLiteral("-1")); // point 9's second value
    PressSetup();
    ASSERT_TRUE(Done());
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    const float base = Held().base;
    hart::Bytes head{0x01, 0x00, 0x0C};
    hart::AppendFloat(head, base);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i].command, 171);
        ASSERT_EQ(frames[i].data.size(), 19u);
        EXPECT_EQ(hart::Bytes(frames[i].data.begin(), frames[i].data.begin() + 7), head);
        EXPECT_EQ(frames[i].data[8], 0x00);
        EXPECT_EQ(frames[i].data[9], 0x01) << "one point a frame";
    }
    EXPECT_EQ(Hex(hart::Bytes(frames[0].data.begin() + 10, frames[0].data.end())).left(2), "03");
    EXPECT_EQ(Hex(hart::Bytes(frames[0].data.begin() + 15, frames[0].data.end())), Hex(FloatBytes(103.0f)));
    EXPECT_EQ(Hex(hart::Bytes(frames[1].data.begin() + 15, frames[1].data.end())), Hex(FloatBytes(-1.0f)));
    const auto held = Held();
    EXPECT_FLOAT_EQ(held.points[3].first, 2.5f);
    EXPECT_FLOAT_EQ(held.points[9].second, -1.0f);
    EXPECT_FALSE(page->IsModifiedPoint(3));
    EXPECT_TRUE(ButtonsBack());
    EXPECT_TRUE(BoxTexts().empty());

    // A second Setup finds nothing left to write.
    line->ClearWrites();
    PressSetup();
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"수정한 데이터가 없습니다"}));
    EXPECT_TRUE(Frames().empty());
}

// A point whose cell is not a number stops the whole write before its first frame.
TEST_F(OTCompensationTest, BadCellStopsTheWriteBeforeAnyFrame) {
    Start();
    Read();
    ASSERT_TRUE(Done());
    line->ClearWrites();
    for (const char* text : {"", "x", "nan", "1e40"}) {
        Boxes().Clear();
        Retype(page->Cell(1), QStringLiteral("5"));
        Retype(page->Cell(14), QString::fromLatin1(text));
        PressSetup();
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Please enter a number."})) << text;
        EXPECT_TRUE(Frames().empty()) << text;
        EXPECT_TRUE(page->Cell(14)->hasFocus()) << text;
        EXPECT_TRUE(ButtonsBack()) << text;
    }
}

// Table reads that a device could keep going for ever end, with a box where the device fell short.
TEST_F(OTCompensationTest, ReadsThatEndEarlyOrWouldOverrun) {
    const struct {
        const char* name;
        bool noPoints;
        int reported;
        std::size_t frames;
        std::vector<QString> boxes;
    } cases[] = {
        {"answer without points", true, -1, 1, {"The transmitter sent no points; the table transfer stopped."}},
        {"count past the table", false, 30, 5, {}},
        {"count of four", false, 4, 2, {}},
    };
    for (const auto& c : cases) {
        Restart();
        Start([&](sim::SimDevice& d) {
            d.Ext<sim::TableState>().answerWithoutPoints = c.noPoints;
            d.Ext<sim::TableState>().reportedHighest = c.reported;
        });
        Read();
        ASSERT_TRUE(Done()) << c.name;
        EXPECT_EQ(Frames().size(), c.frames) << c.name;
        EXPECT_EQ(BoxTexts(), c.boxes) << c.name;
        EXPECT_TRUE(ButtonsBack()) << c.name;
        EXPECT_FALSE(page->IsBusy()) << c.name;
    }
}

// A fixed compensation type has no base value of its own: CJ shows 20 in degC and disables the edit.
TEST_F(OTCompensationTest, CjTypeFixesTheBaseValue) {
    Start();
    auto* type = Ctl<QComboBox>(page, COTCompensation::IDC_TYPE);
    Choose(type, hart::FindCodeIndex(hart::CompensationTypeTable(), 3));
    EXPECT_FALSE(Ctl<QLineEdit>(page, COTCompensation::IDC_BASE)->isEnabled());
    Choose(type, COTCompensation::kPiezoRow);
    EXPECT_TRUE(Ctl<QLineEdit>(page, COTCompensation::IDC_BASE)->isEnabled());
    Choose(type, hart::FindCodeIndex(hart::CompensationTypeTable(), 3));
    Read();
    ASSERT_TRUE(Done());
    ASSERT_FALSE(Frames().empty());
    EXPECT_EQ(Hex(Frames()[0].data), "01 00 03 00");
    EXPECT_EQ(Ctl<QLineEdit>(page, COTCompensation::IDC_BASE)->text(), "20.00");
    EXPECT_EQ(Ctl<QLabel>(page, COTCompensation::IDC_BASE_UNIT)->text(),
              "[" + hart::GetCodeName(hart::UnitTable(), 32) + "]");
    EXPECT_FALSE(Ctl<QLineEdit>(page, COTCompensation::IDC_BASE)->isEnabled());
}

// A refusal ends the transfer with the command-error box, focuses the control its code names,
// and keeps the marks of the points not written.
TEST_F(OTCompensationTest, RefusalsEndTheTransferAndFocus) {
    Start();
    Read();
    ASSERT_TRUE(Done());
    Retype(page->Cell(2), QStringLiteral("1"));
    Retype(page->Cell(5), QStringLiteral("2"));
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->writeProtect = 1; });
    line->ClearWrites();
    PressSetup();
    ASSERT_TRUE(Done());
    EXPECT_EQ(Frames().size(), 1u) << "no frame after the refusal";
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"[Cmd#171] Because occur an error, fail a command!"}));
    EXPECT_TRUE(page->IsModifiedPoint(2));
    EXPECT_TRUE(page->IsModifiedPoint(5));
    EXPECT_TRUE(ButtonsBack());

    // Code 9 (a variable the KP510 lacks) focuses the variable.
    Boxes().Clear();
    line->ClearWrites();
    Choose(Ctl<QComboBox>(page, COTCompensation::IDC_VARIABLE), 4);
    Read();
    ASSERT_TRUE(Done());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"[Cmd#181] Because occur an error, fail a command!"}));
    EXPECT_TRUE(Ctl<QComboBox>(page, COTCompensation::IDC_VARIABLE)->hasFocus());
    EXPECT_TRUE(ButtonsBack());
}

// A read the device never answers ends with one box and an empty table; "Read" comes back and
// "Setup" stays as it was (off: nothing was read yet).
TEST_F(OTCompensationTest, SilentDeviceEndsTheReadWithOneBox) {
    Start();
    loop.With([](sim::SimLoop& l) { return l.AtAddress(1)->faults.silent = -1; });
    Read();
    ASSERT_TRUE(Done(30000));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Device가 응답하지 않습니다!"}));
    EXPECT_TRUE(sheet->ReadButton()->isEnabled());
    EXPECT_FALSE(sheet->WriteButton()->isEnabled());
    EXPECT_EQ(page->Cell(0)->text(), "0");
    EXPECT_FALSE(page->IsBusy());
}

TEST_F(OTCompensationTest, MissingSelectionsStopBeforeSending) {
    Start();
    auto* variable = Ctl<QComboBox>(page, COTCompensation::IDC_VARIABLE);
    auto* type = Ctl<QComboBox>(page, COTCompensation::IDC_TYPE);
    variable->setCurrentIndex(-1);
    Read();
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Transmitter 구분를 선택하십시오"}));
    EXPECT_TRUE(variable->hasFocus());
    Boxes().Clear();
    variable->setCurrentIndex(1);
    type->setCurrentIndex(-1);
    Read();
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"보상구분을 선택하십시오"}));
    EXPECT_TRUE(type->hasFocus());
    EXPECT_TRUE(Frames().empty());
    EXPECT_FALSE(page->IsBusy());
}

} // namespace
