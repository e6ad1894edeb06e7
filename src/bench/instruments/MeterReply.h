#pragma once
// What the serial multimeter's answers mean: a reading is the whole answer line as one number in
// amperes ("-1.5E-03" is -1.5 mA, whatever the exponent), and an identity is "maker,model,...".
#include <string>
#include <string_view>

namespace bench {

struct MeterReading {
    bool ok = false;
    double amperes = 0.0;
    std::string error; // what was received, when it is not a reading
};

// The meter's overload answer (the reading while it changes range, or off scale).
inline constexpr double kMeterOverload = 9.9e37;

// Blanks and the line end around the number are allowed; anything else in the line is not.
MeterReading ParseMeterReading(std::string_view reply);

struct MeterIdentity {
    std::string maker;
    std::string model;
};
// The first two comma-separated fields, trimmed; the rest (serial, firmware) is ignored.
MeterIdentity ParseMeterIdentity(std::string_view reply);

} // namespace bench
