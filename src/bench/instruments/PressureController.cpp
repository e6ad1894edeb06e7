/*
 * Builds set-point commands for the two controller kinds and sends them. Kind R goes through the
 * CGPIBControl scanner. IdentifyController must store m_nAddress before SetPressure or
 * ReadPressure send anything; while it is NOADDR both answer "No GPIB instrument found". Kind D
 * uses m_handle at address 10, opened by IdentifyController or on demand by SetPressure.
 * SetPressureWriteOnly uses its own handle that follows the caller's address.
 */
#include "bench/instruments/PressureController.h"

#include "bench/instruments/NumberText.h"
#include "platform/TimeScale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>

namespace bench {

std::optional<double> SetPointValue(const std::string& cellText, int row) {
    if (row < 0) return std::nullopt;
    const double v = TextToFloat(cellText);
    // A non-numeric cell gives 0, which later vents; "-5" gives 5 in row 3 and -5 in row 12.
    return row <= 8 ? std::fabs(v) : v;
}

std::vector<std::string> SetPointCommands(ControllerKind kind, std::optional<double> value, int decimals) {
    const std::string zero = FormatFixed(0.0, decimals);
    if (kind == ControllerKind::Ruska) {
        const std::string command = value ? "PRES " + FormatFixed(*value, decimals) : std::string();
        // Zero is judged on the formatted text: 0.004 with two decimals formats as "PRES 0.00" and
        // vents instead.
        if (!value || command == "PRES " + zero) return {"OUTPUT:MODE VENT"};
        return {command, "OUTPUT:STATE ON"};
    }
    const std::string command = value ? "PS? " + FormatFixed(*value, decimals) : std::string();
    if (!value || command == "PS? " + zero) return {"VENT? 1"};
    return {command};
}

std::optional<ControllerKind> ControllerIdentityKind(const std::string& identity) {
    std::string upper = identity;
    // Upper-casing makes the name match independent of case.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    auto names = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (upper.find(w) != std::string::npos) return true;
        return false;
    };
    // Kind D answers every command; it must never be taken for the R controller.
    if (names({"DH INSTRUMENTS", "DHI", "PPC"})) return ControllerKind::Dhi;
    if (names({"RUSKA", "MENSOR", "DRUCK", "PACE", "PRESSURE"})) return ControllerKind::Ruska;
    return std::nullopt;
}

CPressureController::CPressureController(CInstrumentBus& bus)
    : m_bus(bus), m_gpib(bus), m_handle(bus), m_writeOnly(bus) {}

CPressureController::Outcome CPressureController::IdentifyController(ControllerKind kind, int storedAddress,
                                                                     bool queryIdentity) {
    Outcome o;
    if (kind == ControllerKind::Ruska) {
        // The address is cleared before the scan, so a failed scan leaves NOADDR and later
        // set-points and reads send nothing.
        m_nAddress = vmc::NOADDR;
        m_gpib.FindDevices();
        o.message = m_gpib.GetErrorText();
        if (!o.message.empty()) return o;
        if (m_gpib.m_nDeviceCount == 0) {
            o.message = kNoInstrument;
            return o;
        }
        int chosen = -1;
        // The loop stops at the first R identity; the index is also bounded by the identity list's
        // size, since the device count may exceed it.
        for (int i = 0; i < m_gpib.m_nDeviceCount && chosen < 0; ++i)
            if (i < static_cast<int>(m_gpib.m_strIDArray.size()) &&
                ControllerIdentityKind(m_gpib.m_strIDArray[static_cast<std::size_t>(i)]) ==
                    ControllerKind::Ruska)
                chosen = m_gpib.m_addrList[i];
        // Fallback order: the stored address if it is a listener, then the first listener found.
        if (chosen < 0 && m_gpib.IsListener(storedAddress)) chosen = storedAddress;
        if (chosen < 0) chosen = m_gpib.GetDeviceAddress(0);
        m_nAddress = chosen;
        o.ok = true;
        return o;
    }
    if (m_handle.IsOpen()) m_handle.CloseInstrument();
    if (!m_handle.OpenInstrument(kDhiAddress)) {
        o.message = m_handle.Error();
        return o;
    }
    o.ok = true;
    if (queryIdentity) {
        // Any answer to "*IDN?" counts as success; it is not checked against
        // ControllerIdentityKind.
        o.ok = m_handle.QueryInstrument("*IDN?") == 1;
        o.message = o.ok ? m_handle.Reply() : "Error!";
    }
    return o;
}

CPressureController::Outcome CPressureController::SetPressure(ControllerKind kind,
                                                              std::optional<double> value) {
    Outcome o;
    const auto commands = SetPointCommands(kind, value, 2);
    if (kind == ControllerKind::Ruska) {
        // Without a controller found, nothing goes out: no pressure to address NOADDR.
        if (m_nAddress == vmc::NOADDR) {
            o.message = kNoInstrument;
            return o;
        }
        // Each WriteString's error text replaces the message, so the message reflects the last
        // command sent.
        o.ok = m_gpib.WriteString(m_nAddress, commands[0]) == 1;
        o.message = m_gpib.GetErrorText();
        if (commands.size() > 1) {
            // The 500 ms are scaled by the time scale and block the worker thread; the second
            // command is sent even when the first failed, and `ok` keeps that failure.
            std::this_thread::sleep_for(vmc::Scaled(std::chrono::milliseconds(kOutputOnDelayMs)));
            o.ok = m_gpib.WriteString(m_nAddress, commands[1]) == 1 && o.ok;
            o.message = m_gpib.GetErrorText();
        }
        return o;
    }
    if (!m_handle.IsOpen() && !m_handle.OpenInstrument(kDhiAddress)) {
        o.message = "Error!";
        return o;
    }
    // QueryInstrument reads the answer that kind D gives to every command, so it does not stay in
    // its output queue.
    o.ok = m_handle.QueryInstrument(commands[0]) == 1;
    o.message = o.ok ? "success!" : "Error!";
    return o;
}

CPressureController::Outcome CPressureController::SetPressureWriteOnly(ControllerKind kind, int address,
                                                                       std::optional<double> value) {
    Outcome o;
    // The write-only handle is reopened only when closed or pointed at another address.
    if (!m_writeOnly.IsOpen() || m_writeOnly.Address() != address) {
        if (m_writeOnly.IsOpen()) m_writeOnly.CloseInstrument();
        if (!m_writeOnly.OpenInstrument(address)) {
            o.message = "Error!";
            return o;
        }
    }
    const auto commands = SetPointCommands(kind, value, 4);
    // Kind D answers every command: its answer is read and dropped.
    const bool answers = kind == ControllerKind::Dhi;
    o.ok = m_writeOnly.WriteInstrument(commands[0], answers) == 1;
    // Unlike SetPressure, the second command goes out only when the first succeeded.
    if (commands.size() > 1 && o.ok) {
        std::this_thread::sleep_for(vmc::Scaled(std::chrono::milliseconds(kOutputOnDelayMs)));
        o.ok = m_writeOnly.WriteInstrument(commands[1], answers) == 1;
    }
    o.message = o.ok ? "success!" : "Error!";
    return o;
}

std::string CPressureController::ReadPressure(Outcome* outcome) {
    Outcome o;
    std::string reply;
    if (m_nAddress == vmc::NOADDR) {
        o.message = kNoInstrument;
    } else if (m_gpib.WriteString(m_nAddress, "measure:pressure?") == 1) {
        reply = m_gpib.ReadString(m_nAddress);
        o.message = m_gpib.GetErrorText();
        // Success means the read left no error text; the reply text is returned either way.
        o.ok = o.message.empty();
    } else {
        o.message = m_gpib.GetErrorText();
    }
    // The outcome pointer may be null; then only the text comes back.
    if (outcome) *outcome = o;
    return reply;
}

void CPressureController::Close() {
    // Only the two handles are closed here; the scanner's stored address is kept.
    if (m_handle.IsOpen()) m_handle.CloseInstrument();
    if (m_writeOnly.IsOpen()) m_writeOnly.CloseInstrument();
}

} // namespace bench
