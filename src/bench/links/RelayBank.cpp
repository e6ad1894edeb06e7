/*
 * Turns relay changes into plain step lists and plays them. ClearRelaySteps and SelectRelaySteps
 * make the lists, CRelayWalk adds a clear before a walk's first high-bank row, and CRelayBank runs
 * writes back to back. At each pause it schedules the rest of the list on a single-shot timer tied
 * to m_timerContext.
 */
#include "bench/links/RelayBank.h"

#include "bench/links/RegisterFrames.h"
#include "platform/TimeScale.h"

#include <QTimer>

namespace bench {

std::vector<RelayStep> ClearRelaySteps() {
    return {RelayStep::WriteRegister(kRelayLowRegister, 0), RelayStep::Pause(kRelaySettleMs),
            RelayStep::WriteRegister(kRelayHighRegister, 0)};
}

// An out-of-range relay gives an empty list; running it reports success at once.
std::vector<RelayStep> SelectRelaySteps(int relay) {
    if (relay < 0 || relay >= kRelayCount) return {};
    if (relay < 16)
        return {RelayStep::WriteRegister(kRelayLowRegister, static_cast<std::uint16_t>(1u << relay))};
    return {RelayStep::WriteRegister(kRelayHighRegister, static_cast<std::uint16_t>(1u << (relay - 16)))};
}

std::vector<RelayStep> CRelayWalk::StepsFor(int relay) {
    std::vector<RelayStep> steps;
    // Only the first row of 16 or above gets the clear: its steps are write 0x0030 = 0, wait,
    // write 0x0031 = 0, wait, write 0x0031 = bit. Later high rows write 0x0031 alone, which
    // replaces the previous bit.
    if (relay >= 16 && !m_bHighBank) {
        steps = ClearRelaySteps();
        steps.push_back(RelayStep::Pause(kRelaySettleMs));
        m_bHighBank = true;
    }
    const auto select = SelectRelaySteps(relay);
    steps.insert(steps.end(), select.begin(), select.end());
    return steps;
}

void CRelayBank::Cancel() {
    // Destroying the old context object makes Qt drop a single-shot timer bound to it, so a
    // pending Step never runs after Cancel.
    m_timerContext = std::make_unique<QObject>(); // drops the pending timer with its context
    m_bRunning = false;
    m_steps.clear();
    m_done = nullptr;
}

void CRelayBank::Run(std::vector<RelayStep> steps, std::function<void(bool, const std::string&)> done) {
    Cancel();
    m_steps = std::move(steps);
    m_next = 0;
    m_done = std::move(done);
    m_bRunning = true;
    Step();
}

void CRelayBank::Step() {
    while (m_next < m_steps.size()) {
        // m_next moves past the pause before the timer starts, so the resumed Step carries on with
        // the step after it.
        const RelayStep s = m_steps[m_next++];
        if (s.kind == RelayStep::Wait) {
            QTimer::singleShot(vmc::ScaledMs(s.ms), m_timerContext.get(), [this] { Step(); });
            return;
        }
        std::string error;
        if (!m_port.WriteRegister(s.reg, s.value, &error)) {
            // `done` is moved out before Cancel empties m_done and called last, so it may start a
            // new Run.
            auto done = std::move(m_done);
            Cancel();
            if (done) done(false, error);
            return;
        }
    }
    // State is cleared before `done` runs, for the same reason: a Run started from `done` is not
    // undone here.
    auto done = std::move(m_done);
    m_bRunning = false;
    m_steps.clear();
    if (done) done(true, {});
}

} // namespace bench
