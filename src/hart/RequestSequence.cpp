/*
 * Drives a list of requests one transaction at a time. Run saves the link's polling address.
 * SendCurrent writes a step's data bytes into the link's request and sends it. OnMessage is
 * reached while the sequence is the relay's receiver; it matches each answer to the awaited
 * command, hands it to the step's decoder and moves on. Finish ends every run that completes or
 * fails: it restores the saved address, gives up the receiver and calls done last, so done may
 * start another run.
 */
#include "hart/RequestSequence.h"

#include "hart/LinkRelay.h"
#include "hart/ResponseText.h"

#include <iterator>
#include <utility>

namespace hart {

CRequestSequence::CRequestSequence(CLinkRelay& relay) : m_relay(relay) {}

// Destroying a running sequence stops its response timer and restores the address without calling
// done. The receiver is cleared only if nothing else has taken it since.
CRequestSequence::~CRequestSequence() {
    if (m_relay.Receiver() == Handle())
        m_relay.SetReceiver({});
    if (m_running) {
        m_relay.Comm().KillResponseTimer();
        m_relay.Comm().SetPollingAddress(m_previousAddress);
    }
}

void CRequestSequence::Run(int address, std::vector<RequestStep> steps,
                           std::function<void(const RequestResult&)> done) {
    // A Run started while another is running keeps the address saved by the first. The address
    // restored at the end is therefore the one in use before any sequence began.
    if (!m_running)
        m_previousAddress = m_relay.Comm().GetPollingAddress();
    m_running = true;
    m_address = address;
    m_steps = std::move(steps);
    m_next = 0;
    m_done = std::move(done);
    SendCurrent();
}

void CRequestSequence::Append(std::vector<RequestStep> more) {
    m_steps.insert(m_steps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void CRequestSequence::SendCurrent() {
    // An empty list, or the end of it, finishes with success at once, so done can run inside Run
    // itself.
    if (m_next >= m_steps.size()) {
        RequestResult ok;
        ok.ok = true;
        return Finish(ok);
    }
    CHartComm& comm = m_relay.Comm();
    const RequestStep& step = m_steps[m_next];
    comm.SetPollingAddress(m_address);
    comm.DeleteRequestItems();
    for (std::size_t i = 0; i < step.data.size(); ++i) {
        comm.SetRequestOffset(static_cast<int>(i));
        comm.SetXInt8(step.data[i]);
    }
    // The receiver is taken before sending, so the answer's message reaches OnMessage.
    m_relay.SetReceiver(Handle());
    m_awaited = step.command;
    if (!comm.Request(step.command, static_cast<int>(step.data.size()))) {
        m_awaited = -1;
        RequestResult r;
        r.failedCommand = step.command;
        r.error = QStringLiteral("Command %1 could not be sent: the port is not open.").arg(step.command);
        Finish(r);
    }
}

void CRequestSequence::Finish(RequestResult r) {
    // done is moved out first, so a Run started from inside it installs its own callback without
    // this Finish clearing it.
    auto done = std::exchange(m_done, {});
    m_awaited = -1;
    m_running = false;
    m_relay.Comm().SetPollingAddress(m_previousAddress);
    if (m_relay.Receiver() == Handle())
        m_relay.SetReceiver({});
    if (done)
        done(r);
}

vmc::LRESULT CRequestSequence::OnMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) {
    if (!m_running || m_awaited < 0)
        return 0;
    if (msg == vmc::WM_HART_RECEIVE) {
        const int command = static_cast<int>(w);
        if (command != m_awaited)
            return 0; // another window's transaction, answered late
        m_awaited = -1;
        CHartComm& comm = m_relay.Comm();
        const RequestStep step = m_steps[m_next]; // its decoder may append steps
        // A data count of zero or less is read as a refusal. An optional step then moves on
        // without calling its decoder.
        if (l <= 0) {
            if (!step.optional) {
                RequestResult r;
                r.failedCommand = command;
                r.responseCode = comm.GetResponseCode();
                r.error = QStringLiteral("Command %1 was refused: %2")
                              .arg(command)
                              .arg(GetResponseText(command, comm.GetResponseCode(), comm.GetDeviceStatus()).trimmed());
                return Finish(r), 0;
            }
        } else if (!step.onAnswer(comm.LastAnswerData())) {
            RequestResult r;
            r.failedCommand = command;
            r.error = QStringLiteral("Command %1 answered with too few data bytes (%2).").arg(command).arg(l);
            return Finish(r), 0;
        }
        ++m_next;
        SendCurrent();
        return 0;
    }
    if (msg == vmc::WM_HART_FAIL) {
        RequestResult r;
        r.failedCommand = std::exchange(m_awaited, -1);
        r.error = QStringLiteral("Command %1: %2")
                      .arg(r.failedCommand)
                      .arg(w == NORESPONSE_COM_STATE ? QStringLiteral("no response") : QStringLiteral("communication error"));
        Finish(r);
    }
    return 0;
}

} // namespace hart
