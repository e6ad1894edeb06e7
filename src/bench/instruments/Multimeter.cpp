/*
 * Wraps one instrument handle as a multimeter. Open reopens the handle and asks for its identity.
 * Both readings go through Query, which scales the reply's leading number and formats it with
 * three decimals.
 */
#include "bench/instruments/Multimeter.h"

#include "bench/instruments/NumberText.h"

namespace bench {

std::string CMultimeter::Open(int address) {
    // An open handle is closed first so a reopen does not leave the old descriptor online.
    if (m_handle.IsOpen()) m_handle.CloseInstrument();
    if (!m_handle.OpenInstrument(address) || !m_handle.QueryInstrument("*IDN?")) return "Error!";
    return m_handle.Reply();
}

CMultimeter::Reading CMultimeter::Query(const char* command, double factor) {
    Reading r;
    // The result starts as the error pair and changes only after a number was parsed.
    r.text = "error";
    r.status = "Error!";
    if (!m_handle.QueryInstrument(command)) return r;
    const auto value = ParseLeadingNumber(m_handle.Reply());
    if (!value) return r;
    // For example "+2.5E-03" amperes times 1000 gives "2.500" mA.
    r.text = FormatFixed(*value * factor, 3);
    r.status = "success!";
    r.ok = true;
    return r;
}

CMultimeter::Reading CMultimeter::ReadCurrent() {
    return Query("Measure:current:dc?", 1000.0);
}

CMultimeter::Reading CMultimeter::ReadReference() {
    return Query("FETC?", 1.0);
}

void CMultimeter::Close() {
    if (m_handle.IsOpen()) m_handle.CloseInstrument();
}

} // namespace bench
