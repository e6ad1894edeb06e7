#pragma once
// The pressure controller of the calibration bench, of two kinds: R ("PRES x", then "OUTPUT:STATE
// ON" 500 ms later; vent "OUTPUT:MODE VENT"; "measure:pressure?"), found by the bus scan, and D
// ("PS? x", vent "VENT? 1", every command answered), opened at address 10. Runs on the
// instrument worker thread; the 500 ms between the two R commands are spent there.
#include "bench/instruments/GPIBControl.h"
#include "bench/instruments/InstrumentHandle.h"

#include <optional>
#include <string>
#include <vector>

namespace bench {

// The values of the CONTROLLER setting.
enum class ControllerKind : int { Dhi = 0, Ruska = 1 };

inline constexpr int kDhiAddress = 10;
inline constexpr int kRuskaAddress = 4;
inline constexpr int kOutputOnDelayMs = 500;
inline const char* const kNoInstrument = "No GPIB instrument found";

// The set-point of a point row: column "Xmitter Value" as a number, its absolute value for rows
// 0 to 8, as written for rows 9 to 17. Row -1 is vent (nothing).
std::optional<double> SetPointValue(const std::string& cellText, int row);

// The commands for a set-point (nothing: vent), with 2 decimals on the calibration pages and 4 on
// the Test Report and accuracy pages. A value that formats as zero vents too. Kind R gives the
// pressure command and "OUTPUT:STATE ON" (sent 500 ms apart), or the vent command alone.
std::vector<std::string> SetPointCommands(ControllerKind kind, std::optional<double> value, int decimals);

// The controller kind an identity answer names, if it names one.
std::optional<ControllerKind> ControllerIdentityKind(const std::string& identity);

class CPressureController {
public:
    explicit CPressureController(CInstrumentBus& bus);

    struct Outcome {
        std::string message; // what the page's message field shows
        bool ok = false;
    };

    // Kind R: a bus scan; the controller is the listener whose identity names an R controller, else
    // the stored address when it is a listener, else the first listener; no listener at all is
    // "No GPIB instrument found". Kind D: the handle at 10 (taken offline first when open), and
    // with `queryIdentity` the "*IDN?" answer or "Error!".
    Outcome IdentifyController(ControllerKind kind, int storedAddress, bool queryIdentity);
    // The R controller's address, or NOADDR before a successful identification.
    int ControllerAddress() const { return m_nAddress; }

    // Calibration pages: nothing is vent.
    Outcome SetPressure(ControllerKind kind, std::optional<double> value);
    // Test Report and accuracy pages: four decimals through a write-only handle at `address`.
    Outcome SetPressureWriteOnly(ControllerKind kind, int address, std::optional<double> value);
    // Kind R: the measured pressure's text; the message field text goes to outcome.message.
    std::string ReadPressure(Outcome* outcome);
    void Close();

    CGPIBControl& Scanner() { return m_gpib; }
    CInstrumentHandle& Handle() { return m_handle; }

private:
    CInstrumentBus& m_bus;
    CGPIBControl m_gpib;
    CInstrumentHandle m_handle;
    CInstrumentHandle m_writeOnly;
    int m_nAddress = vmc::NOADDR;
};

} // namespace bench
