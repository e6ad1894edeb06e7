// "Device Setting" against the simulated bench: transmitters sharing polling address 0 behind the
// relays, the relay bank on its pseudo-terminal, the HART line in process. Frames are asserted as
// they went out on each line.
#include "BenchsimProcess.h"
#include "RelayRowFrames.h"
#include "bench/links/ModbusCrc.h"
#include "bench/links/RegisterFrames.h"
#include "common/PageFixture.h"
#include "hart/CodeTables.h"
#include "hart/Codecs.h"
#include "pages/bench/BenchGrid.h"
#include "pages/bench/DeviceSettingDlg.h"
#include "shell/ShellFixture.h"
#include "sim/SimConfig.h"
#include "sim/bench/SimBench.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace testing_support;

namespace {

// Port number under which SetUp registers the relay bank in the profile ("Ports/COM22").
// ChoosePort looks it up as the data of a port-combo entry, so the two must agree.
constexpr int kRelayCom = 22;
// Retry count given to the host and to the connected line. The tests expect the dialog to drop it
// to 2 while identifying and to give back exactly this value afterwards, even after a failure or
// Exit.
constexpr int kConfiguredRetries = 5;
using Dlg = CDeviceSettingDlg;

// Runs the dialog against the in-process bench: PageOnSimTest supplies the loop, the HART line and
// the host, and this fixture adds the relay bank. SetUp only prepares the bench and profile. Each
// test then calls Start with the relays to populate, and only after that does the dialog exist.
class DeviceSetting : public PageOnSimTest {
protected:
    void SetUp() override {
        PageOnSimTest::SetUp();
        std::string error;
        // The bench must be running before its relay bank's device path is read for the profile
        // below. A failed ASSERT here ends SetUp, and the error text explains why.
        ASSERT_TRUE(simBench.Start(&error)) << error;
        // The ini lives in the fixture's temporary directory, so every test starts from a profile
        // holding only this port entry.
        auto store =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
        store->setValue(QStringLiteral("Ports/COM%1").arg(kRelayCom),
                        QString::fromStdString(simBench.RelayBank().DevicePath()));
        // Writes the port entry to the file before the store is handed to the profile, so the
        // dialog's port list can find COM22.
        store->sync();
        host->SetProfile(std::make_unique<CProfile>(std::move(store)));
        host->SetConfiguredRetryCount(kConfiguredRetries);
    }
    void TearDown() override {
        // The dialog is destroyed before the page fixture and the bench it talks to; the bench is
        // stopped last.
        dlg.reset();
        PageOnSimTest::TearDown();
        simBench.Stop();
    }
    // KP510s sharing address 0 on these relays, ids 0xA00 + relay; then the line and the dialog.
    void Start(std::initializer_list<int> relays) {
        // Each relay r gets a KP510 at position r with id 0xA00 + r and descriptor "DESC r". For
        // example, relay 2 gets id 2562 and "DESC 2". All of them share polling address 0, so only
        // the relay bank keeps them apart.
        for (int r : relays) {
            QString why;
            ASSERT_TRUE(sim::AddDeviceFromText(
                loop, QStringLiteral("KP510,position=%1,id=%2,descriptor=DESC %1").arg(r).arg(0xA00 + r),
                &why))
                << qPrintable(why);
        }
        // Devices are added first; then the bench carries the loop and the loop starts on the
        // line's peer descriptor. After that the host connects, and Connect returns 1 on success.
        simBench.Carry(loop);
        loop.Start(line->PeerFd());
        ASSERT_EQ(host->Comm().Connect(), 1) << host->Comm().LastConnectError();
        // Sets the connected line to the configured count, so the value the dialog lowers and
        // restores starts at kConfiguredRetries.
        host->Comm().SetRetryCount(kConfiguredRetries);
        dlg = std::make_unique<Dlg>(*host);
        dlg->show();
    }
    // Finds the device placed on a relay by its id, taking the loop's lock for the lookup.
    sim::SimDevice& OnRelay(int relay) {
        return *loop.With([&](sim::SimLoop& l) { return Dev(l, relay); });
    }
    // Under the loop's lock.
    static sim::SimDevice* Dev(sim::SimLoop& l, int relay) {
        // Reverses the id scheme used in Start: relay r is device 0xA00 + r.
        return l.ById(static_cast<std::uint32_t>(0xA00 + relay));
    }
    // Counts how many frames with this command number the relay's transmitter heard, read under
    // the loop's lock. It is 0 when the command never reached it.
    int Received(int relay, int command) {
        sim::SimDevice& d = OnRelay(relay);
        return loop.With([&](sim::SimLoop&) {
            const auto& r = d.received;
            const auto it = r.find(command);
            return it == r.end() ? 0 : it->second;
        });
    }
    // Only sets ticks and never clears them. Passes untick rows they finish, so tests tick again
    // before each new pass.
    void Tick(std::initializer_list<int> rows) {
        for (int r : rows)
            dlg->Grid().SetTicked(r, true);
    }
    // Selects the entry whose data is kRelayCom and emits activated, as a user's choice would;
    // setting the index alone does not emit it. Choosing the relay port is what starts
    // identification. Returns false when no such entry exists.
    bool ChoosePort() {
        QComboBox* combo = dlg->PortBar().Combo();
        const int i = combo->findData(kRelayCom);
        if (i < 0) return false;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        return true;
    }
    bool WaitPassEnd() {
        // Waits up to 30000 for the dialog to return to Pass::None. WaitIdle is only reached when
        // that wait succeeds.
        return SpinUntil([&] { return dlg->CurrentPass() == Dlg::Pass::None; }, 30000) && WaitIdle();
    }
    // Identification of the rows, run to its end.
    void Identify(std::initializer_list<int> rows) {
        Tick(rows);
        ASSERT_TRUE(ChoosePort());
        ASSERT_TRUE(WaitPassEnd());
        line->ClearWrites();
        simBench.RelayBank().ClearRequests();
    }
    void Click(int id) { Child<QPushButton>(*dlg, id)->click(); }
    // Clicks a button and waits for the pass it starts to finish, failing the test if it never
    // does.
    void RunPass(int button) {
        Click(button);
        ASSERT_TRUE(WaitPassEnd());
    }
    // Relay-bank requests in the order received, each as hex text, so they compare with kClearLow,
    // kClearHigh and Select(n).
    std::vector<std::string> RelayFrames() {
        std::vector<std::string> out;
        for (const auto& f : simBench.RelayBank().Requests())
            out.push_back(bench::HexText(f.data(), f.size()));
        return out;
    }
    // The combo's entry into every ticked row with its "All Check".
    void FillColumn(int comboId, int allId, const QString& text) {
        auto* combo = Child<QComboBox>(*dlg, comboId);
        combo->setCurrentIndex(combo->findText(text));
        ASSERT_EQ(combo->currentText(), text);
        auto* all = Child<QCheckBox>(*dlg, allId);
        all->setChecked(false);
        all->setChecked(true);
    }
    QString Cell(int row, int column) { return dlg->Grid().Text(row, column); }
    QColor Colour(int row, int column) { return dlg->Grid().Colour(row, column); }

    QTemporaryDir dir;
    // Declared before simBench, which is built from it, so the world is constructed first.
    sim::BenchWorld world;
    sim::SimBench simBench{world};
    std::unique_ptr<Dlg> dlg;
};

} // namespace

TEST_F(DeviceSetting, IdentificationWalksTheRelaysAndFillsTheIds) {
    // Three transmitters on relays 0 to 2. A count of 3 with "All Rows" ticks exactly rows 0, 1
    // and 2.
    Start({0, 1, 2});
    Child<QSpinBox>(*dlg, Dlg::IDC_COUNT)->setValue(3);
    Child<QCheckBox>(*dlg, Dlg::IDC_ALL_ROWS)->setChecked(true);
    EXPECT_EQ(dlg->Grid().TickedRows(), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(ChoosePort());
    EXPECT_EQ(dlg->PortBar().Status(), "Success!");
    // The retry count is read once the first frame is out, so it shows the value in force during
    // the pass.
    ASSERT_TRUE(SpinUntil([&] { return !SentCommands(*line).empty(); }));
    EXPECT_EQ(host->Comm().GetRetryCount(), 2) << "during the pass";
    ASSERT_TRUE(WaitPassEnd());
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries) << "given back after it";

    // Per row, command 0 followed by command 13. Relay frames show both banks cleared once, then
    // one select per row.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{0, 13, 0, 13, 0, 13}));
    EXPECT_EQ(RelayFrames(),
              (std::vector<std::string>{kClearLow, kClearHigh, Select(0), Select(1), Select(2)}));
    for (int r : {0, 1, 2}) {
        EXPECT_EQ(Cell(r, Dlg::ColId), QString::number(0xA00 + r)) << r;
        // An identified row is unticked at the end of the pass.
        EXPECT_FALSE(dlg->Grid().IsTicked(r)) << r;
        EXPECT_EQ(Received(r, 0), 1) << r;
        EXPECT_EQ(Received(r, 13), 1) << r;
        // The row's address-table entry holds the device id as a 24-bit value from byte 2. For
        // example, row 1 gives 0xA01.
        EXPECT_EQ(hart::GetU24(&host->Comm().AddressEntry(r)[2]), 0xA00u + static_cast<unsigned>(r))
            << "row " << r << " is its own table entry";
    }
    // One polling-pane update per identified row. No collisions shows only one address-0
    // transmitter was connected at a time.
    EXPECT_EQ(host->PollingPaneUpdates(), 3);
    EXPECT_EQ(loop.Collisions(), 0);
}

// Relays 15 and 16 sit on either side of the bank boundary, so the expected frames are written out
// literally between the two bank clears rather than built with Select.
TEST_F(DeviceSetting, RelaysFifteenAndSixteenChangeTheBankWithOneRelayOn) {
    Start({15, 16});
    Tick({15, 16});
    ASSERT_TRUE(ChoosePort());
    ASSERT_TRUE(WaitPassEnd());
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, "00 06 00 30 80 00 E9 D4",
                                                       "00 06 00 30 00 00 88 14", "00 06 00 31 00 00 D9 D4",
                                                       "00 06 00 31 00 01 18 14"}));
    EXPECT_EQ(Cell(15, Dlg::ColId), QString::number(0xA00 + 15));
    EXPECT_EQ(Cell(16, Dlg::ColId), QString::number(0xA00 + 16));
    EXPECT_EQ(loop.Collisions(), 0);
}

// Row 16 not ticked: the low bank is still cleared before the first row of the high bank.
TEST_F(DeviceSetting, TheBankChangesBeforeTheFirstHighRowWhateverItIs) {
    // Rows 2 and 17 lie in different banks. The clear pair is sent again between Select(2) and
    // Select(17).
    Start({2, 17});
    Tick({2, 17});
    ASSERT_TRUE(ChoosePort());
    ASSERT_TRUE(WaitPassEnd());
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), kClearLow,
                                                       kClearHigh, Select(17)}));
    EXPECT_EQ(Cell(2, Dlg::ColId), QString::number(0xA02));
    EXPECT_EQ(Cell(17, Dlg::ColId), QString::number(0xA00 + 17));
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST_F(DeviceSetting, AUnitWriteGoesToEachTransmitterAfterItsRelay) {
    Start({0, 1, 2});
    for (int r : {0, 1, 2})
        loop.With([&](sim::SimLoop& l) { return Dev(l, r)->pvUnit = Dev(l, r)->rangeUnit = 6; });
    Identify({0, 1, 2});
    Tick({0, 1, 2});
    // Fills "kPa" into every ticked row. Row 3 was not ticked and stays empty.
    FillColumn(Dlg::IDC_UNIT, Dlg::IDC_ALL_UNIT, "kPa");
    for (int r : {0, 1, 2})
        EXPECT_EQ(Cell(r, Dlg::ColUnit), "kPa");
    EXPECT_EQ(Cell(3, Dlg::ColUnit), "") << "not ticked";
    RunPass(Dlg::IDC_START);

    // One command 44 per row, each with the single byte 0x0C. That is the code the devices report
    // afterwards as pvUnit 12.
    const auto sent = SentFrames(*line);
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& f : sent) {
        EXPECT_EQ(f.command, 44);
        EXPECT_EQ(f.data, (hart::Bytes{0x0C}));
    }
    EXPECT_EQ(RelayFrames(),
              (std::vector<std::string>{kClearLow, kClearHigh, Select(0), Select(1), Select(2)}));
    for (int r : {0, 1, 2}) {
        // All three share address 0, so each hearing the write exactly once shows the relays let
        // only one through at a time.
        EXPECT_EQ(Received(r, 44), 1) << "heard only while its relay was on: " << r;
        EXPECT_EQ(loop.With([&](sim::SimLoop& l) { return int(Dev(l, r)->pvUnit); }), 12) << r;
        // Both the written cell and the id cell take the done colour.
        EXPECT_EQ(Colour(r, Dlg::ColUnit), CBenchGrid::DoneColour()) << r;
        EXPECT_EQ(Colour(r, Dlg::ColId), CBenchGrid::DoneColour()) << r;
    }
    EXPECT_FALSE(dlg->IsWriting());
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST_F(DeviceSetting, TagWriteKeepsEachRowsDescriptorAndDateAndReadFillsTheGrid) {
    Start({0, 1, 2});
    for (int r : {0, 1, 2})
        loop.With([&](sim::SimLoop& l) {
            // Each row's device gets a distinct date and tag. For row 1: day 11, month 4, year
            // 2021, tag "OLD1".
            sim::SimDevice& d = *Dev(l, r);
            d.day = 10 + r;
            d.month = 3 + r;
            d.year = 2020 + r;
            d.tag = QStringLiteral("OLD%1").arg(r);
            return 0;
        });
    Identify({0, 1, 2});
    Tick({0, 1, 2});
    for (int r : {0, 1, 2})
        dlg->Grid().SetText(r, Dlg::ColTag, QStringLiteral("new-%1").arg(r)); // sent in upper case
    // The write must keep each device's own descriptor and date while replacing only the tag.
    RunPass(Dlg::IDC_START);
    const auto sent = SentFrames(*line);
    ASSERT_EQ(sent.size(), 3u);
    for (int r : {0, 1, 2}) {
        // Expected command 18 data: the upper-cased tag packed to 8, the device's descriptor
        // packed to 16, then day, month and year minus 1900. For row 1 that is "NEW-1", "DESC 1",
        // then 11, 4 and 121.
        hart::Bytes expected = hart::PackAscii(QStringLiteral("NEW-%1").arg(r), 8);
        const hart::Bytes desc = hart::PackAscii(QStringLiteral("DESC %1").arg(r), 16);
        expected.insert(expected.end(), desc.begin(), desc.end());
        expected.insert(expected.end(), {std::uint8_t(10 + r), std::uint8_t(3 + r), std::uint8_t(120 + r)});
        EXPECT_EQ(sent[static_cast<std::size_t>(r)].command, 18);
        EXPECT_EQ(sent[static_cast<std::size_t>(r)].data, expected) << r;
        loop.With([&](sim::SimLoop& l) {
            EXPECT_EQ(Dev(l, r)->tag.trimmed(), QStringLiteral("NEW-%1").arg(r));
            EXPECT_EQ(Dev(l, r)->descriptor.trimmed(), QStringLiteral("DESC %1").arg(r));
            return 0;
        });
        EXPECT_EQ(Colour(r, Dlg::ColTag), CBenchGrid::DoneColour());
        // The tag cell is rewritten in upper case, as it was sent.
        EXPECT_EQ(Cell(r, Dlg::ColTag), QStringLiteral("NEW-%1").arg(r));
    }

    // Read: 15 and 207 for each row; the tag shown is each row's own.
    line->ClearWrites();
    // Row 1 alone gets a non-default transfer function, range unit and range, so the read shows
    // whether cells are filled from each row's own device.
    loop.With([&](sim::SimLoop& l) {
        Dev(l, 1)->transferFunction = 1;
        Dev(l, 1)->rangeUnit = 6;
        Dev(l, 1)->upperRange = 250.0f;
        Dev(l, 1)->lowerRange = -2.5f;
        return 0;
    });
    // Tag cells are emptied so their refill can only come from the read.
    for (int r : {0, 1, 2})
        dlg->Grid().SetText(r, Dlg::ColTag, {});
    Tick({0, 1, 2});
    RunPass(Dlg::IDC_READ);
    // Per row, command 15 and then 207.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{15, 207, 15, 207, 15, 207}));
    for (int r : {0, 1, 2}) {
        EXPECT_EQ(Cell(r, Dlg::ColTag), QStringLiteral("NEW-%1").arg(r));
        EXPECT_EQ(Cell(r, Dlg::ColLcd), "N_Normal") << r;
    }
    EXPECT_EQ(Cell(0, Dlg::ColUnit), "kPa");
    EXPECT_EQ(Cell(1, Dlg::ColUnit), hart::GetCodeName(hart::UnitTable(), 6));
    EXPECT_EQ(Cell(1, Dlg::ColTransfer), hart::GetCodeName(hart::TransferFunctionTable(), 1));
    // Range values are shown in their shortest form, e.g. 250.0f as "250" and -2.5f as "-2.5".
    // This differs from the fixed two decimals the header's lower-range box fills in.
    EXPECT_EQ(Cell(1, Dlg::ColUpper), "250");
    EXPECT_EQ(Cell(1, Dlg::ColLower), "-2.5");
    EXPECT_FALSE(dlg->IsReading());
    EXPECT_EQ(loop.Collisions(), 0);
}

// What a row's cells send: each command only with the cells it needs, in this order.
TEST_F(DeviceSetting, TheCellsDecideTheCommands) {
    // One grid row's cell texts and the exact commands a Start pass must send for them, in order.
    struct Case {
        const char* unit;
        const char* lower;
        const char* upper;
        const char* lcd;
        const char* transfer;
        const char* zero;
        std::vector<int> commands;
    };
    // "*" in a case's transfer field stands for this name: the transfer-function table's entry for
    // code 0.
    const QString linear = hart::GetCodeName(hart::TransferFunctionTable(), 0);
    const Case cases[] = {
        {"", "0", "", "", "", "", {}}, // a lone range cell: passed over
        {"kPa", "0", "100", "", "", "", {44, 35}},
        {"", "0", "100", "", "", "", {}},        // a range needs its unit
        {"kPa", "abc", "100", "", "", "", {44}}, // not a number
        {"kPa", "0", "inf", "", "", "", {44}},   // not finite
        {"kPa", "nan", "100", "", "", "", {44}},
        {"", "", "", "E_PV", "", "O", {197, 43}},
        {"", "", "", "", "*", "", {47}},
    };
    Start({0});
    Identify({0});
    for (const Case& c : cases) {
        // Labels each case's failures with its unit, range, LCD and zero texts.
        SCOPED_TRACE(::testing::Message()
                     << c.unit << "|" << c.lower << "|" << c.upper << "|" << c.lcd << "|" << c.zero);
        // Row 0 is reused for every case, so the previous case's frames are cleared first.
        line->ClearWrites();
        const QString transfer =
            QString::fromLatin1(c.transfer) == "*" ? linear : QString::fromLatin1(c.transfer);
        // Fills seven consecutive columns from ColUnit in this order: unit, lower, upper, one left
        // empty, LCD, transfer, zero. This relies on that column order.
        const QString texts[] = {c.unit, c.lower, c.upper, {}, c.lcd, transfer, c.zero};
        for (int col = Dlg::ColUnit; col <= Dlg::ColZero; ++col) {
            dlg->Grid().SetText(0, col, texts[col - Dlg::ColUnit]);
            // Colours are reset with each case, so a done colour left by the previous case cannot
            // hide one that is missing now.
            dlg->Grid().SetColour(0, col, QColor());
        }
        dlg->Grid().SetColour(0, Dlg::ColId, QColor());
        Tick({0});
        RunPass(Dlg::IDC_START);
        EXPECT_EQ(SentCommands(*line), c.commands);
        // The id cell is coloured exactly when the row sent something. Cases that send nothing
        // leave it invalid.
        EXPECT_EQ(Colour(0, Dlg::ColId).isValid(), !c.commands.empty());
        const auto frames = SentFrames(*line);
        for (const auto& f : frames)
            if (f.command == 35) {
                // Command 35 carries the unit code 0x0C, then upper 100 and lower 0 as floats. The
                // upper value comes first even though the lower cell precedes it.
                hart::Bytes expected{0x0C};
                for (float v : {100.0f, 0.0f})
                    hart::AppendFloat(expected, v);
                EXPECT_EQ(f.data, expected);
            } else if (f.command == 197) {
                EXPECT_EQ(f.data, (hart::Bytes{145}));
            }
    }
}

// Refusals and silence on one row: each row has three tries, a row given up is coloured and
// unticked, and the next row still gets its full relay move.
struct RowFault {
    // Name printed for each instance by PrintTo and used as the test-name suffix.
    const char* name;
    // Applied to row 1's transmitter, under the loop's lock, after identification.
    void (*fault)(sim::SimDevice&);
    int sentToRow1; // -1: at least three
    // Whether row 1 ends done (coloured done, ticked cell valid, still ticked) or given up.
    bool row1Done;
};

void PrintTo(const RowFault& f, std::ostream* os) {
    *os << f.name;
}

class DeviceSettingFault : public DeviceSetting, public ::testing::WithParamInterface<RowFault> {};

TEST_P(DeviceSettingFault, LeavesTheOtherRowsAlone) {
    const RowFault& c = GetParam();
    // All three rows are identified cleanly before the fault is set, so only the "psi" write meets
    // it.
    Start({0, 1, 2});
    Identify({0, 1, 2});
    loop.With([&](sim::SimLoop& l) {
        c.fault(*Dev(l, 1));
        return 0;
    });
    Tick({0, 1, 2});
    FillColumn(Dlg::IDC_UNIT, Dlg::IDC_ALL_UNIT, "psi");
    RunPass(Dlg::IDC_START);
    // With a fixed count, exactly that many 44s reached row 1. For example, two refusals and then
    // a success make 3.
    if (c.sentToRow1 >= 0)
        EXPECT_EQ(Received(1, 44), c.sentToRow1);
    else
        EXPECT_GE(Received(1, 44), 3) << "three tries, each with the link's attempts";
    EXPECT_EQ(Colour(1, Dlg::ColId), c.row1Done ? CBenchGrid::DoneColour() : CBenchGrid::GivenUpColour());
    // A given-up row's unit cell stays uncoloured and the row is unticked. A done row keeps its
    // tick.
    EXPECT_EQ(Colour(1, Dlg::ColUnit).isValid(), c.row1Done);
    EXPECT_EQ(dlg->Grid().IsTicked(1), c.row1Done);
    for (int r : {0, 2}) {
        EXPECT_EQ(Received(r, 44), 1) << r;
        EXPECT_EQ(Colour(r, Dlg::ColId), CBenchGrid::DoneColour()) << r;
    }
    // The fault adds no relay moves: one select per row, in order.
    EXPECT_EQ(RelayFrames(),
              (std::vector<std::string>{kClearLow, kClearHigh, Select(0), Select(1), Select(2)}));
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries);
    EXPECT_FALSE(dlg->IsWriting());
    EXPECT_EQ(loop.Collisions(), 0);
    // A failing row raises no message box.
    EXPECT_TRUE(Boxes().Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSettingFault,
    ::testing::Values(RowFault{"RefusesThreeTimes", [](sim::SimDevice& d) { d.faults.refuse = 3; }, 3, false},
                      RowFault{"RefusesTwice", [](sim::SimDevice& d) { d.faults.refuse = 2; }, 3, true},
                      RowFault{"Silent", [](sim::SimDevice& d) { d.faults.silent = -1; }, -1, false}),
    [](const ::testing::TestParamInfo<RowFault>& i) { return std::string(i.param.name); });

// A silent transmitter during identification: "NoDevice!", and the next row is reached through its
// own relay and table entry, not asked again through the silent one's.
TEST_F(DeviceSetting, ASilentTransmitterIsNoDeviceAndTheNextRowStillAnswers) {
    Start({0, 1, 2});
    // The chained assignment gives the lambda its value for With to return.
    loop.With([&](sim::SimLoop& l) { return Dev(l, 1)->faults.silent = -1; });
    Tick({0, 1, 2});
    ASSERT_TRUE(ChoosePort());
    ASSERT_TRUE(WaitPassEnd());
    // The silent row shows "NoDevice!" in the given-up colour, is unticked and is not identified.
    // Row 2 is still identified through Select(2).
    EXPECT_EQ(Cell(1, Dlg::ColId), "NoDevice!");
    EXPECT_EQ(Colour(1, Dlg::ColId), CBenchGrid::GivenUpColour());
    EXPECT_FALSE(dlg->Grid().IsTicked(1));
    EXPECT_FALSE(dlg->IsIdentified(1));
    EXPECT_EQ(Cell(2, Dlg::ColId), QString::number(0xA02));
    EXPECT_EQ(RelayFrames(),
              (std::vector<std::string>{kClearLow, kClearHigh, Select(0), Select(1), Select(2)}));
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries);

    // The row never identified is passed over by "Start": no relay move, nothing sent.
    line->ClearWrites();
    simBench.RelayBank().ClearRequests();
    // Silence is removed, so anything row 1 failed to hear now comes from the dialog skipping it.
    loop.With([&](sim::SimLoop& l) { return Dev(l, 1)->faults.silent = 0; });
    Tick({0, 1, 2});
    FillColumn(Dlg::IDC_UNIT, Dlg::IDC_ALL_UNIT, "kPa");
    // Row 1 also gets a tag, yet neither 18 nor 44 reaches it. Only rows 0 and 2 are written, and
    // Select(1) is never sent.
    dlg->Grid().SetText(1, Dlg::ColTag, QStringLiteral("T1"));
    RunPass(Dlg::IDC_START);
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{44, 44}));
    EXPECT_EQ(Received(1, 44), 0);
    EXPECT_EQ(Received(1, 18), 0);
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(0), Select(2)}));
    EXPECT_EQ(loop.Collisions(), 0);
}

// Zero trim refused: not coloured as done; three tries and the row is given up.
TEST_F(DeviceSetting, ARefusedZeroTrimIsNotDone) {
    Start({0});
    Identify({0});
    // The transmitter refuses every command, so the zero trim can only fail.
    loop.With([&](sim::SimLoop& l) { return Dev(l, 0)->faults.refuse = -1; });
    Tick({0});
    FillColumn(Dlg::IDC_ZERO, Dlg::IDC_ALL_ZERO, "O");
    RunPass(Dlg::IDC_START);
    // Three tries of command 43 and nothing more. The zero cell stays uncoloured and the id cell
    // takes the given-up colour.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{43, 43, 43}));
    EXPECT_FALSE(Colour(0, Dlg::ColZero).isValid());
    EXPECT_EQ(Colour(0, Dlg::ColId), CBenchGrid::GivenUpColour());
}

// The relay bank's port gone before a row's move stops the run; the flags and the attempt count
// are back.
TEST_F(DeviceSetting, APortCheckThatFailsStopsTheRun) {
    Start({0, 1, 2});
    Tick({0, 1, 2});
    ASSERT_TRUE(ChoosePort());
    // Identification begins as soon as the port is chosen. The relays are cleared before any row,
    // so closing the port now hits the run before its first relay move.
    ASSERT_EQ(dlg->CurrentPass(), Dlg::Pass::Identify) << "the relays settle before the first row";
    dlg->Relays().Port().Close();
    ASSERT_TRUE(WaitPassEnd());
    EXPECT_EQ(dlg->PortBar().Status(), "Fail");
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries);
    EXPECT_TRUE(SentCommands(*line).empty()) << "nothing sent without the relay move";
    // Only the low-bank clear went out. The high-bank clear found the port closed, and the run
    // stopped with "Fail" before any HART frame.
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow}))
        << "the high bank's clear found it closed";

    // "Start" now asks for the port.
    Boxes().Clear();
    Click(Dlg::IDC_START);
    // With the port closed, Start only shows this message and no pass begins.
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Please check COM Port!"}));
    EXPECT_FALSE(dlg->IsWriting());
}

TEST_F(DeviceSetting, ExitDuringIdentificationGivesTheAttemptCountBack) {
    Start({0, 1, 2});
    Tick({0, 1, 2});
    ASSERT_TRUE(ChoosePort());
    // Waits for the first HART frame so Exit lands mid-pass, while the count is still 2.
    ASSERT_TRUE(SpinUntil([&] { return !SentCommands(*line).empty(); }));
    EXPECT_EQ(host->Comm().GetRetryCount(), 2);
    // Exit ends the pass at once, restores the configured count and closes the relay port.
    Click(Dlg::IDC_EXIT);
    EXPECT_EQ(dlg->CurrentPass(), Dlg::Pass::None);
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries);
    EXPECT_FALSE(dlg->Relays().IsOpen());
}

TEST_F(DeviceSetting, NothingTickedAndClose) {
    Start({0});
    Boxes().Clear();
    // With nothing ticked, choosing the port shows "Please Check List!" and sends nothing.
    ASSERT_TRUE(ChoosePort());
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Please Check List!"}));
    EXPECT_TRUE(SentCommands(*line).empty());
    Identify({0});
    QComboBox* combo = dlg->PortBar().Combo();
    // Choosing "Close" sets the status to "Closed", clears the id cell, forgets the identification
    // and closes the relays.
    const int close = combo->findText("Close");
    ASSERT_GE(close, 0);
    emit combo->activated(close);
    EXPECT_EQ(dlg->PortBar().Status(), "Closed");
    EXPECT_EQ(Cell(0, Dlg::ColId), "");
    // Rows are numbered from 1 in ColNo, and the grid has at least 32 rows (index 31 shows "32").
    EXPECT_EQ(Cell(31, Dlg::ColNo), "32");
    EXPECT_FALSE(dlg->IsIdentified(0));
    EXPECT_FALSE(dlg->Relays().IsOpen());
}

// The controls above the grid fill its columns: into every ticked row with "All Check", otherwise
// into the row last clicked.
TEST_F(DeviceSetting, HeaderControlsFillTheColumns) {
    Start({0});
    Tick({1, 3});
    auto* lcd = Child<QComboBox>(*dlg, Dlg::IDC_LCD);
    lcd->setCurrentIndex(lcd->findText("E_mA"));
    // With no row clicked, activating the LCD combo fills nothing.
    emit lcd->activated(lcd->currentIndex());
    EXPECT_EQ(Cell(1, Dlg::ColLcd), "") << "no row clicked yet";
    // After a click on row 4, the choice goes to row 4 only, although row 4 is not ticked.
    emit dlg->Grid().Table()->cellClicked(4, Dlg::ColUnit);
    emit lcd->activated(lcd->currentIndex());
    EXPECT_EQ(Cell(4, Dlg::ColLcd), "E_mA");
    EXPECT_EQ(Cell(1, Dlg::ColLcd), "");
    // "All Check" fills every ticked row, here 1 and 3. The count box follows the ticks and shows
    // 2.
    Child<QCheckBox>(*dlg, Dlg::IDC_ALL_LCD)->setChecked(true);
    EXPECT_EQ(Cell(1, Dlg::ColLcd), "E_mA");
    EXPECT_EQ(Cell(3, Dlg::ColLcd), "E_mA");
    EXPECT_EQ(Child<QSpinBox>(*dlg, Dlg::IDC_COUNT)->value(), 2);

    struct Range {
        const char* typed;
        const char* shown; // in rows 1 and 3
    } const ranges[] = {{"1.5", "1.50"}, {"-20", "-20.00"}, {"abc", "-20.00"}, {"", "-20.00"}};
    for (const Range& r : ranges) {
        Child<QLineEdit>(*dlg, Dlg::IDC_LOWER)->setText(r.typed);
        auto* all = Child<QCheckBox>(*dlg, Dlg::IDC_ALL_LOWER);
        all->setChecked(false);
        all->setChecked(true);
        EXPECT_EQ(Cell(1, Dlg::ColLower), r.shown) << r.typed;
        EXPECT_EQ(Cell(3, Dlg::ColLower), r.shown) << r.typed;
        // Row 2 is not ticked, so it stays empty in every case.
        EXPECT_EQ(Cell(2, Dlg::ColLower), "") << r.typed;
    }

    auto* allRows = Child<QCheckBox>(*dlg, Dlg::IDC_ALL_ROWS);
    Child<QSpinBox>(*dlg, Dlg::IDC_COUNT)->setValue(5);
    // "All Rows" ticks the first count rows (5 gives 0 to 4); unchecking it clears every tick.
    allRows->setChecked(true);
    EXPECT_EQ(dlg->Grid().TickedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    allRows->setChecked(false);
    EXPECT_TRUE(dlg->Grid().TickedRows().empty());
}

namespace {

// The way a user gets there: vmc70-admin --simulate with transmitters behind the bench's relays,
// Search > Device Setting.
class DeviceSettingFromTheMenu : public ShellTest {};

} // namespace

TEST_F(DeviceSettingFromTheMenu, IdentifiesAndWritesOnTheProgramsOwnBench) {
    // The simulated program with KP510s at positions 0 to 2, ids 0xA00 + position.
    ASSERT_TRUE(StartSimulatedAdmin(PositionedLoop("KP510", {0, 1, 2}, 0xA00)));
    ASSERT_NE(MenuAction(res::ID_DEVICE_SETTING), nullptr);
    EXPECT_TRUE(MenuAction(res::ID_DEVICE_SETTING)->isEnabled());
    sim::SimLoop& simLoop = *app->SimulatedLoop();
    simLoop.With([](sim::SimLoop& l) {
        for (const auto& d : l.Devices())
            d->pvUnit = d->rangeUnit = 6;
        return 0;
    });
    // Recorded so the retry count can be compared once the dialog is closed.
    const int retries = frame->Comm().GetRetryCount();

    QStringList ids;
    bool tableMode = false;
    QStringList colours;
    // The whole dialog session runs inside this callback once the menu command opens the dialog.
    // Results are copied out for checking after Command returns.
    WhenDialogOpens<CDeviceSettingDlg>([&](CDeviceSettingDlg& d) {
        // Recorded while the dialog is open: address-table mode must be on then and off again
        // afterwards.
        tableMode = frame->Comm().GetUseAddressTable() != 0;
        Child<QSpinBox>(d, Dlg::IDC_COUNT)->setValue(3);
        Child<QCheckBox>(d, Dlg::IDC_ALL_ROWS)->setChecked(true);
        QComboBox* ports = d.PortBar().Combo();
        // The same port number as kRelayCom, here as it appears in the program's own port list.
        const int i = ports->findData(22);
        EXPECT_GE(i, 0) << "the relay bank of the program's own bench";
        ports->setCurrentIndex(i);
        emit ports->activated(i);
        EXPECT_TRUE(SpinUntil([&] { return d.CurrentPass() == Dlg::Pass::None; }, 30000));
        for (int r : {0, 1, 2})
            ids << d.Grid().Text(r, Dlg::ColId);
        // Identification unticks the rows it finishes, so "All Rows" is switched off and on again
        // to tick all three before the write.
        Child<QSpinBox>(d, Dlg::IDC_COUNT)->setValue(3);
        Child<QCheckBox>(d, Dlg::IDC_ALL_ROWS)->setChecked(false);
        Child<QCheckBox>(d, Dlg::IDC_ALL_ROWS)->setChecked(true);
        auto* unit = Child<QComboBox>(d, Dlg::IDC_UNIT);
        unit->setCurrentIndex(unit->findText("kPa"));
        Child<QCheckBox>(d, Dlg::IDC_ALL_UNIT)->setChecked(true);
        Child<QPushButton>(d, Dlg::IDC_START)->click();
        EXPECT_TRUE(SpinUntil([&] { return d.CurrentPass() == Dlg::Pass::None; }, 30000));
        for (int r : {0, 1, 2})
            colours << d.Grid().Colour(r, Dlg::ColUnit).name();
        Child<QPushButton>(d, Dlg::IDC_EXIT)->click();
    });
    Command(res::ID_DEVICE_SETTING);
    EXPECT_TRUE(tableMode) << "the menu opens it in address-table mode";
    // Identified ids in decimal: 0xA00, 0xA01 and 0xA02 are 2560, 2561 and 2562.
    EXPECT_EQ(ids, (QStringList{"2560", "2561", "2562"}));
    EXPECT_EQ(colours, QStringList(3, CBenchGrid::DoneColour().name()));
    simLoop.With([](sim::SimLoop& l) {
        for (const auto& d : l.Devices())
            EXPECT_EQ(d->pvUnit, 12) << d->deviceId;
        return 0;
    });
    EXPECT_EQ(simLoop.Collisions(), 0);
    EXPECT_EQ(frame->Comm().GetUseAddressTable(), 0);
    EXPECT_EQ(frame->Comm().GetRetryCount(), retries);
    // The application is destroyed before the environment variable is removed.
    app.reset();
    qunsetenv("VMC70_GPIB_LIBRARY");
}

// benchsim as its own process: the relay bank and the transmitters' loop each on a pty of its own,
// the dialog on real serial ports.
TEST(DeviceSettingOnBenchsim, WritesAndReadsBackThroughThePtys) {
    QTemporaryDir dir;
    QStringList args;
    // One --hart-device per position, each with id 0xA00 + position, for the separate benchsim
    // process.
    for (int r : {0, 1, 2})
        args << QStringLiteral("--hart-device")
             << QStringLiteral("KP510,position=%1,id=%2").arg(r).arg(0xA00 + r);
    BenchsimProcess bench(dir.filePath(QStringLiteral("bench.sock")), args);
    // The relay bank's pty is looked up under kRelayCom and the HART line's under 24. An empty
    // HART path fails the test with the bench's settings printed.
    const QString relayPath = bench.PortPath(kRelayCom), hartPath = bench.PortPath(24);
    ASSERT_FALSE(hartPath.isEmpty()) << qPrintable(bench.Settings());

    {
        // Host and dialog live in this block, so both are gone before the bench's collision count
        // is read.
        CStandalonePageHost host;
        auto store =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
        store->setValue(QStringLiteral("Ports/COM%1").arg(kRelayCom), relayPath);
        host.SetProfile(std::make_unique<CProfile>(std::move(store)));
        host.SetConfiguredRetryCount(kConfiguredRetries);
        host.Comm().SetPortPath(hartPath.toStdString());
        ASSERT_EQ(host.Comm().Connect(), 1) << host.Comm().LastConnectError();
        host.Comm().SetRetryCount(kConfiguredRetries);
        Dlg dlg(host);
        dlg.show();
        // Ticks rows 0 to 2 before every pass, since a pass unticks the rows it finishes, then
        // runs the given start and waits up to 60000 for the pass to end.
        const auto pass = [&](const std::function<void()>& start) {
            for (int r : {0, 1, 2})
                dlg.Grid().SetTicked(r, true);
            start();
            return SpinUntil([&] { return dlg.CurrentPass() == Dlg::Pass::None; }, 60000);
        };
        ASSERT_TRUE(pass([&] {
            QComboBox* combo = dlg.PortBar().Combo();
            combo->setCurrentIndex(combo->findData(kRelayCom));
            emit combo->activated(combo->currentIndex());
        }));
        for (int r : {0, 1, 2})
            EXPECT_EQ(dlg.Grid().Text(r, Dlg::ColId), QString::number(0xA00 + r));
        for (int r : {0, 1, 2})
            dlg.Grid().SetText(r, Dlg::ColUnit, QStringLiteral("psi"));
        ASSERT_TRUE(pass([&] { Child<QPushButton>(dlg, Dlg::IDC_START)->click(); }));
        // The unit cells are emptied before the read, so "psi" can only return from the
        // transmitters.
        for (int r : {0, 1, 2})
            dlg.Grid().SetText(r, Dlg::ColUnit, {});
        ASSERT_TRUE(pass([&] { Child<QPushButton>(dlg, Dlg::IDC_READ)->click(); }));
        for (int r : {0, 1, 2}) {
            EXPECT_EQ(dlg.Grid().Text(r, Dlg::ColUnit), "psi") << "row " << r << " kept what was written";
            EXPECT_EQ(dlg.Grid().Colour(r, Dlg::ColId), CBenchGrid::DoneColour()) << r;
        }
        EXPECT_EQ(host.Comm().GetRetryCount(), kConfiguredRetries);
    }
    EXPECT_EQ(bench.State(QStringLiteral("collisions")), 0);
}

// Identification of a row that never answers properly: after its tries it is "NoDevice!", and the
// next row is still reached through its own relay.
struct IdentifyFault {
    const char* name;
    void (*fault)(sim::SimDevice&);
    // Checked alongside zero command-13 frames: identification never gets past command 0 on this
    // row.
    int zerosHeard; // command 0 frames row 1's transmitter heard
};

void PrintTo(const IdentifyFault& f, std::ostream* os) {
    *os << f.name;
}

class DeviceSettingIdentifyFault : public DeviceSetting,
                                   public ::testing::WithParamInterface<IdentifyFault> {};

TEST_P(DeviceSettingIdentifyFault, EndsInNoDeviceAndGoesOn) {
    const IdentifyFault& c = GetParam();
    Start({0, 1, 2});
    loop.With([&](sim::SimLoop& l) {
        c.fault(*Dev(l, 1));
        return 0;
    });
    Tick({0, 1, 2});
    ASSERT_TRUE(ChoosePort());
    ASSERT_TRUE(WaitPassEnd());
    // The fault decides how many command 0 frames row 1 hears. Rows 0 and 2 are identified around
    // it, with one select per row.
    EXPECT_EQ(Received(1, 0), c.zerosHeard);
    EXPECT_EQ(Received(1, 13), 0);
    EXPECT_EQ(Cell(1, Dlg::ColId), "NoDevice!");
    EXPECT_EQ(Colour(1, Dlg::ColId), CBenchGrid::GivenUpColour());
    EXPECT_FALSE(dlg->IsIdentified(1));
    for (int r : {0, 2}) {
        EXPECT_EQ(Cell(r, Dlg::ColId), QString::number(0xA00 + r)) << r;
        EXPECT_TRUE(dlg->IsIdentified(r)) << r;
    }
    EXPECT_EQ(RelayFrames(),
              (std::vector<std::string>{kClearLow, kClearHigh, Select(0), Select(1), Select(2)}));
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries);
    EXPECT_EQ(loop.Collisions(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSettingIdentifyFault,
    ::testing::Values(
        // The link's two attempts, once: nobody is there.
        IdentifyFault{"Silent", [](sim::SimDevice& d) { d.faults.silent = -1; }, 2},
        // Three tries of two attempts each.
        IdentifyFault{"CommunicationErrors", [](sim::SimDevice& d) { d.faults.commError = -1; }, 6},
        // Three refusals.
        IdentifyFault{"Refuses", [](sim::SimDevice& d) { d.faults.refuse = -1; }, 3}),
    [](const ::testing::TestParamInfo<IdentifyFault>& i) { return std::string(i.param.name); });
