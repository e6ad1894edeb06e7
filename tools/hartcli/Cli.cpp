/*
 * Helpers shared by the hartcli subcommands: they parse numeric arguments and options, turn a link
 * Outcome into an exit code and a message, and print an answer as text or as one JSON line. A
 * failure takes one route: FailureText supplies the words, and ExitCodeFor supplies the code for
 * outcomes that are not answers. An answer with a wrong command number or a bare refusal is found
 * by AnswerProblem and turned into kFailure. RunRaw checks ADDR, CMD and the hex bytes first, and
 * only then calls ExchangeRaw as many times as --repeat asks.
 */
#include "Cli.h"

#include "hart/Codecs.h"
#include "hart/ResponseDecoder.h"
#include "hart/ResponseText.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace cli {

// A leading "0x" in any case selects base 16 for the rest, so "0x0C" and "12" both give 12.
// Surrounding spaces are trimmed first. A bare "0x", an empty string or a value outside [lo, hi]
// returns false and leaves *value untouched.
bool ParseInt(const QString& text, int lo, int hi, int* value) {
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

// Every occurrence of the option is consumed, so the last one wins. Removing the pair shifts later
// arguments down, and the --i makes the loop look at the same index again. When the option is
// absent, *value keeps the default the caller set. An option as the last argument, with no value
// after it, is a usage error.
bool TakeIntOption(QStringList& args, const char* name, int lo, int hi, int* value, const char* command) {
    const QString option = QString::fromLatin1(name);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] != option)
            continue;
        if (i + 1 >= args.size() || !ParseInt(args[i + 1], lo, hi, value)) {
            std::fprintf(stderr, "hartcli %s: %s needs a number %d..%d\n", command, name, lo, hi);
            return false;
        }
        args.remove(i, 2);
        --i;
    }
    return true;
}

// Only the kind is looked at. An Answer maps to kOk even when AnswerProblem finds fault with it,
// so callers check that separately. WriteFailed, PortLost, NotConnected and any other kind all
// give kFailure.
int ExitCodeFor(const hart::Outcome& out) {
    switch (out.kind) {
    case hart::Outcome::Answer: return kOk;
    case hart::Outcome::NoResponse: return kNoResponse;
    case hart::Outcome::CommError: return kCommError;
    default: return kFailure;
    }
}

// Only outcomes for which ok() holds are judged; for any other outcome this returns empty, and
// FailureText describes it instead. A requested value below 0 means there is nothing to compare
// the answered command with. An answer that carries data is never treated as a refusal, whatever
// its response code.
std::string AnswerProblem(const hart::Outcome& out) {
    if (!out.ok())
        return {};
    if (out.requested >= 0 && out.command != out.requested)
        return "answered command " + std::to_string(out.command) + " instead of " + std::to_string(out.requested);
    if (out.dataCount <= 0 && out.responseCode != 0) {
        const QString meaning = hart::ResponseCodeText(out.command, out.responseCode).trimmed();
        std::string text = "refused with response code " + std::to_string(out.responseCode);
        if (!meaning.isEmpty())
            text += " (" + meaning.toStdString() + ")";
        return text;
    }
    return {};
}

// The final return covers kind values outside the listed cases.
std::string FailureText(const hart::Outcome& out) {
    switch (out.kind) {
    case hart::Outcome::NoResponse: return "No Response!";
    case hart::Outcome::CommError: return "Communication Error!";
    case hart::Outcome::WriteFailed: return "the request could not be written to the port";
    case hart::Outcome::PortLost: return "the serial port went away";
    case hart::Outcome::NotConnected: return "not connected";
    case hart::Outcome::Answer: {
        const std::string problem = AnswerProblem(out);
        if (!problem.empty())
            return problem;
        return out.dataCount <= 0 ? "answered without data" : "answered";
    }
    }
    return {};
}

std::string StatusText(int deviceStatus) {
    char hex[8];
    // Only the low byte is printed, so 0x160 shows as "0x60". The bit names still come from the
    // full value.
    std::snprintf(hex, sizeof hex, "0x%02X", deviceStatus & 0xFF);
    const QStringList names = hart::DeviceStatusNames(deviceStatus);
    if (names.isEmpty())
        return hex;
    return std::string(hex) + " (" + names.join(QLatin1String(", ")).toStdString() + ")";
}

void PrintJson(const Json& j) { std::cout << j.dump() << std::endl; }

// The response code and device status exist only when an answer came back, so they are left out of
// the JSON for the other kinds.
Json FailureJson(int address, int command, const hart::Outcome& out) {
    Json j;
    j["address"] = address;
    j["command"] = command;
    j["error"] = FailureText(out);
    if (out.ok()) {
        j["response_code"] = out.responseCode;
        j["device_status"] = out.deviceStatus;
    }
    return j;
}

int ReportFailure(const Options& o, int address, const hart::Outcome& out) {
    // The command asked for is preferred. The answered number is a fallback for outcomes that
    // carry no request.
    const int command = out.requested >= 0 ? out.requested : out.command;
    if (o.json)
        PrintJson(FailureJson(address, command, out));
    else
        std::fprintf(stderr, "address %d command %d: %s\n", address, command, FailureText(out).c_str());
    // An answer that reached here was rejected by AnswerProblem, so it is a plain failure. Any
    // other outcome keeps its own exit code, such as kNoResponse.
    return out.ok() ? kFailure : ExitCodeFor(out);
}

Json FloatJson(float value) {
    if (!std::isfinite(value))
        return nullptr;
    // Seven significant digits are what a float holds; printing them and reading them back as a
    // double gives 12.34 rather than 12.340000152587891.
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

int PrintOutcome(const Options& o, const CHartComm& comm, int address, const hart::Outcome& out) {
    if (!out.ok())
        return ReportFailure(o, address, out);
    // An answer whose data no layout cuts is one field; the program's box for it is no error here.
    const bool layout = out.dataCount <= 0 || hart::HasLayout(out.command);
    const std::string problem = AnswerProblem(out);
    const std::string hex = hart::HexText(out.data).trimmed().toStdString();
    // Fields exist only when this answer carried data; a bare status answer leaves the last
    // answer's fields in the link.
    std::vector<std::string> items;
    // Without this guard, a status-only answer would print the previous answer's fields as its
    // own.
    if (out.dataCount > 0)
        for (const auto& item : comm.ResponseItems())
            items.push_back(hart::HexText(item->m_Data).trimmed().toStdString());
    if (o.json) {
        Json j;
        j["address"] = address;
        j["command"] = out.command;
        j["response_code"] = out.responseCode;
        j["device_status"] = out.deviceStatus;
        j["data"] = hex;
        j["items"] = items;
        j["layout"] = layout;
        if (!problem.empty())
            j["error"] = problem;
        PrintJson(j);
    } else {
        // Counts formatted into buffers: gcc 12 at -O3 takes "(" + std::to_string(n) for an
        // overlapping copy and stops the release build.
        char dataKey[32];
        std::snprintf(dataKey, sizeof dataKey, "data (%d)", out.dataCount);
        std::printf("address        %d\ncommand        %d\nresponse code  %d\ndevice status  0x%02X\n%-15s%s\n",
                    address, out.command, out.responseCode, out.deviceStatus, dataKey, hex.c_str());
        for (std::size_t i = 0; i < items.size(); ++i) {
            char count[32];
            // The byte count relies on the hex text spacing "AA BB CC": two digits and a separator
            // per byte. Eight characters give (8 + 1) / 3 = 3.
            std::snprintf(count, sizeof count, "(%zu)", (items[i].size() + 1) / 3);
            std::printf("item %-3zu %-6s%s\n", i, count, items[i].c_str());
        }
        if (!layout)
            std::printf("%-15s%s\n", "note", "no field layout for this command: the data as one item");
        if (!problem.empty())
            std::fprintf(stderr, "address %d command %d: %s\n", address, out.requested, problem.c_str());
    }
    // Any problem makes the exit code kFailure, even though the answer is still printed.
    return problem.empty() ? kOk : kFailure;
}

int RunRaw(hart::LinkSession& s, const Options& o, QStringList args) {
    int repeat = 1;
    // --repeat is removed first, so it may stand anywhere among the positional arguments.
    if (!TakeIntOption(args, "--repeat", 1, 100000000, &repeat, "raw"))
        return kUsage;
    if (args.size() < 2) {
        std::fprintf(stderr, "hartcli raw: needs ADDR CMD [HEXBYTE ...]\n");
        return kUsage;
    }
    int address = 0, command = 0;
    if (!ParseInt(args[0], 0, 63, &address)) {
        std::fprintf(stderr, "hartcli raw: address must be 0..63, not \"%s\"\n", qPrintable(args[0]));
        return kUsage;
    }
    if (!ParseInt(args[1], 0, 255, &command)) {
        std::fprintf(stderr, "hartcli raw: command must be 0..255, not \"%s\"\n", qPrintable(args[1]));
        return kUsage;
    }
    hart::Bytes data;
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        QString t = args[i];
        if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            t = t.mid(2);
        const int v = t.toInt(&ok, 16);
        // The "0x" prefix is optional. The length check rejects forms such as "001" that toInt
        // would accept, and v < 0 rejects "-1".
        if (!ok || v < 0 || v > 255 || t.size() > 2) {
            std::fprintf(stderr, "hartcli raw: \"%s\" is not a hex byte\n", qPrintable(args[i]));
            return kUsage;
        }
        data.push_back(static_cast<std::uint8_t>(v));
    }
    int rc = kOk;
    // The exit code is the one from the last exchange, so an earlier failure is overwritten by a
    // later success. Repeats stop as soon as the link is disconnected or its port is gone.
    for (int i = 0; i < repeat; ++i) {
        rc = ExchangeRaw(s, o, address, command, data);
        if (!s.Comm().IsConnected() || s.Comm().IsPortLost())
            break;
    }
    return rc;
}

} // namespace cli
