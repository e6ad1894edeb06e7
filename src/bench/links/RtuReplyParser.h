#pragma once
// Cuts Modbus RTU answers out of a byte stream by what the bytes say: the function code gives
// the length (reads carry a byte count, writes echo 6 bytes, exceptions are 5 bytes long) and
// the CRC must match. Bytes that start no such frame are dropped one at a time, so a damaged
// frame costs only itself and the stream falls back into step at the next good one.
#include "bench/links/ModbusCrc.h"

#include <cstddef>
#include <optional>

namespace bench {

struct RtuFrame {
    std::uint8_t address = 0;
    std::uint8_t function = 0; // with bit 7 set for an exception
    Bytes raw;                 // the whole frame, CRC included

    bool IsException() const { return (function & 0x80) != 0; }
    // Data bytes of a read answer (after the byte count), empty for other frames.
    Bytes ReadData() const;
    // Register words of a read answer, most significant byte first.
    std::vector<std::uint16_t> Registers() const;
};

class CRtuReplyParser {
public:
    // Appends received bytes.
    void Feed(const std::uint8_t* data, std::size_t size);
    // The next complete frame, or nothing while more bytes are needed.
    std::optional<RtuFrame> Next();
    // Forgets what is held (a new request makes earlier bytes stale).
    void Reset() { m_buffer.clear(); }

    std::size_t Buffered() const { return m_buffer.size(); }
    // Bytes thrown away because they started no valid frame.
    std::size_t DroppedBytes() const { return m_dropped; }
    // Candidate frames whose length fitted but whose CRC did not.
    std::size_t BadCrcFrames() const { return m_badCrc; }

    // What the bytes at the front make of a frame: its full length, 0 while unknown (too few
    // bytes), -1 when no frame starts there.
    static int FrameLength(const std::uint8_t* data, std::size_t size);

    // What is held at most; older bytes go first.
    static constexpr std::size_t kMaxBuffered = 4096;

private:
    // Offset of the first complete good frame behind the front byte, 0 when there is none.
    std::size_t CompleteFrameAfterFront() const;

    Bytes m_buffer;
    std::size_t m_dropped = 0;
    std::size_t m_badCrc = 0;
};

} // namespace bench
