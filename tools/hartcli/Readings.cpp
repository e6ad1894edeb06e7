// read and monitor: command 3 (loop current and the dynamic variables) as the splitter cuts it.
#include "Cli.h"
#include "StopSignal.h"

#include "hart/CodeTables.h"
#include "platform/TimeScale.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

// One dynamic variable: its unit code as sent and its value.
struct Variable {
    int unitCode = 0;
    float value = 0.0f;
};

struct Reading {
    // The loop current, taken from field 0 of the answer.
    float current = 0.0f;
    std::vector<Variable> variables; // PV, then SV, TV, FV as far as the answer carries them
    int deviceStatus = 0;
};

// These tables are indexed by position in Reading::variables, which never holds more than 4
// entries, so every index is in range.
constexpr const char* kVariableKeys[] = {"pv", "sv", "tv", "fv"};
constexpr const char* kVariableNames[] = {"PV", "SV", "TV", "FV"};

// Fields of a command 3 answer: 0 current, then unit code and value per variable.
Reading FromFields(CHartComm& c) {
    Reading r;
    c.SetResponseOffset(0);
    r.current = c.GetFloat();
    // Variable v needs its value field at 2+2v, so the loop stops once that field lies past the
    // answer. For example, with 5 fields v=0 (2<5) and v=1 (4<5) are read but v=2 (6<5) is not,
    // giving PV and SV only.
    for (int v = 0; v < 4 && 2 + 2 * v < c.ResponseItemCount(); ++v) {
        Variable var;
        c.SetResponseOffset(1 + 2 * v);
        var.unitCode = c.GetXInt8();
        c.SetResponseOffset(2 + 2 * v);
        var.value = c.GetFloat();
        r.variables.push_back(var);
    }
    return r;
}

// Command 3 (after command 0 when the address is new). An answer is a reading only when it
// carries data for command 3.
hart::Outcome Poll(hart::LinkSession& s, int address, Reading* reading) {
    // Transact uses its remaining parameters as declared; no data bytes are passed here.
    const hart::Outcome out = s.Transact(address, 3);
    // An answer that is ok but echoes another command, or carries no data, leaves *reading
    // untouched. The caller tells these cases apart with IsReading.
    if (out.ok() && out.command == 3 && out.dataCount > 0) {
        *reading = FromFields(s.Comm());
        reading->deviceStatus = out.deviceStatus;
    }
    return out;
}

// Uses the same test as Poll, so it is true exactly when Poll filled the reading.
bool IsReading(const hart::Outcome& out) { return out.ok() && out.command == 3 && out.dataCount > 0; }

Json ReadingJson(int address, const Reading& r, const QString& time = {}) {
    Json j;
    // read passes no time, so its JSON has no time key; monitor passes one per line.
    if (!time.isEmpty())
        j["time"] = time.toStdString();
    j["address"] = address;
    j["current_ma"] = FloatJson(r.current);
    for (std::size_t v = 0; v < r.variables.size(); ++v) {
        const QString unit = hart::GetCodeName(hart::UnitTable(), r.variables[v].unitCode);
        j[kVariableKeys[v]] = Json{{"unit_code", r.variables[v].unitCode},
                                   {"unit", unit.isEmpty() ? Json(nullptr) : Json(unit.toStdString())},
                                   {"value", FloatJson(r.variables[v].value)}};
    }
    j["device_status"] = r.deviceStatus;
    return j;
}

// Falls back to the bare code, for example "(unit 250)", when the table has no name for it.
QString UnitText(int code) {
    const QString name = hart::GetCodeName(hart::UnitTable(), code);
    return name.isEmpty() ? QStringLiteral("(unit %1)").arg(code) : name;
}

void PrintReadingText(int address, const Reading& r) {
    // Each %-9s pads the label to 9 columns so the values line up.
    std::printf("%-9s%d\n", "address", address);
    std::printf("%-9s%.4f mA\n", "current", static_cast<double>(r.current));
    for (std::size_t v = 0; v < r.variables.size(); ++v)
        std::printf("%-9s%.4f %s\n", kVariableNames[v], static_cast<double>(r.variables[v].value),
                    UnitText(r.variables[v].unitCode).toUtf8().constData());
    std::printf("%-9s%s\n", "status", StatusText(r.deviceStatus).c_str());
}

void PrintReadingLine(const QString& time, const Reading& r) {
    // Fixed widths (9 and 11 characters, 4 decimals) keep successive monitor lines in the same
    // columns.
    QString line = time + QStringLiteral("  current %1 mA").arg(static_cast<double>(r.current), 9, 'f', 4);
    for (std::size_t v = 0; v < r.variables.size(); ++v)
        line += QStringLiteral("  %1 %2 %3")
                    .arg(QLatin1String(kVariableNames[v]))
                    .arg(static_cast<double>(r.variables[v].value), 11, 'f', 4)
                    .arg(UnitText(r.variables[v].unitCode));
    char status[8];
    std::snprintf(status, sizeof status, "0x%02X", r.deviceStatus & 0xFF);
    line += QStringLiteral("  status %1").arg(QLatin1String(status));
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed after each reading so the line appears at once when stdout is a pipe.
    std::fflush(stdout);
}

QString Now() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Runs the event loop until the deadline (on clock) or a stop request.
void WaitUntil(const QElapsedTimer& clock, qint64 deadline, const StopSignal& stop) {
    // A local loop lets Qt events, including the link's own, run while waiting.
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    // A single-shot precise timer bounds each wait at the time left. Any earlier event also wakes
    // processEvents, and the loop then re-checks the stop flag and the deadline.
    wake.setTimerType(Qt::PreciseTimer);
    while (!stop.Requested()) {
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0)
            break;
        // The cast to int holds because the deadline is at most one scaled period ahead.
        wake.start(static_cast<int>(left));
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ParseAddress(const QStringList& args, const char* command, int* address) {
    // Exactly one argument is required: a decimal polling address from 0 to 63. Options must
    // already be taken out of args.
    if (args.size() != 1 || !ParseInt(args[0], 0, 63, address)) {
        std::fprintf(stderr, "hartcli %s: needs one polling address 0..63\n", command);
        return false;
    }
    return true;
}

} // namespace

int RunRead(hart::LinkSession& s, const Options& o, const QStringList& args) {
    int address = 0;
    if (!ParseAddress(args, "read", &address))
        return kUsage;
    Reading r;
    const hart::Outcome out = Poll(s, address, &r);
    // Any failure is printed and its code returned by ReportFailure, with nothing printed as a
    // reading.
    if (!IsReading(out))
        return ReportFailure(o, address, out);
    if (o.json)
        PrintJson(ReadingJson(address, r));
    else
        PrintReadingText(address, r);
    return kOk;
}

int RunMonitor(hart::LinkSession& s, const Options& o, QStringList args, const StopSignal& stop) {
    int count = 0, period = 1000, command = 3;
    // Options are taken out of args first, so only the address is left for ParseAddress.
    if (!TakeIntOption(args, "--count", 0, 1000000000, &count, "monitor") ||
        !TakeIntOption(args, "--period", 0, 86400000, &period, "monitor") ||
        !TakeIntOption(args, "--command", 0, 255, &command, "monitor"))
        return kUsage;
    int address = 0;
    if (!ParseAddress(args, "monitor", &address))
        return kUsage;
    QElapsedTimer clock;
    clock.start();
    // next is the target time of the current poll. It advances by whole steps from the previous
    // target rather than from now, so slow answers do not push the schedule back.
    qint64 next = 0;
    int rc = kOk;
    for (int polls = 0; !stop.Requested() && (count == 0 || polls < count); ++polls) {
        // The first poll runs at once, and period 0 runs the polls back to back.
        if (polls > 0 && period > 0) {
            const int step = vmc::ScaledMs(period);
            next += step;
            // When more than a step behind, the schedule restarts from now. For example, with step
            // 1000 the target moves from 3000 to 4000; if elapsed is 5200, then 5000<5200 and next
            // becomes 5200, so that poll runs at once and later ones follow every 1000 ms. At
            // 4300, one late poll runs and the target of 5000 is kept.
            if (next + step < clock.elapsed())
                next = clock.elapsed(); // far behind (a slow answer): no burst to catch up
            WaitUntil(clock, next, stop);
            if (stop.Requested())
                break;
        }
        if (command != 3) {
            // Any other command: its answer as raw prints it, on the kept record.
            rc = ExchangeRaw(s, o, address, command, {});
            if (!s.Comm().IsConnected() || s.Comm().IsPortLost())
                break;
            continue;
        }
        Reading r;
        const hart::Outcome out = Poll(s, address, &r);
        if (!IsReading(out)) {
            // On the command 3 path only failures set rc, so one failed poll makes the exit code
            // nonzero even when later polls succeed.
            rc = ReportFailure(o, address, out);
            // A lost or unconnected port ends monitoring. Other failures are reported and the next
            // poll follows on schedule.
            if (out.kind == hart::Outcome::PortLost || out.kind == hart::Outcome::NotConnected)
                break;
            continue;
        }
        const QString time = Now();
        if (o.json)
            PrintJson(ReadingJson(address, r, time));
        else
            PrintReadingLine(time, r);
    }
    return rc;
}

} // namespace cli
