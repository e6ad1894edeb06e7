#include "link/LinkThread.h"

#include "platform/Log.h"
#include "platform/TimeScale.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace hart {

using namespace std::chrono;

std::chrono::microseconds HartFirstByteWindow(int masterType, int baudRate) {
    const long long chars = masterType == 0 ? kRt1PrimaryChars : kRt1SecondaryChars;
    return microseconds(chars * 11LL * 1000000 / (baudRate > 0 ? baudRate : 1200)) +
           milliseconds(kHartLatencyAllowanceMs);
}

LinkThread::LinkThread(std::unique_ptr<vmc::SerialPort> port, LinkEvents* events, int baudRate)
    : m_port(std::move(port)), m_events(events),
      m_charTime(microseconds(11LL * 1000000 / (baudRate > 0 ? baudRate : 1200))) {}

LinkThread::~LinkThread() { Stop(); }

bool LinkThread::Start() {
    if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    m_running = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        m_running = false;
        return false;
    }
    return true;
}

std::unique_ptr<vmc::SerialPort> LinkThread::Stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        Wake();
        m_thread.join();
    }
    for (int& fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    return std::move(m_port);
}

void LinkThread::Wake() {
    if (m_wakePipe[1] < 0)
        return; // not started yet
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(m_wakePipe[1], &c, 1);
}

bool LinkThread::Send(LinkJob job) {
    std::unique_lock lock(m_mutex);
    if (!m_running || m_lost)
        return false;
    m_pendingJob = std::move(job);
    m_writeResult.reset();
    lock.unlock();
    Wake();
    lock.lock();
    // The thread answers within one frame time (it may be finishing the previous frame).
    m_cv.wait_for(lock, seconds(5), [this] { return m_writeResult.has_value() || !m_running || m_lost; });
    const bool ok = m_writeResult.value_or(false);
    m_pendingJob.reset();
    return ok;
}

void LinkThread::Cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    Wake();
}

void LinkThread::SetState(int s) {
    m_state = s;
    m_events->OnState(m_job.serial, s, m_attempt);
}

void LinkThread::ArmResponseTimer() {
    if (m_job.firstByteWindow && !m_answerBegun)
        m_responseDeadline = m_requestEnd + vmc::Scaled(*m_job.firstByteWindow);
    else
        m_responseDeadline = Clock::now() + vmc::Scaled(milliseconds(kResponseTimeoutMs));
}

void LinkThread::BeginJob(LinkJob job) {
    m_job = std::move(job);
    m_haveJob = true;
    m_attempt = 1;
    m_retryTimer = false;
    m_responseDeadline.reset();
    m_quietDeadline.reset();
    m_drainUntil.reset();
    // Whatever arrived since the last transaction (an answer that came after its attempts were
    // spent) is no answer to this request; left queued, it would be taken for this one's. It is
    // read out rather than purged, so a listener still hears the frames in it, and a burst frame
    // that is still arriving is not cut in two.
    std::uint8_t chunk[kFrameBufferSize];
    for (long n; !m_lost && (n = m_port->Read(chunk, sizeof chunk)) > 0;)
        Overheard(chunk, n);
    WriteFrame(true);
    if (m_haveJob)
        CarryBurstFrameStart();
}

void LinkThread::WriteFrame(bool firstAttempt) {
    // The UI side has already announced the first send; retries announce their own.
    m_state = SEND_COM_STATE;
    if (!firstAttempt)
        SetState(SEND_COM_STATE);
    const bool manualRts = m_port->NeedsManualRts();
    if (manualRts) {
        m_port->SetRts(true);
        std::this_thread::sleep_for(vmc::Scaled(milliseconds(kRtsLeadMs))); // modem carrier turn-on
    }
    m_answerBegun = false;
    const auto writeStart = Clock::now();
    const long n = m_port->Write(m_job.frame.data(), m_job.frame.size());
    const int writeErr = errno;
    const bool ok = n == static_cast<long>(m_job.frame.size());
    const bool portGone = n < 0 && (writeErr == EIO || writeErr == ENXIO || writeErr == ENODEV);
    if (!ok) {
        qCDebug(lcLink) << "write failed" << n;
        if (manualRts)
            m_port->SetRts(false);
        // Before the result goes out, so a request refused here already reads as a lost port.
        if (portGone)
            PortLost(writeErr);
    }
    if (firstAttempt) {
        std::lock_guard lock(m_mutex);
        m_writeResult = ok;
        m_cv.notify_all();
    }
    if (!ok) {
        if (firstAttempt || portGone) {
            m_haveJob = false; // the requester hears of it from Send()
            m_state = IDLE_COM_STATE;
            return;
        }
        // A retry that did not go out counts as an attempt that was not answered.
        m_rxSize = 0;
        m_judgedSize = 0;
        m_requestEnd = Clock::now();
        SetState(WAIT_COM_STATE);
        ArmResponseTimer();
        return;
    }
    m_port->Drain();
    // Some drivers (a pseudo-terminal among them) report the request drained before the line
    // could have carried it; it has left no earlier than its characters take at the baud rate.
    m_requestEnd = std::max(Clock::now(), writeStart + vmc::Scaled(m_charTime * static_cast<long>(n)));
    m_rxSize = 0;
    m_judgedSize = 0;
    std::fill(std::begin(m_rx), std::end(m_rx), std::uint8_t{0});
    SetState(WAIT_COM_STATE);
    ArmResponseTimer();
    if (manualRts)
        m_rtsOffDeadline = Clock::now() + vmc::Scaled(milliseconds(kRtsTailMs));
}

void LinkThread::ReadBytes() {
    std::uint8_t chunk[kFrameBufferSize];
    const bool collecting = m_state == WAIT_COM_STATE || m_state == RECEIVE_COM_STATE;
    for (;;) {
        const long n = m_port->Read(chunk, sizeof chunk);
        if (n < 0) {
            PortLost(errno);
            return;
        }
        if (n == 0)
            break;
        if (!collecting) {
            if (m_listen)
                Overheard(chunk, n);
            continue; // the tail of an accepted answer, or the line between transactions
        }
        if (!m_answerBegun && m_job.firstByteWindow) {
            // The answer has begun: from here it is judged as under the response timer.
            m_answerBegun = true;
            m_responseDeadline = m_requestEnd + vmc::Scaled(milliseconds(kResponseTimeoutMs));
        }
        m_answerBegun = true;
        for (long i = 0; i < n; ++i) {
            SetState(RECEIVE_COM_STATE);
            if (m_rxSize >= kFrameBufferSize)
                SetAsideBurstFrames(); // room for the answer behind a long burst frame
            StoreReceivedByte(m_rx, m_rxSize, chunk[i]); // a run-away stream stops at the buffer's end
        }
    }
    if (!collecting) {
        m_drainUntil = Clock::now() + vmc::Scaled(m_charTime * 2);
        return;
    }
    SetAsideBurstFrames();
    if (m_rxSize == 0) {
        // Only burst frames so far: still waiting for the answer, under the same timer.
        if (m_state != WAIT_COM_STATE)
            SetState(WAIT_COM_STATE);
        m_quietDeadline.reset();
        return;
    }
    const FrameProgress p = CheckProgress(m_rx, m_rxSize, m_job.judge.maxByteCount);
    if (m_judgedSize == 0 && (p == FrameProgress::Complete || m_rxSize >= kFrameBufferSize)) {
        Judge();
        return;
    }
    m_quietDeadline = Clock::now() + vmc::Scaled(m_charTime * 2);
}

void LinkThread::SetAsideBurstFrames() {
    // A device in burst mode may talk before the addressed one answers; its frame is not the
    // answer and must not stand in front of it.
    for (int end; (end = LeadingBurstFrameEnd(m_rx, m_rxSize)) > 0;) {
        const FoundFrame f = FindFrame(m_rx, m_rxSize);
        m_events->OnHeard(std::vector<std::uint8_t>(m_rx + f.start, m_rx + end));
        std::copy(m_rx + end, m_rx + m_rxSize, m_rx);
        std::fill(m_rx + m_rxSize - end, m_rx + m_rxSize, std::uint8_t{0});
        m_rxSize -= end;
        m_judgedSize = std::max(0, m_judgedSize - end); // a verdict on it is no verdict on what follows
    }
}

void LinkThread::CarryBurstFrameStart() {
    // The head of a burst frame heard before the request: its rest arrives with the answer and is
    // set aside there once whole. Anything else begun before the request is no part of it.
    const FoundFrame f = FindFrame(m_heard.data(), static_cast<int>(m_heard.size()));
    if (f.delimiter >= 0 && (m_heard[static_cast<std::size_t>(f.delimiter)] == kShortBurst ||
                             m_heard[static_cast<std::size_t>(f.delimiter)] == kLongBurst)) {
        for (auto b = m_heard.begin() + f.start; b != m_heard.end(); ++b)
            StoreReceivedByte(m_rx, m_rxSize, *b);
        SetState(RECEIVE_COM_STATE);
        m_quietDeadline = Clock::now() + vmc::Scaled(m_charTime * 2);
    }
    m_heard.clear();
}

void LinkThread::Overheard(const std::uint8_t* bytes, long n) {
    m_heard.insert(m_heard.end(), bytes, bytes + n);
    for (;;) {
        const FoundFrame f = FindFrame(m_heard.data(), static_cast<int>(m_heard.size()));
        if (f.start < 0) {
            m_heard.clear();
            return;
        }
        if (f.end < 0) {
            m_heard.erase(m_heard.begin(), m_heard.begin() + f.start);
            if (m_heard.size() > static_cast<std::size_t>(kFrameBufferSize))
                m_heard.clear(); // preambles without end: nothing a frame can come of
            return;
        }
        const std::uint8_t d = m_heard[static_cast<std::size_t>(f.delimiter)];
        if (m_listen || d == kShortBurst || d == kLongBurst)
            m_events->OnHeard(std::vector<std::uint8_t>(m_heard.begin() + f.start, m_heard.begin() + f.end));
        m_heard.erase(m_heard.begin(), m_heard.begin() + f.end);
    }
}

void LinkThread::Judge() {
    m_quietDeadline.reset();
    const JudgedFrame f = JudgeFrame(m_rx, m_rxSize, m_job.judge);
    m_judgedSize = m_rxSize;
    m_events->OnJudged(m_job.serial, std::vector<std::uint8_t>(m_rx, m_rx + m_rxSize), f, m_attempt);
    if (f.verdict == Verdict::Accepted) {
        // The UI side delivers it and goes idle; this side stops collecting.
        m_state = IDLE_COM_STATE;
        m_haveJob = false;
        m_responseDeadline.reset();
        m_drainUntil = Clock::now() + vmc::Scaled(m_charTime * 2);
        if (m_listen) {
            // What came right behind the answer (a burst frame) is the listener's.
            const FoundFrame answer = FindFrame(m_rx, m_rxSize);
            if (answer.end > 0 && answer.end < m_rxSize)
                Overheard(m_rx + answer.end, m_rxSize - answer.end);
        }
        return;
    }
    m_retryTimer = true;
    ArmResponseTimer();
}

void LinkThread::OnQuietLine() {
    m_quietDeadline.reset();
    if (m_rxSize > 8 && m_rxSize > m_judgedSize) {
        Judge();
        return;
    }
    if (m_judgedSize > 0)
        return; // nothing new since the last verdict; the response timer decides
    // Too few bytes for an answer: wait for more, the response timer decides.
    m_retryTimer = true;
    ArmResponseTimer();
    SetState(WAIT_COM_STATE);
}

void LinkThread::Retry() {
    ++m_attempt;
    SetState(RETRY_COM_STATE);
    WriteFrame(false);
}

void LinkThread::OnResponseTimer() {
    m_responseDeadline.reset();
    if (!m_haveJob)
        return;
    if (m_state == WAIT_COM_STATE && m_rxSize <= 8) {
        if (m_attempt < m_retryCount.load()) {
            Retry();
        } else {
            m_haveJob = false;
            m_state = NORESPONSE_COM_STATE;
            m_events->OnExhausted(m_job.serial, NORESPONSE_COM_STATE);
        }
    } else if (m_state == RECEIVE_COM_STATE && m_retryTimer) {
        m_retryTimer = false;
        if (m_attempt < m_retryCount.load()) {
            Retry();
        } else {
            m_haveJob = false;
            m_state = COMERROR_COM_STATE;
            m_events->OnExhausted(m_job.serial, COMERROR_COM_STATE);
        }
    }
}

void LinkThread::PortLost(int err) {
    if (m_lost.exchange(true))
        return;
    qCWarning(lcLink) << "serial port lost:" << err;
    m_haveJob = false;
    m_responseDeadline.reset();
    m_quietDeadline.reset();
    {
        std::lock_guard lock(m_mutex);
        m_cv.notify_all();
    }
    m_events->OnPortLost(err);
}

void LinkThread::Run() {
    for (;;) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> next;
        for (const auto& d : {m_responseDeadline, m_quietDeadline, m_rtsOffDeadline, m_drainUntil})
            if (d && (!next || *d < *next))
                next = d;
        timespec ts{};
        timespec* timeout = nullptr;
        if (next) {
            const auto left = std::max(Clock::duration::zero(), *next - now);
            const auto ns = duration_cast<nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &ts;
        }
        pollfd fds[2] = {{m_wakePipe[0], POLLIN, 0}, {-1, 0, 0}};
        int nfds = 1;
        if (!m_lost) {
            const bool reading =
                m_state == WAIT_COM_STATE || m_state == RECEIVE_COM_STATE || m_drainUntil || m_listen;
            fds[1] = {m_port->PollFd(), static_cast<short>(reading ? POLLIN : 0), 0};
            nfds = 2;
        }
        const int r = ::ppoll(fds, static_cast<nfds_t>(nfds), timeout, nullptr);
        if (r < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            char sink[64];
            while (::read(m_wakePipe[0], sink, sizeof sink) > 0) {
            }
            std::optional<LinkJob> job;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
                if (m_cancel) {
                    m_cancel = false;
                    m_haveJob = false;
                    m_state = IDLE_COM_STATE;
                    m_responseDeadline.reset();
                    m_quietDeadline.reset();
                }
                if (m_pendingJob && !m_writeResult) {
                    job = m_pendingJob; // copy: the UI side clears the slot once answered
                }
            }
            if (job && !m_lost)
                BeginJob(std::move(*job));
        }
        if (nfds == 2 && !m_lost) {
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                if (fds[1].revents & POLLIN)
                    ReadBytes();
                PortLost(EIO);
            } else if (fds[1].revents & POLLIN) {
                ReadBytes();
            }
        }
        const auto t = Clock::now();
        if (m_rtsOffDeadline && *m_rtsOffDeadline <= t) {
            m_rtsOffDeadline.reset();
            m_port->SetRts(false);
        }
        if (m_drainUntil && *m_drainUntil <= t)
            m_drainUntil.reset();
        if (m_quietDeadline && *m_quietDeadline <= t)
            OnQuietLine();
        if (m_responseDeadline && *m_responseDeadline <= t)
            OnResponseTimer();
    }
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_cv.notify_all();
}

} // namespace hart
