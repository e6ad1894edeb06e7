// "Remote Control - Multimeter" against a simulated transmitter whose output has a DAC error and
// the simulated SCPI meter in series with its loop, on a pseudo-terminal: the meter's bytes, the
// HART frames in order, the hold loop, the two-point trim, and what the window does when the
// meter or the transmitter lets it down.
#include "BenchsimProcess.h"
#include "RelayRowFrames.h"
#include "bench/links/ModbusCrc.h"
#include "common/ModalDialogs.h"
#include "common/PageFixture.h"
#include "pages/bench/RemoteControlDlg.h"
#include "pages/bench/RemoteSetupDlg.h"
#include "platform/MeterChannel.h"
#include "platform/SimulatedLine.h"
#include "shell/PageCatalog.h"
#include "shell/ShellFixture.h"
#include "sim/SimConfig.h"
#include "sim/bench/SerialMultimeter.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr int kMeterCom = 24;

hart::Bytes FloatBytes(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

// DTR/DSR, as "Multimeter" presets it (a pseudo-terminal has no DSR to wait for).
vmc::SerialSettings MeterLine(const std::string& path, int flowRow = 1) {
    CRemoteSetup s;
    s.multimeter = true;
    s.flowRow = flowRow;
    return s.Line(path);
}

class RemoteControl : public PageOnSimTest {
protected:
    void SetUp() override {
        PageOnSimTest::SetUp();
        QString why;
        ASSERT_TRUE(sim::AddDeviceFromText(loop, "KP510,address=0,dacerror=0.012,dacgain=0.999", &why))
            << why.toStdString();
        // A steady process: the transmitter's reading and the meter's are taken at different moments.
        loop.With([](sim::SimLoop& l) {
            sim::SimDevice& d = *l.AtAddress(0);
            d.processNoise = 0.0f;
            d.clock = [] { return 0.0; };
            return 0;
        });
        std::string error;
        ASSERT_TRUE(meter.Start(&error)) << error;
        ConnectTo(0);
    }
    void TearDown() override {
        dlg.reset();
        meter.Stop();
        PageOnSimTest::TearDown();
    }
    CRemoteControlDlg& Open(const vmc::SerialSettings& meterLine, vmc::SerialPortFactory factory = {}) {
        dlg = std::make_unique<CRemoteControlDlg>(*host, meterLine, kMeterCom, nullptr, std::move(factory));
        dlg->show();
        return *dlg;
    }
    // Opened on the meter, its identity answered.
    CRemoteControlDlg& OpenOnMeter() {
        Open(MeterLine(meter.DevicePath()));
        EXPECT_TRUE(SpinUntil([&] { return !Text(CRemoteControlDlg::IDC_MAKER).isEmpty(); }));
        return *dlg;
    }
    QString Text(int id) {
        if (auto* e = dlg->findChild<QLineEdit*>(QString::number(id))) return e->text();
        return Child<QLabel>(*dlg, id)->text();
    }
    QString Status() { return Text(CRemoteControlDlg::IDC_STATUS); }
    QPushButton* Button(int id) { return Child<QPushButton>(*dlg, id); }
    bool WaitStatus(const QString& s, int ms = 10000) {
        return SpinUntil([&] { return Status() == s; }, ms);
    }
    // The analog output at a digital fixed current, as the meter would read it.
    double AnalogAt(float digital) {
        return loop.With([&](sim::SimLoop& l) {
            sim::SimDevice& d = *l.AtAddress(0);
            const auto kept = d.fixedCurrent;
            d.fixedCurrent = digital;
            const double mA = d.TakeSample().current;
            d.fixedCurrent = kept;
            return mA;
        });
    }
    std::optional<float> FixedCurrent() {
        return loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->fixedCurrent; });
    }
    std::size_t Readings() {
        std::size_t n = 0;
        for (const auto& c : meter.Commands())
            n += c == "read?";
        return n;
    }
    // The request frames since the dialog opened.
    std::vector<SentFrame> Frames() { return SentFrames(*line); }

    // A reading the test sets (mA), or the transmitter's analog output when negative.
    std::atomic<double> forcedMa{-1.0};
    sim::SerialMultimeter meter{[this] {
        const double forced = forcedMa.load();
        return (forced >= 0.0 ? forced : loop.AnalogCurrent()) / 1000.0;
    }};
    std::unique_ptr<CRemoteControlDlg> dlg;
};

} // namespace

TEST(RemoteMeterTexts, MeasurementByIntegrationRow) {
    const struct {
        int row;
        const char* nplc;
        std::size_t bytes;
    } cases[] = {{0, ".02", 51}, {1, ".2", 50}, {2, "1", 49}, {3, "10", 50}, {4, "100", 51}, {7, "10", 50}};
    for (const auto& c : cases) {
        const std::string text = remote_meter::Measurement(c.row);
        EXPECT_EQ(text, std::string(";:sens:curr:dc:nplc ") + c.nplc + "\n;:sens:zero:auto on\n;read?\n")
            << c.row;
        EXPECT_EQ(text.size(), c.bytes) << c.row;
    }
    EXPECT_EQ(std::string(remote_meter::kSetup).size(), 61u);
    EXPECT_EQ(bench::HexText(remote_meter::kIdentity), "2A 49 44 4E 3F 0A");
}

TEST(RemoteSetup, RowsBecomeTheLineAndTheDeviceChoicePresetsIt) {
    CRemoteSetup choices;
    choices.port = kMeterCom;
    CRemoteSetupDlg dlg(choices,
                        {{kMeterCom, QStringLiteral("/dev/pts/9")}, {3, QStringLiteral("/dev/ttyS2")}});
    auto* port = Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_PORT);
    EXPECT_EQ(port->itemText(0), "Close");
    EXPECT_EQ(port->currentText(), "Com 24") << "the choice of the time before is shown again";
    Child<QRadioButton>(dlg, CRemoteSetupDlg::IDC_MULTIMETER)->click();
    EXPECT_EQ(Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_FLOW)->currentText(), "DTR/DSR");
    EXPECT_EQ(Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_BAUD)->currentText(), "9600");
    Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_DATA)->setCurrentIndex(0);
    Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_PARITY)->setCurrentIndex(2);
    Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_STOP)->setCurrentIndex(1);
    Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_BAUD)->setCurrentIndex(5);
    dlg.accept();
    const vmc::SerialSettings s = dlg.Choices().Line("/dev/pts/9");
    EXPECT_TRUE(dlg.Choices().multimeter);
    EXPECT_EQ(s.path, "/dev/pts/9");
    EXPECT_EQ(s.baudRate, 38400) << "the rate the row shows";
    EXPECT_EQ(s.byteSize, 7);
    EXPECT_EQ(s.parity, 2);
    EXPECT_EQ(s.stopBits, 1) << "1.5, which the port sends as two";
    EXPECT_EQ(s.flow, vmc::FlowControl::DtrDsr);

    Child<QRadioButton>(dlg, CRemoteSetupDlg::IDC_DHI)->click();
    EXPECT_EQ(Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_FLOW)->currentText(), "NONE");
    EXPECT_EQ(Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_DATA)->currentText(), "8");
    EXPECT_EQ(Child<QComboBox>(dlg, CRemoteSetupDlg::IDC_STOP)->currentText(), "1");
}

TEST_F(RemoteControl, OpeningAsksTheMeterWhoItIs) {
    OpenOnMeter();
    EXPECT_EQ(bench::HexText(meter.Received()), "2A 49 44 4E 3F 0A");
    EXPECT_EQ(Text(CRemoteControlDlg::IDC_MAKER).toStdString(), sim::SerialMultimeter::kMaker);
    EXPECT_EQ(Text(CRemoteControlDlg::IDC_MODEL).toStdString(), sim::SerialMultimeter::kModel);
    EXPECT_EQ(Child<QComboBox>(*dlg, CRemoteControlDlg::IDC_NPLC)->currentText(), "10");
    EXPECT_TRUE(Frames().empty()) << "nothing goes to the transmitter before a button";
}

// "측정": the transmitter's current (2), then one reading, compared with it. Both are the analog
// output here, so they agree; the bytes of the reading follow the integration row.
TEST_F(RemoteControl, MeasureComparesTheMeterWithTheTransmitter) {
    OpenOnMeter();
    Child<QComboBox>(*dlg, CRemoteControlDlg::IDC_NPLC)->setCurrentIndex(0);
    meter.Clear();
    Button(CRemoteControlDlg::IDC_MEASURE)->click();
    ASSERT_TRUE(SpinUntil([&] { return !Text(CRemoteControlDlg::IDC_MEASURED).isEmpty(); }));
    EXPECT_EQ(meter.Received(), std::string(remote_meter::kSetup) + remote_meter::Measurement(0));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].command, 2);
    EXPECT_NEAR(Text(CRemoteControlDlg::IDC_MEASURED).toDouble(), Text(CRemoteControlDlg::IDC_TX).toDouble(),
                0.0002);
    EXPECT_EQ(Text(CRemoteControlDlg::IDC_DEVIATION), "0.0000");
    EXPECT_EQ(Status(), "0.0001이하");
}

// A lock fixes the current and corrects the fixed value until five readings in a row are within
// 0.0005 mA. With gain 0.999 and offset 0.012 mA the output is right at 12 mA and 0.004 mA low
// at 16 mA.
// Impatient clicks: one meter request at a time, each whole, and no reading asked for twice.
TEST_F(RemoteControl, OneMeterRequestAtATime) {
    OpenOnMeter();
    meter.Clear();
    for (int i = 0; i < 3; ++i)
        Button(CRemoteControlDlg::IDC_MEASURE)->click();
    ASSERT_TRUE(SpinUntil([&] { return Readings() == 2 && !dlg->Stepping(); }));
    const std::string one = std::string(remote_meter::kSetup) + remote_meter::Measurement(3);
    EXPECT_EQ(meter.Received(), one + one) << "the second request waited for the first answer";
    EXPECT_EQ(Frames().size(), 2u) << "the third click found a 2 already waiting";
}

TEST_F(RemoteControl, LockHoldsTheOutputWhereTheMeterAgrees) {
    const struct {
        int button;
        float target;
        std::size_t fixedFrames; // 40s sent before "유지"
    } cases[] = {{2, 12.0f, 1}, {3, 16.0f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        OpenOnMeter();
        line->ClearWrites();
        QPushButton* lock = Button(CRemoteControlDlg::IDC_LOCK_5 + c.button);
        lock->click();
        EXPECT_EQ(lock->text(), QStringLiteral("UnLock %1mA").arg(static_cast<int>(c.target)));
        EXPECT_FALSE(Button(CRemoteControlDlg::IDC_LOCK_5)->isEnabled());
        EXPECT_FALSE(Button(CRemoteControlDlg::IDC_CALIBRATION)->isEnabled());
        ASSERT_TRUE(WaitStatus("유지"));
        const auto frames = Frames();
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].command, 40);
        EXPECT_EQ(frames[0].data, FloatBytes(c.target));
        EXPECT_EQ(frames[1].command, 2);
        std::size_t fixed = 0;
        for (const auto& f : frames)
            fixed += f.command == 40;
        EXPECT_EQ(fixed, c.fixedFrames);
        ASSERT_TRUE(FixedCurrent());
        EXPECT_NEAR(AnalogAt(*FixedCurrent()), c.target, CRemoteControlDlg::kTolerance);
        EXPECT_NEAR(c.target + dlg->Correction(), *FixedCurrent(), 1e-6);

        lock->click();
        EXPECT_EQ(lock->text(), QStringLiteral("Lock %1mA").arg(static_cast<int>(c.target)));
        ASSERT_TRUE(SpinUntil([&] { return !FixedCurrent(); }));
        EXPECT_EQ(Frames().back().command, 40);
        EXPECT_EQ(Frames().back().data, FloatBytes(0.0f));
        EXPECT_TRUE(Button(CRemoteControlDlg::IDC_CALIBRATION)->isEnabled());
        dlg.reset();
    }
}

// The band is 0.0005 mA either side: locked at 12 mA, 12.0004 holds; 12.0006 lowers the fixed
// value by 0.0006 mA; so does a reading as far below.
TEST_F(RemoteControl, HoldBandEdges) {
    const struct {
        double reading;
        bool held;
        float next; // the fixed value sent next when not held
    } cases[] = {
        {12.0004, true, 0}, {11.9996, true, 0}, {12.0006, false, 11.9994f}, {11.9990, false, 12.0010f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        OpenOnMeter();
        forcedMa = c.reading;
        line->ClearWrites();
        Button(CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
        if (c.held) {
            ASSERT_TRUE(WaitStatus("유지"));
            EXPECT_EQ(Readings(), 5u) << "five in the band";
        } else {
            ASSERT_TRUE(SpinUntil([&] {
                std::size_t fixed = 0;
                for (const auto& f : Frames())
                    fixed += f.command == 40;
                return fixed >= 2;
            }));
            std::vector<SentFrame> fixed;
            for (const auto& f : Frames())
                if (f.command == 40) fixed.push_back(f);
            EXPECT_NEAR(hart::GetFloatBE(fixed[1].data.data()), c.next, 1e-5);
        }
        forcedMa = -1.0;
        meter.Clear();
        dlg.reset();
    }
}

// The two-point trim: 40 (4) → 2 → reading → 45 → fresh reading → 40 (20) → 2 → reading → 46 →
// fresh reading → "교정 완료" → 40 (0). Each trim is judged on a reading taken after it, so the
// error is taken out once, not twice.
TEST_F(RemoteControl, CalibrationTrimsZeroAndGainAgainstTheMeter) {
    OpenOnMeter();
    line->ClearWrites();
    meter.Clear();
    const double before4 = AnalogAt(4.0f), before20 = AnalogAt(20.0f);
    EXPECT_NEAR(before4, 4.008, 1e-4);
    EXPECT_NEAR(before20, 19.992, 1e-4);
    Button(CRemoteControlDlg::IDC_CALIBRATION)->click();
    EXPECT_TRUE(dlg->IsCalibrating());
    ASSERT_TRUE(WaitStatus("교정 완료"));
    ASSERT_TRUE(SpinUntil([&] { return !FixedCurrent() && WaitIdle(); }));
    std::vector<int> commands;
    for (const auto& f : Frames())
        commands.push_back(f.command);
    EXPECT_EQ(commands, (std::vector<int>{40, 2, 45, 40, 2, 46, 40}));
    const auto frames = Frames();
    EXPECT_EQ(frames[0].data, FloatBytes(4.0f));
    EXPECT_NEAR(hart::GetFloatBE(frames[2].data.data()), before4, 1e-4) << "45 carries the meter's reading";
    EXPECT_EQ(frames[3].data, FloatBytes(20.0f));
    EXPECT_NEAR(hart::GetFloatBE(frames[5].data.data()), 19.984, 1e-4) << "after the zero trim, once";
    EXPECT_EQ(frames[6].data, FloatBytes(0.0f));
    EXPECT_EQ(Readings(), 4u) << "before and after each trim";
    EXPECT_NEAR(AnalogAt(4.0f), 4.0, CRemoteControlDlg::kTolerance);
    EXPECT_NEAR(AnalogAt(20.0f), 20.0, CRemoteControlDlg::kTolerance);
    EXPECT_FALSE(dlg->IsCalibrating());
    EXPECT_FALSE(dlg->IsLocked());
    EXPECT_TRUE(Button(CRemoteControlDlg::IDC_LOCK_5)->isEnabled());
}

// However the window is closed, a fixed current is let go first (40 with 0), and the window waits
// for that answer even when another request was out.
TEST_F(RemoteControl, EveryWayOfClosingLetsTheFixedCurrentGo) {
    const std::function<void(CRemoteControlDlg&)> ways[] = {
        [](CRemoteControlDlg& d) { Child<QPushButton>(d, CRemoteControlDlg::IDC_CLOSE)->click(); },
        [](CRemoteControlDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](CRemoteControlDlg& d) { d.close(); },
    };
    for (std::size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        OpenOnMeter();
        Button(CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
        ASSERT_TRUE(SpinUntil([&] { return FixedCurrent().has_value(); }));
        line->ClearWrites();
        ways[i](*dlg);
        ASSERT_TRUE(SpinUntil([&] { return !dlg->isVisible(); }));
        ASSERT_FALSE(Frames().empty());
        EXPECT_EQ(Frames().back().command, 40);
        EXPECT_EQ(Frames().back().data, FloatBytes(0.0f));
        EXPECT_FALSE(FixedCurrent());
        dlg.reset();
    }
    // Not fixed: nothing to let go, the window just closes.
    OpenOnMeter();
    line->ClearWrites();
    dlg->reject();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(Frames().empty());
}

// The meter's faults as the window shows them: a reading is the whole line in amperes, whatever
// chunks it came in; anything else is shown and never taken for a current.
TEST_F(RemoteControl, MeterFaultsAreShownNotTakenForReadings) {
    const struct {
        sim::MeterFault fault;
        bool reading;
        const char* status; // contained in the status text
    } cases[] = {
        {sim::MeterFault::Split, true, "0.0001이하"},
        {sim::MeterFault::Garbage, false, "not a number: \"#?!OVLD-ERR\""},
        {sim::MeterFault::Noise, false, "not a number: \"\\xFE\\x7F\\x00+"},
        {sim::MeterFault::Range, false, "overload"},
        {sim::MeterFault::Silent, false, "no answer to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        OpenOnMeter();
        // A good reading first: a bad answer must not leave it standing as if it were current.
        Button(CRemoteControlDlg::IDC_MEASURE)->click();
        ASSERT_TRUE(
            SpinUntil([&] { return !Text(CRemoteControlDlg::IDC_MEASURED).isEmpty() && !dlg->Stepping(); }));
        meter.SetFault(c.fault);
        Button(CRemoteControlDlg::IDC_MEASURE)->click();
        ASSERT_TRUE(SpinUntil([&] { return !dlg->Stepping(); }));
        EXPECT_TRUE(Status().contains(QString::fromUtf8(c.status))) << Status().toStdString();
        EXPECT_EQ(!Text(CRemoteControlDlg::IDC_MEASURED).isEmpty(), c.reading);
        if (c.reading) {
            EXPECT_NEAR(Text(CRemoteControlDlg::IDC_MEASURED).toDouble(),
                        Text(CRemoteControlDlg::IDC_TX).toDouble(), 0.0002);
        }
        meter.SetFault(sim::MeterFault::None);
        dlg.reset();
    }
}

// In the hold loop a bad answer is asked again (a range change answers once with the overload
// value); answers that stay bad stop the loop with the reason shown, and so does a silent meter.
TEST_F(RemoteControl, HoldLoopRidesOutOneBadAnswerAndStopsOnLastingOnes) {
    OpenOnMeter();
    meter.SetFault(sim::MeterFault::Range);
    Button(CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
    ASSERT_TRUE(WaitStatus("유지"));
    EXPECT_EQ(Readings(), 6u) << "the overload and five good readings";
    dlg.reset();

    for (const sim::MeterFault fault : {sim::MeterFault::Garbage, sim::MeterFault::Silent}) {
        SCOPED_TRACE(static_cast<int>(fault));
        OpenOnMeter();
        meter.Clear();
        meter.SetFault(fault);
        Button(CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
        const std::size_t tries = fault == sim::MeterFault::Silent ? 1 : CRemoteControlDlg::kReadingTries;
        // The loop stops: nothing out, nothing due (a running loop always has one or the other).
        ASSERT_TRUE(SpinUntil([&] { return Readings() >= tries && !dlg->Stepping(); }));
        EXPECT_TRUE(Status().contains(fault == sim::MeterFault::Silent ? "no answer" : "not a number"))
            << Status().toStdString();
        EXPECT_EQ(Readings(), tries);
        EXPECT_TRUE(dlg->IsLocked()) << "the user lets go with the button or Close";
        line->ClearWrites();
        Button(CRemoteControlDlg::IDC_CLOSE)->click();
        ASSERT_TRUE(SpinUntil([&] { return !dlg->isVisible(); }));
        EXPECT_EQ(Frames().back().data, FloatBytes(0.0f));
        meter.SetFault(sim::MeterFault::None);
        dlg.reset();
    }
}

// A meter line that cannot be written stops the step at once, with the reason; a port that cannot
// be opened is said when the window opens, and the window stays usable without a meter.
TEST_F(RemoteControl, MeterLineFailures) {
    auto meterLine = vmc::SimulatedLine::Create();
    Open(MeterLine("simulated", 0), [meterLine] { return meterLine->CreatePort(); });
    ASSERT_TRUE(dlg->MeterOpen());
    ASSERT_TRUE(SpinUntil([&] { return Status().contains("no answer"); })) << "the identity goes unanswered";
    meterLine->SetWriteFails(true, EIO);
    Button(CRemoteControlDlg::IDC_CALIBRATION)->click();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->IsCalibrating(); }));
    EXPECT_FALSE(Status().isEmpty());
    EXPECT_NE(Status(), "교정중...");
    ASSERT_TRUE(SpinUntil([&] { return !FixedCurrent() && WaitIdle(); }))
        << "a calibration that stops lets the fixed current go";
    EXPECT_TRUE(Button(CRemoteControlDlg::IDC_CALIBRATION)->isEnabled());
    dlg.reset();

    Boxes().Clear();
    Open(MeterLine(""));
    EXPECT_FALSE(dlg->MeterOpen());
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{QStringLiteral("Com24 사용중")});
    Button(CRemoteControlDlg::IDC_MEASURE)->click();
    ASSERT_TRUE(SpinUntil([&] { return Status().contains("Com24 is not open"); }));
    EXPECT_EQ(Frames().back().command, 2) << "the transmitter side still works";
}

// The transmitter lets the window down: a refusal or silence stops the step with the reason, and
// the window still closes.
TEST_F(RemoteControl, TransmitterFailuresStopTheStep) {
    OpenOnMeter();
    loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->faults.refuse = -1; });
    Button(CRemoteControlDlg::IDC_CALIBRATION)->click();
    ASSERT_TRUE(SpinUntil([&] { return Status().contains("refused command 40"); }));
    EXPECT_FALSE(dlg->IsCalibrating());
    dlg.reset();

    OpenOnMeter();
    loop.With([](sim::SimLoop& l) {
        l.AtAddress(0)->faults.refuse = 0;
        return l.AtAddress(0)->faults.silent = -1;
    });
    Boxes().Clear();
    Button(CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
    ASSERT_TRUE(SpinUntil([&] { return Status() == "No answer from the transmitter"; }, 20000));
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{QStringLiteral("No Response!")});
    Button(CRemoteControlDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->isVisible(); }, 20000)) << "the release goes unanswered too";
    dlg.reset();

    // No link at all: said at once, and the window closes.
    OpenOnMeter();
    host->Comm().Disconnect();
    Button(CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
    EXPECT_EQ(Status(), "The HART port is not open");
    EXPECT_FALSE(dlg->Stepping());
    Button(CRemoteControlDlg::IDC_CLOSE)->click();
    EXPECT_FALSE(dlg->isVisible());
}

namespace {

class RemoteControlProgram : public ShellTest {};

} // namespace

// As an administrator gets there: vmc70-admin --simulate with a transmitter whose output is off,
// a real search, Search > "Remote Control", the setup (first without a port), the meter's port of
// the program's map, then the two-point trim against the simulated meter in series with the loop.
TEST_F(RemoteControlProgram, AdministratorTrimsTheLoopFromTheMenu) {
    ASSERT_TRUE(StartSimulatedAdmin("[device1]\nmodel=KP510\ntag=PT-DAC\ndacerror=0.012\ndacgain=0.999\n"));
    EXPECT_TRUE(app->PortMap().PathFor(CVMC70App::kSimulatedMeterCom).startsWith("/dev/pts/"));
    Search();
    ASSERT_EQ(TreeRows(), QStringList{"00: PT-DAC  "});
    auto analogAt = [&](float digital) {
        return app->SimulatedLoop()->With([&](sim::SimLoop& l) {
            sim::SimDevice& d = *l.AtAddress(0);
            const auto kept = d.fixedCurrent;
            d.fixedCurrent = digital;
            const double mA = d.TakeSample().current;
            d.fixedCurrent = kept;
            return mA;
        });
    };
    EXPECT_NEAR(analogAt(4.0f), 4.008, 1e-4);

    QAction* item = MenuAction(res::ID_REMOTE_CONTROL);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Remote Control");
    EXPECT_TRUE(item->isEnabled());

    QStringList ports;
    QString maker, status;
    auto chooseMeter = [&](CRemoteSetupDlg& d) {
        Child<QRadioButton>(d, CRemoteSetupDlg::IDC_MULTIMETER)->click();
        auto* port = Child<QComboBox>(d, CRemoteSetupDlg::IDC_PORT);
        for (int i = 0; i < port->count(); ++i)
            ports << port->itemText(i);
        port->setCurrentIndex(port->findData(CVMC70App::kSimulatedMeterCom));
        WhenDialogOpens<CRemoteControlDlg>([&](CRemoteControlDlg& r) {
            auto* makerBox = Child<QLineEdit>(r, CRemoteControlDlg::IDC_MAKER);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !makerBox->text().isEmpty(); }, 10000));
            maker = makerBox->text();
            Child<QPushButton>(r, CRemoteControlDlg::IDC_CALIBRATION)->click();
            auto* statusText = Child<QLabel>(r, CRemoteControlDlg::IDC_STATUS);
            EXPECT_TRUE(QTest::qWaitFor([&] { return statusText->text() == "교정 완료"; }, 30000));
            status = statusText->text();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !r.HoldsFixedCurrent(); }, 10000));
            Child<QPushButton>(r, CRemoteControlDlg::IDC_CLOSE)->click();
        });
        Child<QPushButton>(d, CRemoteSetupDlg::IDC_APPLY)->click();
    };
    // "Apply" with the port row "Close" asks for a port and shows the setup again.
    WhenDialogOpens<CRemoteSetupDlg>([&](CRemoteSetupDlg& d) {
        EXPECT_EQ(Child<QComboBox>(d, CRemoteSetupDlg::IDC_PORT)->currentText(), "Close");
        EXPECT_TRUE(Child<QRadioButton>(d, CRemoteSetupDlg::IDC_DHI)->isChecked());
        WhenDialogOpens<CRemoteSetupDlg>(chooseMeter);
        Child<QPushButton>(d, CRemoteSetupDlg::IDC_APPLY)->click();
    });
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("ComPort를 설정해주세요")});
    EXPECT_TRUE(ports.contains(QStringLiteral("Com %1").arg(CVMC70App::kSimulatedMeterCom)))
        << ports.join(", ").toStdString();
    EXPECT_EQ(maker.toStdString(), sim::SerialMultimeter::kMaker);
    EXPECT_EQ(status, "교정 완료");
    EXPECT_NEAR(analogAt(4.0f), 4.0, CRemoteControlDlg::kTolerance);
    EXPECT_NEAR(analogAt(20.0f), 20.0, CRemoteControlDlg::kTolerance);
    EXPECT_FALSE(
        app->SimulatedLoop()->With([](sim::SimLoop& l) { return l.AtAddress(0)->fixedCurrent.has_value(); }));
    EXPECT_EQ(app->SimulatedLoop()->Collisions(), 0);

    // The next time the setup shows the choices of this time.
    bool shownAgain = false;
    WhenDialogOpens<CRemoteSetupDlg>([&](CRemoteSetupDlg& d) {
        shownAgain = Child<QRadioButton>(d, CRemoteSetupDlg::IDC_MULTIMETER)->isChecked() &&
                     Child<QComboBox>(d, CRemoteSetupDlg::IDC_PORT)->currentData().toInt() ==
                         CVMC70App::kSimulatedMeterCom &&
                     Child<QComboBox>(d, CRemoteSetupDlg::IDC_FLOW)->currentText() == "DTR/DSR";
        Child<QPushButton>(d, CRemoteSetupDlg::IDC_CANCEL)->click();
    });
    item->trigger();
    EXPECT_TRUE(shownAgain);
}

// benchsim as its own process: its serial meter on one pty reads the analog output of the
// transmitter on its HART loop, on another pty.
TEST(RemoteControlOnBenchsim, LocksAndTrimsThroughThePtys) {
    QTemporaryDir dir;
    BenchsimProcess bench(dir.filePath(QStringLiteral("bench.sock")),
                          {QStringLiteral("--serial-meter"), QStringLiteral("--hart-device"),
                           QStringLiteral("KP510,address=0,dacerror=0.012,dacgain=0.999")});
    const QString meterPath = bench.PortPath(24), hartPath = bench.PortPath(25);
    ASSERT_FALSE(hartPath.isEmpty()) << qPrintable(bench.Settings());
    Boxes().Clear();
    CStandalonePageHost host;
    host.Comm().SetPortPath(hartPath.toStdString());
    ASSERT_EQ(host.Comm().Connect(), 1) << host.Comm().LastConnectError();
    const auto idle = [&] {
        return SpinUntil([&] {
            const int s = host.Comm().GetComState();
            return s == 0 || s == 5 || s == 6;
        });
    };
    for (int cmd : {0, 13}) {
        host.Comm().SetPollingAddress(0);
        ASSERT_EQ(host.Comm().Request(cmd, 0), 1);
        ASSERT_TRUE(idle());
    }

    CRemoteControlDlg dlg(host, MeterLine(meterPath.toStdString()), kMeterCom);
    dlg.show();
    const auto text = [&](int id) { return Child<QLineEdit>(dlg, id)->text().toStdString(); };
    ASSERT_TRUE(SpinUntil([&] { return !text(CRemoteControlDlg::IDC_MAKER).empty(); }));
    EXPECT_EQ(text(CRemoteControlDlg::IDC_MAKER), sim::SerialMultimeter::kMaker);
    EXPECT_EQ(text(CRemoteControlDlg::IDC_MODEL), sim::SerialMultimeter::kModel);
    const auto status = [&] { return Child<QLabel>(dlg, CRemoteControlDlg::IDC_STATUS)->text(); };
    // Locked, the output is held where the meter reads the target: the fixed value is off it by
    // the output's own error until the trim, and by no more than the band after it.
    const auto lock = [&](std::size_t button) {
        const float target = CRemoteControlDlg::kLockCurrents[button];
        QPushButton* b = Child<QPushButton>(dlg, CRemoteControlDlg::IDC_LOCK_5 + static_cast<int>(button));
        b->click();
        EXPECT_TRUE(SpinUntil([&] { return status() == "유지"; }, 30000)) << target;
        const float correction = dlg.Correction();
        b->click();
        EXPECT_TRUE(SpinUntil([&] { return !dlg.IsLocked() && idle(); }, 10000)) << target;
        return correction;
    };
    const auto untrimmed = [](std::size_t button) {
        const float target = CRemoteControlDlg::kLockCurrents[button];
        return (target - 0.012f) / 0.999f - target;
    };
    EXPECT_EQ(CRemoteControlDlg::kLockCurrents[2], 12.0f);
    EXPECT_NEAR(lock(2), 0.0f, CRemoteControlDlg::kTolerance) << "the two errors cancel at 12 mA";
    for (std::size_t button : {0u, 4u})
        EXPECT_NEAR(lock(button), untrimmed(button), CRemoteControlDlg::kTolerance) << button;

    Child<QPushButton>(dlg, CRemoteControlDlg::IDC_CALIBRATION)->click();
    ASSERT_TRUE(SpinUntil([&] { return status() == "교정 완료"; }, 60000)) << qPrintable(status());
    ASSERT_TRUE(SpinUntil([&] { return !dlg.IsCalibrating() && idle(); }, 10000));
    for (std::size_t button : {0u, 4u})
        EXPECT_NEAR(lock(button), 0.0f, CRemoteControlDlg::kTolerance) << "trimmed, " << button;

    // "Close" while locked lets the fixed current go before the window goes.
    constexpr int kFixedCurrentBit = 0x08;
    Child<QPushButton>(dlg, CRemoteControlDlg::IDC_LOCK_5 + 2)->click();
    ASSERT_TRUE(SpinUntil([&] { return status() == "유지"; }, 30000));
    EXPECT_NE(host.Comm().GetDeviceStatus() & kFixedCurrentBit, 0);
    Child<QPushButton>(dlg, CRemoteControlDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(SpinUntil([&] { return !dlg.isVisible() && idle(); }, 10000));
    ASSERT_EQ(host.Comm().Request(0, 0), 1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(host.Comm().GetDeviceStatus() & kFixedCurrentBit, 0);
    EXPECT_EQ(bench.State(QStringLiteral("collisions")), 0);
}
