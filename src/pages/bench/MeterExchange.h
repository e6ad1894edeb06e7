#pragma once
// The multimeter's exchanges off the user-interface thread: one at a time, each on a short-lived
// worker that writes the lines and waits for the answer line; the outcome is posted back to the
// window as a message. The window never blocks on the meter and never has two requests out.
#include "platform/MessageTarget.h"
#include "platform/MeterChannel.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class CMeterExchange {
public:
    struct Outcome {
        bool answered = false;
        std::string reply; // the answer line without its line end
        std::string error; // why there is no answer (write failure, time-out, line lost)
    };

    // `message` is posted to `receiver` when an exchange ends; its wParam is the exchange's tag.
    CMeterExchange(vmc::TargetHandle receiver, unsigned message, vmc::SerialPortFactory factory = {});
    // Waits for an exchange under way: its answer or its time-out.
    ~CMeterExchange();
    CMeterExchange(const CMeterExchange&) = delete;
    CMeterExchange& operator=(const CMeterExchange&) = delete;

    bool Open(const vmc::SerialSettings& settings, std::string* error);
    bool IsOpen() const { return m_channel.IsOpen(); }
    bool Busy() const { return m_busy.load(); }

    // Writes `setup` (no answer expected; may be empty), then `query`, and waits up to
    // `timeoutMs` (time scale) for the answer line. False when one is already under way.
    bool Start(int tag, std::string setup, std::string query, int timeoutMs);
    // The outcome of the exchange that ended last.
    Outcome Take();

private:
    void Join();

    vmc::TargetHandle m_receiver;
    unsigned m_message;
    vmc::MeterChannel m_channel;
    std::thread m_worker;
    std::atomic<bool> m_busy{false};
    std::mutex m_mutex;
    Outcome m_outcome;
};
