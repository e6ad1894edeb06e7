#pragma once
// The multimeter's serial line: SCPI text lines out, one answer line back. The reader thread
// hands over chunks as they come; the channel puts them together up to the line end, so an
// answer split over several reads is still one answer. One exchange at a time: a second caller
// is refused rather than handed the first caller's answer.
#include "platform/BenchChannel.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace vmc {

class MeterChannel {
public:
    // How long a DTR/DSR line waits for DSR after raising DTR (before the time scale).
    static constexpr int kDsrWaitMs = 2000;
    // Longest answer line kept; a meter that never ends its line is cut off here.
    static constexpr std::size_t kMaxLine = 4096;
    // How long a write waits while flow control holds the line (before the time scale).
    static constexpr int kWriteWaitMs = 1000;

    explicit MeterChannel(SerialPortFactory factory = {});
    ~MeterChannel();
    MeterChannel(const MeterChannel&) = delete;
    MeterChannel& operator=(const MeterChannel&) = delete;

    // Opens with the line settings. With DTR/DSR flow control the open waits for the meter's
    // DSR where the line has modem status lines; a pseudo-terminal has none and is not waited on
    // (DsrWaitSkipped() tells).
    bool Open(const SerialSettings& settings, std::string* error);
    void Close();
    bool IsOpen() const;
    bool DsrWaitSkipped() const { return m_dsrSkipped; }
    std::string Name() const { return m_channel.Name(); }

    // Sends text that has no answer (set-up lines).
    bool Send(const std::string& text, std::string* error);
    // Sends text and returns the next whole answer line without its line end, or nothing with
    // the reason in *error (time-out, write failure, another exchange under way). `timeoutMs`
    // runs on the time scale.
    std::optional<std::string> Query(const std::string& text, int timeoutMs, std::string* error);
    // True while an exchange is under way.
    bool Busy() const;
    // True when bytes came in that no request asked for (a late answer); the next request drops
    // them.
    bool HasStrayInput() const;

private:
    void Take(const std::uint8_t* data, std::size_t size);
    bool Write(const std::string& text, std::string* error);
    bool WaitForDsr(std::string* error);

    BenchChannel m_channel;
    mutable std::mutex m_mutex;
    std::condition_variable m_lineArrived;
    std::string m_partial;
    std::optional<std::string> m_line;
    bool m_busy = false;
    bool m_overlong = false;
    bool m_dsrSkipped = false;
    std::string m_lost; // why the device went away, once it has
};

// The bytes as a reader can see them: printable ASCII as is, everything else as \xNN.
std::string VisibleText(const std::string& bytes);

} // namespace vmc
