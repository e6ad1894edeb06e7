/*
 * Serves the simulated GPIB multimeter: identity, a current measurement taken from the world, and
 * a fetch that repeats the last measurement; any other message leaves answer untouched.
 */
#include "sim/bench/SimInstruments.h"

namespace sim {

std::string SimMultimeter::Identity() const {
    return "HEWLETT-PACKARD,34401A,0,SIM" + std::to_string(m_address);
}

void SimMultimeter::Take(const std::string& message, std::string& answer) {
    const std::string h = ScpiHeader(message);
    if (h == "*IDN?") {
        answer = Identity() + "\n";
    } else if (h == "MEASURE:CURRENT:DC?" || h == "MEAS:CURR:DC?" || h == "MEAS:CURR?") {
        m_last = m_world.MeasuredCurrent();
        answer = ScientificText(m_last) + "\n";
    } else if (h == "FETC?" || h == "FETCH?") {
        // Before any measurement FETC? answers the starting 0.0, written as "+0.00000000E+00".
        answer = ScientificText(m_last) + "\n";
    }
}

} // namespace sim
