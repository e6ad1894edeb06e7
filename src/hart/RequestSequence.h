#pragma once
// A list of transactions sent one at a time to one polling address, each answer handed to its
// step's decoder. It becomes the link relay's receiver while it runs and gives the polling address
// back when it ends, whatever the ending. Window-free: configuration exchanges, calibration
// records and tests run on it.
#include "hart/Codecs.h"
#include "platform/MessageTarget.h"

#include <QString>
#include <functional>
#include <vector>

class CLinkRelay;

namespace hart {

struct RequestStep {
    int command;
    Bytes data;
    // Decodes the answer's data bytes; false fails the sequence (answer too short).
    std::function<bool(const Bytes&)> onAnswer;
    bool optional = false; // a refusal skips the step instead of failing
};

struct RequestResult {
    bool ok = false;
    QString error;          // for the user: which command and why
    int failedCommand = -1;
    int responseCode = 0;
};

class CRequestSequence : public vmc::MessageTarget {
public:
    explicit CRequestSequence(CLinkRelay& relay);
    ~CRequestSequence() override;

    bool Busy() const { return m_running; }

    // Starts the steps; `done` runs once, after the last answer or the first failure. It may start
    // the next sequence.
    void Run(int address, std::vector<RequestStep> steps, std::function<void(const RequestResult&)> done);
    // Adds steps behind the running ones (a decoder that learns what else to read).
    void Append(std::vector<RequestStep> more);

    vmc::LRESULT OnMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) override;

private:
    void SendCurrent();
    void Finish(RequestResult r);

    CLinkRelay& m_relay;
    bool m_running = false;
    int m_address = 0;
    int m_previousAddress = 0;
    std::size_t m_next = 0;
    int m_awaited = -1;
    std::vector<RequestStep> m_steps;
    std::function<void(const RequestResult&)> m_done;
};

} // namespace hart
