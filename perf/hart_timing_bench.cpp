// How close the link comes to what a paced 1200-baud line allows (11 bits a character).
//
// 1. The search of addresses 0..15 (command 0, and 13 for each device found; two attempts per
//    request) with transmitters at 3 and 11, once with the 1500 ms response timer and once with
//    HART timing. The line's limit: every request's characters; for an answered attempt the
//    device's turnaround and the answer's characters; for an unanswered one the slave time-out of
//    28 characters, after which no answer can begin.
// 2. Command 1 asked again and again through one hartcli session on hartsim behind a pseudo-
//    terminal (command 0 once), against the line time of the same exchanges.
//
// Runs at the real line speed unless VMC70_TIME_SCALE says otherwise; takes about a minute.
#include "link/LinkSession.h"
#include "platform/SimulatedLine.h"
#include "platform/TimeScale.h"
#include "sim/SimLoop.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kBaud = 1200;
constexpr int kBitsPerChar = 11;
constexpr int kTurnaroundMs = 20;
constexpr int kSlaveTimeoutChars = 28;

double CharsMs(double chars) { return chars * kBitsPerChar * 1000.0 / kBaud; }

struct Result {
    std::string name;
    double measuredMs;
    double lineMs;
};

Result SearchScenario(hart::ResponseTiming timing, const char* name) {
    auto line = vmc::SimulatedLine::Create();
    line->SetPacing(kBaud, kBitsPerChar);
    sim::SimLoop loop;
    loop.AddDevice("KP510", 3, 0x00A103);
    loop.AddDevice("KP510", 11, 0x00A10B);
    loop.SetTiming({kBaud, kBitsPerChar, kTurnaroundMs});
    loop.Start(line->PeerFd());
    hart::LinkSession session;
    CHartComm& comm = session.Comm();
    comm.SetPortFactory([line] { return line->CreatePort(); });
    comm.SetResponseTiming(timing);
    if (!comm.Connect()) {
        std::fprintf(stderr, "cannot connect the simulated line\n");
        std::exit(1);
    }
    comm.SetRetryCount(2);
    double measured = 0.0, limit = 0.0;
    int found = 0;
    auto transact = [&](int address, int command) {
        line->ClearWrites();
        const auto t0 = std::chrono::steady_clock::now();
        const hart::Outcome out = session.Transact(address, command, {}, false);
        measured += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const auto writes = line->Writes();
        for (const auto& w : writes)
            limit += CharsMs(static_cast<double>(w.size()));
        const std::size_t unanswered = out.ok() ? writes.size() - 1 : writes.size();
        limit += static_cast<double>(unanswered) * CharsMs(kSlaveTimeoutChars);
        if (out.ok())
            limit += kTurnaroundMs + CharsMs(comm.ReadDataSize());
        return out.ok();
    };
    for (int address = 0; address <= 15; ++address) {
        if (transact(address, 0)) {
            transact(address, 13);
            ++found;
        }
    }
    comm.Disconnect();
    loop.Stop();
    if (found != 2) {
        std::fprintf(stderr, "%s: found %d devices instead of 2\n", name, found);
        std::exit(1);
    }
    return {name, measured, limit};
}

// hartcli's session on hartsim behind a pseudo-terminal, both paced.
Result SessionScenario(const char* hartcli, const char* hartsim, int repeats) {
    QProcess sim;
    sim.start(QString::fromLocal8Bit(hartsim),
              {"--pace", "--turnaround", QString::number(kTurnaroundMs), "--device", "model=KP510,address=3"});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "hartsim did not start\n");
        std::exit(1);
    }
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QProcess cli;
    cli.start(QString::fromLocal8Bit(hartcli), {"--port", port, "session"});
    if (!cli.waitForStarted(10000)) {
        std::fprintf(stderr, "hartcli did not start\n");
        std::exit(1);
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        cli.write("{\"address\":3,\"command\":1}\n");
    int answers = 0;
    while (answers < repeats && cli.waitForReadyRead(10000)) {
        while (cli.canReadLine()) {
            const QByteArray lineText = cli.readLine();
            if (!lineText.contains("\"command\":1,") || lineText.contains("\"error\"")) {
                std::fprintf(stderr, "session answered: %s", lineText.constData());
                std::exit(1);
            }
            ++answers;
        }
    }
    const double measured = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cli.closeWriteChannel();
    cli.waitForFinished(10000);
    sim.terminate();
    sim.waitForFinished(10000);
    if (answers != repeats) {
        std::fprintf(stderr, "session gave %d answers of %d\n", answers, repeats);
        std::exit(1);
    }
    // Command 0 (10 + 24 characters) once, then command 1 (14 + 21 characters) each time.
    const double limit = CharsMs(10 + 24) + kTurnaroundMs + repeats * (CharsMs(14 + 21) + kTurnaroundMs);
    return {"session: command 1 x" + std::to_string(repeats), measured, limit};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeats = 30;
    bool skipLong = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--skip-long")
            skipLong = true; // the response-timer search alone takes some 45 s
    }
    const double scale = vmc::TimeScale();
    std::vector<Result> results;
    if (!skipLong)
        results.push_back(SearchScenario(hart::ResponseTiming::Long, "search 0..15, response timer"));
    results.push_back(SearchScenario(hart::ResponseTiming::Hart, "search 0..15, HART timing"));
    results.push_back(SessionScenario(HARTCLI_PATH, HARTSIM_PATH, repeats));
    std::printf("time scale %.3g; line limits are at the scale too\n", scale);
    std::printf("%-34s %12s %12s %8s\n", "scenario", "measured ms", "line ms", "ratio");
    for (const auto& r : results)
        std::printf("%-34s %12.1f %12.1f %8.3f\n", r.name.c_str(), r.measuredMs, r.lineMs * scale,
                    r.measuredMs / (r.lineMs * scale));
    return 0;
}
