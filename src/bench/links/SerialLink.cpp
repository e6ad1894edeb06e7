/*
 * Sends commands to the PLC and the temperature chamber over one serial channel. OnBytes feeds the
 * parser and wakes AwaitAnswer; SendChecked writes a coil frame and waits for its expected answer,
 * up to 1 + retries times. SendPlcCommand turns a coil request into text and a frame, and after
 * silence sends one Clear. Chamber commands are written with a carriage return and no answer is
 * awaited.
 */
#include "bench/links/SerialLink.h"

#include "bench/links/ChamberFrames.h"
#include "bench/links/PlcFrames.h"
#include "platform/Log.h"

namespace bench {

CSerialLink::CSerialLink(vmc::SerialPortFactory factory) : m_channel(std::move(factory)) {}

CSerialLink::~CSerialLink() {
    Close();
}

int CSerialLink::Open(const std::string& path, int baud, int parity) {
    Close();
    vmc::SerialSettings s;
    s.path = path;
    s.baudRate = baud;
    s.byteSize = 8;
    s.parity = parity;
    s.stopBits = 0;
    std::string error;
    if (!m_channel.Open(
            s, [this](const std::uint8_t* d, std::size_t n) { OnBytes(d, n); }, &error)) {
        // m_bConnected stays false, as Close left it.
        m_strError = error;
        return 0;
    }
    m_strError.clear();
    m_bConnected = true;
    return 1;
}

void CSerialLink::Close() {
    m_bConnected = false;
    m_channel.Close();
}

void CSerialLink::OnBytes(const std::uint8_t* data, std::size_t size) {
    {
        std::lock_guard lock(m_mutex);
        m_parser.Feed(data, size);
    }
    // Notified after the lock is released, so the woken waiter can take the mutex at once.
    m_arrived.notify_all();
}

// Reads expected[0] and expected[1], so the expected answer must hold at least two bytes.
CSerialLink::Answer CSerialLink::AwaitAnswer(const Bytes& expected) {
    // A deadline of the PLC's own, in real time: the time scale shortens the program's waits, not
    // the time a device takes to answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nAnswerMs);
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (auto frame = m_parser.Next()) {
            // The whole answer, CRC included, must equal the expected bytes.
            if (frame->raw == expected) return Answer::Confirmed;
            if (frame->IsException() && frame->address == expected[0] &&
                (frame->function & 0x7F) == expected[1])
                return Answer::Refused;
            // Anything else (another slave, a stale answer) is not ours.
        }
        // The deadline is fixed before the loop, so repeated wake-ups do not extend it; each
        // wake-up drains the parser again.
        if (m_arrived.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last drain at timeout; only an exact confirmation counts then.
            while (auto frame = m_parser.Next())
                if (frame->raw == expected) return Answer::Confirmed;
            return Answer::None;
        }
    }
}

CSerialLink::Answer CSerialLink::SendChecked(const Bytes& frame, std::string* error) {
    const Bytes expected = PlcExpectedReply(frame);
    // With the default 2 retries and 150 ms wait, a silent PLC costs three writes and about 450
    // ms.
    for (int attempt = 0; attempt <= m_nRetries; ++attempt) {
        {
            std::lock_guard lock(m_mutex);
            // Each attempt starts from an empty buffer, so stale bytes never join the new answer.
            m_parser.Reset();
        }
        // A failed write returns with the channel's reason instead of kPlcNoAnswer, so
        // SendPlcCommand sends no Clear after it.
        if (!m_channel.Write(frame.data(), frame.size(), error)) return Answer::None;
        const Answer a = AwaitAnswer(expected);
        if (a != Answer::None) return a;
        qCDebug(lcBench) << "PLC: no answer to" << HexText(frame).c_str() << "attempt" << attempt + 1;
    }
    *error = kPlcNoAnswer;
    return Answer::None;
}

CSerialLink::Result CSerialLink::SendPlcCommand(int kind, int coil, int off) {
    Result r;
    r.text = PlcCommandText(kind, coil, off != 0);
    // Any kind other than 5 or 15 also ends here, with the coil in the message.
    if (r.text.empty()) {
        r.error = "no PLC frame for coil " + std::to_string(coil);
        m_strError = r.error;
        return r;
    }
    // Texts from PlcCommandText are well under kMaxPlcText, so the frame is always present.
    const auto frame = PlcFrame(r.text);
    if (!m_bConnected) {
        r.error = "PLC port not open";
        m_strError = r.error;
        return r;
    }
    const Answer a = SendChecked(*frame, &r.error);
    if (a == Answer::Confirmed) {
        r.ok = true;
        m_strError.clear();
        return r;
    }
    if (a == Answer::Refused)
        r.error = "PLC refused " + r.text;
    else if (r.error == kPlcNoAnswer && kind != kPlcWriteCoils) {
        // The safe state: no pressure line left open. One try; the caller stops either way.
        std::string ignored;
        const auto clear = PlcFrame(PlcCommandText(kPlcWriteCoils, 0, true));
        const int retries = m_nRetries;
        // Retries are set to 0 for the Clear so it is sent once, then restored.
        m_nRetries = 0;
        SendChecked(*clear, &ignored);
        m_nRetries = retries;
    }
    m_strError = r.error;
    return r;
}

CSerialLink::Result CSerialLink::SendChamberCommand(int kind, double value, const std::string& text) {
    Result r;
    // Nothing for an unknown kind or a frame too long.
    const auto frame = ChamberFrameText(m_nChamberNumber, kind, value, text);
    if (!frame) {
        r.error = "no chamber frame";
        m_strError = r.error;
        return r;
    }
    r.text = *frame;
    // The carriage return goes only on the line sent; r.text keeps the frame without it.
    const std::string line = *frame + '\r';
    if (!m_bConnected) {
        r.error = "chamber port not open";
    } else if (m_channel.Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), &r.error)) {
        r.ok = true;
    }
    m_strError = r.error;
    return r;
}

} // namespace bench
