// benchsim as its own process: the program, set up with the lines it prints, drives the chamber
// and reads the relay PLC from the Search menu's dialogs, and reaches the GPIB instruments through
// the simulated library and benchsim's socket. Faults are switched on benchsim's standard input.
#include "BenchsimProcess.h"
#include "bench/instruments/InstrumentStation.h"
#include "pages/bench/BenchProfile.h"
#include "pages/bench/ChamberControlDlg.h"
#include "pages/bench/ModbusDlg.h"
#include "shell/PageCatalog.h"
#include "shell/ShellFixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace testing_support;

namespace {

// A dialog's control is found by its object name, which is its numeric id.
template <class W> W* Child(QWidget& d, int id) {
    return d.findChild<W*>(QString::number(id));
}

// Picks the combo entry whose data is the COM number. Setting the index in code does not emit
// activated, so it is emitted by hand for the dialog to react. Returns false if the combo or the
// entry is missing.
bool ChoosePort(QWidget& d, int comboId, int com) {
    auto* combo = Child<QComboBox>(d, comboId);
    const int i = combo ? combo->findData(com) : -1;
    if (i < 0) return false;
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    return true;
}

class BenchsimTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The socket and trace paths go in this test's temporary folder, so separate tests never
        // share them.
        socket = dir.filePath(QStringLiteral("bench.sock"));
        trace = dir.filePath(QStringLiteral("gpib.trace"));
        // Both paths are exported before the program starts, so code started later in the test
        // sees them.
        qputenv("VMC70_BENCHSIM_SOCKET", socket.toLocal8Bit());
        qputenv("VMC70_GPIB_TRACE", trace.toLocal8Bit());
    }
    void TearDown() override {
        ShellTest::TearDown();
        // The variables are removed only after the base teardown has finished.
        qunsetenv("VMC70_BENCHSIM_SOCKET");
        qunsetenv("VMC70_GPIB_TRACE");
    }
    // benchsim's printed settings lines become the program's settings file before the admin
    // variant starts. A failed ASSERT here returns only from this helper.
    void StartAdmin(const QString& settings) {
        QFile f(SettingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
        f.close();
        StartRealProgram(ProgramVariant::Admin);
    }
    QString socket;
    QString trace;
};

} // namespace

TEST_F(BenchsimTest, TheProgramWorksTheBenchThroughWhatBenchsimPrints) {
    BenchsimProcess bench(socket, {QStringLiteral("--broadcast-reads")});
    // The chamber's COM23 has to be a pseudo-terminal. If it is not, the printed settings are
    // shown to explain why.
    ASSERT_TRUE(bench.Value(QStringLiteral("COM23")).startsWith(QStringLiteral("/dev/pts/")))
        << bench.Settings().toStdString();
    EXPECT_EQ(bench.Value(QStringLiteral("GpibLibrary")), QStringLiteral(GPIB_SIM_PATH));
    EXPECT_EQ(bench.Value(QStringLiteral("ComPortChamber")), "23");
    StartAdmin(bench.Settings());
    const int plc = app->Profile().Store().value(QStringLiteral("Communication/ComPortPLC")).toInt();
    // The PLC port number in the profile must map to the device path benchsim printed for COM21.
    EXPECT_EQ(app->PortMap().PathFor(plc).toStdString(), bench.Value(QStringLiteral("COM21")).toStdString());

    // The chamber, by hand.
    WhenDialogOpens<CChamberControlDlg>([&](CChamberControlDlg& d) {
        EXPECT_TRUE(ChoosePort(d, CChamberControlDlg::IDC_PORT, 23));
        Child<QDoubleSpinBox>(d, CChamberControlDlg::IDC_TEMPERATURE)->setValue(50.0);
        Child<QPushButton>(d, CChamberControlDlg::IDC_SET)->click();
        Child<QPushButton>(d, CChamberControlDlg::IDC_RUN)->click();
        EXPECT_EQ(Child<QLabel>(d, CChamberControlDlg::IDC_STATUS)->text(), "Success!");
        EXPECT_EQ(Child<QLabel>(d, CChamberControlDlg::IDC_FRAME)->text(), "@015301177*");
        Child<QPushButton>(d, CChamberControlDlg::IDC_EXIT)->click();
    });
    // The handler is registered first, and then the command opens the dialog for it to run.
    Command(res::ID_CHAMBER_CONTROLLER);
    QString last;
    // benchsim's status is polled until the chamber reports running, and the last line is kept for
    // the failure message.
    const bool running = QTest::qWaitFor(
        [&] {
            last = bench.Ask(QStringLiteral("status"));
            return last.endsWith(QStringLiteral("running 1 coils"));
        },
        5000);
    ASSERT_TRUE(running) << last.toStdString();
    // The name given becomes part of the pattern "\bsetpoint 50.0 running (number)". The running
    // flag is therefore read only when the set point really is 50.0, and otherwise the result is
    // -1e9.
    EXPECT_EQ(bench.State(QStringLiteral("setpoint 50.0 running")), 1) << "set to 50 °C and running";

    // The pressure controller through the simulated GPIB library and benchsim's socket.
    bench::CInstrumentStation station(InstrumentSettingsFrom(app->Profile()));
    std::optional<bench::CInstrumentStation::Outcome> identified, set;
    station.IdentifyController(bench::ControllerKind::Ruska, 4, false, [&](auto o) { identified = o; });
    station.SetPressure(bench::ControllerKind::Ruska, 100.0, [&](auto o) { set = o; });
    // Both outcomes arrive through callbacks, so the test waits on the event loop until the set
    // outcome is filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return set.has_value(); }, 20000));
    EXPECT_TRUE(identified->ok) << identified->message;
    EXPECT_TRUE(set->ok) << set->message;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.State(QStringLiteral("pressure")) > 99.9; }, 20000));

    // The relay PLC's inputs and outputs from the monitor: relay 7 on.
    QString position7;
    WhenDialogOpens<CModbusDlg>([&](CModbusDlg& d) {
        auto* baud = Child<QComboBox>(d, CModbusDlg::IDC_BAUD);
        baud->setCurrentIndex(baud->findText(QStringLiteral("38400")));
        EXPECT_TRUE(ChoosePort(d, CModbusDlg::IDC_PORT, 22));
        Child<QPushButton>(d, CModbusDlg::IDC_READ)->click();
        auto* list = Child<QTableWidget>(d, CModbusDlg::IDC_LIST);
        // Column 1 of row 7 stays empty until the read's answer has been put in the list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->item(7, 1)->text().isEmpty(); }, 5000));
        position7 = list->item(7, 1)->text();
        Child<QLineEdit>(d, CModbusDlg::IDC_ADDRESS)->setText(QStringLiteral("0030"));
        Child<QCheckBox>(d, CModbusDlg::IDC_OUTPUT_0 + 7)->click();
        // Writing output 7 at address 0030 moves benchsim's relay position to 7.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bench.State(QStringLiteral("position")) == 7; }, 5000));
        Child<QPushButton>(d, CModbusDlg::IDC_EXIT)->click();
    });
    Command(res::ID_MODBUS);
    EXPECT_EQ(position7, "20.000");

    // The multimeter measures the loop the relay switched in; a faulty one reads "error".
    std::optional<bench::CMultimeter::Reading> reading;
    station.OpenMultimeter(22, [](std::string) {});
    station.ReadCurrent([&](auto r) { reading = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.has_value(); }, 20000));
    EXPECT_EQ(reading->text, "20.000");
    // The fault is switched through benchsim's standard input, and the next reading must report
    // "error".
    EXPECT_EQ(bench.Ask(QStringLiteral("multimeter error")), "ok multimeter error");
    reading.reset();
    station.ReadCurrent([&](auto r) { reading = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.has_value(); }, 20000));
    EXPECT_EQ(reading->text, "error");

    // The trace records the calls made to the simulated GPIB library. It must hold the pressure
    // command sent to address 4, and the opening of device 22.
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(calls.contains(QStringLiteral("\tSend(0,4,\"PRES 100.00\",1)\t"))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("\tibdev(0,22,0,13,1,0)\t")));
}
