#pragma once
// The link thread: owns the serial port while connected, writes each frame (switching RTS where
// the driver does not), runs the response timer and the retries, collects and judges the answer,
// and reports every step to the UI side. It judges an answer as soon as its byte count says it is
// complete, or a damaged one once the line has been quiet for two character times.
#include "link/FrameFormat.h"
#include "platform/SerialPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace hart {

// Link states; the numbers travel in WM_HART_COMSTATE.
enum ComState : int {
    IDLE_COM_STATE = 0,
    SEND_COM_STATE = 1,
    RECEIVE_COM_STATE = 2,
    WAIT_COM_STATE = 3,
    RETRY_COM_STATE = 4,
    COMERROR_COM_STATE = 5,
    NORESPONSE_COM_STATE = 6,
};

inline constexpr int kResponseTimerId = 10;
inline constexpr int kResponseTimeoutMs = 1500;
inline constexpr int kRtsLeadMs = 10;
inline constexpr int kRtsTailMs = 10;

// How long an attempt waits for its answer to begin.
enum class ResponseTiming {
    Long, // the response timer (1500 ms from the end of the request), whatever the line does
    Hart, // the master's RT1: an attempt fails when no byte has come within it
};
// RT1 in character times: a slave must begin its answer within 28, the master waits 33 (primary)
// or 41 (secondary) so that the two masters never retry at the same moment.
inline constexpr int kRt1PrimaryChars = 33;
inline constexpr int kRt1SecondaryChars = 41;
// Added to RT1 for what the line itself does not show: the modem's carrier detect and the USB
// adapter's latency before a received byte reaches the program.
inline constexpr int kHartLatencyAllowanceMs = 12;
// RT1 plus the allowance, for a master type at a baud rate.
std::chrono::microseconds HartFirstByteWindow(int masterType, int baudRate);

struct LinkJob {
    std::uint64_t serial = 0;
    std::vector<std::uint8_t> frame;
    JudgeContext judge;
    // Set for HART timing: the attempt fails when no byte has arrived this long after the
    // request's last character left. Unset: the response timer alone decides.
    std::optional<std::chrono::microseconds> firstByteWindow;
};

// Called on the link thread; the UI side queues each call to its own thread.
class LinkEvents {
public:
    virtual ~LinkEvents() = default;
    virtual void OnState(std::uint64_t serial, int state, int attempt) = 0;
    virtual void OnJudged(std::uint64_t serial, std::vector<std::uint8_t> raw, const JudgedFrame& frame,
                          int attempt) = 0;
    // Attempts spent: NORESPONSE_COM_STATE or COMERROR_COM_STATE.
    virtual void OnExhausted(std::uint64_t serial, int state) = 0;
    virtual void OnPortLost(int error) = 0;
    // A whole frame that is no answer to the open request (a burst frame), or, while listening,
    // any frame heard between transactions.
    virtual void OnHeard(std::vector<std::uint8_t> frame) { (void)frame; }
};

class LinkThread {
public:
    LinkThread(std::unique_ptr<vmc::SerialPort> port, LinkEvents* events, int baudRate);
    ~LinkThread();
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    bool Start();
    // Stops the thread and hands the port back (for the closing steps of a disconnect).
    std::unique_ptr<vmc::SerialPort> Stop();

    // Starts a transaction (abandoning any open one) and returns once the frame has been written:
    // true when the whole frame went to the port.
    bool Send(LinkJob job);
    // Abandons the open transaction: no more retries, nothing more reported for it.
    void Cancel();
    void SetRetryCount(int n) { m_retryCount.store(n); }
    bool IsLost() const { return m_lost.load(); }
    // Between transactions, read the line and report every whole frame heard on it.
    void SetListening(bool on) {
        m_listen.store(on);
        Wake();
    }

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    void Wake();
    void BeginJob(LinkJob job);
    void WriteFrame(bool firstAttempt);
    void ReadBytes();
    void SetAsideBurstFrames();
    void CarryBurstFrameStart();
    void Overheard(const std::uint8_t* bytes, long n);
    void Judge();
    void OnResponseTimer();
    void OnQuietLine();
    void Retry();
    void PortLost(int err);
    void SetState(int s);
    void ArmResponseTimer();

    std::unique_ptr<vmc::SerialPort> m_port;
    LinkEvents* m_events;
    std::chrono::microseconds m_charTime;
    std::thread m_thread;
    int m_wakePipe[2] = {-1, -1};

    // Mailbox from the UI thread.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<LinkJob> m_pendingJob;
    std::optional<bool> m_writeResult;
    bool m_stop = false;
    bool m_cancel = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_retryCount{6};
    std::atomic<bool> m_listen{false};

    // Link-thread state.
    LinkJob m_job;
    bool m_haveJob = false;
    int m_state = IDLE_COM_STATE;
    int m_attempt = 1;
    bool m_retryTimer = false;
    std::uint8_t m_rx[kFrameBufferSize] = {};
    int m_rxSize = 0;
    int m_judgedSize = 0;
    std::optional<Clock::time_point> m_responseDeadline;
    std::optional<Clock::time_point> m_quietDeadline;
    std::optional<Clock::time_point> m_rtsOffDeadline;
    std::optional<Clock::time_point> m_drainUntil; // after an answer: swallow its tail
    Clock::time_point m_requestEnd{};               // when the attempt's last character left
    bool m_answerBegun = false;                     // a byte has arrived in this attempt
    std::vector<std::uint8_t> m_heard;              // listening between transactions
};

} // namespace hart
