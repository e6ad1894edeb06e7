#pragma once
// The multimeter that measures the loop switched in by the relay bank ("Measure:current:dc?",
// amperes, shown in mA), and the reference instrument read with "FETC?".
#include "bench/instruments/InstrumentHandle.h"

#include <string>

namespace bench {

inline constexpr int kMultimeterAddress = 22;

class CMultimeter {
public:
    explicit CMultimeter(CInstrumentBus& bus) : m_handle(bus) {}

    struct Reading {
        std::string text;   // "%.3f", or "error"
        std::string status; // "success!" or "Error!"
        bool ok = false;
    };

    // Opens the instrument and asks "*IDN?": the answer, or "Error!".
    std::string Open(int address);
    // Loop current in mA with three decimals. An answer that is not a number is an error too.
    Reading ReadCurrent();
    // The reference reading ("FETC?") with three decimals.
    Reading ReadReference();
    void Close();
    bool IsOpen() const { return m_handle.IsOpen(); }
    CInstrumentHandle& Handle() { return m_handle; }

private:
    Reading Query(const char* command, double factor);

    CInstrumentHandle m_handle;
};

} // namespace bench
