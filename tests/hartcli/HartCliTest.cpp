// hartcli end to end: search, identify, read, raw and monitor as separate processes, on the
// in-process simulated loop and on hartsim behind a pseudo-terminal.
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Result of one finished hartcli process: its exit code, whether it ended normally, and everything
// it wrote to stdout and stderr. The output is read only after the process has ended.
struct CliRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
    // Parses each non-empty stdout line as one JSON value, in order. A line that is not complete
    // JSON makes nlohmann's parse throw, which fails the test, so every caller also checks that
    // the output is one object a line.
    std::vector<Json> objects() const {
        std::vector<Json> all;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            all.push_back(Json::parse(line.toStdString()));
        return all;
    }
    // Non-empty stdout lines for the text output; blank lines are dropped, so line counts count
    // content only.
    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Children run on the test time scale, so attempts at empty addresses are short.
QProcessEnvironment ChildEnvironment() {
    // Starts from the test's own environment so everything else reaches the child unchanged, and
    // only adds the time scale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMC70_TIME_SCALE"), QStringLiteral("0.05"));
    return env;
}

// Gives the child the scaled environment before starting it; a child not started within 10 s fails
// the test with the program path in the message.
void Start(QProcess& p, const char* program, const QStringList& args) {
    p.setProcessEnvironment(ChildEnvironment());
    p.start(QString::fromLocal8Bit(program), args);
    ASSERT_TRUE(p.waitForStarted(10000)) << program;
}

// Waits up to 60 s. The wait is an EXPECT, so a child still running is reported, yet the fields
// are still filled from whatever QProcess holds.
CliRun Finish(QProcess& p) {
    CliRun r;
    EXPECT_TRUE(p.waitForFinished(60000)) << "hartcli did not end";
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs the program at HARTCLI_PATH with the arguments as given: one new process per call, started
// and finished here.
CliRun Hartcli(const QStringList& args) {
    QProcess p;
    Start(p, HARTCLI_PATH, args);
    return Finish(p);
}

// Prepends --simulate so the run uses hartcli's in-process simulated loop rather than a port. Each
// call is a fresh process, so its loop starts from power-up every time.
CliRun Simulated(const QStringList& args) { return Hartcli(QStringList{QStringLiteral("--simulate")} + args); }

// Returns the keys in the order the object holds them. ordered_json keeps insertion order, so
// comparing this list checks both which fields hartcli prints and their order.
std::vector<std::string> Keys(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    return keys;
}

// hartsim on a pseudo-terminal (its default loop unless devices are given); the first line it
// prints is the path.
class HartsimTest : public ::testing::Test {
protected:
    // Devices() is virtual and called from SetUp, after construction, so a derived fixture's
    // override decides hartsim's loop.
    void SetUp() override { StartHartsim(Devices()); }
    // Each device spec goes as its own --device option after the fixture's Options(). The first
    // line hartsim prints is then taken as the pseudo-terminal path, which must start with /dev/
    // before any test uses it.
    void StartHartsim(const QStringList& devices) {
        QStringList args = Options();
        for (const QString& d : devices)
            args << QStringLiteral("--device") << d;
        Start(sim, HARTSIM_PATH, args);
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        port = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(port.startsWith(QLatin1String("/dev/"))) << port.toStdString();
    }
    // Empty by default: no --device options, so hartsim runs its default loop, and no extra
    // options.
    virtual QStringList Devices() const { return {}; }
    virtual QStringList Options() const { return {}; }
    // terminate() asks hartsim to end; it must finish within 10 s with exit code 0, so a hartsim
    // that crashed or hung during the test fails it here.
    void TearDown() override {
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 0);
    }
    // Every run in these fixtures talks to the one hartsim started in SetUp, so device state (the
    // cold start flag, a fixed current) carries from one hartcli run to the next within a test.
    CliRun Run(const QStringList& args) { return Hartcli(QStringList{"--port", port} + args); }
    QProcess sim;
    QString port;
};

// Devices of other makers' habits on hartsim: one in burst mode, one that answers with the next
// command number, one that answers with another device's address, one of revision 7.
class OtherMakersTest : public HartsimTest {
protected:
    // One spec per string, each passed as its own --device option; the tests of this fixture ask
    // addresses 0, 1, 2 and 5.
    QStringList Devices() const override {
        return {"KT410,address=2,id=0x00B202,burst=1", "KP510,address=0,wrongcommand=-1",
                "KP520,address=1,wrongaddress=-1", "3051,address=5,universal=7"};
    }
};

// A paced loop whose device at 0 bursts command 3 (its frames take about half the line) and a
// device at 1 that is only asked.
class BurstLoopTest : public HartsimTest {
protected:
    // The burst device's id 0x00A101 reappears as the last three bytes "00 A1 01" of the address
    // that listen reports.
    QStringList Devices() const override {
        return {"KP510,address=0,id=0x00A101,burstperiod=600,burstcommand=3", "KT410,address=1,id=0x00B201"};
    }
    QStringList Options() const override { return {"--pace"}; }
};

} // namespace

TEST_F(BurstLoopTest, ListenPrintsTheBurstFramesAndRequestsGetTheirOwnAnswers) {
    // One attempt per request: a burst frame taken for the answer would fail it.
    const CliRun raw = Run({"--json", "--retries", "1", "raw", "1", "3", "--repeat", "8"});
    // Eight requests to device 1 while device 0 bursts: each answer must come from address 1 for
    // command 3 with no error field, so no burst frame was taken for an answer.
    ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString() << raw.out.toStdString();
    const auto answers = raw.objects();
    ASSERT_EQ(answers.size(), 8u);
    for (const Json& a : answers) {
        EXPECT_EQ(a["address"], 1);
        EXPECT_EQ(a["command"], 3);
        EXPECT_FALSE(a.contains("error")) << a.dump();
    }

    // listen prints JSON lines even without --json, one object a frame; --count 3 ends it after
    // three. Nothing is asked meanwhile, so every frame heard is device 0's burst.
    const CliRun listen = Run({"listen", "--count", "3"});
    ASSERT_EQ(listen.exitCode, 0) << listen.err.toStdString();
    const auto frames = listen.objects();
    ASSERT_EQ(frames.size(), 3u) << listen.out.toStdString();
    for (const Json& f : frames) {
        // The exact field order of a heard frame.
        EXPECT_EQ(Keys(f), (std::vector<std::string>{"time", "delimiter", "address", "burst", "burst_mode",
                                                     "from_device", "command", "response_code", "device_status",
                                                     "data", "check_ok", "pv"}));
        EXPECT_EQ(f["delimiter"], "0x81");
        // The same bytes as this device's unique id "06 6B 00 A1 01" in the search test, with 0xC0
        // set in the first byte: 0x06 | 0xC0 = 0xC6.
        EXPECT_EQ(f["address"], "C6 6B 00 A1 01");
        EXPECT_EQ(f["burst"], true);
        EXPECT_EQ(f["burst_mode"], true);
        EXPECT_EQ(f["command"], 3);
        EXPECT_EQ(f["response_code"], 0);
        EXPECT_EQ(f["check_ok"], true);
        // Data is printed as hex bytes joined by single spaces, so n bytes take 3n-1 characters:
        // 19 bytes give 56.
        EXPECT_EQ(f["data"].get<std::string>().size(), 19u * 3 - 1) << "current and four variables";
        EXPECT_EQ(f["pv"]["unit"], "kPa");
        // The burst device's primary variable is expected within 5 kPa of 50.
        EXPECT_NEAR(f["pv"]["value"].get<double>(), 50.0, 5.0);
    }
}

TEST_F(HartsimTest, ListenOnAQuietLineSendsNothingAndEndsOnTime) {
    // On the default loop, listen --seconds 2 must exit 0 with nothing on stdout.
    const CliRun r = Run({"listen", "--seconds", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // Nothing was asked, so the first answer the loop gives still reports the cold start.
    const CliRun id = Run({"--json", "identify", "0"});
    ASSERT_EQ(id.exitCode, 0);
    EXPECT_EQ(id.objects().at(0)["device_status"], 0x20);

    // A --seconds value that is not a number and a stray positional argument are both usage
    // errors, exit code 2.
    EXPECT_EQ(Run({"listen", "--seconds", "x"}).exitCode, 2);
    EXPECT_EQ(Run({"listen", "3"}).exitCode, 2);
}

TEST_F(HartsimTest, SearchListsTheLoopWithEachDevicesIdentity) {
    // Search over hartsim's default loop: seven devices at addresses 0 to 6, in address order,
    // each with the identity from its command 0. Expected holds one row per device, compared field
    // by field.
    const CliRun r = Hartcli({"--port", port, "--json", "search"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto devices = r.objects();
    struct Expected {
        int address, manufacturer;
        const char* manufacturerName;
        int deviceType;
        const char* model;
        int deviceId;
        const char* uniqueId;
        const char* tag;
        const char* date;
        int deviceRevision, softwareRevision, hardwareRevision;
    } expected[] = {
        {0, 134, "Norvane Works", 107, "KP510", 0x00A101, "06 6B 00 A1 01", "PT-101  ", "2024-03-14", 3, 12, 16},
        {1, 134, "Norvane Works", 117, "KT410", 0x00B201, "06 75 00 B2 01", "TT-201  ", "2023-11-02", 4, 21, 24},
        {2, 134, "Norvane Works", 97, "KP520", 0x00A302, "06 61 00 A3 02", "PT-302  ", "2024-01-22", 2, 8, 8},
        {3, 134, "Norvane Works", 87, "KF610", 0x00C401, "06 57 00 C4 01", "FT-401  ", "2022-09-30", 2, 9, 16},
        {4, 134, "Norvane Works", 126, "KL710", 0x00D501, "06 7E 00 D5 01", "LT-501  ", "2024-05-07", 1, 4, 8},
        {5, 134, "Norvane Works", 96, "KP510F", 0x00A605, "06 60 00 A6 05", "FT-605  ", "2023-06-19", 3, 12, 16},
        {6, 38, "Rosemount", 6, "3051SOR3051", 0x3051A7, "26 06 30 51 A7", "PT-FRGN ", "2019-04-11", 7, 4, 40},
    };
    // A count mismatch stops the test here, before indexing expected past its end.
    ASSERT_EQ(devices.size(), std::size(expected)) << r.out.toStdString();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Json& d = devices[i];
        const Expected& e = expected[i];
        // The same field order for every device, including the foreign one at address 6.
        EXPECT_EQ(Keys(d), (std::vector<std::string>{"address", "manufacturer", "manufacturer_name", "device_type", "model",
                                                     "device_id", "unique_id", "tag", "descriptor", "date", "revisions",
                                                     "request_preambles", "device_status"}));
        // value() with the default -1 fails plainly if the field is missing, instead of comparing
        // against null.
        EXPECT_EQ(d.value("device_status", -1), 0x20) << "the first answer after power-up: cold start";
        EXPECT_EQ(d["address"], e.address);
        EXPECT_EQ(d["manufacturer"], e.manufacturer);
        EXPECT_EQ(d["manufacturer_name"], e.manufacturerName);
        EXPECT_EQ(d["device_type"], e.deviceType);
        EXPECT_EQ(d["model"], e.model);
        EXPECT_EQ(d["device_id"], e.deviceId);
        EXPECT_EQ(d["unique_id"], e.uniqueId);
        EXPECT_EQ(d["tag"], e.tag);
        // Only the length is checked: every descriptor is 16 characters.
        EXPECT_EQ(d["descriptor"].get<std::string>().size(), 16u);
        EXPECT_EQ(d["date"], e.date);
        // The universal revision is 5 for all seven; the other three revisions come from the
        // table.
        EXPECT_EQ(d["revisions"], (Json{{"universal", 5}, {"device", e.deviceRevision}, {"software", e.softwareRevision},
                                        {"hardware", e.hardwareRevision}}));
        EXPECT_EQ(d["request_preambles"], 5);
    }
}

TEST_F(HartsimTest, MonitorStopsCleanlyOnCtrlC) {
    QProcess cli;
    // A monitor started without --count runs until it is interrupted; readings come every 200 ms.
    Start(cli, HARTCLI_PATH, {"--port", port, "--json", "monitor", "0", "--period", "200"});
    QByteArray out;
    // Reads stdout until at least two newlines have arrived. The loop also stops if 20 s pass with
    // no output, and the assertion then fails.
    while (out.count('\n') < 2 && cli.waitForReadyRead(20000))
        out += cli.readAllStandardOutput();
    ASSERT_GE(out.count('\n'), 2) << "no readings";
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const CliRun r = Finish(cli);
    // A normal exit with code 0 after SIGINT means hartcli caught the signal and returned, rather
    // than being killed by it.
    EXPECT_EQ(r.status, QProcess::NormalExit) << "ended by its own hand, not by the signal";
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Output read before the signal plus what was left after exit, so no reading is skipped.
    const QString all = QString::fromUtf8(out) + r.out;
    // Local ISO 8601 time with exactly three digits of milliseconds and either Z or a signed hh:mm
    // offset.
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
    for (const QString& line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A reading cut off by the signal would make parse throw here.
        const Json j = Json::parse(line.toStdString()); // every line complete
        EXPECT_EQ(Keys(j).front(), "time");
        EXPECT_TRUE(iso.match(QString::fromStdString(j["time"].get<std::string>())).hasMatch()) << line.toStdString();
        EXPECT_EQ(j["pv"]["unit"], "kPa");
    }
}

TEST(Hartcli, SearchTextIsOneAlignedLinePerDevice) {
    // The simulated loop's devices end at address 6, so searching 3 to 8 gives a header and four
    // device lines.
    const CliRun r = Simulated({"search", "--from", "3", "--to", "8"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 5) << "a header and devices 3 to 6";
    // For each column header, every device line must have a space just before the header's offset
    // and a non-space at it, which holds only when each row starts that column at the same
    // position. at > 0 keeps at - 1 a valid index.
    for (const char* column : {"MODEL", "DEVICE ID", "TAG", "DATE"}) {
        const int at = static_cast<int>(lines[0].indexOf(QLatin1String(column)));
        ASSERT_GT(at, 0) << column;
        for (const QString& line : lines.mid(1)) {
            EXPECT_EQ(line[at - 1], QLatin1Char(' ')) << column << ": " << line.toStdString();
            EXPECT_NE(line[at], QLatin1Char(' ')) << column << ": " << line.toStdString();
        }
    }
    // lines[1] is device 3, lines[2] device 4 (KL710), and lines[4] device 6 with its manufacturer
    // number and name.
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("3 "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QLatin1String("KL710")));
    EXPECT_TRUE(lines[4].contains(QLatin1String("38 Rosemount")));
    EXPECT_TRUE(lines[4].contains(QLatin1String("2019-04-11")));

    // A range where no device answers exits 3 and prints nothing, not even the header.
    const CliRun none = Simulated({"search", "--from", "9", "--to", "10"});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_TRUE(none.out.isEmpty());
}

TEST(Hartcli, IdentifyOneAddress) {
    // identify of one address prints one object; the descriptor keeps its trailing spaces, 16
    // characters in all.
    const auto found = Simulated({"--json", "identify", "4"}).objects();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["model"], "KL710");
    EXPECT_EQ(found[0]["descriptor"], "GWR LEVEL       ");

    // A fresh process means a fresh loop, so command 0 is this device's first answer and carries
    // the cold start bit.
    EXPECT_EQ(found[0].value("device_status", -1), 0x20);

    // Text form: labels padded to 19 characters, strings in quotes, and the status followed by its
    // name in parentheses.
    const CliRun text = Simulated({"identify", "6"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QLatin1String("manufacturer       38 (Rosemount)"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("tag                \"PT-FRGN \"")));
    EXPECT_TRUE(text.out.contains(QLatin1String("\ndevice status      0x20 (Cold Start)\n"))) << text.out.toStdString();

    // --retries 1 keeps the failure short. An address without a device exits 3 and still prints
    // one JSON object carrying the error.
    const CliRun missing = Simulated({"--json", "--retries", "1", "identify", "9"});
    EXPECT_EQ(missing.exitCode, 3);
    const auto failure = missing.objects();
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_EQ(failure[0]["error"], "No Response!");
}

TEST(Hartcli, ReadGivesCurrentAndTheVariablesTheAnswerCarries) {
    // The object's fields follow what the answer carries: KP510 gives PV, SV and TV, and KL710
    // below gives only PV.
    const auto kp510 = Simulated({"--json", "read", "0"}).objects();
    ASSERT_EQ(kp510.size(), 1u);
    EXPECT_EQ(Keys(kp510[0]), (std::vector<std::string>{"address", "current_ma", "pv", "sv", "tv", "device_status"}));
    EXPECT_EQ(kp510[0].value("device_status", -1), 0) << "the cold start went with command 0";
    // Each variable is unit code, unit name and value, in that order.
    EXPECT_EQ(Keys(kp510[0]["pv"]), (std::vector<std::string>{"unit_code", "unit", "value"}));
    EXPECT_EQ(kp510[0]["pv"]["unit_code"], 12);
    EXPECT_EQ(kp510[0]["pv"]["unit"], "kPa");
    EXPECT_EQ(kp510[0]["sv"]["unit"], "\u02DA" "C");
    EXPECT_EQ(kp510[0]["sv"]["value"], 24.5);
    // The loop current of device 0 lies strictly between 4 and 20 mA.
    const double ma = kp510[0]["current_ma"];
    EXPECT_GT(ma, 4.0);
    EXPECT_LT(ma, 20.0);

    const auto kl710 = Simulated({"--json", "read", "4"}).objects();
    ASSERT_EQ(kl710.size(), 1u);
    EXPECT_EQ(Keys(kl710[0]), (std::vector<std::string>{"address", "current_ma", "pv", "device_status"}));
    EXPECT_EQ(kl710[0]["pv"]["unit"], "meters");

    // Text form of read 1: labels padded to 9 characters, the current with four decimals, and the
    // status as the last line.
    const CliRun text = Simulated({"read", "1"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("\u02DA" "C"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.startsWith(QLatin1String("address  1\ncurrent  4.0000 mA\nPV       "))) << text.out.toStdString();
    EXPECT_TRUE(text.out.endsWith(QLatin1String("\nstatus   0x00\n"))) << text.out.toStdString();
}

TEST(Hartcli, RawPrintsTheAnswerCutIntoFields) {
    // items are cut by command 13's field layout. Each item is spaced hex, so (characters + 1) / 3
    // gives its bytes: 17 characters, as in "41 4B 71 C3 18 20", give 6.
    const auto answer = Simulated({"--json", "raw", "0", "13"}).objects();
    ASSERT_EQ(answer.size(), 1u);
    std::vector<std::size_t> sizes;
    for (const auto& item : answer[0]["items"])
        sizes.push_back((item.get<std::string>().size() + 1) / 3);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{6, 12, 1, 1, 1}));
    EXPECT_EQ(answer[0]["items"][0], "41 4B 71 C3 18 20") << "PT-101 packed";

    // Text raw lists each item with its index and byte count; command 1's first item is the one
    // byte 0C, the unit code 12 seen in the read test.
    const CliRun text = Simulated({"raw", "0", "1"});
    EXPECT_TRUE(text.out.contains(QLatin1String("item 0   (1)   0C\n"))) << text.out.toStdString();
}

TEST(Hartcli, MonitorTakesTheReadingsAskedFor) {
    // --period 0 takes the readings back to back. --count 3 gives exactly three objects, each with
    // the fields of read plus time in front.
    const CliRun r = Simulated({"--json", "monitor", "0", "--count", "3", "--period", "0"});
    EXPECT_EQ(r.exitCode, 0);
    const auto readings = r.objects();
    ASSERT_EQ(readings.size(), 3u);
    for (const auto& j : readings)
        EXPECT_EQ(Keys(j), (std::vector<std::string>{"time", "address", "current_ma", "pv", "sv", "tv", "device_status"}));

    // Text monitor prints one line per reading; device 3's unit appears, and the line ends with
    // its status.
    const CliRun text = Simulated({"monitor", "3", "--count", "2", "--period", "50"});
    ASSERT_EQ(text.lines().size(), 2);
    EXPECT_TRUE(text.lines()[0].contains(QLatin1String("CubicMeter/hr")));
    EXPECT_TRUE(text.lines()[0].endsWith(QLatin1String("  status 0x00"))) << text.lines()[0].toStdString();
}

TEST(Hartcli, BadArgumentsAreUsageErrors) {
    // Each case must end with usage exit code 2: no address, address 64, a count that is not a
    // number, a reversed range, an extra argument and an unknown subcommand.
    const std::vector<QStringList> cases = {
        {"identify"}, {"read", "64"}, {"monitor", "0", "--count", "x"}, {"search", "--from", "9", "--to", "3"},
        {"search", "extra"}, {"bogus"},
    };
    for (const QStringList& args : cases)
        EXPECT_EQ(Simulated(args).exitCode, 2) << args.join(' ').toStdString();
}

TEST(Hartcli, ARefusalIsAFailureThatStillShowsTheAnswer) {
    // Device 6 refuses command 140 with response code 64. The exit code is 1, the answer is still
    // printed on stdout, and stderr gets one line naming address, command, code and its text.
    const CliRun text = Simulated({"raw", "6", "140"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.out.contains(QLatin1String("response code  64\n"))) << text.out.toStdString();
    EXPECT_EQ(text.err.trimmed(), "address 6 command 140: refused with response code 64 (Error: Cmd Not Implemented)");

    // In JSON the same refusal is one object holding both the response code and the error text.
    const CliRun json = Simulated({"--json", "raw", "6", "140"});
    EXPECT_EQ(json.exitCode, 1);
    auto answer = json.objects(); // not const: a missing key reads as null
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["response_code"], 64);
    EXPECT_EQ(answer[0]["error"], "refused with response code 64 (Error: Cmd Not Implemented)");

    const CliRun fine = Simulated({"--json", "raw", "0", "38"});
    EXPECT_EQ(fine.exitCode, 0) << "status bytes only with response code 0 is no refusal";
    EXPECT_FALSE(fine.objects().at(0).contains("error"));
}

// read and monitor ask command 0 first at a new address; its failure is reported as command 0's.
TEST(Hartcli, AFailedIdentityIsReportedUnderCommandZero) {
    // With --json the single object names command 0. Without it, monitor reports the same failure
    // on stderr in the "address N command M:" form.
    const CliRun read = Simulated({"--json", "--retries", "1", "read", "9"});
    EXPECT_EQ(read.exitCode, 3);
    ASSERT_EQ(read.objects().size(), 1u);
    EXPECT_EQ(read.objects()[0]["command"], 0);
    EXPECT_EQ(read.objects()[0]["error"], "No Response!");

    const CliRun monitor = Simulated({"--retries", "1", "monitor", "9", "--count", "1"});
    EXPECT_EQ(monitor.exitCode, 3);
    EXPECT_EQ(monitor.err.trimmed(), "address 9 command 0: No Response!");
}

// A device in burst mode puts bit 6 in the address of its answers: identity, search, reads and
// the long-frame commands that follow all work as for any other device.
TEST_F(OtherMakersTest, ADeviceInBurstModeIsIdentifiedAndRead) {
    // The device at 2 answers although it is in burst mode. Its identity matches its spec id
    // 0x00B202, and a search over address 2 alone finds the same unique id.
    const CliRun id = Run({"--json", "identify", "2"});
    ASSERT_EQ(id.exitCode, 0) << id.err.toStdString();
    Json d = id.objects().at(0);
    EXPECT_EQ(d["manufacturer"], 134);
    EXPECT_EQ(d["device_type"], 117);
    EXPECT_EQ(d["device_id"], 0x00B202);
    EXPECT_EQ(d["unique_id"], "06 75 00 B2 02");
    EXPECT_EQ(d["tag"], "KT41-02 ");

    const CliRun search = Run({"--json", "search", "--from", "2", "--to", "2"});
    ASSERT_EQ(search.exitCode, 0) << search.err.toStdString();
    EXPECT_EQ(search.objects().at(0)["unique_id"], "06 75 00 B2 02");

    const CliRun read = Run({"--json", "read", "2"});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // read succeeds too, and its PV unit code is 32.
    EXPECT_EQ(read.objects().at(0)["pv"]["unit_code"], 32);
}

TEST_F(OtherMakersTest, AnAnswerToAnotherCommandOrFromAnotherDeviceIsNoAnswer) {
    // Device 0 answers with the next command number. read treats this as a failure, exit 1,
    // reported under command 0.
    const CliRun read = Run({"--json", "read", "0"});
    EXPECT_EQ(read.exitCode, 1);
    ASSERT_EQ(read.objects().size(), 1u);
    EXPECT_EQ(read.objects()[0]["command"], 0);
    EXPECT_EQ(read.objects()[0]["error"], "answered command 1 instead of 0");

    // identify prints nothing on stdout for such an answer and names the address, command and
    // mismatch on stderr.
    const CliRun identify = Run({"identify", "0"});
    EXPECT_EQ(identify.exitCode, 1) << "no identity printed from another command's answer";
    EXPECT_TRUE(identify.out.isEmpty()) << identify.out.toStdString();
    EXPECT_EQ(identify.err.trimmed(), "address 0 command 0: answered command 1 instead of 0");

    // raw still prints the frame it got, whose command is 1, and exits 1.
    const CliRun raw = Run({"raw", "0", "0"});
    EXPECT_EQ(raw.exitCode, 1);
    EXPECT_TRUE(raw.out.contains(QLatin1String("command        1\n"))) << raw.out.toStdString();

    // Device 1 answers with another device's address. After two attempts this is exit code 4,
    // "Communication Error!", not the exit 3 of no answer at all.
    const CliRun other = Run({"--json", "--retries", "2", "identify", "1"});
    EXPECT_EQ(other.exitCode, 4);
    EXPECT_EQ(other.objects().at(0)["error"], "Communication Error!");
}

TEST_F(OtherMakersTest, AnswersOfRevisionSevenCommands) {
    // Command 38 answers with the change counter, which no field layout describes: said on
    // stdout, no box text on stderr.
    const CliRun text = Run({"raw", "5", "38"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QLatin1String("\nnote           no field layout for this command: the data as one item\n")))
        << text.out.toStdString();
    EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
    // The JSON form marks the missing layout with layout false and holds the data as a single
    // item.
    Json j = Run({"--json", "raw", "5", "38"}).objects().at(0);
    EXPECT_EQ(j["layout"], false);
    EXPECT_EQ(j["items"].size(), 1u);

    // Command 48 of ten bytes: eight one-byte fields, and no 3-byte field borrowing the check byte.
    Json status = Run({"--json", "raw", "5", "48"}).objects().at(0);
    // Ten zero data bytes give eight one-byte items, and layout is true.
    EXPECT_EQ(status["data"], "00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(status["items"], Json(std::vector<std::string>(8, "00")));
    EXPECT_EQ(status["layout"], true);
}

TEST_F(HartsimTest, ReadShowsTheFieldDeviceStatus) {
    // 12 mA fixed: the device reports the analog output fixed (and its configuration changed).
    ASSERT_EQ(Run({"raw", "0", "40", "41", "40", "00", "00"}).exitCode, 0);
    const CliRun json = Run({"--json", "read", "0"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    // Masked with 0x08 because other status bits are set as well, such as the configuration
    // change.
    EXPECT_EQ(json.objects().at(0)["device_status"].get<int>() & 0x08, 0x08);
    const CliRun text = Run({"read", "0"});
    // Text read names the same bit.
    EXPECT_TRUE(text.out.contains(QLatin1String("Primary Variable Analog Output Fixed"))) << text.out.toStdString();
}

// A HART 7 device: its 16-bit manufacturer and expanded device type in hex, the long tag read with
// command 20; found past address 15 by a search with HART timing.
TEST(Hartcli, Hart7DeviceIdentityAndLongTag) {
    // Two devices given with --sim-device, H7PT at address 40 and KP510 at 3; every run below
    // prepends this list.
    const QStringList loop = {"--sim-device", "model=H7PT,address=40,id=0x00C0DE", "--sim-device",
                              "model=KP510,address=3"};
    const CliRun id = Simulated(loop + QStringList{"--json", "identify", "40"});
    ASSERT_EQ(id.exitCode, 0) << id.err.toStdString();
    const Json d = id.objects().at(0);
    // 0x0026 is 38, the manufacturer number the search test shows as Rosemount.
    EXPECT_EQ(d["manufacturer"], 0x0026);
    EXPECT_EQ(d["manufacturer_name"], "Rosemount");
    EXPECT_EQ(d["device_type"], 0xE1A5);
    EXPECT_EQ(d["unique_id"], "21 A5 00 C0 DE");
    // HART 7 fields sit in a separate hart7 object, with the 16-bit values as hex strings.
    EXPECT_EQ(d["hart7"]["expanded_device_type"], "0xE1A5");
    EXPECT_EQ(d["hart7"]["manufacturer_id"], "0x0026");
    EXPECT_EQ(d["hart7"]["hardware_revision"], 4);
    EXPECT_EQ(d["hart7"]["physical_signalling"], 0);
    EXPECT_EQ(d["hart7"]["long_tag"], "FEED PUMP 2 DISCHARGE PRESSURE");

    const CliRun text = Simulated(loop + QStringList{"identify", "40"});
    ASSERT_EQ(text.exitCode, 0);
    // Text identify shows 16-bit values in hex with a name, "(Unknown)" where the type has none.
    for (const char* line : {"manufacturer       0x0026 (Rosemount)\n", "device type        0xE1A5 (Unknown)\n",
                             "long tag           \"FEED PUMP 2 DISCHARGE PRESSURE\"\n"})
        EXPECT_TRUE(text.out.contains(QLatin1String(line))) << text.out.toStdString();

    // --timing hart with --to 63 searches the whole address range; the results come in address
    // order, 3 then 40.
    const CliRun search = Simulated(loop + QStringList{"--timing", "hart", "--json", "search", "--to", "63"});
    ASSERT_EQ(search.exitCode, 0) << search.err.toStdString();
    ASSERT_EQ(search.objects().size(), 2u);
    EXPECT_EQ(search.objects()[0]["address"], 3);
    EXPECT_FALSE(search.objects()[0].contains("hart7")) << "a HART 5 device keeps its fields";
    EXPECT_EQ(search.objects()[1]["address"], 40);

    // An unknown --timing value is a usage error.
    const CliRun bad = Simulated({"--timing", "fast", "search"});
    EXPECT_EQ(bad.exitCode, 2);
}

// raw --repeat and monitor --command ask command 0 once and then the command each time.
TEST(Hartcli, RepeatedRawAndMonitorOfAnyCommand) {
    // raw --repeat 3 prints three answers, each to command 1; the command 0 asked first is not
    // printed.
    const CliRun raw = Simulated({"--json", "raw", "0", "1", "--repeat", "3"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString();
    ASSERT_EQ(raw.objects().size(), 3u);
    for (const Json& j : raw.objects())
        EXPECT_EQ(j["command"], 1);
    // With monitor --command 2, readings are raw-style objects with command and items; the second
    // has two items.
    const CliRun monitor = Simulated({"--json", "monitor", "0", "--command", "2", "--count", "2", "--period", "0"});
    ASSERT_EQ(monitor.exitCode, 0) << monitor.err.toStdString();
    ASSERT_EQ(monitor.objects().size(), 2u);
    EXPECT_EQ(monitor.objects()[1]["command"], 2);
    EXPECT_EQ(monitor.objects()[1]["items"].size(), 2u) << "current and percent of range";
}
