/*
 * Start hands each exchange to a new worker thread. The worker sends the optional setup line, runs
 * the query, stores the Outcome under the mutex, clears m_busy and posts the message, and the
 * window then calls Take. Open, Start and the destructor each join any earlier worker first.
 */
#include "pages/bench/MeterExchange.h"

CMeterExchange::CMeterExchange(vmc::TargetHandle receiver, unsigned message, vmc::SerialPortFactory factory)
    : m_receiver(std::move(receiver)), m_message(message), m_channel(std::move(factory)) {}

CMeterExchange::~CMeterExchange() {
    Join();
    m_channel.Close();
}

void CMeterExchange::Join() {
    if (m_worker.joinable()) m_worker.join();
}

bool CMeterExchange::Open(const vmc::SerialSettings& settings, std::string* error) {
    Join();
    return m_channel.Open(settings, error);
}

bool CMeterExchange::Start(int tag, std::string setup, std::string query, int timeoutMs) {
    // exchange sets the flag and returns its old value, so when two calls overlap only the first
    // starts a worker.
    if (m_busy.exchange(true)) return false;
    Join(); // the previous worker has posted its outcome and is ending
    m_worker = std::thread([this, tag, setup = std::move(setup), query = std::move(query), timeoutMs] {
        Outcome out;
        if (setup.empty() || m_channel.Send(setup, &out.error)) {
            if (auto reply = m_channel.Query(query, timeoutMs, &out.error)) {
                out.answered = true;
                out.reply = std::move(*reply);
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_outcome = std::move(out);
        }
        m_busy = false;
        // The window joins this worker before it goes, so it is still there to take the message.
        vmc::PostMessage(m_receiver, m_message, static_cast<vmc::WPARAM>(tag));
    });
    return true;
}

CMeterExchange::Outcome CMeterExchange::Take() {
    std::lock_guard lock(m_mutex);
    return m_outcome;
}
