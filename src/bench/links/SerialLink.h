#pragma once
// The bench's sending links: the PLC that switches the pressure lines (coil writes to slave 1,
// 19200 baud, 8N1) and the temperature chamber (text frames, 9600 baud, 8E1). Every coil write
// is checked against the PLC's standard answer; a PLC that stays silent after the retries leaves
// the link with all coils switched off (as far as the PLC still listens) and "PLC no answer".
#include "bench/links/ModbusCrc.h"
#include "bench/links/RtuReplyParser.h"
#include "platform/BenchChannel.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace bench {

inline constexpr int kPlcBaud = 19200;
inline constexpr int kChamberBaud = 9600;
inline constexpr int kParityNone = 0;
inline constexpr int kParityEven = 2;
inline const char* const kPlcNoAnswer = "PLC no answer";

class CSerialLink {
public:
    // What one command did: the frame text (as shown and logged), and whether it reached the
    // peer (for the PLC: whether the PLC confirmed it).
    struct Result {
        std::string text;
        bool ok = false;
        std::string error;
    };

    explicit CSerialLink(vmc::SerialPortFactory factory = {});
    ~CSerialLink();
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    // 1 on success, 0 on failure (the reason in LastError()). Parity: 0 none, 2 even.
    int Open(const std::string& path, int baud, int parity);
    void Close();
    bool IsConnected() const { return m_bConnected; }

    // Kind 5 (coil on, or off when `off` is not 0) for coils 0 to 17, kind 15 "Clear".
    Result SendPlcCommand(int kind, int coil, int off);
    // Kind 2 (set-point in degrees Celsius) or kind 3 ("01" run, "02" stop).
    Result SendChamberCommand(int kind, double value, const std::string& text);
    void SetChamberNumber(int n) { m_nChamberNumber = n; }
    int ChamberNumber() const { return m_nChamberNumber; }

    // How long one PLC answer may take (real time) and how often a write is sent again.
    void SetPlcAnswerWait(int ms, int retries) {
        m_nAnswerMs = ms;
        m_nRetries = retries;
    }
    const std::string& LastError() const { return m_strError; }
    std::string PortName() const { return m_channel.Name(); }

private:
    enum class Answer { Confirmed, Refused, None };
    // Sends the frame and waits for the expected answer, up to 1 + retries times.
    Answer SendChecked(const Bytes& frame, std::string* error);
    Answer AwaitAnswer(const Bytes& expected);
    void OnBytes(const std::uint8_t* data, std::size_t size);

    vmc::BenchChannel m_channel;
    bool m_bConnected = false;
    int m_nChamberNumber = 1;
    int m_nAnswerMs = 150;
    int m_nRetries = 2;
    std::string m_strError;

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    CRtuReplyParser m_parser;
};

} // namespace bench
