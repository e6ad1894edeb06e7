// hartcli: a command-line HART master on the program's own link, for scripts and for checking a
// loop without the window.
#include "Cli.h"
#include "StopSignal.h"
#include "platform/SimulatedLine.h"
#include "sim/SimConfig.h"
#include "sim/SimLoop.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

// Printed to stdout on --help, and to stderr for an unknown option or command and when the command
// or both --port and --simulate are missing.
const char* kUsage =
    "usage: hartcli (--port PATH | --simulate [--sim-device KEYS]... [--pace])\n"
    "               [--master primary|secondary] [--retries N] [--timing long|hart] [--json]\n"
    "               COMMAND ARGS...\n"
    "  --timing long   an attempt waits 1500 ms for its answer (default)\n"
    "  --timing hart   an attempt ends when no answer has begun within the master's RT1\n"
    "                  (33 characters primary, 41 secondary, plus 12 ms for modem and adapter)\n"
    "  --sim-device    a device of the simulated loop instead of the default loop, as hartsim's\n"
    "                  --device (\"model=H7PT,address=5\"); --pace: the loop at 1200 baud\n"
    "commands:\n"
    "  search [--from A] [--to B]   command 0 then 13 at each polling address A..B (default 0..15);\n"
    "                               one line per device found (2 attempts per request unless --retries)\n"
    "  identify ADDR                command 0 and 13 for one polling address, with the device status\n"
    "  read ADDR                    command 3: loop current, the dynamic variables, the device status\n"
    "  monitor ADDR [--count N] [--period MS] [--command C]\n"
    "                               command 3 (or C) every MS milliseconds (default 1000; 0: back to back),\n"
    "                               N readings (default: until Ctrl+C)\n"
    "  raw ADDR CMD [HEXBYTE ...] [--repeat N]\n"
    "                               send command CMD with the given data bytes to polling address ADDR\n"
    "                               and print the answer with its fields (N times: command 0 once)\n"
    "  session                      JSON lines on stdin ({\"address\":3,\"command\":1,\"data\":\"0A\"}),\n"
    "                               one JSON answer a line on stdout; device records are kept\n"
    "  listen [--seconds N] [--count N]\n"
    "                               send nothing; print every frame heard on the line (burst frames\n"
    "                               of devices in burst mode above all) as one JSON line, for N\n"
    "                               seconds or N frames (default: until Ctrl+C)\n"
    "exit status: 0 answer, 1 refused (status bytes only, response code not 0), answered another\n"
    "             command, or other failure, 2 bad arguments or port, 3 no response (search: no\n"
    "             device found), 4 communication error\n";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Element 0 is the program path; everything after it is options, then the command and its
    // arguments.
    QStringList args = app.arguments().mid(1);
    cli::Options o;
    QString port;
    bool simulate = false;
    QStringList simDevices;
    bool pace = false;
    hart::ResponseTiming timing = hart::ResponseTiming::Long;
    // Only options before the command are read here. Options after the command word, such as
    // monitor's --count, stay in args for the command's own parser.
    while (!args.isEmpty() && args.front().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        // Takes the next argument as the option's value. A missing value ends the process with the
        // usage exit code instead of returning.
        auto value = [&](const char* name) -> QString {
            if (args.isEmpty()) {
                std::fprintf(stderr, "hartcli: %s needs a value\n", name);
                std::exit(cli::kUsage);
            }
            return args.takeFirst();
        };
        if (opt == QLatin1String("--port")) {
            port = value("--port");
        } else if (opt == QLatin1String("--simulate")) {
            simulate = true;
        } else if (opt == QLatin1String("--sim-device")) {
            simDevices << value("--sim-device");
        } else if (opt == QLatin1String("--pace")) {
            pace = true;
        } else if (opt == QLatin1String("--timing")) {
            const QString t = value("--timing");
            if (t == QLatin1String("hart"))
                timing = hart::ResponseTiming::Hart;
            else if (t == QLatin1String("long"))
                timing = hart::ResponseTiming::Long;
            else {
                std::fprintf(stderr, "hartcli: --timing is long or hart, not \"%s\"\n", qPrintable(t));
                return cli::kUsage;
            }
        } else if (opt == QLatin1String("--json")) {
            o.json = true;
        } else if (opt == QLatin1String("--master")) {
            const QString m = value("--master");
            if (m == QLatin1String("primary"))
                o.master = 0;
            else if (m == QLatin1String("secondary"))
                o.master = 1;
            else {
                std::fprintf(stderr, "hartcli: --master is primary or secondary, not \"%s\"\n", qPrintable(m));
                return cli::kUsage;
            }
        } else if (opt == QLatin1String("--retries")) {
            // Parses a decimal retry count from 0 to 100 into o.retries.
            if (!cli::ParseInt(value("--retries"), 0, 100, &o.retries)) {
                std::fprintf(stderr, "hartcli: --retries needs a number 0..100\n");
                return cli::kUsage;
            }
        } else if (opt == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return cli::kOk;
        } else {
            std::fprintf(stderr, "hartcli: unknown option %s\n%s", qPrintable(opt), kUsage);
            return cli::kUsage;
        }
    }
    // At least a command and a link are required. When both --port and --simulate are given, the
    // simulated loop is used.
    if (args.isEmpty() || (port.isEmpty() && !simulate)) {
        std::fputs(kUsage, stderr);
        return cli::kUsage;
    }
    const QString command = args.takeFirst();

    hart::LinkSession session;
    CHartComm& comm = session.Comm();
    comm.SetMasterType(o.master);
    comm.SetResponseTiming(timing);
    comm.SetAnnounceUnknownCommands(false); // raw says it in its output
    // The retry count is set only when o.retries holds a non-negative value; otherwise the link
    // keeps its own setting.
    if (o.retries >= 0)
        comm.SetRetryCount(o.retries);
    std::shared_ptr<vmc::SimulatedLine> line;
    std::unique_ptr<sim::SimLoop> loop;
    if (simulate) {
        line = vmc::SimulatedLine::Create();
        loop = std::make_unique<sim::SimLoop>();
        // Each --sim-device adds one device. The first one that fails to parse stops the run with
        // its error.
        for (const QString& text : simDevices) {
            QString error;
            if (!sim::AddDeviceFromText(*loop, text, &error)) {
                std::fprintf(stderr, "hartcli: --sim-device %s: %s\n", qPrintable(text), qPrintable(error));
                return cli::kUsage;
            }
        }
        // The default loop is added only when no --sim-device was given, never alongside listed
        // devices.
        if (simDevices.isEmpty())
            sim::AddDefaultLoop(*loop);
        if (pace) {
            line->SetPacing(1200, 11);
            loop->SetTiming({1200, 11, 20});
        }
        // The simulated loop serves the peer end of the line. The port factory captures the
        // shared_ptr by value, so the line lives as long as the factory.
        loop->Start(line->PeerFd());
        comm.SetPortFactory([line] { return line->CreatePort(); });
    } else {
        comm.SetPortPath(port.toStdString());
    }
    // A port that cannot be opened returns the same exit code as bad arguments.
    if (!comm.Connect()) {
        std::fprintf(stderr, "hartcli: cannot open %s: %s\n", simulate ? "the simulated loop" : qPrintable(port),
                     comm.LastConnectError().c_str());
        return cli::kUsage;
    }
    // Starts as the usage code, so an unknown command below exits with it.
    int rc = cli::kUsage;
    if (command == QLatin1String("raw")) {
        rc = cli::RunRaw(session, o, args);
    } else if (command == QLatin1String("search")) {
        rc = cli::RunSearch(session, o, args);
    } else if (command == QLatin1String("identify")) {
        rc = cli::RunIdentify(session, o, args);
    } else if (command == QLatin1String("read")) {
        rc = cli::RunRead(session, o, args);
    } else if (command == QLatin1String("session")) {
        rc = cli::RunSession(session, o);
    } else if (command == QLatin1String("listen")) {
        // Only listen and monitor receive a StopSignal, so the other commands ignore Ctrl+C
        // through this path.
        const cli::StopSignal stop;
        rc = cli::RunListen(session, args, stop);
    } else if (command == QLatin1String("monitor")) {
        const cli::StopSignal stop; // only monitor runs until told to stop
        rc = cli::RunMonitor(session, o, args, stop);
    } else {
        std::fprintf(stderr, "hartcli: unknown command \"%s\"\n%s", qPrintable(command), kUsage);
    }
    // The link is disconnected before the simulated loop stops.
    comm.Disconnect();
    if (loop)
        loop->Stop();
    return rc;
}
