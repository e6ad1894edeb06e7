/*
 * Keeps the relay bank's Modbus port, the bank that plays relay steps on it, and the walk that
 * turns a row into steps. Open and Close cancel any move in progress before they touch the port.
 * Begin and MoveTo append a settling pause to the walk's steps and hand them to the bank, which
 * reports the result through done.
 */
#include "pages/bench/RelayRows.h"

bool CRelayRows::Open(const std::string& path, std::string* error) {
    m_bank.Cancel();
    m_port.Close();
    return m_port.Open(path, bench::kRelayBankBaud, error);
}

void CRelayRows::Close() {
    m_bank.Cancel();
    m_port.Close();
}

void CRelayRows::Play(std::vector<bench::RelayStep> steps, Done done) {
    // A closed port drops any running move and calls done(false, ...) at once, so the caller still
    // gets its callback.
    if (!m_port.IsOpen()) {
        m_bank.Cancel();
        if (done) done(false, "the relay bank's port is closed");
        return;
    }
    m_bank.Run(std::move(steps), std::move(done));
}

void CRelayRows::Begin(Done done) {
    m_walk.Restart();
    auto steps = bench::ClearRelaySteps();
    steps.push_back(bench::RelayStep::Pause(bench::kRelaySettleMs));
    Play(std::move(steps), std::move(done));
}

void CRelayRows::MoveTo(int row, int settleMs, Done done) {
    auto steps = m_walk.StepsFor(row);
    // An empty step list means the walk has no relay for that row; done reports it and nothing is
    // played.
    if (steps.empty()) {
        if (done) done(false, "no relay " + std::to_string(row));
        return;
    }
    steps.push_back(bench::RelayStep::Pause(settleMs));
    Play(std::move(steps), std::move(done));
}
