// "Auto Calibration for Temp" against the simulated bench: KT410s sharing polling address 0
// behind the relays, the relay bank on its pseudo-terminal, the HART line in process and the
// reference thermometer as a networked SCPI instrument. Frames are asserted as they went out.
#include "BenchsimProcess.h"
#include "RelayRowFrames.h"
#include "bench/links/RegisterFrames.h"
#include "common/PageFixture.h"
#include "hart/Codecs.h"
#include "hart/CodeTables.h"
#include "hart/MakerCommands.h"
#include "pages/bench/AutoCalibrationForTemp.h"
#include "pages/bench/BenchGrid.h"
#include "pages/common/FieldBinding.h"
#include "pages/common/ReadSetupSheet.h"
#include "pages/service/OTCompensation.h"
#include "platform/TimeScale.h"
#include "sim/SimConfig.h"
#include "sim/bench/GpibInstruments.h"
#include "sim/bench/GpibSimServer.h"
#include "sim/bench/SimBench.h"
#include "shell/ShellFixture.h"
#include "sim/cmd/ServiceState.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <mutex>

using namespace testing_support;

namespace {

// The COM number under which SetUp stores the relay bank's pty path in the "Ports" section.
// ChoosePort finds the port bar entry whose data is this number.
constexpr int kRelayCom = 22;
// Given to both the host and the link. The tests check that the link is back at this count after a
// search, after a run and after the sheet closes.
constexpr int kConfiguredRetries = 4;
using Sheet = CAutoCalibrationForTemp;
using Page = CRelayCalibrationPage;
using Cj = CAutoColdJunction;
using Tc = CAutoTC;

// Trimmed so the text compares equal to the expected frames, which carry no outer whitespace.
QString Hex(const hart::Bytes& b) {
    return hart::HexText(b).trimmed();
}

// The reference thermometer: "*IDN?" gives its identity, every other query the reply set here.
class ReferenceThermometer final : public sim::SimInstrument {
public:
    std::string Identity() const override { return "KORVEX,REF-T,0,1.0"; }
    // Every message is recorded so that Fetches can count the comparisons. The record and the
    // reply are only touched under the one mutex.
    void Take(const std::string& message, std::string& out) override {
        std::lock_guard lock(m_mutex);
        m_taken.push_back(message);
        // Only "*IDN?" gets the identity. Any other query gets m_reply exactly as set, so a case
        // can give a reply with odd spacing, without a newline, or empty.
        out = sim::ScpiHeader(message) == "*IDN?" ? Identity() + "\n" : m_reply;
    }
    void SetReply(std::string reply) {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }
    int Fetches() {
        std::lock_guard lock(m_mutex);
        // Only "FETC?" headers are counted; identity and any other queries are left out.
        return static_cast<int>(std::count_if(m_taken.begin(), m_taken.end(),
                                              [](const std::string& m) { return sim::ScpiHeader(m) == "FETC?"; }));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_taken;
    // The default reply gives the "20.1" reference column in the cold junction runs.
    std::string m_reply = "20.1\n";
};

class AutoCalibration : public PageOnSimTest {
protected:
    void SetUp() override {
        // The thermometer is placed at the reference address before the SCPI server starts. The
        // port the server then reports is written into the store, so the sheet finds it through
        // the "GpibNetwork" section.
        PageOnSimTest::SetUp();
        std::string error;
        ASSERT_TRUE(simBench.Start(&error)) << error;
        auto reference = std::make_unique<ReferenceThermometer>();
        // Ownership goes to instruments; the raw pointer stays valid while the fixture lives.
        thermometer = reference.get();
        instruments.Place(Cj::kReferenceAddress, std::move(reference));
        ASSERT_TRUE(scpi.Start(0, &error)) << error;
        auto store =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
        // Through CProfile::PortPaths, this maps COM22 to the relay bank's device, which is the
        // entry ChoosePort selects.
        store->setValue(QStringLiteral("Ports/COM%1").arg(kRelayCom),
                        QString::fromStdString(simBench.RelayBank().DevicePath()));
        store->setValue(QStringLiteral("GpibNetwork/%1").arg(Cj::kReferenceAddress),
                        QStringLiteral("127.0.0.1:%1").arg(scpi.Port()));
        // Synced before the profile takes the store, so the file already holds both keys.
        store->sync();
        host->SetProfile(std::make_unique<CProfile>(std::move(store)));
        host->SetConfiguredRetryCount(kConfiguredRetries);
    }
    void TearDown() override {
        // The sheet goes first, while the line, the SCPI server and the bench it uses still run;
        // the server and the bench are stopped after it.
        sheet.reset();
        PageOnSimTest::TearDown();
        scpi.Stop();
        simBench.Stop();
    }
    // KT410s sharing address 0 on these relays, ids 0xB00 + relay; then the line and the sheet.
    void Start(std::initializer_list<int> relays) {
        // Relay r gets a device with id 0xB00 + r; for example, relay 18 gets 0xB12, which the
        // grid shows as 2834. All of them share polling address 0, so the relay selection decides
        // which one is on the line.
        for (int r : relays) {
            QString why;
            ASSERT_TRUE(sim::AddDeviceFromText(
                loop, QStringLiteral("KT410,position=%1,id=%2").arg(r).arg(0xB00 + r), &why))
                << qPrintable(why);
        }
        simBench.Carry(loop);
        loop.Start(line->PeerFd());
        ASSERT_EQ(host->Comm().Connect(), 1) << host->Comm().LastConnectError();
        // Set again after Connect, so every test starts from the configured count that the
        // assertions compare against.
        host->Comm().SetRetryCount(kConfiguredRetries);
        sheet = std::make_unique<Sheet>(*host);
        sheet->show();
        // Showing the sheet starts work on the cold junction page, the identity query among it;
        // the tests begin only after that has finished.
        ASSERT_TRUE(SpinUntil([&] { return !CjPage().IsBusy(); }));
    }
    Cj& CjPage() { return sheet->ColdJunction(); }
    Tc& TcPage() { return sheet->Tc(); }
    template <class F> auto OnRelay(int relay, F f) {
        return loop.With([&](sim::SimLoop& l) { return f(*l.ById(static_cast<std::uint32_t>(0xB00 + relay))); });
    }
    void SetReading(int relay, float v) {
        // This is the reading the cold junction run takes for the row. It later appears in ColVee,
        // where 19300 becomes "19300.000000".
        OnRelay(relay, [v](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().coldJunction.extra = v; });
    }
    // The debug block: two reference readings, the sensor count and the measured input.
    void SetDebug(int relay, float ref1, float ref2, float count, float input) {
        OnRelay(relay, [=](sim::SimDevice& d) {
            // With SetDebug(r, 20, 20, 19000, 62), the TC page shows "20mV" and a count of
            // "19000.0000" for the row.
            sim::DebugBlockOf(d).floats = {ref1, ref2, count, 25.0f, input, 1.0f, 0.0f, 0.0f};
            return 0;
        });
    }
    int Received(int relay, int command) {
        return OnRelay(relay, [command](sim::SimDevice& d) {
            const auto it = d.received.find(command);
            // Zero for a command the device never received.
            return it == d.received.end() ? 0 : it->second;
        });
    }
    void Tick(Page& page, std::initializer_list<int> rows) {
        for (int r : rows)
            page.Grid().SetTicked(r, true);
    }
    bool ChoosePort() {
        QComboBox* combo = CjPage().PortBar().Combo();
        // Looked up by item data, not by text. Emitting activated by hand is needed because
        // setCurrentIndex alone does not emit it.
        const int i = combo->findData(kRelayCom);
        if (i < 0) return false;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        // True only when the port bar reports "Success!", so a failed open surfaces at the
        // caller's ASSERT.
        return CjPage().PortBar().Status() == "Success!";
    }
    bool WaitDone(Page& page) {
        // Once the page is idle, WaitIdle lets any remaining link traffic finish before the frames
        // are read.
        return SpinUntil([&] { return !page.IsBusy(); }, 30000) && WaitIdle();
    }
    void Click(QWidget& w, int id) { Child<QPushButton>(w, id)->click(); }
    // Port open, the rows searched on the page, the record of it cleared.
    void Search(Page& page, std::initializer_list<int> rows) {
        // The relay port is opened once per sheet; later searches reuse it.
        if (!sheet->Relays().IsOpen()) {
            ASSERT_TRUE(ChoosePort());
        }
        Tick(page, rows);
        Click(page, Page::IDC_SEARCH);
        ASSERT_TRUE(WaitDone(page));
        // Cleared so the checks that follow see only the run's frames and message boxes.
        Forget();
    }
    void Forget() {
        line->ClearWrites();
        simBench.RelayBank().ClearRequests();
        Boxes().Clear();
    }
    void RunStart(Page& page, std::initializer_list<int> rows) {
        Tick(page, rows);
        // The Start button belongs to the sheet, not to the page whose rows are ticked.
        Click(*sheet, Sheet::IDC_START);
        ASSERT_TRUE(WaitDone(page));
    }
    std::vector<std::string> RelayFrames() {
        std::vector<std::string> out;
        for (const auto& f : simBench.RelayBank().Requests())
            out.push_back(bench::HexText(f.data(), f.size()));
        return out;
    }
    std::vector<QString> Frames(int command) {
        std::vector<QString> out;
        for (const auto& f : SentFrames(*line))
            if (f.command == command) out.push_back(Hex(f.data));
        return out;
    }

    // Declared first so that world is built before the bench, the instruments and the server that
    // take it, and destroyed after them; scpi likewise comes after instruments.
    QTemporaryDir dir;
    sim::BenchWorld world;
    sim::SimBench simBench{world};
    sim::GpibInstruments instruments{world};
    sim::ScpiTcpServer scpi{instruments, Cj::kReferenceAddress};
    ReferenceThermometer* thermometer = nullptr;
    std::unique_ptr<Sheet> sheet;
};

} // namespace

TEST_F(AutoCalibration, DeviceSearchWalksTheRelaysAndFillsTheIds) {
    Start({2, 15, 18});
    EXPECT_EQ(sheet->windowTitle(), "Auto Calibration for Temp");
    EXPECT_EQ(CjPage().Identity(), "KORVEX,REF-T,0,1.0");
    EXPECT_EQ(host->Comm().GetUseAddressTable(), 1);
    ASSERT_TRUE(ChoosePort());
    Tick(CjPage(), {2, 15, 18});
    Click(CjPage(), Page::IDC_SEARCH);
    ASSERT_TRUE(SpinUntil([&] { return !SentCommands(*line).empty(); }));
    // Checked once the first frame is out. The search runs with its own attempt count, and the
    // configured one is back once the page is idle.
    EXPECT_EQ(host->Comm().GetRetryCount(), Page::kSearchRetryCount) << "during the search";
    ASSERT_TRUE(WaitDone(CjPage()));
    EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries) << "given back after it";

    // Each relay gets command 0 and then command 3, one relay at a time.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{0, 3, 0, 3, 0, 3}));
    // Relays 2 and 15 are selected one after the other; before 18, kClearLow and kClearHigh go out
    // again.
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), Select(15), kClearLow,
                                                       kClearHigh, Select(18)}));
    for (int r : {2, 15, 18}) {
        EXPECT_EQ(CjPage().Grid().Text(r, Page::ColId), QString::number(0xB00 + r)) << r;
        EXPECT_TRUE(CjPage().Grid().IsTicked(r)) << "ticked for the run " << r;
        EXPECT_EQ(Received(r, 0), 1) << r;
        EXPECT_EQ(Received(r, 3), 1) << r;
        // The bytes from index 2 of a row's address table entry hold the 24-bit id; for example,
        // row 18 holds 0xB12.
        EXPECT_EQ(hart::GetU24(&host->Comm().AddressEntry(r)[2]), 0xB00u + static_cast<unsigned>(r))
            << "row " << r << " is its own table entry";
    }
    // No collisions: the three transmitters on address 0 never answered together.
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST_F(AutoCalibration, ColdJunctionRunWritesTheCorrectionToEachRow) {
    Start({2, 15, 18});
    Search(CjPage(), {2, 15, 18});
    for (int r : {2, 15, 18})
        SetReading(r, 19300.0f);
    RunStart(CjPage(), {2, 15, 18});

    // Each row gets one 223 read and one 224 write. The three 224 frames are identical because
    // every row has the same reading and the same reference reply.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{223, 224, 223, 224, 223, 224}));
    EXPECT_EQ(Frames(224), std::vector<QString>(3, "01 42 5B 33 33 43 33 BD F4 BB 39 D7 7D B4 E9 23 01 2D 08 FB 8C"));
    // One comparison against the reference per row.
    EXPECT_EQ(thermometer->Fetches(), 3);
    // After the last row, the two clear frames switch every relay off.
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), Select(15), kClearLow,
                                                       kClearHigh, Select(18), kClearLow, kClearHigh}))
        << "every relay off at the end";
    const CBenchGrid& g = CjPage().Grid();
    for (int r : {2, 15, 18}) {
        EXPECT_EQ(g.Text(r, Cj::ColVee), "19300.000000") << r;
        EXPECT_EQ(g.Text(r, Cj::ColHart), "20.1") << r;
        EXPECT_EQ(g.Text(r, Cj::ColMode), "1") << r;
        EXPECT_EQ(g.Text(r, Cj::ColCount), "54.8") << r;
        EXPECT_EQ(g.Text(r, Cj::ColStatus), "GOOD!") << r;
        for (int c = Page::ColId; c <= Cj::ColCount; ++c)
            EXPECT_EQ(g.Colour(r, c), CBenchGrid::DoneColour()) << r << " " << c;
        // A finished row is unticked.
        EXPECT_FALSE(g.IsTicked(r)) << r;
        // The count shown in ColCount is also the value the device now holds.
        EXPECT_FLOAT_EQ(OnRelay(r, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().coldJunction.count; }),
                        54.8f);
    }
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Complete!"}));
    EXPECT_EQ(loop.Collisions(), 0);
}

// Readings below 17000 (or none at all) are read again three times, then the row is given up.
TEST_F(AutoCalibration, LowColdJunctionReadingsAreGivenUpAfterThreeRetries) {
    Start({2});
    Search(CjPage(), {2});
    struct Case {
        float reading;
        int reads;
        bool accepted;
    } const cases[] = {{16999.0f, 4, false},
                       {17000.0f, 1, true},
                       {0.0f, 4, false},
                       {-18000.0f, 4, false},
                       {std::numeric_limits<float>::quiet_NaN(), 4, false}};
    // 17000 is accepted on the first read. 16999, zero, a negative value and NaN are each read
    // four times (the first read and three more), and no 224 is sent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        Forget();
        // The colour is reset so the given-up check reflects this case only.
        CjPage().Grid().SetColour(2, Page::ColId, QColor());
        SetReading(2, c.reading);
        RunStart(CjPage(), {2});
        std::vector<int> expected(static_cast<std::size_t>(c.reads), 223);
        if (c.accepted) expected.push_back(224);
        EXPECT_EQ(SentCommands(*line), expected);
        EXPECT_EQ(CjPage().Grid().Text(2, Cj::ColStatus) == "GOOD!", c.accepted);
        EXPECT_EQ(CjPage().Grid().Colour(2, Page::ColId) == CBenchGrid::GivenUpColour(), !c.accepted);
        EXPECT_FALSE(CjPage().Grid().IsTicked(2));
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Complete!"}));
        // Cleared so an earlier "GOOD!" does not carry over into the next case.
        CjPage().Grid().SetText(2, Cj::ColStatus, {});
    }
    // Across all five cases, only the 17000 case reaches the reference.
    EXPECT_EQ(thermometer->Fetches(), 1) << "only the accepted reading is compared";
}

// A reference reply that is no temperature marks the row "BAD!" and writes nothing.
TEST_F(AutoCalibration, AReferenceReplyThatIsNoNumberWritesNothing) {
    Start({2});
    Search(CjPage(), {2});
    SetReading(2, 19300.0f);
    struct Case {
        const char* reply;
        const char* hart;
        const char* status;
    } const cases[] = {{"20.1\n", "20.1", "GOOD!"},   {"  20.1 \r\n", "20.1", "GOOD!"},
                       {"abc\n", "abc", "BAD!"},       {"\n", "", "BAD!"},
                       {"20.1C\n", "20.1C", "BAD!"},   {"1e999\n", "1e999", "BAD!"},
                       {"nan\n", "nan", "BAD!"},       {"", "Error", "BAD!"}};
    // Whitespace around a number is accepted. A trailing unit, an overflow to infinity, "nan", a
    // blank line and no reply at all are refused; the empty reply shows as "Error" in the column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Forget();
        thermometer->SetReply(c.reply);
        RunStart(CjPage(), {2});
        const bool good = std::string(c.status) == "GOOD!";
        // A refused reply ends the row after its 223, with no 224.
        EXPECT_EQ(SentCommands(*line), good ? (std::vector<int>{223, 224}) : (std::vector<int>{223}));
        EXPECT_EQ(CjPage().Grid().Text(2, Cj::ColHart), c.hart);
        EXPECT_EQ(CjPage().Grid().Text(2, Cj::ColStatus), c.status);
        EXPECT_FALSE(CjPage().Grid().IsTicked(2));
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Complete!"}));
    }
    // Checked after the last case, the empty reply.
    EXPECT_EQ(CjPage().Identity(), "ibrd Error") << "the silent reference";
}

// After a row is given up the next request still goes to the next row's transmitter, after its
// own relay move: no cascade of rows read through the wrong relay.
TEST_F(AutoCalibration, AGivenUpRowIsFollowedByTheFullMove) {
    Start({2, 15, 18});
    // The search: a silent transmitter on 15.
    OnRelay(15, [](sim::SimDevice& d) { return d.faults.silent = -1; });
    // With row 15 silent, the search marks it "NoDevice!", colours it as given up and unticks it,
    // and still goes on to 18. The silence is lifted before row 15 is searched alone.
    Search(CjPage(), {2, 15, 18});
    EXPECT_EQ(CjPage().Grid().Text(15, Page::ColId), "NoDevice!");
    EXPECT_EQ(CjPage().Grid().Colour(15, Page::ColId), CBenchGrid::GivenUpColour());
    EXPECT_FALSE(CjPage().Grid().IsTicked(15));
    EXPECT_EQ(CjPage().Grid().Text(18, Page::ColId), QString::number(0xB00 + 18));
    EXPECT_EQ(Received(18, 0), 1);
    OnRelay(15, [](sim::SimDevice& d) { return d.faults.silent = 0; });
    // Searched again so that row 15 has its id for the run.
    Search(CjPage(), {15});

    // The run: 2 reads low and is given up, 15 refuses every 223, 18 is calibrated.
    SetReading(2, 16999.0f);
    OnRelay(15, [](sim::SimDevice& d) { return d.faults.refuse = -1; });
    SetReading(18, 19300.0f);
    RunStart(CjPage(), {2, 15, 18});
    // Eight 223s: four for row 2 (the first read and three more), three for the refusing row 15
    // and one for row 18, followed by 18's 224.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{223, 223, 223, 223, 223, 223, 223, 223, 224}));
    // The relay moves are the same as in a clean run, so 18 is still selected after two given-up
    // rows.
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), Select(15), kClearLow,
                                                       kClearHigh, Select(18), kClearLow, kClearHigh}));
    EXPECT_EQ(Received(2, 223), 4);
    EXPECT_EQ(Received(15, 223), 3);
    EXPECT_EQ(Received(18, 224), 1);
    for (int r : {2, 15}) {
        EXPECT_EQ(CjPage().Grid().Colour(r, Page::ColId), CBenchGrid::GivenUpColour()) << r;
        EXPECT_FALSE(CjPage().Grid().IsTicked(r)) << r;
    }
    EXPECT_EQ(CjPage().Grid().Text(18, Cj::ColStatus), "GOOD!");
    EXPECT_EQ(loop.Collisions(), 0);
}

// "Clear EEPROM" takes the rows one at a time and waits for each answer; a row that never
// answered stays ticked.
TEST_F(AutoCalibration, ClearEepromGoesRowByRowAndUnticksOnlyTheAnswered) {
    Start({2, 15, 18});
    Search(CjPage(), {2, 15, 18});
    OnRelay(15, [](sim::SimDevice& d) { return d.faults.refuse = -1; });
    Tick(CjPage(), {2, 15, 18});
    Click(CjPage(), Cj::IDC_CLEAR_EEPROM);
    ASSERT_TRUE(WaitDone(CjPage()));
    // Five 39s: one each for rows 2 and 18 and three for the refusing row 15, each with the single
    // data byte 00.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{39, 39, 39, 39, 39}));
    EXPECT_EQ(Frames(39), std::vector<QString>(5, "00"));
    EXPECT_EQ(Received(2, 39), 1);
    EXPECT_EQ(Received(15, 39), 3);
    EXPECT_EQ(Received(18, 39), 1);
    EXPECT_FALSE(CjPage().Grid().IsTicked(2));
    EXPECT_TRUE(CjPage().Grid().IsTicked(15));
    EXPECT_FALSE(CjPage().Grid().IsTicked(18));
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), Select(15), kClearLow,
                                                       kClearHigh, Select(18), kClearLow, kClearHigh}));
    // This action ends without any message box.
    EXPECT_TRUE(Boxes().Texts().empty());
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST_F(AutoCalibration, TcRunWritesTheEightPointTable) {
    Start({2, 15});
    ASSERT_TRUE(ChoosePort());
    sheet->ShowPage(1);
    ASSERT_EQ(sheet->Tabs()->currentIndex(), 1);
    Search(TcPage(), {2, 15});
    EXPECT_EQ(TcPage().Grid().Text(15, Page::ColId), QString::number(0xB00 + 15));
    // Readings of 20 mV, input 62: the ratio is 62 at 20 mV applied.
    for (int r : {2, 15})
        SetDebug(r, 20.0f, 20.0f, 19000.0f, 62.0f);
    RunStart(TcPage(), {2, 15});

    // Each row gets 220, 181, eight 171s (one per table point) and 182: twelve commands, so two
    // rows give 24.
    std::vector<int> perRow{220, 181};
    perRow.insert(perRow.end(), 8, 171);
    perRow.push_back(182);
    std::vector<int> expected = perRow;
    expected.insert(expected.end(), perRow.begin(), perRow.end());
    EXPECT_EQ(SentCommands(*line), expected);
    EXPECT_EQ(Frames(181), std::vector<QString>(2, "01 00 01 00"));
    // Worked: (19245 − 19000) × 0.0000807938550660436 ≈ 0.01979, so the offset is 62 − 62.34279 ≈
    // −0.3428. It is added to every base value of the table.
    const float offset = static_cast<float>(62.0 - (62.323 + (19245 - 19000.0) * 0.0000807938550660436));
    const std::vector<QString> writes = Frames(171);
    ASSERT_EQ(writes.size(), 16u);
    for (int i = 0; i < Tc::kPoints; ++i) {
        const auto& p = Tc::kTable[static_cast<std::size_t>(i)];
        // Each expected 171 frame is bytes 1, 0, 1, then the applied 20.0 as a float, then bytes
        // 1, 0, 1 and the point index, then the point's count and its base plus the offset.
        hart::Bytes b{1, 0, 1};
        hart::AppendFloat(b, 20.0f);
        for (int v : {1, 0, 1, i})
            hart::AppendU8(b, static_cast<unsigned>(v));
        hart::AppendFloat(b, p.count);
        hart::AppendFloat(b, p.base + offset);
        EXPECT_EQ(writes[static_cast<std::size_t>(i)], Hex(b)) << i;
    }
    for (int r : {2, 15}) {
        EXPECT_FLOAT_EQ(TcPage().Offset(r), offset);
        EXPECT_EQ(TcPage().Grid().Text(r, Tc::ColVref), "20mV");
        EXPECT_EQ(TcPage().Grid().Text(r, Tc::ColFv), "19000.0000");
        EXPECT_EQ(TcPage().Grid().Text(r, Tc::ColReset), "OK");
        EXPECT_EQ(TcPage().Grid().Text(r, Tc::ColOt), "Complete!");
        for (int c : {int(Tc::ColFv), int(Tc::ColReset), int(Tc::ColOt)})
            EXPECT_EQ(TcPage().Grid().Colour(r, c), CBenchGrid::DoneColour()) << r << " " << c;
        EXPECT_FALSE(TcPage().Grid().IsTicked(r));
        const sim::CompensationTable table =
            OnRelay(r, [](sim::SimDevice& d) { return sim::CompensationOf(d, 1, 1); });
        for (int i = 0; i < Tc::kPoints; ++i) {
            const auto& p = table.points[static_cast<std::size_t>(i)];
            EXPECT_EQ(p.point, i);
            EXPECT_EQ(p.first, Tc::kTable[static_cast<std::size_t>(i)].count) << r << " " << i;
            EXPECT_EQ(p.second, Tc::kTable[static_cast<std::size_t>(i)].base + offset) << r << " " << i;
        }
    }
    for (int i = 0; i < Tc::kPoints; ++i)
        EXPECT_EQ(TcPage().PointLabel(i)->text(), "") << "labels cleared after 182";
    // With 15 as the last row, only the two clears follow its selection.
    EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), Select(15), kClearLow,
                                                       kClearHigh}));
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Complete!"}));
    EXPECT_EQ(loop.Collisions(), 0);

    // Later, relay 15 alone on the loop at polling address 0: the compensation page reads the
    // reference-voltage table the run wrote.
    sheet->hide();
    // Address table use is turned off and relay 15 is selected, so the compensation page talks to
    // that one transmitter at polling address 0.
    host->Comm().SetUseAddressTable(0);
    bool moved = false;
    sheet->Relays().MoveTo(15, 0, [&](bool ok, const std::string&) { moved = ok; });
    ASSERT_TRUE(SpinUntil([&] { return moved; }));
    host->Comm().SetPollingAddress(0);
    CReadSetupSheet ot(QStringLiteral("Operating Temperature Compensation"), CReadSetupSheet::Writer::Setup);
    auto* page = new COTCompensation(*host);
    ot.AddPage(page);
    ot.Open();
    ASSERT_TRUE(WaitIdle());
    // Variable code 1 and type code 1 match the CompensationOf(d, 1, 1) table the run wrote into.
    Child<QComboBox>(*page, COTCompensation::IDC_VARIABLE)
        ->setCurrentIndex(hart::FindCodeIndex(hart::VariableCodeTable(), 1));
    Child<QComboBox>(*page, COTCompensation::IDC_TYPE)
        ->setCurrentIndex(hart::FindCodeIndex(hart::CompensationTypeTable(), 1));
    line->ClearWrites();
    QTest::mouseClick(ot.ReadButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return !page->IsBusy(); }, 10000) && WaitIdle());
    EXPECT_EQ(Frames(181).front(), "01 00 01 00");
    for (int i = 0; i < Tc::kPoints; ++i) {
        const auto& p = Tc::kTable[static_cast<std::size_t>(i)];
        EXPECT_EQ(page->Cell(i)->text(), FieldBinding::FormatFloat(p.count)) << i;
        EXPECT_EQ(page->Cell(i + COTCompensation::kPoints)->text(), FieldBinding::FormatFloat(p.base + offset)) << i;
    }
    EXPECT_EQ(Received(15, 181), 1 + 5) << "the run's own 181, then the page's five frames";
    EXPECT_EQ(loop.Collisions(), 0);
}

// The sensor count window (18318 to 19245) and the ratio window (60 to 64) of the TC run.
TEST_F(AutoCalibration, TcWindowsDecideWhatIsWritten) {
    Start({2});
    ASSERT_TRUE(ChoosePort());
    sheet->ShowPage(1);
    Search(TcPage(), {2});
    struct Case {
        const char* name;
        float count;
        float input; // with readings of 20 and 20 mV applied: the ratio
        std::vector<int> sent;
        bool written;
    } const cases[] = {
        {"low edge", 18318.0f, 62.0f, {220, 181}, true},
        {"high edge", 19245.0f, 62.0f, {220, 181}, true},
        {"count below", 18317.9f, 62.0f, {220}, false},
        {"count above", 19245.1f, 62.0f, {220}, false},
        {"ratio 60", 19000.0f, 60.0f, {220, 181}, true},
        {"ratio below 60", 19000.0f, 59.9f, {220, 220, 220}, false},
        {"ratio above 64", 19000.0f, 64.1f, {220, 220, 220}, false},
        {"ratio no number", 19000.0f, std::numeric_limits<float>::quiet_NaN(), {220, 220, 220}, false},
    };
    // The count window includes both edges; outside it only the 220 goes out. A ratio outside
    // 60..64, or NaN, sends the 220 three times and writes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        TcPage().Grid().SetText(2, Tc::ColReset, {});
        SetDebug(2, 20.0f, 20.0f, c.count, c.input);
        RunStart(TcPage(), {2});
        std::vector<int> sent = SentCommands(*line);
        if (c.written) {
            // For the written cases only the first two commands are compared; the whole write is
            // covered by TcRunWritesTheEightPointTable.
            ASSERT_GE(sent.size(), 2u);
            sent.resize(2);
        }
        EXPECT_EQ(sent, c.sent);
        // The measured count is shown with four decimals whether or not anything was written.
        EXPECT_EQ(TcPage().Grid().Text(2, Tc::ColFv), QString::asprintf("%.4f", static_cast<double>(c.count)));
        EXPECT_EQ(TcPage().Grid().Text(2, Tc::ColReset), c.written ? "OK" : "");
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Complete!"}));
        EXPECT_EQ(TcPage().CurrentMode(), Page::Mode::Idle);
    }
}

// Nothing applied: the run ends at the first answer, cleanly, with every relay off.
TEST_F(AutoCalibration, NoAppliedVoltageEndsTheRun) {
    Start({2, 15});
    ASSERT_TRUE(ChoosePort());
    sheet->ShowPage(1);
    Search(TcPage(), {2, 15});
    // "0", "0.0" and an empty field all count as nothing applied.
    for (const char* applied : {"0", "0.0", ""}) {
        SCOPED_TRACE(applied);
        Forget();
        Child<QLineEdit>(TcPage(), Tc::IDC_APPLIED)->setText(applied);
        RunStart(TcPage(), {2, 15});
        // Only the first 220 goes out, followed by one message box.
        EXPECT_EQ(SentCommands(*line), (std::vector<int>{220}));
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"입력!!"}));
        // Relay 2 is selected and then cleared; relay 15 is never reached.
        EXPECT_EQ(RelayFrames(), (std::vector<std::string>{kClearLow, kClearHigh, Select(2), kClearLow, kClearHigh}));
        EXPECT_EQ(TcPage().CurrentMode(), Page::Mode::Idle);
        EXPECT_TRUE(TcPage().Grid().IsTicked(2)) << "nothing done to it";
    }
}

// Closed during the search or a run: nothing more goes out, the attempt count and the link's
// addressing are as they were before the sheet.
TEST_F(AutoCalibration, ClosingMidWayGivesEverythingBack) {
    Start({2, 15});
    Search(CjPage(), {2, 15});
    // Row 2 refuses, so traffic is still under way when Exit is clicked.
    OnRelay(2, [](sim::SimDevice& d) { return d.faults.refuse = -1; });
    // The search pass comes first and ends by destroying the sheet, so the run pass builds a new
    // sheet and opens the port again.
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "run" : "search");
        if (!sheet) {
            sheet = std::make_unique<Sheet>(*host);
            sheet->show();
            ASSERT_TRUE(ChoosePort());
        }
        Forget();
        Tick(CjPage(), {2, 15});
        if (run)
            Click(*sheet, Sheet::IDC_START);
        else
            Click(CjPage(), Page::IDC_SEARCH);
        ASSERT_TRUE(SpinUntil([&] { return !SentCommands(*line).empty(); }));
        // The attempt count in force mid-way: the search's own during a search, the configured one
        // during a run.
        EXPECT_EQ(host->Comm().GetRetryCount(), run ? kConfiguredRetries : Page::kSearchRetryCount);
        Click(*sheet, Sheet::IDC_EXIT);
        EXPECT_EQ(CjPage().CurrentMode(), Page::Mode::Idle);
        EXPECT_EQ(host->Comm().GetRetryCount(), kConfiguredRetries);
        EXPECT_FALSE(sheet->Relays().IsOpen());
        ASSERT_TRUE(WaitIdle());
        const std::size_t sent = SentCommands(*line).size();
        // Three of the page's wait periods, scaled, pass without a new frame, showing that no
        // retry was left running.
        QTest::qWait(vmc::ScaledMs(3 * Page::kWaitMs));
        EXPECT_EQ(SentCommands(*line).size(), sent) << "no retry after closing";
        sheet.reset();
        // The count was 1 while a sheet was open, as DeviceSearchWalksTheRelaysAndFillsTheIds
        // checks.
        EXPECT_EQ(host->Comm().GetUseAddressTable(), 0) << "the mode it had before";
    }
}

// Without the relay bank's port nothing is switched or sent; without a ticked row neither.
TEST_F(AutoCalibration, PortAndListChecks) {
    Start({2});
    Tick(CjPage(), {2});
    Click(CjPage(), Page::IDC_SEARCH);
    Click(*sheet, Sheet::IDC_START);
    Click(CjPage(), Cj::IDC_CLEAR_EEPROM);
    sheet->ShowPage(1);
    // The three clicks and the tab change each give one "Check COM Port!" box, four in all.
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>(4, "Check COM Port!"));
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 0) << "the page is not left";
    Boxes().Clear();
    ASSERT_TRUE(ChoosePort());
    // With row 2 unticked, Start and Search find no list.
    CjPage().Grid().SetTicked(2, false);
    Click(*sheet, Sheet::IDC_START);
    Click(CjPage(), Page::IDC_SEARCH);
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>(2, "Please Check List!"));
    // The refused search still clears the port choice.
    EXPECT_EQ(CjPage().PortBar().Combo()->currentIndex(), -1) << "the search clears the port choice";
    EXPECT_TRUE(SentCommands(*line).empty());
    EXPECT_TRUE(RelayFrames().empty());

    // "Close" empties the grid.
    CjPage().Grid().SetText(2, Page::ColId, QStringLiteral("123"));
    // The "Close" entry is found by its text; choosing it empties the grid and closes the relay
    // port.
    QComboBox* combo = CjPage().PortBar().Combo();
    emit combo->activated(combo->findText("Close"));
    EXPECT_EQ(CjPage().PortBar().Status(), "Closed");
    EXPECT_EQ(CjPage().Grid().Text(2, Page::ColId), "");
    EXPECT_FALSE(sheet->Relays().IsOpen());
}

// "UID Copy" gives every ticked row the first one's table entry; "Device Copy" takes the cold
// junction page's ticked rows onto the TC page.
TEST_F(AutoCalibration, UidCopyAndDeviceCopy) {
    Start({2});
    Search(CjPage(), {2});
    Tick(CjPage(), {2, 5, 7});
    // Rows 5 and 7 were never searched. They take row 2's id 0xB02 (2818), both in the grid and in
    // the link's address table.
    Click(CjPage(), Cj::IDC_UID_COPY);
    for (int r : {5, 7}) {
        EXPECT_EQ(CjPage().Grid().Text(r, Page::ColId), QString::number(0xB02)) << r;
        EXPECT_EQ(hart::GetU24(&host->Comm().AddressEntry(r)[2]), 0xB02u) << r;
    }
    sheet->ShowPage(1);
    // Device Copy takes the cold junction page's ticked rows, with their ids, onto the TC page.
    Click(TcPage(), Tc::IDC_DEVICE_COPY);
    EXPECT_EQ(TcPage().Grid().TickedRows(), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(TcPage().Grid().Text(7, Page::ColId), QString::number(0xB02));
}

namespace {

// The way a user gets there: vmc70-admin --simulate with KT410s behind the bench's relays,
// "Auto Calibration For Temp" from the menu.
class AutoCalibrationFromTheMenu : public ShellTest {};

} // namespace

TEST_F(AutoCalibrationFromTheMenu, RunsBothPagesOnTheProgramsOwnBench) {
    // Three transmitters at positions 2, 15 and 18, with ids counted from 0xB00.
    ASSERT_TRUE(StartSimulatedAdmin(PositionedLoop("KT410", {2, 15, 18}, 0xB00)));
    ASSERT_NE(MenuAction(res::ID_AUTOCAL_TEMP), nullptr);
    EXPECT_TRUE(MenuAction(res::ID_AUTOCAL_TEMP)->isEnabled());
    sim::SimLoop& simLoop = *app->SimulatedLoop();
    // Every device gets readings that pass both runs: a debug block with a count of 19000 and an
    // input of 62, and a cold junction reading of 19300.
    simLoop.With([](sim::SimLoop& l) {
        for (const auto& d : l.Devices()) {
            sim::DebugBlockOf(*d).floats = {20.0f, 20.0f, 19000.0f, 25.0f, 62.0f, 1.0f, 0.0f, 0.0f};
            d->Ext<sim::ServiceState>().coldJunction.extra = 19300.0f;
        }
        return 0;
    });
    // Kept to check that the link's attempt count is the same after the sheet closes.
    const int retries = frame->Comm().GetRetryCount();

    QStringList ids;
    QStringList outcomes;
    QStringList statuses;
    bool tableMode = false;
    // The handler drives the whole session once the sheet opens and only records results, which
    // are checked after Command returns.
    WhenDialogOpens<CAutoCalibrationForTemp>([&](CAutoCalibrationForTemp& d) {
        tableMode = frame->Comm().GetUseAddressTable() != 0;
        QComboBox* ports = d.ColdJunction().PortBar().Combo();
        // 22 is the relay bank's COM number on the program's own bench.
        const int i = ports->findData(22);
        EXPECT_GE(i, 0) << "the relay bank of the program's own bench";
        ports->setCurrentIndex(i);
        emit ports->activated(i);
        // The cold junction against the bench's own reference at address 4.
        CAutoColdJunction& cj = d.ColdJunction();
        for (int r : {2, 15, 18})
            cj.Grid().SetTicked(r, true);
        Child<QPushButton>(cj, Page::IDC_SEARCH)->click();
        EXPECT_TRUE(SpinUntil([&] { return !cj.IsBusy(); }, 30000));
        Child<QPushButton>(d, Sheet::IDC_START)->click();
        EXPECT_TRUE(SpinUntil([&] { return !cj.IsBusy(); }, 30000));
        for (int r : {2, 15, 18})
            statuses << cj.Grid().Text(r, Cj::ColStatus);
        d.ShowPage(1);
        CAutoTC& tc = d.Tc();
        EXPECT_EQ(d.Tabs()->currentWidget(), &tc);
        for (int r : {2, 15, 18})
            tc.Grid().SetTicked(r, true);
        Child<QPushButton>(tc, Page::IDC_SEARCH)->click();
        EXPECT_TRUE(SpinUntil([&] { return !tc.IsBusy(); }, 30000));
        for (int r : {2, 15, 18})
            ids << tc.Grid().Text(r, Page::ColId);
        Child<QPushButton>(d, Sheet::IDC_START)->click();
        EXPECT_TRUE(SpinUntil([&] { return !tc.IsBusy(); }, 30000));
        for (int r : {2, 15, 18})
            outcomes << tc.Grid().Text(r, Tc::ColOt);
        Child<QPushButton>(d, Sheet::IDC_EXIT)->click();
    });
    Command(res::ID_AUTOCAL_TEMP);
    EXPECT_TRUE(tableMode) << "the menu opens it in address-table mode";
    // 2818, 2831 and 2834 are 0xB02, 0xB0F and 0xB12.
    EXPECT_EQ(ids, (QStringList{"2818", "2831", "2834"}));
    EXPECT_EQ(outcomes, QStringList(3, "Complete!"));
    EXPECT_EQ(statuses, QStringList(3, "GOOD!"));
    simLoop.With([](sim::SimLoop& l) {
        for (const auto& d : l.Devices()) {
            // After the run, the stored cold junction count differs from 19245.2.
            EXPECT_NE(d->Ext<sim::ServiceState>().coldJunction.count, 19245.2f) << "corrected " << d->deviceId;
            const sim::CompensationTable& t = sim::CompensationOf(*d, 1, 1);
            for (int i = 0; i < Tc::kPoints; ++i)
                EXPECT_EQ(t.points[static_cast<std::size_t>(i)].first, Tc::kTable[static_cast<std::size_t>(i)].count)
                    << d->deviceId << " " << i;
        }
        return 0;
    });
    EXPECT_EQ(simLoop.Collisions(), 0);
    EXPECT_EQ(frame->Comm().GetUseAddressTable(), 0);
    EXPECT_EQ(frame->Comm().GetRetryCount(), retries);
    app.reset();
    // Unset so that no later test in the process sees it.
    qunsetenv("VMC70_GPIB_LIBRARY");
}

// benchsim as its own process: the relay bank and the KT410s' loop each on a pty of its own, the
// reference at GPIB address 4 through the simulated GPIB library and benchsim's socket.
TEST(AutoCalibrationOnBenchsim, SearchesAndCorrectsTheColdJunctionsThroughThePtys) {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("bench.sock"));
    QStringList args;
    for (int r : {2, 15, 18})
        args << QStringLiteral("--hart-device")
             << QStringLiteral("KT410,position=%1,id=%2,cj=19300").arg(r).arg(0xB00 + r);
    // Three transmitters with ids of 0xB00 + position, each with a cold junction reading of 19300.
    BenchsimProcess bench(socket, args);
    // The HART loop's pty is listed under port 24; the relay bank's is under kRelayCom.
    const QString hartPath = bench.PortPath(24);
    ASSERT_FALSE(hartPath.isEmpty()) << qPrintable(bench.Settings());
    // Set before the host and the sheet are built, and unset only after both are gone.
    qputenv("VMC70_BENCHSIM_SOCKET", socket.toLocal8Bit());
    Boxes().Clear();
    {
        // Scoped so that the host and the sheet, with their ports, are gone before the bench is
        // asked for its state.
        CStandalonePageHost host;
        auto store =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
        store->setValue(QStringLiteral("Ports/COM%1").arg(kRelayCom), bench.PortPath(kRelayCom));
        // The sheet reaches the reference through this simulated GPIB library, which uses the
        // socket named in the environment.
        store->setValue(QStringLiteral("Bench/GpibLibrary"), QStringLiteral(GPIB_SIM_PATH));
        host.SetProfile(std::make_unique<CProfile>(std::move(store)));
        host.SetConfiguredRetryCount(kConfiguredRetries);
        host.Comm().SetPortPath(hartPath.toStdString());
        ASSERT_EQ(host.Comm().Connect(), 1) << host.Comm().LastConnectError();
        host.Comm().SetRetryCount(kConfiguredRetries);
        Sheet sheet(host);
        sheet.show();
        Cj& cj = sheet.ColdJunction();
        // The page's first work at show must finish before its identity is read.
        ASSERT_TRUE(SpinUntil([&] { return !cj.IsBusy(); }, 30000));
        EXPECT_TRUE(cj.Identity().startsWith(QStringLiteral("RUSKA INSTRUMENTS,7250"))) << qPrintable(cj.Identity());

        QComboBox* combo = cj.PortBar().Combo();
        combo->setCurrentIndex(combo->findData(kRelayCom));
        emit combo->activated(combo->currentIndex());
        ASSERT_EQ(cj.PortBar().Status(), "Success!");
        for (int r : {2, 15, 18})
            cj.Grid().SetTicked(r, true);
        Child<QPushButton>(cj, Page::IDC_SEARCH)->click();
        ASSERT_TRUE(SpinUntil([&] { return !cj.IsBusy(); }, 60000));
        for (int r : {2, 15, 18}) {
            EXPECT_EQ(cj.Grid().Text(r, Page::ColId), QString::number(0xB00 + r)) << r;
            EXPECT_TRUE(cj.Grid().IsTicked(r)) << r;
        }
        // After the search, the attempt count is back to the configured one.
        EXPECT_EQ(host.Comm().GetRetryCount(), kConfiguredRetries);

        // The chamber is at ambient, so the reference reads 20.000 °C.
        Child<QPushButton>(sheet, Sheet::IDC_START)->click();
        ASSERT_TRUE(SpinUntil([&] { return !cj.IsBusy(); }, 60000));
        for (int r : {2, 15, 18}) {
            // The same 19300 reading as before; with this reference, the columns show "20.000" and
            // a count of "45.6158".
            EXPECT_EQ(cj.Grid().Text(r, Cj::ColVee), "19300.000000") << r;
            EXPECT_EQ(cj.Grid().Text(r, Cj::ColHart), "20.000") << r;
            EXPECT_EQ(cj.Grid().Text(r, Cj::ColCount), "45.6158") << r;
            EXPECT_EQ(cj.Grid().Text(r, Cj::ColStatus), "GOOD!") << r;
            EXPECT_FALSE(cj.Grid().IsTicked(r)) << r;
        }
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Complete!"}));
        EXPECT_EQ(host.Comm().GetRetryCount(), kConfiguredRetries);
    }
    qunsetenv("VMC70_BENCHSIM_SOCKET");
    EXPECT_EQ(bench.State(QStringLiteral("collisions")), 0);
    const QString status = bench.Ask(QStringLiteral("status"));
    // The status line shows every relay off after the run.
    EXPECT_TRUE(status.contains(QStringLiteral(" relays 0000 0000 "))) << "every relay off: " << qPrintable(status);
}
