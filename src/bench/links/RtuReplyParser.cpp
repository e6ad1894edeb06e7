/*
 * Cuts Modbus RTU answers out of received bytes. Feed appends and caps the buffer; Next asks
 * FrameLength about the front byte, returns a complete frame whose CRC matches, drops a single
 * byte otherwise, and while the front is incomplete looks further on for a complete good frame.
 * RtuFrame's ReadData and Registers unpack read answers.
 */
#include "bench/links/RtuReplyParser.h"

namespace bench {

Bytes RtuFrame::ReadData() const {
    // A read answer is address, function, byte count, data, two CRC bytes, so data runs from index
    // 3 to size - 2.
    if (IsException() || raw.size() < 5 || function < 1 || function > 4) return {};
    return Bytes(raw.begin() + 3, raw.end() - 2);
}

std::vector<std::uint16_t> RtuFrame::Registers() const {
    const Bytes data = ReadData();
    std::vector<std::uint16_t> words;
    // Functions 1 and 2 carry bits, not register words.
    if (function != 3 && function != 4) return words;
    // An odd last data byte is not turned into a word.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
    return words;
}

int CRtuReplyParser::FrameLength(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t function = data[1];
    // Address, function, exception code and CRC make 5 bytes; 0x84 gives 5, while 0x80 and 0x91
    // start no frame.
    if (function & 0x80) return (function & 0x7F) >= 1 && (function & 0x7F) <= 16 ? 5 : -1;
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: {
        if (size < 3) return 0;
        const int count = data[2];
        // A read answer carries at least one byte, and at most what fits in 256 bytes.
        if (count == 0 || count > 250 || ((function == 3 || function == 4) && count % 2 != 0)) return -1;
        return 5 + count;
    }
    case 5:
    case 6:
    case 15:
    case 16:
        // Write answers echo address, function, two address and two value bytes, then the CRC.
        return 8;
    default:
        return -1;
    }
}

void CRtuReplyParser::Feed(const std::uint8_t* data, std::size_t size) {
    m_buffer.insert(m_buffer.end(), data, data + size);
    // The oldest bytes go first and are counted as dropped.
    if (m_buffer.size() > kMaxBuffered) {
        const std::size_t excess = m_buffer.size() - kMaxBuffered;
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(excess));
        m_dropped += excess;
    }
}

std::size_t CRtuReplyParser::CompleteFrameAfterFront() const {
    // The search starts behind the front byte, the one in doubt, and needs two bytes to read a
    // function code.
    for (std::size_t at = 1; at + 2 <= m_buffer.size(); ++at) {
        const int length = FrameLength(m_buffer.data() + at, m_buffer.size() - at);
        if (length > 0 && at + static_cast<std::size_t>(length) <= m_buffer.size() &&
            CrcMatches(m_buffer.data() + at, static_cast<std::size_t>(length)))
            return at;
    }
    return 0;
}

std::optional<RtuFrame> CRtuReplyParser::Next() {
    while (!m_buffer.empty()) {
        const int length = FrameLength(m_buffer.data(), m_buffer.size());
        // The front needs more bytes (unknown length, or a length not yet reached).
        if (length == 0 || (length > 0 && m_buffer.size() < static_cast<std::size_t>(length))) {
            // The front may be noise that only looks like the start of a long frame: when a
            // complete good frame already follows it, the front cannot be one.
            const std::size_t good = CompleteFrameAfterFront();
            if (good == 0) return std::nullopt;
            // All bytes in front of the good frame go at once and are counted as dropped.
            m_dropped += good;
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(good));
            continue;
        }
        if (length > 0 && CrcMatches(m_buffer.data(), static_cast<std::size_t>(length))) {
            RtuFrame f;
            f.address = m_buffer[0];
            f.function = m_buffer[1];
            f.raw.assign(m_buffer.begin(), m_buffer.begin() + length);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + length);
            return f;
        }
        // Only a length that fitted counts as a bad CRC; either way just one byte goes, so a frame
        // starting inside the damaged one can still be found.
        if (length > 0) ++m_badCrc;
        m_buffer.erase(m_buffer.begin());
        ++m_dropped;
    }
    return std::nullopt;
}

} // namespace bench
