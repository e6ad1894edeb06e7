#pragma once
// Reads a transmitter's configuration through the link and writes one back, as request sequences
// whose answers are decoded into the configuration. Window-free; the configuration window and
// tests drive it.
#include "config/Configuration.h"
#include "hart/Codecs.h"
#include "hart/RequestSequence.h"

#include <functional>
#include <vector>

class CLinkRelay;

namespace config {

using ExchangeResult = hart::RequestResult;

// The commands a clone sends, in order, to make `current` hold `wanted`'s writable settings.
struct WriteStep {
    int command;
    hart::Bytes data;
    QString what; // the settings it writes, for the preview and the log
};
std::vector<WriteStep> PlanWrites(const Configuration& current, const Configuration& wanted);
// Why `wanted` may not be written to the device at the address (another model); empty when it may.
QString ModelRefusal(const Configuration& wanted, const Configuration& target, int address);

class ConfigExchange {
public:
    explicit ConfigExchange(CLinkRelay& relay);

    bool Busy() const { return m_sequence.Busy(); }

    // Reads every readable setting of the device at the address.
    void Read(int address, std::function<void(const ExchangeResult&, const Configuration&)> done);
    // Writes `wanted` to the device at the address: reads it first, refuses a device of another
    // model (nothing is written then), sends the writes of PlanWrites, reads it all back and
    // fails when a writable setting does not read back as wanted.
    void Clone(int address, const Configuration& wanted,
               std::function<void(const ExchangeResult&, const Configuration& readBack)> done);

private:
    using Step = hart::RequestStep; // an optional step's refusal leaves its setting out

    std::vector<Step> ReadSteps(Configuration& into);
    std::vector<Step> MakerReadSteps(Configuration& into);
    // The conversion table from the point `first` on; each answer asks for the points after it.
    Step ConverterReadStep(Configuration& into, int first);

    hart::CRequestSequence m_sequence;
    Configuration m_config;   // what Read fills
    Configuration m_wanted;   // what Clone writes
};

} // namespace config
