// "Chamber Controller" and "MOD Bus" against the simulated bench on pseudo-terminals: on their
// own with a page host, and the way a user reaches them, from the administrator's Search menu.
#include "bench/instruments/InstrumentStation.h"
#include "bench/links/ModbusCrc.h"
#include "bench/settings/BenchForms.h"
#include "bench/settings/BenchSetup.h"
#include "monitor/LineChartCtrl.h"
#include "pages/bench/ChamberControlDlg.h"
#include "pages/bench/ModbusDlg.h"
#include "platform/workbook/Workbook.h"
#include "shell/PageCatalog.h"
#include "shell/ShellFixture.h"
#include "shell/StandalonePageHost.h"
#include "sim/bench/SimBench.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <unistd.h>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// COM numbers that WritePorts maps to the simulated PLC, relay bank and chamber. The tests pick
// ports in the dialogs by these same numbers.
constexpr int kPlcCom = 21;
constexpr int kRelayCom = 22;
constexpr int kChamberCom = 23;

// Looks a widget up by an object name equal to its numeric resource id. A missing widget is
// recorded as a test failure that names the id.
template <class W> W* Child(QWidget& d, int id) {
    auto* w = d.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Picks the entry of a port list by its COM number (or text), as a user's click would.
bool ChoosePort(QWidget& d, int comboId, int com, const QString& text = {}) {
    // An entry matches by its item data, the COM number, when no text is given. Otherwise it
    // matches by its shown text, which is how the "Close" entry (COM 0) is chosen.
    auto* combo = Child<QComboBox>(d, comboId);
    for (int i = 0; i < combo->count(); ++i) {
        if ((text.isEmpty() && combo->itemData(i).toInt() == com) ||
            (!text.isEmpty() && combo->itemText(i) == text)) {
            combo->setCurrentIndex(i);
            // setCurrentIndex alone does not emit activated, which Qt only emits on user
            // interaction. The dialogs react to activated, so it is emitted by hand. Returns false
            // when no entry matches and nothing is selected.
            emit combo->activated(i);
            return true;
        }
    }
    return false;
}

// Turns each captured request into hex text, so whole request lists can be compared as strings.
std::vector<std::string> AsText(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(bench::HexText(f.data(), f.size()));
    return out;
}

// Writes a "Ports/COMn" key for each bench port, pointing at the pseudo-terminal path of that
// simulated device. sync() flushes the keys, so the profile or program that reads the file later
// sees them.
void WritePorts(QSettings& s, const sim::SimBench& b) {
    auto& bench = const_cast<sim::SimBench&>(b);
    s.setValue(QStringLiteral("Ports/COM%1").arg(kPlcCom), QString::fromStdString(bench.Plc().DevicePath()));
    s.setValue(QStringLiteral("Ports/COM%1").arg(kRelayCom),
               QString::fromStdString(bench.RelayBank().DevicePath()));
    s.setValue(QStringLiteral("Ports/COM%1").arg(kChamberCom),
               QString::fromStdString(bench.Chamber().DevicePath()));
    s.sync();
}

class BenchDialogs : public ::testing::Test {
protected:
    // The simulated bench must be running before its device paths can be written into the ini
    // file. The ports are written before the store is handed to the host's profile.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(simBench.Start(&error)) << error;
        auto store =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
        WritePorts(*store, simBench);
        host.SetProfile(std::make_unique<CProfile>(std::move(store)));
        // Bench files, such as the setup file and the PLC log workbooks, go into a "bench" folder
        // inside the temporary directory.
        host.SetBenchFolder(dir.filePath(QStringLiteral("bench")));
    }
    void TearDown() override { simBench.Stop(); }

    QTemporaryDir dir;
    // world is declared before simBench, and simBench is built from it. Members are initialized in
    // declaration order, so this order must stay.
    sim::BenchWorld world;
    sim::SimBench simBench{world};
    CStandalonePageHost host;
};

} // namespace

TEST_F(BenchDialogs, ChamberControllerSetsRunsAndStops) {
    CChamberControlDlg dlg(host);
    dlg.show();
    auto* ports = Child<QComboBox>(dlg, CChamberControlDlg::IDC_PORT);
    // No port is chosen until the user picks one, although the list already holds every mapped
    // port.
    EXPECT_EQ(ports->currentIndex(), -1);
    EXPECT_GE(ports->findData(kPlcCom), 0) << "every port of the map that opens, by its whole number";
    ASSERT_TRUE(ChoosePort(dlg, CChamberControlDlg::IDC_PORT, kChamberCom));
    EXPECT_EQ(Child<QLabel>(dlg, CChamberControlDlg::IDC_STATUS)->text(), "Success!");

    // The set point goes out with IDC_SET, and the first Run click sends a second frame. Run's
    // label switches between its run and stop texts. The test waits for exactly two frames, set
    // then run.
    Child<QDoubleSpinBox>(dlg, CChamberControlDlg::IDC_TEMPERATURE)->setValue(50.0);
    Child<QPushButton>(dlg, CChamberControlDlg::IDC_SET)->click();
    auto* run = Child<QPushButton>(dlg, CChamberControlDlg::IDC_RUN);
    EXPECT_EQ(run->text(), "실행");
    run->click();
    EXPECT_EQ(run->text(), "중지");
    ASSERT_TRUE(simBench.Chamber().WaitForFrames(2, 5s));
    EXPECT_EQ(simBench.Chamber().Frames(),
              (std::vector<std::string>{"@011501F400000A0A1037*\r", "@015301177*\r"}));
    EXPECT_DOUBLE_EQ(world.ChamberSetPoint(), 50.0);
    EXPECT_TRUE(world.ChamberRunning());
    // The frame label shows the last frame sent, without its trailing carriage return.
    EXPECT_EQ(Child<QLabel>(dlg, CChamberControlDlg::IDC_FRAME)->text(), "@015301177*");
    run->click();
    EXPECT_EQ(run->text(), "실행");
    ASSERT_TRUE(simBench.Chamber().WaitForFrames(3, 5s));
    EXPECT_EQ(simBench.Chamber().Frames().back(), "@015302174*\r");
    EXPECT_FALSE(world.ChamberRunning());

    // Another unit number goes into the frames.
    Child<QSpinBox>(dlg, CChamberControlDlg::IDC_CHAMBER_ID)->setValue(3);
    Child<QPushButton>(dlg, CChamberControlDlg::IDC_SET)->click();
    ASSERT_TRUE(simBench.Chamber().WaitForFrames(4, 5s));
    EXPECT_EQ(simBench.Chamber().Frames().back().substr(0, 5), "@0315");
    EXPECT_DOUBLE_EQ(world.ChamberSetPoint(), 50.0) << "not this chamber's unit";

    // Exit both hides the dialog and drops the chamber link.
    Child<QPushButton>(dlg, CChamberControlDlg::IDC_EXIT)->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Link().IsConnected());
}

// The unit number a calibration run would address comes from the bench's setup file.
TEST_F(BenchDialogs, ChamberIdStartsAtTheSetupFilesChamberNumber) {
    // The first dialog sits in its own block, so it is gone before the setup file is written. The
    // default of 1 applies only while no setup file exists.
    const CBenchFolder folder(host.BenchFolder());
    {
        CChamberControlDlg dlg(host);
        EXPECT_EQ(Child<QSpinBox>(dlg, CChamberControlDlg::IDC_CHAMBER_ID)->value(), 1) << "no setup file yet";
    }
    QString error;
    ASSERT_TRUE(CBenchSetup(folder).Set(bench_setup::kChamberNumber, 3, &error)) << error.toStdString();
    CChamberControlDlg dlg(host);
    dlg.show();
    EXPECT_EQ(Child<QSpinBox>(dlg, CChamberControlDlg::IDC_CHAMBER_ID)->value(), 3);
    ASSERT_TRUE(ChoosePort(dlg, CChamberControlDlg::IDC_PORT, kChamberCom));
    Child<QPushButton>(dlg, CChamberControlDlg::IDC_RUN)->click();
    ASSERT_TRUE(simBench.Chamber().WaitForFrames(1, 5s));
    // Run addresses unit 3, taken from the setup file, and the simulated unit 1 does not start.
    EXPECT_EQ(simBench.Chamber().Frames().back(), "@035301175*\r");
    EXPECT_FALSE(world.ChamberRunning()) << "the simulated chamber is unit 1";
}

TEST_F(BenchDialogs, ChamberControllerWithoutAPort) {
    CChamberControlDlg dlg(host);
    dlg.show();
    auto* run = Child<QPushButton>(dlg, CChamberControlDlg::IDC_RUN);
    // With no port chosen, Run only reports the port message, and the button keeps its run label.
    run->click();
    EXPECT_EQ(Child<QLabel>(dlg, CChamberControlDlg::IDC_STATUS)->text(), "Chamber ComPort Check!");
    EXPECT_EQ(run->text(), "실행") << "nothing went out, so nothing runs";
    // A port that has gone since the list was filled.
    simBench.Chamber().Stop();
    ASSERT_TRUE(ChoosePort(dlg, CChamberControlDlg::IDC_PORT, kChamberCom));
    EXPECT_EQ(Child<QLabel>(dlg, CChamberControlDlg::IDC_STATUS)->text(), "Chamber ComPort Check!");
}

TEST_F(BenchDialogs, ModbusMonitorReadsInputsAndSetsOutputs) {
    // Every test here that expects its reads answered turns on answerBroadcastReads first.
    world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = true; });
    // Drives the simulated pressure up to the span and waits, up to 20 s, until it is within 0.01
    // of it. Position 7 then reads its full-scale value.
    world.SetPressureSetPoint(world.SpanPressure());
    world.SetControllerOutput(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.Pressure() >= world.SpanPressure() - 0.01; }, 20000));

    CModbusDlg dlg(host);
    dlg.show();
    // The baud list is checked as the dialog offers it: 51200 is present and 57600 is not.
    auto* baud = Child<QComboBox>(dlg, CModbusDlg::IDC_BAUD);
    EXPECT_GE(baud->findText("51200"), 0);
    EXPECT_EQ(baud->findText("57600"), -1);
    auto* status = Child<QLabel>(dlg, CModbusDlg::IDC_STATUS);
    // Reading before any port is open only sets the status text.
    Child<QPushButton>(dlg, CModbusDlg::IDC_READ)->click();
    EXPECT_EQ(status->text(), "Disconnect!!");

    baud->setCurrentIndex(baud->findText("38400"));
    ASSERT_TRUE(ChoosePort(dlg, CModbusDlg::IDC_PORT, kRelayCom));
    EXPECT_EQ(status->text(), "Success!");
    Child<QPushButton>(dlg, CModbusDlg::IDC_READ)->click();
    auto* list = Child<QTableWidget>(dlg, CModbusDlg::IDC_LIST);
    // Waits on row 7, column 1, the value cell of position 7, because a reading is shown
    // asynchronously when the answer arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->item(7, 1)->text().isEmpty(); }, 5000));
    EXPECT_EQ(AsText(simBench.RelayBank().Requests()).front(), "00 04 00 01 00 10 A1 D7");
    EXPECT_EQ(list->item(7, 1)->text(), "20.000") << "position 7 at the span's end";
    // The chart receives the same reading as the table, as a float.
    EXPECT_EQ(Child<CLineChartCtrl>(dlg, CModbusDlg::IDC_CHART)->Series(7)->Latest(), 20.0f);

    // Outputs of register 0x0030: boxes 00, 08 and 0F.
    Child<QLineEdit>(dlg, CModbusDlg::IDC_ADDRESS)->setText("0030");
    // Each box click sends a write of the whole register at once. Box 0 gives 0x0001, box 8 adds
    // 0x0100 to make 0x0101, and box 15 adds 0x8000 to make 0x8101.
    for (int n : {0, 8, 15})
        Child<QCheckBox>(dlg, CModbusDlg::IDC_OUTPUT_0 + n)->click();
    // Four requests means the earlier read plus three writes, so the read is skipped when
    // comparing.
    ASSERT_TRUE(simBench.RelayBank().WaitForRequests(4, 5s));
    const auto sent = AsText(simBench.RelayBank().Requests());
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
              (std::vector<std::string>{bench::HexText(bench::RegisterFrame(6, 0x30, 0x0001)),
                                        bench::HexText(bench::RegisterFrame(6, 0x30, 0x0101)),
                                        bench::HexText(bench::RegisterFrame(6, 0x30, 0x8101))}));
    // The simulated relay register has to follow the last write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.RelayRegister(0) == 0x8101; }, 5000));

    // Read back into cleared boxes.
    Child<QCheckBox>(dlg, CModbusDlg::IDC_ALL_SELECT)->click(); // all on (0xFFFF) ...
    Child<QCheckBox>(dlg, CModbusDlg::IDC_ALL_SELECT)->click(); // ... and all off again
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.RelayRegister(0) == 0; }, 5000));
    // The register is set in the simulation behind the dialog's back, so only a read can bring
    // 0x8101 into the cleared boxes. The output text shows the high byte first, "81 01".
    world.SetRelayRegister(0, 0x8101);
    Child<QPushButton>(dlg, CModbusDlg::IDC_DO_READ)->click();
    auto* outputs = Child<QLabel>(dlg, CModbusDlg::IDC_OUTPUT_TEXT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputs->text() == "81 01"; }, 5000));
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(Child<QCheckBox>(dlg, CModbusDlg::IDC_OUTPUT_0 + n)->isChecked(),
                  n == 0 || n == 8 || n == 15)
            << n;
    // Checking boxes from an answer must not echo writes. The request count is compared again
    // after a 50 ms pause.
    const std::size_t requests = simBench.RelayBank().Requests().size();
    QTest::qWait(50);
    EXPECT_EQ(simBench.RelayBank().Requests().size(), requests) << "boxes set from an answer send nothing";

    // Choosing the "Close" entry closes the port, resets the status, and refills the port list.
    ASSERT_TRUE(ChoosePort(dlg, CModbusDlg::IDC_PORT, 0, "Close"));
    EXPECT_EQ(status->text(), "Close");
    EXPECT_FALSE(dlg.Port().IsOpen());
    EXPECT_GE(Child<QComboBox>(dlg, CModbusDlg::IDC_PORT)->findData(kRelayCom), 0)
        << "the list is filled again";
}

TEST_F(BenchDialogs, ModbusMonitorCyclesUntilStopped) {
    world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = true; });
    CModbusDlg dlg(host);
    dlg.show();
    ASSERT_TRUE(ChoosePort(dlg, CModbusDlg::IDC_PORT, kRelayCom));
    // A cycle value of 1 makes IDC_READ start the read timer instead of reading once. The button
    // then shows "Stop", and a second click stops the timer.
    Child<QSpinBox>(dlg, CModbusDlg::IDC_CYCLE)->setValue(1);
    auto* read = Child<QPushButton>(dlg, CModbusDlg::IDC_READ);
    read->click();
    EXPECT_EQ(read->text(), "Stop");
    EXPECT_TRUE(dlg.IsTimerActive(CModbusDlg::kReadTimer));
    // At least three requests within 10 s show the timer repeats rather than firing once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simBench.RelayBank().Requests().size() >= 3; }, 10000))
        << "one request per cycle on timer 100";
    read->click();
    EXPECT_EQ(read->text(), "Read");
    EXPECT_FALSE(dlg.IsTimerActive(CModbusDlg::kReadTimer));
}

// "Log": every reading while it is ticked becomes a row of the PLC log form, saved into the bench
// folder under a new name when it is cleared or the dialog closes.
TEST_F(BenchDialogs, ModbusMonitorLogsReadingsIntoAWorkbook) {
    world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = true; });
    CModbusDlg dlg(host);
    dlg.show();
    ASSERT_TRUE(ChoosePort(dlg, CModbusDlg::IDC_PORT, kRelayCom));
    auto* log = Child<QCheckBox>(dlg, CModbusDlg::IDC_LOG);
    // Logging is offered here only after a port has been opened.
    ASSERT_TRUE(log->isEnabled());
    log->click();
    ASSERT_TRUE(dlg.IsLogging());
    auto* list = Child<QTableWidget>(dlg, CModbusDlg::IDC_LIST);
    std::vector<QStringList> shown;
    for (int reading = 0; reading < 2; ++reading) {
        // Clearing cell (0,1) before each read lets the wait below detect the new reading. All 16
        // shown values are kept, to compare with the saved rows.
        list->item(0, 1)->setText({});
        Child<QPushButton>(dlg, CModbusDlg::IDC_READ)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->item(0, 1)->text().isEmpty(); }, 5000));
        QStringList row;
        for (int i = 0; i < 16; ++i)
            row << list->item(i, 1)->text();
        shown.push_back(row);
    }
    // Unticking Log saves the workbook. Its path starts with "PLCDataLog_" inside the bench
    // folder, and the path is also shown in IDC_LOG_FILE.
    log->click();
    EXPECT_FALSE(dlg.IsLogging());
    const QString first = dlg.LogFile();
    EXPECT_TRUE(first.startsWith(dir.filePath("bench/PLCDataLog_"))) << first.toStdString();
    EXPECT_EQ(Child<QLabel>(dlg, CModbusDlg::IDC_LOG_FILE)->text(), first);

    QString error;
    auto wb = vmc::Workbook::Open(first, &error);
    ASSERT_NE(wb, nullptr) << error.toStdString();
    // The form's header is row 3. Column A holds the time, and columns B to Q hold the 16
    // channels, Q being the 17th column.
    EXPECT_EQ(wb->GetValue(1, "A3").text, "Time") << "the form's header stays";
    EXPECT_EQ(wb->GetValue(1, "Q3").text, "Ch.16");
    const QRegularExpression time(QStringLiteral("^\\d\\d : \\d\\d : \\d\\d$"));
    // Readings start on row 4, one per row. CellName takes a 1-based column, so 2 + i runs from B
    // for i = 0 to Q for i = 15.
    for (int r = 0; r < 2; ++r) {
        const int row = 4 + r;
        EXPECT_TRUE(time.match(wb->GetValue(1, vmc::xlsx::CellName(row, 1)).text).hasMatch()) << row;
        for (int i = 0; i < 16; ++i) {
            const auto v = wb->GetNumber(1, vmc::xlsx::CellName(row, 2 + i));
            ASSERT_TRUE(v.has_value()) << row << " " << i;
            // The table shows three decimals, so a saved number may differ from its shown text by
            // up to half of 0.001.
            EXPECT_NEAR(*v, shown[static_cast<std::size_t>(r)][i].toDouble(), 0.0005) << row << " " << i;
        }
    }
    // Two readings give rows 4 and 5 only, so A6 stays empty.
    EXPECT_EQ(wb->GetValue(1, "A6").kind, vmc::xlsx::Value::Kind::Empty) << "one row per reading";
    // Positions 0 and 1 differ, which shows the columns are separate channels and not copies of
    // one value.
    EXPECT_NE(shown[0][0], shown[0][1]) << "each position's transmitter is off in its own way";

    // Logging again and closing the dialog saves a second workbook beside the first.
    log->click();
    list->item(0, 1)->setText({});
    Child<QPushButton>(dlg, CModbusDlg::IDC_READ)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->item(0, 1)->text().isEmpty(); }, 5000));
    // Exiting while logging saves too. The new workbook gets a name of its own, and the first file
    // is left in place.
    Child<QPushButton>(dlg, CModbusDlg::IDC_EXIT)->click();
    EXPECT_NE(dlg.LogFile(), first);
    EXPECT_TRUE(QFileInfo::exists(dlg.LogFile()));
    EXPECT_TRUE(QFileInfo::exists(first)) << "never written over";
}

TEST_F(BenchDialogs, ModbusLogRefusesAFormAnotherProgramHolds) {
    // Puts a copy of the PLC log form into the bench folder. Then it writes an office-suite style
    // lock file, ".~lock.<name>#", beside it, as another program holding the file would.
    const CBenchFolder folder(host.BenchFolder());
    ASSERT_TRUE(folder.Ensure());
    QString error;
    auto form = OpenBenchForm(folder, bench_files::kPlcLogForm, &error);
    ASSERT_NE(form, nullptr) << error.toStdString();
    const QByteArray bytes = form->ToBytes(&error);
    QFile copy(folder.FilePath(bench_files::kPlcLogForm));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    QFile lock(folder.Path() + "/.~lock.PLCDataLog.xlsx#");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(",kim,line1-pc,11.12.2026 08:00,kim;");
    lock.close();

    // Clears earlier message boxes, so the single expected message is the one this dialog raises.
    Boxes().Clear();
    CModbusDlg dlg(host);
    dlg.show();
    auto* log = Child<QCheckBox>(dlg, CModbusDlg::IDC_LOG);
    // Ticking Log is refused: logging stays off, the box is unticked again, and one message
    // explains why.
    log->click();
    EXPECT_FALSE(dlg.IsLogging());
    EXPECT_FALSE(log->isChecked());
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_TRUE(Boxes().Texts().front().startsWith("PLC data log: ")) << Boxes().Texts().front().toStdString();
}

TEST(ModbusMonitor, ShowsWhatTheAnswersSayAndDropsDamagedOnes) {
    // A bare pseudo-terminal, with no simulated bench behind it, mapped as COM30. The test writes
    // answers straight into the master side, as if a device had sent them unasked.
    sim::BenchPty pty;
    std::string error;
    ASSERT_TRUE(pty.Create(&error)) << error;
    QTemporaryDir dir;
    auto store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
    store->setValue(QStringLiteral("Ports/COM30"), QString::fromStdString(pty.DevicePath()));
    CStandalonePageHost host;
    host.SetProfile(std::make_unique<CProfile>(std::move(store)));
    CModbusDlg dlg(host);
    dlg.show();
    ASSERT_TRUE(ChoosePort(dlg, CModbusDlg::IDC_PORT, 30));
    // Each answer must be written in one call and in full, so the dialog receives it as a whole
    // frame.
    auto write = [&](bench::Bytes b) {
        ASSERT_EQ(::write(pty.MasterFd(), b.data(), b.size()), static_cast<ssize_t>(b.size()));
    };

    // An answer carrying the two output bytes 0x81 and 0x01 ticks boxes 0, 8 and 15, the same
    // pattern as 0x8101 in the test above.
    write(bench::WithCrc({0x00, 0x04, 0x02, 0x81, 0x01}));
    auto* outputs = Child<QLabel>(dlg, CModbusDlg::IDC_OUTPUT_TEXT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputs->text() == "81 01"; }, 5000));
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(Child<QCheckBox>(dlg, CModbusDlg::IDC_OUTPUT_0 + n)->isChecked(),
                  n == 0 || n == 8 || n == 15)
            << n;

    // A damaged answer changes nothing; the good one after it does.
    bench::Bytes bad = bench::WithCrc({0x00, 0x04, 0x02, 0x00, 0x02});
    // XOR on the last CRC byte damages the frame. If it were accepted, the output text would
    // change away from "81 01".
    bad.back() ^= 0x5A;
    write(bad);
    // The 3-byte head is followed by 16 big-endian registers, 32 bytes. Only position 0 carries
    // 16000, which shows as 20.000, while a raw 0 shows as 4.000.
    bench::Bytes inputs{0x00, 0x04, 32};
    for (int i = 0; i < 16; ++i) {
        const std::uint16_t v = i == 0 ? 16000 : 0;
        inputs.push_back(static_cast<std::uint8_t>(v >> 8));
        inputs.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    write(bench::WithCrc(inputs));
    auto* list = Child<QTableWidget>(dlg, CModbusDlg::IDC_LIST);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->item(0, 1)->text() == "20.000"; }, 5000));
    EXPECT_EQ(list->item(1, 1)->text(), "4.000");
    EXPECT_EQ(outputs->text(), "81 01") << "the damaged frame was dropped";
    // The port counts frames rejected for a bad CRC. At least the damaged one is counted.
    EXPECT_GE(dlg.Port().BadCrcFrames(), 1u);
}

// The way a user gets there: vmc70-admin, Search menu.
class BenchFromTheMenu : public ShellTest {
protected:
    // The QSettings object lives in its own block, so the ports are written and the object is gone
    // before the real program starts and reads the file.
    void StartAdmin() {
        std::string error;
        ASSERT_TRUE(simBench.Start(&error)) << error;
        {
            QSettings s(SettingsPath(), QSettings::IniFormat);
            WritePorts(s, simBench);
        }
        StartRealProgram(ProgramVariant::Admin);
    }
    // The shell and its program are torn down before the simulated bench is stopped. The program's
    // dialogs and ports are therefore gone before their pseudo-terminals disappear.
    void TearDown() override {
        ShellTest::TearDown();
        simBench.Stop();
    }
    sim::BenchWorld world;
    sim::SimBench simBench{world};
};

TEST_F(BenchFromTheMenu, ChamberControllerAndModBusOpenAndWork) {
    StartAdmin();
    // Both entries must exist in the administrator's menu and be enabled before they are used.
    for (int id : {res::ID_CHAMBER_CONTROLLER, res::ID_MODBUS}) {
        ASSERT_NE(MenuAction(id), nullptr) << id;
        EXPECT_TRUE(MenuAction(id)->isEnabled()) << id;
    }
    bool chamberDone = false;
    // The handler runs once the dialog opens from the menu command, and it must close the dialog
    // with Exit so Command returns. Results are handed out through captured variables, which are
    // checked after Command.
    WhenDialogOpens<CChamberControlDlg>([&](CChamberControlDlg& d) {
        auto* ports = Child<QComboBox>(d, CChamberControlDlg::IDC_PORT);
        // The program's port map holds only the three bench ports that were written, so the list
        // has exactly three entries.
        EXPECT_EQ(ports->count(), 3) << "the program's map: the three bench ports and nothing else";
        EXPECT_TRUE(ChoosePort(d, CChamberControlDlg::IDC_PORT, kChamberCom));
        Child<QPushButton>(d, CChamberControlDlg::IDC_RUN)->click();
        chamberDone = simBench.Chamber().WaitForFrames(1, 5s);
        Child<QPushButton>(d, CChamberControlDlg::IDC_EXIT)->click();
    });
    Command(res::ID_CHAMBER_CONTROLLER);
    EXPECT_TRUE(chamberDone);
    EXPECT_TRUE(world.ChamberRunning());

    world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = true; });
    QString shown;
    WhenDialogOpens<CModbusDlg>([&](CModbusDlg& d) {
        EXPECT_TRUE(ChoosePort(d, CModbusDlg::IDC_PORT, kRelayCom));
        Child<QPushButton>(d, CModbusDlg::IDC_READ)->click();
        auto* list = Child<QTableWidget>(d, CModbusDlg::IDC_LIST);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->item(0, 1)->text().isEmpty(); }, 5000));
        shown = list->item(0, 1)->text();
        Child<QPushButton>(d, CModbusDlg::IDC_EXIT)->click();
    });
    Command(res::ID_MODBUS);
    // This world's pressure was never raised, so position 0 shows its zero-pressure reading.
    EXPECT_EQ(shown, "4.000") << "position 0's transmitter at no pressure";
}

TEST_F(BenchFromTheMenu, SimulateBringsTheBenchAlong) {
    // This test does not call StartAdmin. With --simulate, the program starts a simulated bench of
    // its own, and its three ports map to pseudo-terminals under /dev/pts/.
    app = MakeApp(ProgramVariant::Admin);
    RegisterProgramPages(app->Catalog());
    ASSERT_NE(app->InitInstance({"vmc70-admin", "--simulate", "--bench-dir", dir.filePath("bench")}), 0);
    frame = app->MainFrame();
    for (int com : {21, 22, 23})
        EXPECT_TRUE(app->PortMap().PathFor(com).startsWith("/dev/pts/")) << com;
    QString frameSent;
    WhenDialogOpens<CChamberControlDlg>([&](CChamberControlDlg& d) {
        EXPECT_TRUE(ChoosePort(d, CChamberControlDlg::IDC_PORT, 23));
        Child<QPushButton>(d, CChamberControlDlg::IDC_RUN)->click();
        frameSent = Child<QLabel>(d, CChamberControlDlg::IDC_FRAME)->text();
        Child<QPushButton>(d, CChamberControlDlg::IDC_EXIT)->click();
    });
    Command(res::ID_CHAMBER_CONTROLLER);
    EXPECT_EQ(frameSent, "@015301177*");

    // The chamber number of the bench folder given on the command line.
    QString error;
    // The bench folder named by --bench-dir is the one the dialog reads its chamber number from.
    // Unit 2 then shows in the spin box and in the run frame.
    ASSERT_TRUE(CBenchSetup(CBenchFolder(dir.filePath("bench"))).Set(bench_setup::kChamberNumber, 2, &error))
        << error.toStdString();
    int shownId = 0;
    WhenDialogOpens<CChamberControlDlg>([&](CChamberControlDlg& d) {
        shownId = Child<QSpinBox>(d, CChamberControlDlg::IDC_CHAMBER_ID)->value();
        EXPECT_TRUE(ChoosePort(d, CChamberControlDlg::IDC_PORT, 23));
        Child<QPushButton>(d, CChamberControlDlg::IDC_RUN)->click();
        frameSent = Child<QLabel>(d, CChamberControlDlg::IDC_FRAME)->text();
        Child<QPushButton>(d, CChamberControlDlg::IDC_EXIT)->click();
    });
    Command(res::ID_CHAMBER_CONTROLLER);
    EXPECT_EQ(shownId, 2);
    EXPECT_EQ(frameSent, "@025301174*");
    {
        // The simulated GPIB library, found without any setting.
        bench::CInstrumentStation station(bench::InstrumentSettings{});
        std::string identity;
        station.OpenMultimeter(22, [&](std::string id) { identity = std::move(id); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !identity.empty(); }, 10000));
        EXPECT_EQ(identity, "HEWLETT-PACKARD,34401A,0,SIM22");
    }
    // The program is ended first. The GPIB library variable is then cleared, so it does not carry
    // into later tests.
    app.reset();
    qunsetenv("VMC70_GPIB_LIBRARY");
}
