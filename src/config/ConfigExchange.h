#pragma once
// Reads a transmitter's configuration through the link and writes one back: a list of
// transactions sent one at a time to one polling address, each answer decoded into the
// configuration. It becomes the link relay's receiver while it runs and gives the polling address
// back when it ends. Window-free; the configuration window and tests drive it.
#include "config/Configuration.h"
#include "hart/Codecs.h"
#include "platform/MessageTarget.h"

#include <functional>
#include <vector>

class CLinkRelay;

namespace config {

struct ExchangeResult {
    bool ok = false;
    QString error;         // for the user: which command and why
    int failedCommand = -1;
    int responseCode = 0;
};

// The commands a clone sends, in order, to make `current` hold `wanted`'s writable settings.
struct WriteStep {
    int command;
    hart::Bytes data;
    QString what; // the settings it writes, for the preview and the log
};
std::vector<WriteStep> PlanWrites(const Configuration& current, const Configuration& wanted);
// Why `wanted` may not be written to the device at the address (another model); empty when it may.
QString ModelRefusal(const Configuration& wanted, const Configuration& target, int address);

class ConfigExchange : public vmc::MessageTarget {
public:
    explicit ConfigExchange(CLinkRelay& relay);
    ~ConfigExchange() override;

    bool Busy() const { return m_running; }

    // Reads every readable setting of the device at the address.
    void Read(int address, std::function<void(const ExchangeResult&, const Configuration&)> done);
    // Writes `wanted` to the device at the address: reads it first, refuses a device of another
    // model (nothing is written then), sends the writes of PlanWrites, reads it all back and
    // fails when a writable setting does not read back as wanted.
    void Clone(int address, const Configuration& wanted,
               std::function<void(const ExchangeResult&, const Configuration& readBack)> done);

    vmc::LRESULT OnMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) override;

private:
    struct Step {
        int command;
        hart::Bytes data;
        // Decodes the answer's data bytes; false fails the exchange (answer too short).
        std::function<bool(const hart::Bytes&)> onAnswer;
        bool optional = false; // a refusal leaves the setting out instead of failing
    };

    void Run(int address, std::vector<Step> steps, std::function<void(const ExchangeResult&)> done);
    void SendCurrent();
    void Finish(ExchangeResult r);
    std::vector<Step> ReadSteps(Configuration& into);
    std::vector<Step> MakerReadSteps(Configuration& into);

    CLinkRelay& m_relay;
    bool m_running = false;
    int m_address = 0;
    int m_previousAddress = 0;
    std::size_t m_next = 0;
    int m_awaited = -1;
    std::vector<Step> m_steps;
    std::function<void(const ExchangeResult&)> m_done;
    Configuration m_config;   // what Read fills
    Configuration m_wanted;   // what Clone writes
};

} // namespace config
