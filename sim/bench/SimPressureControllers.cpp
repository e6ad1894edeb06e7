/*
 * Two simulated pressure controllers that turn SCPI messages into calls on the shared world. Kind
 * R answers only its queries and takes or ignores the rest without a word, while kind D answers
 * every message, echoing set-points and sending ERROR for anything it does not know. Both match on
 * the normalised header, so case, line ends and outer blanks do not matter.
 */
#include "sim/bench/SimInstruments.h"

namespace sim {

std::string SimRuskaController::Identity() const {
    return "RUSKA INSTRUMENTS,7250,SIM" + std::to_string(m_address) + ",1.00";
}

void SimRuskaController::Take(const std::string& message, std::string& answer) {
    const std::string h = ScpiHeader(message);
    double value = 0.0;
    if (h == "*IDN?") {
        answer = Identity() + "\n";
    } else if (h.rfind("PRES ", 0) == 0 && ScpiNumber(h, &value)) {
        m_world.SetPressureSetPoint(value);
    } else if (h == "OUTPUT:STATE ON" || h == "OUTP:STAT ON") {
        m_world.SetControllerOutput(true);
    } else if (h == "OUTPUT:STATE OFF" || h == "OUTP:STAT OFF") {
        m_world.SetControllerOutput(false);
    } else if (h == "OUTPUT:MODE VENT" || h == "OUTP:MODE VENT") {
        m_world.Vent();
    } else if (h == "MEASURE:PRESSURE?" || h == "MEAS:PRES?") {
        answer = FixedText(m_world.Pressure(), 4) + "\n";
    } else if (h == "FETC?") {
        // The reference probe in the chamber, on the temperature bench's address 4.
        answer = FixedText(m_world.ChamberTemperature(), 3) + "\n";
    }
}

std::string SimDhiController::Identity() const {
    return "DH INSTRUMENTS, INC PPC4 SIM" + std::to_string(m_address) + " Ver1.00";
}

void SimDhiController::Take(const std::string& message, std::string& answer) {
    const std::string h = ScpiHeader(message);
    double value = 0.0;
    if (h == "*IDN?") {
        answer = Identity() + "\n";
    } else if (h.rfind("PS? ", 0) == 0 && ScpiNumber(h, &value)) {
        m_world.SetPressureSetPoint(value);
        m_world.SetControllerOutput(true);
        answer = FixedText(value, 4) + "\n";
    } else if (h == "VENT? 1" || h == "VENT 1") {
        m_world.Vent();
        answer = "1\n";
    } else if (h == "VENT?") {
        answer = m_world.Venting() ? "1\n" : "0\n";
    } else if (h == "PR?") {
        answer = FixedText(m_world.Pressure(), 4) + "\n";
    } else {
        answer = "ERROR\n"; // it answers every command
    }
}

} // namespace sim
