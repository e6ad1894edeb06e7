#pragma once
// What the maker's transmitters keep for the service tools: the debug block, the test mode, the
// CFG_MULT settings, the auto-zeroing settings and the cold-junction block, reached with
// SimDevice::Ext<ServiceState>(). Tests set the values a device answers with here.
#include "hart/MakerCommands.h"
#include "sim/SimCommands.h"

#include <map>
#include <utility>

namespace sim {

struct ServiceState {
    // Empty until first asked; then the model's own block (see DebugBlockOf).
    std::optional<hart::maker::DebugBlock> debug;
    std::uint8_t testMode = 0;
    hart::maker::CfgMult cfg{1.0f, (40u << 12) | 100u}; // AVRATE 100, CYCLETIME 10 us
    hart::maker::AutoZero autoZero{10, {0.5f, 1.0f, 2.0f, 0.1f, 5.0f}};
    hart::maker::ColdJunctionBlock coldJunction{1, 19245.2f, {179.742f, -0.00283572f, -4.34251e-07f, 7.78656e-12f},
                                                25.0f};
};

// The sensor input conversion table of one transmitter variable (153/163).
struct ConverterTable {
    std::uint8_t sensor = 0;
    std::uint8_t unit = 0;
    float base = 0.0f;
    std::uint8_t baseUnit = 0;
    std::array<hart::maker::TablePoint, hart::maker::kConverterPoints> points{};
};

// The operating temperature compensation table of one (variable, compensation type) (171/181).
struct CompensationTable {
    std::uint8_t unit = 0;
    float base = 0.0f;
    std::uint8_t baseUnit = 0;
    std::array<hart::maker::TablePoint, hart::maker::kCompensationPoints> points{};
};

struct TableState {
    std::map<int, ConverterTable> converter;                      // by variable
    std::map<std::pair<int, int>, CompensationTable> compensation; // by variable and type
    std::map<int, hart::maker::SelfCompensationEntry> selfCompensation; // by type
    hart::maker::CalibrationMode calibration{0, 0.0f};
    // Switches for tests: table answers carry no points; the highest point index reported.
    bool answerWithoutPoints = false;
    int reportedHighest = -1; // -1: the table's own (19 for the converter)
};

// The table of a variable, made on first use from the device's range.
ConverterTable& ConverterOf(SimDevice& d, int variable);
CompensationTable& CompensationOf(SimDevice& d, int variable, int type);

// The debug block the device answers 220 with: a temperature or level model has four bytes and
// eight floats, the others eight bytes and four floats.
hart::maker::DebugBlock& DebugBlockOf(SimDevice& d);

void RegisterServiceCommands(CommandTable& t);
void RegisterTableCommands(CommandTable& t);

} // namespace sim
