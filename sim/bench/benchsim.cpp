// benchsim: the calibration bench without hardware. The PLC, the relay bank and the chamber each
// get a pseudo-terminal; the GPIB instruments (kind R controller at 4, kind D at 10, multimeter at
// 22) are served to the simulated GPIB library through a local socket. It prints the settings
// lines that point the program at it, then takes fault switches on its standard input.
#include "platform/TimeScale.h"
#include "sim/bench/GpibInstruments.h"
#include "sim/bench/GpibSimAttach.h"
#include "sim/bench/GpibSimProtocol.h"
#include "sim/bench/GpibSimServer.h"
#include "sim/SimConfig.h"
#include "sim/SimLoop.h"
#include "sim/bench/BenchPty.h"
#include "sim/bench/SerialMultimeter.h"
#include "sim/bench/SimBench.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace {

// Set by the SIGINT and SIGTERM handler and checked by the main loop; volatile sig_atomic_t keeps
// the write from the handler well defined.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// Also appended to the --help description; the meter line is handled in main, every other line by
// Obey.
const char* const kCommands = R"(Commands on standard input (one per line):
  silent ADDR | talk ADDR      an instrument stops / starts answering
  offset on|off                the controller settles beside its set-point
  chamber stuck|slow|normal    the chamber's temperature does not move / moves slowly
  plc silent|on                the PLC ignores / takes its frames
  relay silent|on              the relay bank ignores / takes its frames
  multimeter error|ok          every reading ends in a bus error / reads again
  broadcast on|off             the relay bank answers reads at address 0 / keeps quiet there
  meter ok|silent|split|garbage|noise|range
                               the serial multimeter (--serial-meter) answers / stops answering /
                               splits its answers / sends garbage / line noise / one overload
  status                       one line with the bench's state (and the HART collisions)
)";

// Formats the world's pressure, relay and chamber state into one line, with each relay register as
// four hex digits, then lists the coils that are set.
std::string Status(sim::BenchWorld& w) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "pressure %.4f setpoint %.4f output %d vent %d relays %04X %04X position %d chamber %.2f "
                  "setpoint %.1f "
                  "running %d",
                  w.Pressure(), w.PressureSetPoint(), w.ControllerOutput() ? 1 : 0, w.Venting() ? 1 : 0,
                  w.RelayRegister(0), w.RelayRegister(1), w.SelectedPosition(), w.ChamberTemperature(),
                  w.ChamberSetPoint(), w.ChamberRunning() ? 1 : 0);
    // With coils 3 and 7 set the tail reads " coils 3 7", and just " coils" when none is set.
    std::string coils = " coils";
    for (int c = 0; c < sim::BenchWorld::kCoils; ++c)
        if (w.Coil(c)) coils += " " + std::to_string(c);
    return line + coils;
}

// One command line; the answer to print ("" for none).
std::string Obey(sim::BenchWorld& world, const std::string& line) {
    // Only the first two words count; further words are read by no branch, yet the whole line is
    // echoed back.
    std::istringstream in(line);
    std::string what, how;
    in >> what >> how;
    // A blank line gives an empty answer, so nothing is printed.
    if (what.empty()) return {};
    // status is answered directly and never goes through ChangeFaults.
    if (what == "status") return Status(world);
    bool ok = true;
    // All fault switches go through one ChangeFaults callback; an unknown word only clears ok and
    // changes no field.
    world.ChangeFaults([&](sim::BenchFaults& f) {
        if (what == "silent" || what == "talk") {
            // A missing or non-numeric address becomes 0 through atoi.
            const int address = std::atoi(how.c_str());
            if (what == "silent")
                f.silentInstruments.insert(address);
            else
                f.silentInstruments.erase(address);
        } else if (what == "offset") {
            // Each switch is on only for its exact word; any other second word, or none, switches
            // it off.
            f.controllerOffset = how == "on";
        } else if (what == "chamber") {
            // Both chamber flags are set together, so stuck and slow exclude each other, and
            // normal or any other word clears both.
            f.chamberStuck = how == "stuck";
            f.chamberSlow = how == "slow";
        } else if (what == "plc") {
            f.plcSilent = how == "silent";
        } else if (what == "relay") {
            f.relaySilent = how == "silent";
        } else if (what == "multimeter") {
            f.multimeterError = how == "error";
        } else if (what == "broadcast") {
            f.answerBroadcastReads = how == "on";
        } else {
            ok = false;
        }
    });
    // The echo repeats the line as typed, for example "ok silent 22".
    return ok ? "ok " + line : "unknown command: " + line;
}

} // namespace

// Parses the options, starts the serial peers, the optional serial meter and HART loop, the GPIB
// socket server and optional TCP servers, prints the settings lines, then obeys fault commands
// until a signal. A start failure exits with 1, a loop file or device that cannot be loaded with
// 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("benchsim"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Simulated calibration bench: PLC, relay bank and chamber on "
                       "pseudo-terminals, GPIB instruments behind the simulated GPIB library.\n\n") +
        QString::fromLatin1(kCommands));
    p.addHelpOption();
    QCommandLineOption socketOpt(
        QStringLiteral("socket"), QStringLiteral("Socket of the simulated GPIB library."),
        QStringLiteral("path"), QString::fromStdString(simgpib::DefaultSocketPath()));
    // The PLC gets this number and every later port printed counts upward from it.
    QCommandLineOption comOpt(
        QStringLiteral("com"),
        QStringLiteral("First COM number printed (PLC; relay bank and chamber follow)."), QStringLiteral("n"),
        QStringLiteral("21"));
    QCommandLineOption chamberOpt(QStringLiteral("chamber"),
                                  QStringLiteral("Unit number of the chamber (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption broadcastOpt(QStringLiteral("broadcast-reads"),
                                    QStringLiteral("The relay bank answers reads at address 0, as the "
                                                   "bench's PLC does (the MOD Bus monitor needs it)."));
    // No default; without the option no TCP server starts.
    QCommandLineOption scpiOpt(
        QStringLiteral("scpi-port"),
        QStringLiteral("Also serve each instrument as SCPI over TCP on 127.0.0.1, port BASE + its address."),
        QStringLiteral("base"));
    QCommandLineOption meterOpt(
        QStringLiteral("serial-meter"),
        QStringLiteral("Also run a multimeter speaking SCPI on a pseudo-terminal of its own (COM after the "
                       "chamber), reading the loop the relay bank has switched in: the analog output of the "
                       "transmitter there when the bench has a HART loop."));
    QCommandLineOption hartDeviceOpt(
        QStringLiteral("hart-device"),
        QStringLiteral("Put a simulated transmitter on the bench's HART loop (hartsim's device keys; "
                       "position=N puts it behind relay N)."),
        QStringLiteral("keys"));
    QCommandLineOption hartLoopOpt(QStringLiteral("hart-loop"),
                                   QStringLiteral("Read the bench's HART loop from a loop file."),
                                   QStringLiteral("file"));
    p.addOptions({socketOpt, comOpt, chamberOpt, broadcastOpt, scpiOpt, meterOpt, hartDeviceOpt, hartLoopOpt});
    p.process(app);

    sim::BenchWorld world;
    // Only the starting state; "broadcast on|off" on standard input changes it later.
    world.ChangeFaults([&](sim::BenchFaults& f) { f.answerBroadcastReads = p.isSet(broadcastOpt); });
    // A non-numeric --chamber value becomes 0 through toInt.
    sim::SimBench bench(world, p.value(chamberOpt).toInt());
    std::string error;
    if (!bench.Start(&error)) {
        std::fprintf(stderr, "benchsim: %s\n", error.c_str());
        return 1;
    }
    // The transmitters behind the relays share one HART line of their own.
    sim::BenchPty hartPty;
    // Created whether or not HART is asked for: the meter's callback refers to it and loop.Stop
    // runs at the end either way.
    sim::SimLoop loop;
    const bool hart = p.isSet(hartDeviceOpt) || p.isSet(hartLoopOpt);
    // With transmitters on the loop the meter reads the analog output of the one switched in;
    // without, the bench's own loop model.
    std::unique_ptr<sim::SerialMultimeter> meter;
    if (p.isSet(meterOpt)) {
        // world and loop are captured by reference and are declared before meter, so they outlive
        // it; AnalogCurrent is divided by 1000 to give amperes, so 12 becomes 0.012.
        meter = std::make_unique<sim::SerialMultimeter>(
            [&world, &loop, hart] { return hart ? loop.AnalogCurrent() / 1000.0 : world.MeasuredCurrent(); });
        if (!meter->Start(&error)) {
            std::fprintf(stderr, "benchsim: %s\n", error.c_str());
            return 1;
        }
    }
    if (hart) {
        QString why;
        // The loop file is loaded first, then each --hart-device in the order given; the first
        // failure ends the run with 2.
        if (p.isSet(hartLoopOpt) && !sim::LoadLoopFile(loop, p.value(hartLoopOpt), &why)) {
            std::fprintf(stderr, "benchsim: %s\n", qPrintable(why));
            return 2;
        }
        for (const QString& text : p.values(hartDeviceOpt)) {
            if (!sim::AddDeviceFromText(loop, text, &why)) {
                std::fprintf(stderr, "benchsim: --hart-device %s: %s\n", qPrintable(text), qPrintable(why));
                return 2;
            }
        }
        // The HART pseudo-terminal is made only once every device has loaded, and the loop serves
        // its master side.
        if (!hartPty.Create(&error)) {
            std::fprintf(stderr, "benchsim: %s\n", error.c_str());
            return 1;
        }
        // Ties each device with a bench position to the world's relay state before the loop starts
        // serving the line.
        bench.Carry(loop);
        loop.Start(hartPty.MasterFd());
    }
    // The GPIB instruments act on the same world as the serial peers, so a pressure set over GPIB
    // shows up in status.
    sim::GpibInstruments instruments(world);
    sim::GpibSimServer gpib(instruments);
    if (!gpib.Start(p.value(socketOpt).toStdString(), &error)) {
        std::fprintf(stderr, "benchsim: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<sim::ScpiTcpServer>> network;
    std::vector<std::pair<int, int>> networkPorts;
    if (p.isSet(scpiOpt)) {
        const int base = p.value(scpiOpt).toInt();
        // Each instrument gets a server on port base plus its address, so base 5000 and address 22
        // give 5022.
        for (int address : {sim::GpibInstruments::kRuskaAddress, sim::GpibInstruments::kDhiAddress,
                            sim::GpibInstruments::kMultimeterAddress}) {
            auto server = std::make_unique<sim::ScpiTcpServer>(instruments, address);
            if (!server->Start(base + address, &error)) {
                std::fprintf(stderr, "benchsim: %s\n", error.c_str());
                return 1;
            }
            // The printed port comes from the server's Port(), not from the sum computed above.
            networkPorts.emplace_back(address, server->Port());
            network.push_back(std::move(server));
        }
    }

    // PLC on com, relay bank on com+1, chamber on com+2, serial meter on com+3 when asked for, and
    // the HART line on the next number after those.
    const int com = p.value(comOpt).toInt();
    // Standard output carries only settings text and command answers; lines starting with ';' are
    // notes.
    std::printf("; benchsim: the settings that point vmc70 at this bench (lines for its settings file)\n");
    std::printf("[Ports]\nCOM%d=%s\nCOM%d=%s\nCOM%d=%s\n", com, bench.Plc().DevicePath().c_str(), com + 1,
                bench.RelayBank().DevicePath().c_str(), com + 2, bench.Chamber().DevicePath().c_str());
    if (meter) std::printf("COM%d=%s\n", com + 3, meter->DevicePath().c_str());
    // With --com 21 and both options the meter takes COM24 and HART COM25; without the meter HART
    // takes COM24.
    const int hartCom = com + (meter ? 4 : 3);
    if (hart)
        std::printf("COM%d=%s\n", hartCom, hartPty.DevicePath().c_str());
    std::printf("\n");
    std::printf("[Communication]\nComPortPLC=%d\nComPortChamber=%d\n\n", com, com + 2);
    if (!networkPorts.empty()) {
        std::printf("[GpibNetwork]\n");
        for (const auto& [address, port] : networkPorts)
            std::printf("%d=127.0.0.1:%d\n", address, port);
        std::printf("\n");
    }
    // The simulated GPIB library is looked up from the directory this executable runs from.
    std::printf("[Bench]\nGpibLibrary=%s\n",
                sim::FindSimulatedGpibLibrary(QCoreApplication::applicationDirPath().toStdString()).c_str());
    std::printf("; relay bank and MOD Bus monitor: COM%d; GPIB socket: VMC70_BENCHSIM_SOCKET=%s\n", com + 1,
                gpib.Path().c_str());
    if (hart)
        std::printf("; HART loop of the relay positions: COM%d\n", hartCom);
    // Flushed so a reader on a pipe gets the settings before the loop starts waiting for input.
    std::fflush(stdout);
    // The summary goes to standard error so standard output keeps only settings lines and answers.
    std::fprintf(stderr,
                 "benchsim: PLC on COM%d, relay bank on COM%d, chamber %d on COM%d; GPIB 4 (R), 10 (D), 22 "
                 "(multimeter)\n",
                 com, com + 1, p.value(chamberOpt).toInt(), com + 2);
    if (meter)
        std::fprintf(stderr, "benchsim: serial multimeter (SCPI, 9600 7E1) on COM%d\n", com + 3);

    // The handlers are set only after start-up, so an interrupt during start-up ends the process
    // the default way, without the shutdown below.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::string pending;
    bool input = true;
    // stdin is polled with a 200 ms timeout so g_stop is looked at at least that often even
    // without input.
    while (!g_stop) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (!input) {
            ::poll(nullptr, 0, 200); // stdin closed: only a signal ends the run, so just wait
            continue;
        }
        // A timeout returns 0 and a poll cut short by a signal returns -1; both go round to check
        // g_stop.
        if (::poll(&in, 1, 200) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // read returns 0 at end of file; an error is treated the same.
        if (n <= 0) {
            input = false; // no more commands; run until a signal
            continue;
        }
        // Input gathers in pending because a read can end mid-line; only complete lines are
        // obeyed, and the rest waits for the next read.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            std::string answer;
            // meter commands are handled here because Obey sees only the world; the rest of the
            // line after "meter " goes to SetFault as it stands.
            if (command.rfind("meter ", 0) == 0) {
                // Without --serial-meter every meter command gets the hint, whatever fault it
                // names.
                const bool known = meter && meter->SetFault(command.substr(6));
                answer = known ? "ok " + command
                               : meter ? "unknown command: " + command : "no serial meter (--serial-meter)";
            } else {
                answer = Obey(world, command);
            }
            // The status answer is the one that starts with "pressure "; with a HART loop the
            // collision count is appended to it.
            if (hart && answer.rfind("pressure ", 0) == 0)
                answer += " collisions " + std::to_string(loop.Collisions());
            // Drops the handled line and its line feed, leaving any partial next line in pending.
            pending.erase(0, end + 1);
            if (!answer.empty()) {
                std::printf("%s\n", answer.c_str());
                std::fflush(stdout);
            }
        }
    }
    // Destroying the TCP servers comes first, then the meter, the HART loop, the GPIB server and
    // the serial peers are stopped.
    network.clear();
    if (meter) meter->Stop();
    // Runs even when no HART option started the loop.
    loop.Stop();
    gpib.Stop();
    bench.Stop();
    return 0;
}
