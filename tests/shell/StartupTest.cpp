// Start-up: settings and their defaults, the serial-port map, the single-instance lock and the
// command line.
#include "ShellFixture.h"

#include "bench/links/ModbusPort.h"
#include "shell/ComPortMap.h"
#include "sim/SimLoop.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace testing_support;

namespace {

// Adds nothing to ShellTest; it only gives these start-up tests a suite name of their own.
class StartupTest : public ShellTest {};

// With no settings file, the defaults must reach both the application's fields and the link object
// that StartProgram builds from them. Checking both catches a default that is read but never
// handed on.
TEST_F(StartupTest, WithNoSettingsTheLinkIsSetForCom1FiveAttemptsSecondaryMasterAndTagNames) {
    StartProgram();
    EXPECT_EQ(app->m_nComPort, 1);
    EXPECT_EQ(app->m_nRetryCount, 5);
    EXPECT_EQ(app->m_nMasterType, 1);
    CHartComm& comm = frame->Comm();
    EXPECT_EQ(comm.GetComPort(), 1);
    EXPECT_EQ(comm.GetRetryCount(), 5);
    EXPECT_EQ(comm.GetMasterType(), 1);
    // DetectMode 1 is the tag naming, which is why the Tag menu item is checked and Unique ID is
    // not.
    EXPECT_EQ(frame->DetectMode(), 1);
    EXPECT_TRUE(MenuAction(res::ID_VIEW_TAG)->isChecked());
    EXPECT_FALSE(MenuAction(res::ID_VIEW_UNIQUEID)->isChecked());
    EXPECT_EQ(frame->windowTitle(), "Korvex VMC70 Ver 2.3.33");
    EXPECT_EQ(frame->size(), QSize(880, 700));
    // No device is current before a search: the panes show their templates.
    EXPECT_EQ(frame->StatusPanes().Pane(1)->text(), "Polling:");
    EXPECT_EQ(frame->StatusPanes().Pane(3)->text(), "Retry :");
}

// Every stored value differs from its default, so a key that is ignored would fail here.
TEST_F(StartupTest, StoredSettingsConfigureTheLinkAndTheNaming) {
    {
        // The inner block destroys the QSettings, which writes the values to the file before
        // StartProgram reads it.
        QSettings s(SettingsPath(), QSettings::IniFormat);
        s.setValue("Communication/ComPort", 7);
        s.setValue("Communication/RetryCount", 3);
        // MasterType 0 is inside the 0..1 range that ProfileKeepsEachKeyWithinItsRange shows, so
        // it is kept as stored.
        s.setValue("Communication/MasterType", 0);
        s.setValue("Misc/DetectMode", 2);
    }
    StartProgram();
    EXPECT_EQ(frame->Comm().GetComPort(), 7);
    EXPECT_EQ(frame->Comm().GetRetryCount(), 3);
    EXPECT_EQ(frame->Comm().GetMasterType(), 0);
    // DetectMode 2 selects naming by unique id, so the two menu checks swap compared with the
    // defaults.
    EXPECT_EQ(frame->DetectMode(), 2);
    EXPECT_TRUE(MenuAction(res::ID_VIEW_UNIQUEID)->isChecked());
    EXPECT_FALSE(MenuAction(res::ID_VIEW_TAG)->isChecked());
}

TEST_F(StartupTest, StoredValuesOutsideTheirRangeReadAsTheDefaults) {
    {
        // A file edited by hand: each value would leave the link unusable or retrying for hours.
        QSettings s(SettingsPath(), QSettings::IniFormat);
        // 256 is one past the 1..255 port range, so it reads as 1. RetryCount accepts 1..5, so
        // 30000 reads as 5. MasterType accepts 0 and 1, so 2 reads as 1.
        s.setValue("Communication/ComPort", 256);
        s.setValue("Communication/RetryCount", 30000);
        s.setValue("Communication/MasterType", 2);
    }
    StartProgram();
    // The fallback has to show both in the application's field and in the link's own copy.
    EXPECT_EQ(app->m_nComPort, 1);
    EXPECT_EQ(frame->Comm().GetComPort(), 1);
    EXPECT_EQ(frame->Comm().GetRetryCount(), 5);
    EXPECT_EQ(frame->Comm().GetMasterType(), 1);
}

// Only 1 and 2 choose a naming; any other number is kept as read and changes nothing: no check
// mark, nothing written back, rows named by their tags. A value that is no number reads as 1.
TEST_F(StartupTest, ANamingModeOtherThanTagOrUniqueIdChangesNothing) {
    // Each case gives the text put in the file, the mode that is read, whether Tag ends up
    // checked, and what the file holds after start-up. For "x" the file ends holding "1".
    const struct {
        const char* stored;
        int mode;
        bool tagChecked;
        const char* kept;
    } cases[] = {{"3", 3, false, "3"}, {"0", 0, false, "0"}, {"-7", -7, false, "-7"}, {"x", 1, true, "1"}};
    // A tagged device at polling address 0 makes the naming visible in the tree row after a
    // search.
    loop.AddDevice("KP510", 0, 0x0A01).tag = "PT-1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The temporary QSettings is destroyed at the end of this statement, so the value reaches
        // the file before the program starts.
        QSettings(SettingsPath(), QSettings::IniFormat).setValue("Misc/DetectMode", c.stored);
        StartProgram();
        EXPECT_EQ(frame->DetectMode(), c.mode);
        EXPECT_EQ(MenuAction(res::ID_VIEW_TAG)->isChecked(), c.tagChecked);
        EXPECT_FALSE(MenuAction(res::ID_VIEW_UNIQUEID)->isChecked());
        // The file is read back from disk, which shows whether the program wrote anything while
        // starting.
        EXPECT_EQ(QSettings(SettingsPath(), QSettings::IniFormat).value("Misc/DetectMode").toString(), c.kept);
        ChooseAddresses({0});
        Search();
        // The row is the two-digit polling address, a colon, and the tag padded to 8 characters.
        // Every case expects the tag, so an unknown mode falls back to tag naming.
        EXPECT_EQ(TreeRows(), QStringList{"00: PT-1    "});
        // The program is torn down and the loop stopped before the next iteration, so each case
        // starts from nothing but the settings file.
        app.reset();
        loop.Stop();
    }
}

// GetInt trims blanks and rejects trailing text. It reads anything outside a key's range, or
// anything that overflows an int, as that key's default. For example, " 12 " gives 12, "12x" gives
// 1, and "99999999999" gives 5. DetectMode has no range check here, so 0 is kept, while an empty
// or non-numeric value gives 1.
TEST_F(StartupTest, ProfileKeepsEachKeyWithinItsRange) {
    const struct {
        const CProfileKey& key;
        const char* stored;
        int read;
    } cases[] = {{profile::kComPort, "255", 255},   {profile::kComPort, "0", 1},       {profile::kComPort, "257", 1},
                 {profile::kComPort, " 12 ", 12},   {profile::kComPort, "12x", 1},     {profile::kRetryCount, "1", 1},
                 {profile::kRetryCount, "0", 5},    {profile::kRetryCount, "6", 5},    {profile::kRetryCount, "-1", 5},
                 {profile::kMasterType, "0", 0},    {profile::kMasterType, "-1", 1},   {profile::kDetectMode, "2", 2},
                 {profile::kDetectMode, "0", 0},    {profile::kDetectMode, "", 1},     {profile::kDetectMode, "x", 1},
                 {profile::kRetryCount, "99999999999", 5}};
    for (const auto& c : cases) {
        // Joins the key's section and name with a slash, which is how QSettings addresses an INI
        // group and key.
        const QString key = QStringLiteral("%1/%2").arg(c.key.section, c.key.name);
        // Writes through the profile's own store, so GetInt sees the value with no reload of the
        // file.
        Profile()->Store().setValue(key, c.stored);
        EXPECT_EQ(Profile()->GetInt(c.key), c.read) << qPrintable(key) << " = \"" << c.stored << "\"";
    }
}

// Only COM21 (absolute) and com22 (bare name, lower-case key) are accepted. Relative paths, "..",
// resource paths, empty values, numbers outside 1..255 and keys not of the form COMn are all
// dropped.
TEST_F(StartupTest, ExplicitPortsNameAnAbsolutePathOrADeviceOfTheDeviceFolder) {
    {
        QSettings s(SettingsPath(), QSettings::IniFormat);
        s.setValue("Ports/COM21", "/dev/ttyXR0");
        s.setValue("Ports/com22", "ttyXR1");       // a bare name: a device of the device folder
        s.setValue("Ports/COM23", "serial/ttyXR2"); // relative to wherever the program started
        s.setValue("Ports/COM24", "..");
        s.setValue("Ports/COM26", ":/ttyXR7"); // what Qt takes for an absolute resource path
        s.setValue("Ports/COM25", "");
        s.setValue("Ports/COM0", "/dev/ttyXR3");
        s.setValue("Ports/COM256", "/dev/ttyXR4");
        s.setValue("Ports/Modem", "/dev/ttyXR6");
    }
    // The application is made but not started, so only the port enumeration runs.
    app = MakeApp();
    app->EnumerateComPorts();
    EXPECT_EQ(app->m_nComPortList, (std::vector<int>{21, 22}));
    // A bare name is resolved inside the test's own dev folder, not the system's.
    EXPECT_EQ(app->PortMap().PathFor(22), dir.filePath("dev") + "/ttyXR1");
    // With COM23 refused, PathFor falls back to the numbering rule. For a number in no named range
    // the rule gives ttyS with one less, so 23 becomes ttyS22.
    EXPECT_EQ(app->PortMap().PathFor(23), dir.filePath("dev") + "/ttyS22") << "the rule's guess, not the relative path";
}

// The mapping works by ranges. ttyS0–9 become 1–10. ttyUSB0–4 become 11–15 and ttyACM0–4 become
// 16–20. ttyUSB5–99 become 100 plus the index, and ttyACM5–55 become 200 plus the index. Every
// other name gives 0: leading zeros, non-ASCII digits, an index that overflows, ttyS10, and
// unknown prefixes.
TEST_F(StartupTest, KernelNamesMapToComNumbers) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"ttyS0", 1},      {"ttyS1", 2},          {"ttyS9", 10},    {"ttyS10", 0},     {"ttyUSB0", 11},
                 {"ttyUSB4", 15},   {"ttyUSB5", 105},      {"ttyUSB12", 112}, {"ttyUSB99", 199}, {"ttyUSB100", 0},
                 {"ttyACM0", 16},   {"ttyACM4", 20},       {"ttyACM5", 205}, {"ttyACM55", 255}, {"ttyACM56", 0},
                 {"tty0", 0},       {"ttyAMA0", 0},        {"pts", 0},       {"ttyS00", 0},     {"ttyUSB01", 0},
                 {"ttyUSB05", 0},   {"ttyUSB٣", 0},        {"ttyUSB99999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CComPortMap::NumberForDevice(QString::fromUtf8(c.name)), c.number) << c.name;
}

TEST_F(StartupTest, PortMapOffersTheFirstBuiltInPortAndAdaptersWithTheirPaths) {
    // The test builds a fake sys folder and dev folder inside its temporary directory, so no real
    // hardware is read.
    const QString sys = dir.filePath("sys"), dev = dir.filePath("dev");
    // Creates sys/<name>, writes an optional type file, and adds a device subfolder only when the
    // entry stands for a present device.
    auto makePort = [&](const QString& name, const char* type, bool device) {
        QDir(sys).mkpath(name);
        if (type) {
            QFile f(sys + "/" + name + "/type");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(type);
        }
        if (device)
            QDir(sys).mkpath(name + "/device");
    };
    makePort("ttyS0", "4\n", true);   // a real UART
    makePort("ttyS1", "4\n", true);   // second built-in port: not offered
    makePort("ttyS2", "0\n", true);   // an empty slot
    // ttyUSB and ttyACM entries are offered on their device folder alone, with no type file
    // needed.
    makePort("ttyUSB0", nullptr, true);
    makePort("ttyACM1", nullptr, true);
    makePort("ttyUSB3", nullptr, false); // a leftover without a device
    makePort("tty0", nullptr, true);
    QDir(dev).mkpath("serial/by-id");
    // The relative target ../../ttyUSB0 resolves from dev/serial/by-id to dev/ttyUSB0. This lets
    // the map attach the link's name to COM11.
    ASSERT_TRUE(QFile::link("../../ttyUSB0", dev + "/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"));
    {
        QSettings s(SettingsPath(), QSettings::IniFormat);
        s.setValue("Ports/COM21", "/dev/ttyXR0");
    }
    app = MakeApp();
    app->EnumerateComPorts();
    // The list holds the first built-in port, then each adapter by its number (ttyUSB0 gives 11,
    // ttyACM1 gives 17), then the explicit COM21. ttyS2 (type 0), ttyUSB3 (no device) and tty0
    // (number 0) are left out.
    EXPECT_EQ(app->m_nComPortList, (std::vector<int>{1, 11, 17, 21}));
    const CComPortMap& map = app->PortMap();
    EXPECT_EQ(map.PathFor(1), dev + "/ttyS0");
    EXPECT_EQ(map.PathFor(11), dev + "/ttyUSB0");
    EXPECT_EQ(map.Find(11)->byIdName, "usb-FTDI_FT232R_A50285BI-if00-port0");
    EXPECT_EQ(map.PathFor(17), dev + "/ttyACM1");
    EXPECT_EQ(map.PathFor(21), "/dev/ttyXR0");
    EXPECT_EQ(map.PathFor(2), dev + "/ttyS1") << "not offered, but still reachable by number";
    // Nothing exists for ttyUSB2, yet the number still maps to its path by the rule.
    EXPECT_EQ(map.PathFor(13), dev + "/ttyUSB2");
}

// A bench with more adapters than the first five of a kind: each gets a number of its own, the
// first ones keep theirs, and the list follows the kernel's order whatever order the folder gives.
TEST_F(StartupTest, EveryAdapterOfABenchGetsANumberAndTheListKeepsTheKernelsOrder) {
    const QString dev = dir.filePath("dev");
    // The sys folder does not exist, so only what Take is given builds the map.
    CComPortMap map(dir.filePath("none"), dev);
    map.SetExplicit(21, "/dev/ttyXR0");
    std::vector<CTtyListing> ttys;
    // The names are deliberately out of kernel order, to show that the map sorts them.
    for (const char* name : {"ttyACM6", "ttyUSB10", "ttyUSB2", "ttyS0", "ttyACM0", "ttyUSB7", "ttyUSB0", "ttyACM5",
                             "ttyUSB1", "ttyUSB3", "ttyUSB4", "ttyUSB5", "ttyUSB6", "ttyS3"})
        ttys.push_back({name, true, QString(name).startsWith("ttyS"), "4\n"});
    // The by-id list pairs a link name with its target. Here the target is ttyUSB7, which becomes
    // 107.
    map.Take(ttys, {{"usb-FTDI_FT232R_B7-if00-port0", "../../ttyUSB7"}});
    // The order follows ttyS, then ttyUSB, then ttyACM, each by kernel index. ttyS0 gives 1 and
    // ttyS3 is not offered. USB0–4 give 11–15, and USB5, 6, 7 and 10 give 105, 106, 107 and 110.
    // ACM0 gives 16, and ACM5 and 6 give 205 and 206. The explicit 21 comes last.
    EXPECT_EQ(map.Numbers(), (std::vector<int>{1, 11, 12, 13, 14, 15, 105, 106, 107, 110, 16, 205, 206, 21}));
    EXPECT_EQ(map.PathFor(107), dev + "/ttyUSB7");
    EXPECT_EQ(map.Find(107)->byIdName, "usb-FTDI_FT232R_B7-if00-port0");
    EXPECT_EQ(map.PathFor(110), dev + "/ttyUSB10");
    EXPECT_EQ(map.PathFor(206), dev + "/ttyACM6");
    EXPECT_EQ(map.PathFor(13), dev + "/ttyUSB2") << "the first five keep their numbers";
    EXPECT_EQ(map.PathFor(150), dev + "/ttyUSB50") << "not plugged in, but reachable by number";
    EXPECT_EQ(map.PathFor(255), dev + "/ttyACM55");
    EXPECT_EQ(map.PathFor(21), "/dev/ttyXR0");

    // A number the settings give to a device of their own is that device, listed with the others
    // the settings name.
    map.SetExplicit(12, "/dev/ttyXR1");
    // Take is run again after the new explicit entry, so the map is rebuilt with it.
    map.Take(ttys, {});
    EXPECT_EQ(map.PathFor(12), "/dev/ttyXR1");
    // 12 leaves the ttyUSB run and joins the explicit entries, which are listed in ascending
    // number ahead of 21.
    EXPECT_EQ(map.Numbers(), (std::vector<int>{1, 11, 13, 14, 15, 105, 106, 107, 110, 16, 205, 206, 12, 21}));
}

TEST_F(StartupTest, PortListStopsAt49Numbers) {
    // Both folders are missing, so only the explicit entries fill the list.
    CComPortMap map(dir.filePath("none"), dir.filePath("none"));
    // Sixty explicit ports, numbered 101 to 160, are added.
    for (int n = 1; n <= 60; ++n)
        map.SetExplicit(100 + n, QStringLiteral("/dev/pts/%1").arg(n));
    // The list is cut after 49 entries, so it ends at 101 + 48 = 149.
    EXPECT_EQ(map.Numbers().size(), 49u);
    EXPECT_EQ(map.Numbers().back(), 149);
}

TEST_F(StartupTest, ASecondCopyEndsSilentlyWithoutAWindow) {
    loop.AddDevice("KP510", 0, 1);
    // The simulated loop serves the peer end of the test line, so the first copy finds a device
    // when it starts.
    loop.Start(line->PeerFd());
    auto first = MakeApp();
    first->SetPortFactory([this] { return line->CreatePort(); });
    // A non-zero result from InitInstance means the program goes on to run.
    ASSERT_NE(first->InitInstance({"vmc70"}), 0);
    ASSERT_NE(first->MainFrame(), nullptr);
    // Any message boxes from the first copy are dropped, so the check below sees only the second
    // copy's.
    Boxes().Clear();

    auto second = MakeApp();
    // The second copy returns 0 with exit code 0, opens no frame and shows no message box.
    EXPECT_EQ(second->InitInstance({"vmc70"}), 0);
    EXPECT_EQ(second->ExitCode(), 0);
    EXPECT_EQ(second->MainFrame(), nullptr);
    EXPECT_TRUE(Boxes().Boxes().empty());

    first.reset(); // the lock goes with the first copy
    auto third = MakeApp();
    third->SetPortFactory([this] { return line->CreatePort(); });
    // Once the first copy is gone, a new one can take the lock and start.
    EXPECT_NE(third->InitInstance({"vmc70"}), 0);
}

// In-process runs: each case must stop before any window is made. Exit code 2 marks a command-line
// mistake.
TEST_F(StartupTest, CommandLine) {
    struct Case {
        QStringList args;
        int runs;
        int exitCode;
    };
    const Case cases[] = {
        {{"vmc70", "--help"}, 0, 0},
        {{"vmc70", "--bogus"}, 0, 2},
        {{"vmc70", "loop.ini"}, 0, 2}, // a loop file only goes with --simulate
        {{"vmc70", "--simulate", dir.filePath("missing.ini")}, 0, 2},
    };
    for (const Case& c : cases) {
        auto a = MakeApp();
        // Only whether the result is zero is compared, not its value.
        EXPECT_EQ(a->InitInstance(c.args) != 0, c.runs != 0) << c.args.join(' ').toStdString();
        EXPECT_EQ(a->ExitCode(), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(a->MainFrame(), nullptr);
    }
}

// The programs themselves on a machine without a display: --help and a wrong command line are
// answered on the terminal, with no window system needed.
TEST_F(StartupTest, HelpAndCommandLineMistakesNeedNoDisplay) {
    QFile bad(dir.filePath("bad.ini"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Address 99 is outside the accepted range, as SimConfigWords also shows, so loading the file
    // fails on [device1].
    bad.write("[device1]\nmodel=KP510\naddress=99\n");
    bad.close();
    struct Case {
        QStringList args;
        int exitCode;
        QString out; // start of stdout
        QString err; // part of stderr
    };
    // "%1" in the expected output is filled in with the program's file name.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: %1 [--simulate [FILE] | --port PATH]", ""},
        {{"-h"}, 0, "Usage: %1 ", ""},
        {{"--bogus"}, 2, "", "vmc70: Unknown option 'bogus'."},
        {{"loop.ini"}, 2, "", "vmc70: unexpected argument \"loop.ini\""},
        {{"--port"}, 2, "", "vmc70: Missing value after '--port'."},
        {{"--bench-dir"}, 2, "", "vmc70: Missing value after '--bench-dir'."},
        {{"--simulate", dir.filePath("missing.ini")}, 2, "", "missing.ini: cannot read the file"},
        {{"--simulate", bad.fileName()}, 2, "", "bad.ini [device1]"},
    };
    // Without these variables no window system can be reached, so any attempt to open one would
    // make the child fail.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    // The runtime folder is set to the test's own temporary folder.
    env.insert("XDG_RUNTIME_DIR", dir.path());
    // The same cases run against both built programs.
    for (const char* program : {VMC70_PATH, VMC70_ADMIN_PATH}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 %2").arg(QFileInfo(program).fileName(), c.args.join(' ')).toStdString());
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, c.args);
            // The wait allows up to 30 seconds for the child to finish.
            ASSERT_TRUE(p.waitForFinished(30000));
            const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
            if (!c.out.isEmpty()) {
                EXPECT_TRUE(out.startsWith(c.out.arg(QFileInfo(program).fileName()))) << out.toStdString();
                // The help text of both programs must also list the --simulate option.
                EXPECT_TRUE(out.contains("--simulate [FILE]  talk to simulated transmitters"));
            }
            if (!c.err.isEmpty()) {
                EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
            }
            // A successful run must write nothing at all to stderr.
            if (c.exitCode == 0) {
                EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            }
        }
    }
}

TEST_F(StartupTest, PortGivenOnTheCommandLineReplacesTheConfiguredOne) {
    auto a = MakeApp();
    // The port path does not exist, yet the program still starts and uses that path in place of
    // the configured port.
    ASSERT_NE(a->InitInstance({"vmc70", "--port", dir.filePath("no-such-tty")}), 0);
    EXPECT_EQ(a->MainFrame()->Comm().CurrentPortName(), dir.filePath("no-such-tty").toStdString());
    EXPECT_FALSE(a->MainFrame()->Comm().IsConnected());
    EXPECT_TRUE(Boxes().Boxes().empty()) << "a failed connection at start-up is not reported";
    // With no link, the device tree's root reads "Offline".
    EXPECT_EQ(a->MainFrame()->DeviceTreeView()->Root()->text(0), "Offline");
}

TEST_F(StartupTest, SimulateRunsTheDefaultLoopOrALoopFile) {
    auto a = MakeApp();
    ASSERT_NE(a->InitInstance({"vmc70", "--simulate"}), 0);
    CMainFrame* f = a->MainFrame();
    // --simulate with no file gives a connected link to the built-in loop.
    EXPECT_TRUE(f->Comm().IsConnected());
    f->OnCommand(res::ID_SEARCH_DEVICE);
    EXPECT_EQ(f->Comm().GetDeviceCount(), 7) << "six Korvex transmitters and one foreign device";
    // The first program is released before the second starts, and with it the single-instance lock
    // shown in ASecondCopyEndsSilentlyWithoutAWindow.
    a.reset();

    QFile file(dir.filePath("loop.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A loop file with a single device at address 3.
    file.write("[device1]\nmodel=KT410\naddress=3\ntag=TT-9\n");
    file.close();
    auto b = MakeApp();
    ASSERT_NE(b->InitInstance({"vmc70", "--simulate", file.fileName()}), 0);
    b->MainFrame()->OnCommand(res::ID_SEARCH_DEVICE);
    CLeftView* tree = b->MainFrame()->DeviceTreeView();
    ASSERT_EQ(tree->Root()->childCount(), 1);
    EXPECT_EQ(tree->Root()->child(0)->text(0), "03: TT-9    ") << "the tag as the device keeps it, 8 characters";
}

// Loop-file devices with a bench position are behind the relays of the program's own simulated
// bench: a search finds only the one whose relay is on.
TEST_F(StartupTest, SimulateCarriesPositionedTransmittersOnTheBenchRelays) {
    QFile file(dir.filePath("bench.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[device1]\nmodel=KP510\nposition=0\ntag=PT-A\n[device2]\nmodel=KP510\nposition=1\ntag=PT-B\n");
    file.close();
    auto a = MakeApp();
    ASSERT_NE(a->InitInstance({"vmc70", "--simulate", file.fileName()}), 0);
    CLeftView* tree = a->MainFrame()->DeviceTreeView();
    a->MainFrame()->OnCommand(res::ID_SEARCH_DEVICE);
    // A search before any relay is switched on must find nothing.
    EXPECT_EQ(tree->Root()->childCount(), 0) << "no relay on: nobody answers";

    bench::CModbusPort relays;
    std::string error;
    // The simulated bench's relay bank is reached through the path that the port map gives COM22.
    ASSERT_TRUE(relays.Open(a->PortMap().PathFor(22).toStdString(), bench::kRelayBankBaud, &error)) << error;
    // Relay 1 switches in the device at position 1, which is PT-B.
    ASSERT_TRUE(relays.SelectRelay(1, &error)) << error;
    // The relay write has no answer; the search's first request may overtake it, so search until
    // the relay has been taken.
    ASSERT_TRUE(SpinUntil([&] {
        a->MainFrame()->OnCommand(res::ID_SEARCH_DEVICE);
        return tree->Root()->childCount() > 0;
    }));
    ASSERT_EQ(tree->Root()->childCount(), 1);
    // The device behind the relay answers at polling address 00.
    EXPECT_EQ(tree->Root()->child(0)->text(0), "00: PT-B    ");
    // No two devices answered at once, so only one device was switched onto the line.
    EXPECT_EQ(a->SimulatedLoop()->Collisions(), 0);
}

} // namespace

namespace {

class BenchFolderStartup : public ShellTest {};

// The bench's files go where the command line says, else where the setting says.
TEST_F(BenchFolderStartup, TheCommandLineOptionOverridesTheSetting) {
    {
        QSettings s(SettingsPath(), QSettings::IniFormat);
        s.setValue("Bench/DataFolder", dir.filePath("line1"));
    }
    loop.AddDevice("KP510", 0, 1);
    loop.Start(line->PeerFd());
    {
        // The Admin variant is the one started here as vmc70-admin.
        auto a = MakeApp(ProgramVariant::Admin);
        a->SetPortFactory([this] { return line->CreatePort(); });
        ASSERT_NE(a->InitInstance({"vmc70-admin"}), 0);
        // With no command-line option, the stored Bench/DataFolder setting is used.
        EXPECT_EQ(a->BenchFolder(), dir.filePath("line1"));
    }
    auto a = MakeApp(ProgramVariant::Admin);
    a->SetPortFactory([this] { return line->CreatePort(); });
    ASSERT_NE(a->InitInstance({"vmc70-admin", "--bench-dir", dir.filePath("station2")}), 0);
    // The --bench-dir option wins over the stored setting.
    EXPECT_EQ(a->BenchFolder(), dir.filePath("station2"));
    auto b = MakeApp();
    // A --bench-dir with no folder stops start-up with exit code 2.
    EXPECT_EQ(b->InitInstance({"vmc70", "--bench-dir"}), 0) << "the option needs its folder";
    EXPECT_EQ(b->ExitCode(), 2);
}

} // namespace
