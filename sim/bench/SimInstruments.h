#pragma once
// The GPIB instruments of the simulated bench, one file each: the pressure controllers of both
// kinds and the multimeter. An instrument takes one SCPI message at a time and queues its answer;
// it reads and moves the world.
#include "sim/bench/BenchWorld.h"

#include <string>

namespace sim {

class SimInstrument {
public:
    virtual ~SimInstrument() = default;
    virtual std::string Identity() const = 0;
    // One message; the answer (with its line end), if the message asks for one, goes to `answer`.
    virtual void Take(const std::string& message, std::string& answer) = 0;
    // The multimeter's readings can end in a bus error.
    virtual bool IsMultimeter() const { return false; }
};

// Kind R: "PRES x" sets the set-point, "OUTPUT:STATE ON" regulates to it, "OUTPUT:MODE VENT"
// vents, "MEASURE:PRESSURE?" answers the pressure. Answers only queries.
class SimRuskaController final : public SimInstrument {
public:
    SimRuskaController(BenchWorld& world, int address) : m_world(world), m_address(address) {}
    std::string Identity() const override;
    void Take(const std::string& message, std::string& answer) override;

private:
    BenchWorld& m_world;
    int m_address;
};

// Kind D: "PS? x" sets the set-point and regulates to it, "VENT? 1" vents, "PR?" reads; every
// command is answered.
class SimDhiController final : public SimInstrument {
public:
    SimDhiController(BenchWorld& world, int address) : m_world(world), m_address(address) {}
    std::string Identity() const override;
    void Take(const std::string& message, std::string& answer) override;

private:
    BenchWorld& m_world;
    int m_address;
};

// "MEASURE:CURRENT:DC?" measures the loop the relay bank has switched in (amperes); "FETC?"
// answers the last reading.
class SimMultimeter final : public SimInstrument {
public:
    SimMultimeter(BenchWorld& world, int address) : m_world(world), m_address(address) {}
    std::string Identity() const override;
    void Take(const std::string& message, std::string& answer) override;
    bool IsMultimeter() const override { return true; }

private:
    BenchWorld& m_world;
    int m_address;
    double m_last = 0.0;
};

// SCPI helpers: upper case, trimmed of blanks and line ends.
std::string ScpiHeader(const std::string& message);
// The number after the header ("PRES 5.00" -> 5.0), C locale.
bool ScpiNumber(const std::string& message, double* value);
// Answers are written in the C locale, whatever the host's: "5.0000", "+1.23000000E-02".
std::string FixedText(double value, int decimals);
std::string ScientificText(double value);

} // namespace sim
