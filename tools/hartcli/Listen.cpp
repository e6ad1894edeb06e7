// listen: sends nothing and prints every frame heard on the line, burst frames above all.
#include "Cli.h"
#include "StopSignal.h"

#include "hart/CodeTables.h"
#include "link/FrameFormat.h"
#include "platform/TimeScale.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace cli {
namespace {

// Gives the hex text with leading and trailing whitespace trimmed, so the JSON fields carry no
// padding.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return hart::HexText(bytes.data(), static_cast<int>(bytes.size())).trimmed().toStdString();
}

// Formats two uppercase hex digits after 0x. Only the low byte is kept, so 0x1FF prints as 0xFF.
std::string ByteText(int b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b & 0xFF);
    return text;
}

// The PV a device's command 1 or 3 frame carries, unit code then value.
Json PvJson(const hart::HeardFrame& h) {
    // Command 1 puts the unit at data byte 0. Command 3 first carries a 4-byte loop current, so
    // its unit is at byte 4. The float always follows the unit, so at+5 bytes are needed: 5 for
    // command 1 and 9 for command 3.
    const std::size_t at = h.command == 1 ? 0 : 4;
    // Requests, refusals with a nonzero response code, other commands and short data all give JSON
    // null rather than a partial object.
    if (!h.fromDevice || h.responseCode != 0 || (h.command != 1 && h.command != 3) || h.data.size() < at + 5)
        return nullptr;
    const int unit = h.data[at];
    // An unknown unit code has an empty name. It is written as null while the numeric code is
    // still kept.
    const QString name = hart::GetCodeName(hart::UnitTable(), unit);
    return Json{{"unit_code", unit},
                {"unit", name.isEmpty() ? Json(nullptr) : Json(name.toStdString())},
                {"value", FloatJson(hart::GetFloatBE(&h.data[at + 1]))}};
}

Json FrameJson(const std::vector<std::uint8_t>& frame) {
    // The raw frame the listener handed over is located and decoded here, one frame per call.
    const hart::FoundFrame where = hart::FindFrame(frame.data(), static_cast<int>(frame.size()));
    const hart::HeardFrame h = hart::DecodeHeardFrame(frame.data(), where);
    const QDateTime now = QDateTime::currentDateTime();
    Json j;
    // Converting to a fixed offset from UTC makes the ISO text carry that offset, so lines from
    // different zones can be compared.
    j["time"] = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
    j["delimiter"] = ByteText(h.delimiter);
    j["address"] = Hex(h.address);
    // Only a one-byte address yields a polling address (its masked bits). A longer address appears
    // only as hex.
    if (h.address.size() == 1)
        j["polling_address"] = h.address[0] & hart::kAddressBits;
    j["burst"] = h.burst;
    j["burst_mode"] = !h.address.empty() && (h.address[0] & hart::kBurstModeBit) != 0;
    j["from_device"] = h.fromDevice;
    j["command"] = h.command;
    // A negative value marks a field this frame does not carry, so it is written as null instead
    // of a number.
    j["response_code"] = h.responseCode >= 0 ? Json(h.responseCode) : Json(nullptr);
    j["device_status"] = h.deviceStatus >= 0 ? Json(h.deviceStatus) : Json(nullptr);
    j["data"] = Hex(h.data);
    j["check_ok"] = h.checkOk;
    // The PV is decoded only when the check passes, so bytes from a damaged frame are never read
    // as a value.
    j["pv"] = h.checkOk ? PvJson(h) : Json(nullptr);
    return j;
}

} // namespace

int RunListen(hart::LinkSession& s, QStringList args, const StopSignal& stop) {
    int seconds = 0, count = 0;
    // Both options accept 0, which means no limit. The seconds can go up to 24 days.
    if (!TakeIntOption(args, "--seconds", 0, 86400 * 24, &seconds, "listen") ||
        !TakeIntOption(args, "--count", 0, 1000000000, &count, "listen"))
        return kUsage;
    if (!args.isEmpty()) {
        std::fprintf(stderr, "hartcli listen: takes only --seconds N and --count N\n");
        return kUsage;
    }
    CHartComm& comm = s.Comm();
    QEventLoop loop;
    int heard = 0;
    comm.SetFrameListener(
        [&](const std::vector<std::uint8_t>& frame) {
            // Frames arriving after the count is reached are dropped. More can come in before the
            // loop returns and the listener is removed.
            if (count > 0 && heard >= count)
                return;
            PrintJson(FrameJson(frame));
            // With count 0, heard is at least 1 here and so never equals count. Only the timer,
            // Ctrl+C or a lost port then ends the loop.
            if (++heard == count)
                loop.quit();
        },
        true);
    QTimer limit;
    limit.setSingleShot(true);
    if (seconds > 0) {
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The limit in milliseconds passes through vmc::ScaledMs before the timer starts.
        limit.start(vmc::ScaledMs(seconds * 1000));
    }
    // Ctrl+C and a pulled adapter are flags, looked at a few times a second.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (stop.Requested() || comm.IsPortLost())
            loop.quit();
    });
    check.start(50);
    loop.exec();
    // The listener is cleared before returning because its lambda captures loop, heard and count
    // by reference.
    comm.SetFrameListener({}, false);
    // A lost port returns kFailure even when frames were already printed.
    if (comm.IsPortLost()) {
        std::fprintf(stderr, "hartcli listen: the port was lost\n");
        return kFailure;
    }
    return kOk;
}

} // namespace cli
