// session: one process, one link and its device records, many requests. A script writes one JSON
// object a line on stdin and reads one answer a line on stdout, so command 0 is asked once per
// device rather than once per request.
#include "Cli.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>

namespace cli {
namespace {

// "01 0A ff", "010AFF": whitespace between bytes is optional.
bool ParseHexBytes(const std::string& text, hart::Bytes* out) {
    out->clear();
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0 || digits.size() / 2 > 255)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out->push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

void PrintError(const std::string& text, int line) { PrintJson(Json{{"line", line}, {"error", text}}); }

} // namespace

int ExchangeRaw(hart::LinkSession& s, const Options& o, int address, int command, const hart::Bytes& data) {
    // The record (and with it the long address) is made once per device and kept.
    if (command != 0 && !s.Comm().FindDevice(address)) {
        const hart::Outcome id = s.Transact(address, 0, {}, false);
        if (!id.ok() || !AnswerProblem(id).empty())
            return PrintOutcome(o, s.Comm(), address, id);
    }
    const hart::Outcome out = s.Transact(address, command, data, false);
    return PrintOutcome(o, s.Comm(), address, out);
}

int RunSession(hart::LinkSession& s, const Options& options) {
    Options o = options;
    o.json = true; // the session speaks JSON lines whatever the option
    int rc = kOk;
    std::string text;
    for (int line = 1; std::getline(std::cin, text); ++line) {
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const Json j = Json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            PrintError("not a JSON object", line);
            rc = kUsage;
            continue;
        }
        const Json address = j.value("address", Json());
        const Json command = j.value("command", Json());
        if (!address.is_number_integer() || address.get<int>() < 0 || address.get<int>() > 63) {
            PrintError("\"address\" must be 0..63", line);
            rc = kUsage;
            continue;
        }
        if (!command.is_number_integer() || command.get<int>() < 0 || command.get<int>() > 255) {
            PrintError("\"command\" must be 0..255", line);
            rc = kUsage;
            continue;
        }
        hart::Bytes data;
        if (j.contains("data") && (!j["data"].is_string() || !ParseHexBytes(j["data"].get<std::string>(), &data))) {
            PrintError("\"data\" must be hex bytes, at most 255", line);
            rc = kUsage;
            continue;
        }
        if (const int r = ExchangeRaw(s, o, address.get<int>(), command.get<int>(), data); r != kOk)
            rc = r;
        if (!s.Comm().IsConnected() || s.Comm().IsPortLost())
            break;
    }
    return rc;
}

} // namespace cli
