// "Sensor Input Conversion" against a simulated KT410 holding a 20-point conversion table: the read
// in frames of two, writes of the rows changed (rows 18 and 19 too), the checks before the first
// frame, refusals pointing at their field, and transfers that end however the device answers.
#include "misc/MiscFixture.h"

#include "hart/CodeTables.h"
#include "hart/MakerCommands.h"
#include "pages/service/CalibPropSheet.h"
#include "pages/service/SensorInputConversion.h"
#include "platform/TimeScale.h"
#include "sim/cmd/ServiceState.h"

#include <QCheckBox>
#include <QPushButton>

using namespace testing_support;
using namespace hart::maker;
using Page = CSensorCalibrationADCount;

namespace {

class SensorInputTest : public MiscPageTest {
protected:
    void Open(const char* model = "KT410") {
        loop.AddDevice(QString::fromLatin1(model), 0, 0x0B01);
        ConnectTo(0);
        sheet = std::make_unique<CCalibPropSheet>(*host);
        sheet->show();
        QCoreApplication::processEvents();
        page = sheet->ConversionPage();
    }
    void TearDown() override {
        sheet.reset();
        MiscPageTest::TearDown();
    }
    QPushButton* ReadButton() { return sheet->ReadButton(); }
    QPushButton* SetupButton() { return sheet->WriteButton(); }
    QLineEdit* Count(int row) { return Ctl<QLineEdit>(page, Page::kRowIds[static_cast<std::size_t>(row)].count); }
    QLineEdit* Value(int row) { return Ctl<QLineEdit>(page, Page::kRowIds[static_cast<std::size_t>(row)].value); }
    QCheckBox* Use(int row) { return Ctl<QCheckBox>(page, Page::kRowIds[static_cast<std::size_t>(row)].use); }
    QComboBox* Combo(int id) { return Ctl<QComboBox>(page, id); }
    bool Done(int limitMs = 5000) { return SpinUntil([&] { return !page->IsBusy(); }, limitMs) && WaitIdle(); }
    void Read() {
        ReadButton()->click();
        ASSERT_TRUE(Done());
    }
    void PressSetup() {
        SetupButton()->click();
        ASSERT_TRUE(Done());
    }
    // Ticks "Use" where needed and types the row as the user does.
    void Enter(int row, float count, float value) {
        if (!Use(row)->isChecked())
            Use(row)->click();
        Retype(Count(row), QString::number(static_cast<double>(count)));
        Retype(Value(row), QString::number(static_cast<double>(value)));
    }
    std::vector<SentFrame> FramesOf(int command) {
        std::vector<SentFrame> out;
        for (const SentFrame& f : SentFrames(*line))
            if (f.command == command)
                out.push_back(f);
        return out;
    }
    template <class F> auto OnTable(F f) { return OnDevice<sim::TableState>(0, f); }
    TablePoint DevicePoint(int point) {
        return loop.With([&](sim::SimLoop& l) {
            return sim::ConverterOf(*l.AtAddress(0), 1).points[static_cast<std::size_t>(point)];
        });
    }

    std::unique_ptr<CCalibPropSheet> sheet;
    Page* page = nullptr;
};

} // namespace

TEST_F(SensorInputTest, ReadsTwentyPointsInTenFrames) {
    Open();
    EXPECT_EQ(sheet->windowTitle(), "Sensor Input Conversion");
    EXPECT_EQ(Combo(Page::IDC_VARIABLE)->currentText(), "PV");
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->currentIndex(), -1);
    EXPECT_FALSE(SetupButton()->isEnabled());
    Read();
    const auto reads = FramesOf(kConverterRead);
    ASSERT_EQ(reads.size(), 10u);
    for (std::size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].data, (hart::Bytes{1, 0, static_cast<std::uint8_t>(2 * i)})) << i;
    for (int row : {0, 19}) {
        const TablePoint p = DevicePoint(row);
        EXPECT_EQ(Count(row)->text(), FieldBinding::FormatFloat(p.first)) << row;
        EXPECT_EQ(Value(row)->text(), FieldBinding::FormatFloat(p.second)) << row;
        EXPECT_TRUE(Use(row)->isChecked());
    }
    EXPECT_EQ(page->Transfer().ReadList().size(), 20u);
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->currentIndex(), 0);
    EXPECT_EQ(Combo(Page::IDC_UNIT)->currentText(), hart::GetCodeName(hart::UnitTable(), 32));
    EXPECT_TRUE(SetupButton()->isEnabled());
    EXPECT_TRUE(BoxTexts().empty());
}

// Two edited rows go out in one frame of 29 data bytes; a row whose "Use" is unticked goes out
// with both off bits; reading back shows what the device now holds.
TEST_F(SensorInputTest, EditedRowsAreWrittenInOneFrameAndReadBack) {
    for (const bool row7Used : {true, false}) {
        Restart();
        Open();
        Read();
        line->ClearWrites();
        Enter(2, 5000.0f, 12.5f);
        Enter(7, 21000.0f, 77.25f);
        if (!row7Used)
            Use(7)->click();
        PressSetup();
        const auto writes = FramesOf(kConverterWrite);
        ASSERT_EQ(writes.size(), 1u) << row7Used;
        const hart::Bytes& d = writes[0].data;
        ASSERT_EQ(d.size(), 29u);
        const hart::Bytes head{1, static_cast<std::uint8_t>(hart::GetSensorCode(117, 0)), 32, 241};
        EXPECT_EQ(hart::Bytes(d.begin(), d.begin() + 4), head);
        EXPECT_EQ(d[9], 0);  // base unit
        EXPECT_EQ(d[10], 2); // n
        EXPECT_EQ(d[11], 0x02);
        EXPECT_EQ(hart::Bytes(d.begin() + 12, d.begin() + 16), FloatBytes(5000.0f));
        EXPECT_EQ(d[20], row7Used ? 0x07 : 0x67);
        EXPECT_EQ(hart::Bytes(d.begin() + 25, d.begin() + 29), FloatBytes(77.25f));
        EXPECT_TRUE(ReadButton()->isEnabled());
        EXPECT_EQ(DevicePoint(7), (TablePoint{7, 21000.0f, 77.25f, row7Used}));

        Read();
        EXPECT_EQ(Count(2)->text(), "5000");
        EXPECT_EQ(Value(7)->text(), "77.25");
        EXPECT_EQ(Use(7)->isChecked(), row7Used);
        EXPECT_EQ(Value(7)->isEnabled(), row7Used);
    }
}

// Every row is tracked and written, the last two included; three rows take two frames with the
// delay time between them, on the time scale.
TEST_F(SensorInputTest, RowsEighteenAndNineteenAreWrittenWithTheDelayBetweenFrames) {
    Open();
    Read();
    line->ClearWrites();
    Retype(Ctl<QLineEdit>(page, Page::IDC_DELAY), "4000");
    Enter(5, 100.0f, 1.0f);
    Enter(18, 1800.0f, 18.0f);
    Enter(19, 1900.0f, 19.0f);
    SetupButton()->click();
    ASSERT_TRUE(WaitSent(1));
    QTest::qWait(vmc::ScaledMs(1000));
    EXPECT_EQ(FramesOf(kConverterWrite).size(), 1u) << "the second frame waits for the delay";
    ASSERT_TRUE(Done(10000));
    const auto writes = FramesOf(kConverterWrite);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].data.size(), 29u);
    EXPECT_EQ(writes[1].data.size(), 20u);
    EXPECT_EQ(writes[0].data[20], 18);
    EXPECT_EQ(writes[1].data[11], 19);
    EXPECT_EQ(DevicePoint(19), (TablePoint{19, 1900.0f, 19.0f, true}));
}

TEST_F(SensorInputTest, SetupRightAfterAReadWritesBackEveryPoint) {
    Open();
    Read();
    line->ClearWrites();
    PressSetup();
    const auto writes = FramesOf(kConverterWrite);
    ASSERT_EQ(writes.size(), 10u);
    EXPECT_EQ(writes[9].data[20], 19);
}

TEST_F(SensorInputTest, NothingChangedAndNothingReadWritesNothing) {
    Open();
    SetupButton()->setEnabled(true);
    SetupButton()->click();
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].text, "수정한 데이터가 없습니다");
    EXPECT_EQ(Boxes().Boxes()[0].caption, vmc::ProgramTitle());
    EXPECT_TRUE(SentFrames(*line).empty());
}

// A missing choice or value stops the write before its first frame, with its box and the focus on
// the field; the edits stay marked for the next try.
TEST_F(SensorInputTest, MissingChoicesStopTheWriteBeforeAnyFrame) {
    const struct {
        int control;
        const char* box;
    } cases[] = {
        {Page::IDC_VARIABLE, "Transmitter 구분를 선택하십시오"},
        {Page::IDC_SENSOR, "Sensor 구분을 선택하십시오"},
        {Page::IDC_UNIT, "Transmitter 단위를 선택하십시오"},
        {Page::IDC_BASE, "Please enter a number."},
    };
    for (const auto& c : cases) {
        Restart();
        Open();
        Read();
        line->ClearWrites();
        Enter(3, 300.0f, 3.0f);
        Enter(4, 400.0f, 4.0f);
        Enter(6, 600.0f, 6.0f);
        if (c.control == Page::IDC_BASE)
            Ctl<QLineEdit>(page, c.control)->clear();
        else
            Combo(c.control)->setCurrentIndex(-1);
        Boxes().Clear();
        SetupButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8(c.box)}) << c.box;
        EXPECT_TRUE(SentFrames(*line).empty()) << c.box;
        EXPECT_TRUE(Ctl(page, c.control)->hasFocus()) << c.box;
        EXPECT_TRUE(page->Form().RowModified(6)) << c.box;
        EXPECT_TRUE(ReadButton()->isEnabled()) << c.box;
        EXPECT_FALSE(page->IsBusy());
    }
}

TEST_F(SensorInputTest, ReadWithoutAVariableSendsNothing) {
    Open();
    Combo(Page::IDC_VARIABLE)->setCurrentIndex(-1);
    ReadButton()->click();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Transmitter 구분를 선택하십시오"});
    EXPECT_TRUE(SentFrames(*line).empty());
    EXPECT_TRUE(ReadButton()->isEnabled());
}

// A refusal is reported with the command-error box, leaves the table as it was, points at the
// field the response code names, and gives the buttons back.
TEST_F(SensorInputTest, RefusalsFocusTheFieldTheirCodeNames) {
    const struct {
        std::uint8_t code;
        int control;
    } cases[] = {
        {kInvalidVariable, Page::IDC_VARIABLE},
        {kInvalidUnit, Page::IDC_UNIT},
        {kInvalidSensorOrType, Page::IDC_SENSOR},
        {kInvalidBaseValue, Page::IDC_BASE},
    };
    for (const auto& c : cases) {
        Restart();
        Open();
        Read();
        Enter(2, 2.0f, 3.0f);
        const TablePoint before = DevicePoint(2);
        loop.With([&](sim::SimLoop& l) {
            l.AtAddress(0)->faults.refuse = 1;
            l.AtAddress(0)->faults.refuseCode = c.code;
            return 0;
        });
        Boxes().Clear();
        PressSetup();
        ASSERT_EQ(BoxTexts().size(), 1u) << int(c.code);
        EXPECT_EQ(BoxTexts()[0], "[Cmd#153] Because occur an error, fail a command!");
        EXPECT_TRUE(Ctl(page, c.control)->hasFocus()) << int(c.code);
        EXPECT_EQ(Value(2)->text(), "3");
        EXPECT_EQ(DevicePoint(2), before);
        EXPECT_TRUE(ReadButton()->isEnabled());
        EXPECT_TRUE(SetupButton()->isEnabled());
    }
}

TEST_F(SensorInputTest, ASensorOutsideTheDeviceTableSwitchesToTheMSList) {
    Open();
    int msCode = -1;
    for (const auto& row : hart::MSSensorTable())
        if (hart::GetSensorIndex(117, row.code) < 0) {
            msCode = row.code;
            break;
        }
    ASSERT_GE(msCode, 0);
    loop.With([&](sim::SimLoop& l) { return sim::ConverterOf(*l.AtAddress(0), 1).sensor = static_cast<std::uint8_t>(msCode); });
    Read();
    EXPECT_TRUE(page->IsMSMode());
    EXPECT_EQ(Ctl<QPushButton>(page, Page::IDC_SENSOR_LIST)->text(), "MS Sensor");
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->currentIndex(), hart::GetMSSensorIndex(msCode));
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->count(), static_cast<int>(hart::MSSensorTable().size()));
    // Written back with the MS code it came with.
    line->ClearWrites();
    Enter(1, 1.0f, 1.0f);
    PressSetup();
    const auto writes = FramesOf(kConverterWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data[1], msCode);
    // Back on one of the device type's sensors, the list is the device type's again.
    const int own = hart::GetSensorCode(117, 1);
    loop.With([&](sim::SimLoop& l) { return sim::ConverterOf(*l.AtAddress(0), 1).sensor = static_cast<std::uint8_t>(own); });
    Read();
    EXPECT_FALSE(page->IsMSMode());
    EXPECT_EQ(Ctl<QPushButton>(page, Page::IDC_SENSOR_LIST)->text(), "KL Sensor");
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->currentIndex(), 1);
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->count(), static_cast<int>(hart::SensorTableFor(117).size()));
}

// Transfers end however the device answers: an answer without points, a highest index beyond the
// table, silence, a communication error. The buttons work afterwards.
TEST_F(SensorInputTest, ReadsEndWithWorkingButtons) {
    struct Case {
        const char* name;
        std::function<void(sim::SimDevice&)> arrange;
        std::size_t reads;
        std::vector<QString> boxes;
    };
    const Case cases[] = {
        {"no points", [](sim::SimDevice& d) { d.Ext<sim::TableState>().answerWithoutPoints = true; }, 1,
         {"The transmitter sent no points; the table transfer stopped."}},
        {"highest beyond the table", [](sim::SimDevice& d) { d.Ext<sim::TableState>().reportedHighest = 60; }, 10, {}},
        {"silent", [](sim::SimDevice& d) { d.faults.silent = -1; }, 0, {"Device가 응답하지 않습니다!"}},
        {"comm error", [](sim::SimDevice& d) { d.faults.commError = -1; }, 0, {"통신중 오류가 발생했습니다"}},
    };
    for (const Case& c : cases) {
        Restart();
        Open();
        host->Comm().SetRetryCount(1);
        loop.With([&](sim::SimLoop& l) {
            c.arrange(*l.AtAddress(0));
            return 0;
        });
        Boxes().Clear();
        ReadButton()->click();
        ASSERT_TRUE(Done(10000)) << c.name;
        if (c.reads > 0) {
            EXPECT_EQ(FramesOf(kConverterRead).size(), c.reads) << c.name;
        }
        std::vector<QString> shown = BoxTexts();
        if (std::string(c.name) == "comm error" && shown.size() > 1)
            shown.erase(shown.begin()); // the link's own box with the device's error bits
        EXPECT_EQ(shown, c.boxes) << c.name;
        EXPECT_TRUE(ReadButton()->isEnabled()) << c.name;
        // After a table came (even partly), Setup works as well.
        if (c.reads > 0) {
            EXPECT_TRUE(SetupButton()->isEnabled()) << c.name;
        }
    }
}

TEST_F(SensorInputTest, ThePageStaysWhileATransferRuns) {
    Open();
    ReadButton()->click();
    ASSERT_TRUE(page->IsBusy());
    EXPECT_FALSE(sheet->SetActivePage(1));
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    ASSERT_TRUE(Done());
    EXPECT_TRUE(sheet->SetActivePage(1));
}

// Only the piezo pressure type (97) offers the list button; it swaps the lists and clears the choice.
TEST_F(SensorInputTest, TheListButtonSwapsTheSensorListsOnThePiezoType) {
    Open("KP520");
    auto* button = Ctl<QPushButton>(page, Page::IDC_SENSOR_LIST);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "KL Sensor");
    EXPECT_EQ(Combo(Page::IDC_SENSOR)->count(), static_cast<int>(hart::SensorTableFor(97).size()));
    for (const bool ms : {true, false}) {
        Combo(Page::IDC_SENSOR)->setCurrentIndex(0);
        button->click();
        EXPECT_EQ(page->IsMSMode(), ms);
        EXPECT_EQ(button->text(), ms ? "MS Sensor" : "KL Sensor");
        EXPECT_EQ(Combo(Page::IDC_SENSOR)->count(),
                  static_cast<int>((ms ? hart::MSSensorTable() : hart::SensorTableFor(97)).size()));
        EXPECT_EQ(Combo(Page::IDC_SENSOR)->currentIndex(), -1);
    }
    sheet.reset();
    Restart();
    Open("KT410");
    EXPECT_FALSE(Ctl<QPushButton>(page, Page::IDC_SENSOR_LIST)->isEnabled());
}

// Read pressed while another window's request is still open (the dynamic variables' poll): the
// page takes the link's answers, its first frame goes out and the whole table comes.
TEST_F(SensorInputTest, ReadWaitsForATransactionStillOpen) {
    Open();
    Recorder other;
    host->Relay().SetReceiver(other.Handle());
    ASSERT_EQ(host->Comm().Request(13, 0), 1);
    ASSERT_FALSE(page->LinkFree());
    ReadButton()->click();
    ASSERT_TRUE(Done());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(FramesOf(kConverterRead).size(), 10u);
    EXPECT_EQ(page->Transfer().ReadList().size(), 20u);
    EXPECT_TRUE(SetupButton()->isEnabled());
}
