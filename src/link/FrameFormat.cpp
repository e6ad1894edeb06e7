/*
 * Builds and checks HART frames as plain byte arrays. A request is built into a zeroed buffer with
 * its check byte. Incoming bytes go through StoreReceivedByte, CheckProgress says when the answer
 * is whole or hopeless, and JudgeFrame then checks its address, byte count and check byte against
 * the request. FindFrame, LeadingBurstFrameEnd and DecodeHeardFrame locate and unpack any frame on
 * the line, including requests and burst frames, for a listener.
 */
#include "link/FrameFormat.h"

#include <algorithm>

namespace hart {

// from is raised to 0 and end is capped at the buffer size, so an empty or inverted range returns
// 0.
std::uint8_t CalculateCheckByte(const std::uint8_t* buf, int end, int from) {
    std::uint8_t x = 0;
    for (int i = std::max(from, 0); i < end && i < kFrameBufferSize; ++i)
        x ^= buf[i];
    return x;
}

// Layout: preambles, then delimiter, address (1 or 5 bytes), command, byte count, data and check
// byte. The check byte covers only the delimiter onward. Example with 5 preambles and a short
// address: 0xFF at 0 to 4, delimiter at 5, address at 6, command at 7, count at 8, then data.
// byteCount is written as given and is not derived from data.size().
int BuildRequestFrame(std::uint8_t* buf, int preambles, const RequestAddress& address, int command, int byteCount,
                      const std::vector<std::uint8_t>& data) {
    std::fill(buf, buf + kFrameBufferSize, std::uint8_t{0});
    // Room for the header and the check byte must stay whatever the preamble count.
    preambles = std::clamp(preambles, 0, kMaxPreambles);
    int i = 0;
    while (i < preambles)
        buf[i++] = 0xFF;
    const int delimiter = i;
    buf[i++] = address.shortFrame ? kShortRequest : kLongRequest;
    if (address.shortFrame) {
        buf[i++] = address.shortAddress;
    } else {
        for (std::uint8_t b : address.longAddress)
            buf[i++] = b;
    }
    buf[i++] = static_cast<std::uint8_t>(command);
    buf[i++] = static_cast<std::uint8_t>(byteCount);
    for (std::uint8_t b : data) {
        // Stops one short of the end so the check byte still has a slot. With 20 preambles and a
        // long header, data may fill up to index 282 of the 284-byte buffer.
        if (i >= kFrameBufferSize - 1)
            break;
        buf[i++] = b;
    }
    buf[i] = CalculateCheckByte(buf, i, delimiter);
    return i + 1;
}

// Until two bytes are stored, only 0xFF is kept, so a kept frame always begins with at least two
// preambles. After that every byte is kept until the buffer is full.
bool StoreReceivedByte(std::uint8_t* buf, int& size, std::uint8_t byte) {
    if (size >= kFrameBufferSize)
        return false;
    if (size >= 2 || byte == 0xFF) {
        buf[size++] = byte;
        return true;
    }
    return false;
}

namespace {

struct Layout {
    bool ok = false;
    int preambles = 0;
    int delimiterIndex = 0;
    bool shortFrame = false;
    int countIndex = 0; // index of the byte-count byte
};

// Locates the header; ok=false when the stored bytes cannot (yet) show it.
Layout Locate(const std::uint8_t* buf, int size) {
    // Skips leading non-0xFF bytes, then counts the 0xFF run. Only kShortResponse is treated as
    // short; any other delimiter is laid out as long. The count byte follows the delimiter, the
    // address and the command. For a delimiter at 5, that is index 8 for a short frame and index
    // 12 for a long one.
    Layout l;
    int i = 0;
    while (i < size && buf[i] != 0xFF)
        ++i;
    const int start = i;
    while (i < size && buf[i] == 0xFF)
        ++i;
    l.preambles = i - start;
    if (i >= size)
        return l; // the run reaches the end of the data: no delimiter yet
    l.delimiterIndex = i;
    l.shortFrame = buf[i] == kShortResponse;
    l.countIndex = i + (l.shortFrame ? 1 : 5) + 2;
    l.ok = true;
    return l;
}

// The long address without the bits that vary with who speaks.
bool SameLongAddress(const std::uint8_t* answer, const std::array<std::uint8_t, 5>& request) {
    // Only the low six bits of the first byte are compared, then the other four bytes exactly.
    if ((answer[0] & kAddressBits) != (request[0] & kAddressBits))
        return false;
    return std::equal(request.begin() + 1, request.end(), answer + 1);
}

// All five bytes are zero once the master and burst bits of the first byte are ignored.
bool IsBroadcast(const std::array<std::uint8_t, 5>& a) {
    return (a[0] & kAddressBits) == 0 && std::all_of(a.begin() + 1, a.end(), [](std::uint8_t b) { return b == 0; });
}

// Whether a long-frame answer may be the answer to the request. A short-frame request (the
// command-0 probe) has no long address to compare with.
bool LongAnswerMatches(const std::uint8_t* answer, const JudgeContext& ctx) {
    if (!ctx.request || ctx.request->shortFrame || IsBroadcast(ctx.request->longAddress))
        return true;
    return SameLongAddress(answer, ctx.request->longAddress);
}

} // namespace

namespace {
// At least 2 is required for the two status bytes. The upper limit is the smaller of maxByteCount
// and 255. Example with the default 0x1F: a count of 40 is refused unless the command is 220.
bool ByteCountAllowed(int count, int command, int maxByteCount) {
    return count >= 2 && (count <= std::min(maxByteCount, kMaxByteCount) || command == 220);
}
} // namespace

// A frame ends at countIndex + count + 2, which covers the count byte, the data and the check
// byte. Example: a short answer with 5 preambles has its count at 8, so a count of 3 is Complete
// once 13 bytes are stored.
FrameProgress CheckProgress(const std::uint8_t* buf, int size, int maxByteCount) {
    const Layout l = Locate(buf, size);
    if (!l.ok)
        return FrameProgress::NeedMore;
    const std::uint8_t delimiter = buf[l.delimiterIndex];
    if (l.preambles >= 2 && (delimiter == kShortBurst || delimiter == kLongBurst)) {
        // Not an answer, but a frame the link sets aside once it is whole: wait for its end.
        const int countIndex = l.delimiterIndex + (delimiter == kLongBurst ? 5 : 1) + 2;
        // A whole burst frame is reported as Damaged so the caller stops waiting for it. A partial
        // one is NeedMore, so its tail is not taken for the start of an answer.
        return size <= countIndex || countIndex + buf[countIndex] + 2 > size ? FrameProgress::NeedMore
                                                                             : FrameProgress::Damaged;
    }
    if (l.preambles < 2 || (delimiter != kShortResponse && delimiter != kLongResponse))
        return FrameProgress::Damaged;
    if (size <= l.countIndex)
        return FrameProgress::NeedMore;
    const int count = buf[l.countIndex];
    const int command = buf[l.countIndex - 1];
    if (!ByteCountAllowed(count, command, maxByteCount))
        return FrameProgress::Damaged;
    if (l.countIndex + count + 2 > kFrameBufferSize)
        return FrameProgress::Damaged; // would not fit in the buffer: it can never complete
    return size >= l.countIndex + count + 2 ? FrameProgress::Complete : FrameProgress::NeedMore;
}

// Every early return leaves the default Rejected verdict. Checks run in order: preambles,
// delimiter and address, then byte count, completeness, and finally the check byte, which covers
// bytes from the delimiter up to the check byte.
JudgedFrame JudgeFrame(const std::uint8_t* buf, int size, const JudgeContext& ctx) {
    JudgedFrame f;
    const Layout l = Locate(buf, size);
    f.preambles = l.preambles;
    if (!l.ok || l.preambles < 2)
        return f;
    f.delimiterIndex = l.delimiterIndex;
    int i = l.delimiterIndex;
    const std::uint8_t delimiter = buf[i++];
    if (delimiter == kLongResponse) {
        if (i + 5 > size || !LongAnswerMatches(buf + i, ctx))
            return f;
        i += 5;
    } else if (delimiter == kShortResponse) {
        // A short-frame answer is taken only when the last command was 0, since only that request
        // is sent as a short frame.
        if (ctx.lastCommand != 0)
            return f;
        if (i >= size)
            return f;
        const std::uint8_t a = buf[i++];
        f.shortFrame = true;
        f.shortAddress = a & kAddressBits;
        if (ctx.request && f.shortAddress != (ctx.request->shortAddress & kAddressBits))
            return f;
    } else {
        return f;
    }
    if (i + 1 >= size)
        return f;
    f.command = buf[i++];
    const int countIndex = i;
    f.byteCount = buf[i++];
    if (!ByteCountAllowed(f.byteCount, f.command, ctx.maxByteCount))
        return f;
    if (size < countIndex + f.byteCount + 2)
        return f;
    const int checkIndex = countIndex + 1 + f.byteCount;
    if (CalculateCheckByte(buf, checkIndex, l.delimiterIndex) != buf[checkIndex])
        return f;
    f.responseCode = buf[countIndex + 1];
    f.deviceStatus = buf[countIndex + 2];
    f.dataIndex = countIndex + 3;
    // Bit 7 of the response code marks a communication error the device reported. The frame is
    // otherwise well formed.
    f.verdict = (f.responseCode & 0x80) ? Verdict::DeviceCommError : Verdict::Accepted;
    return f;
}

namespace {
bool KnownDelimiter(std::uint8_t d) {
    switch (d) {
    case kShortBurst:
    case kLongBurst:
    case kShortRequest:
    case kLongRequest:
    case kShortResponse:
    case kLongResponse:
        return true;
    default:
        return false;
    }
}
} // namespace

// Scans runs of 0xFF. A run shorter than two is passed over, except that a single 0xFF at the very
// end is recorded as a possible start. After an unknown delimiter, start is cleared and the scan
// resumes past that byte. Example: 00 FF 00 FF FF 02 gives start 3 and delimiter 5.
FoundFrame FindFrame(const std::uint8_t* buf, int size) {
    FoundFrame f;
    int i = 0;
    while (i < size) {
        while (i < size && buf[i] != 0xFF)
            ++i;
        const int start = i;
        while (i < size && buf[i] == 0xFF)
            ++i;
        if (i - start < 2) {
            if (i >= size && i > start)
                f.start = start; // a lone 0xFF at the end may be the first preamble
            continue;
        }
        f.start = start;
        if (i >= size)
            return f;
        if (!KnownDelimiter(buf[i])) {
            f.start = -1;
            ++i;
            continue;
        }
        f.delimiter = i;
        // The address size comes from bit 0x80 of the delimiter, which is set in all three long
        // delimiters.
        const int countIndex = i + ((buf[i] & 0x80) ? 5 : 1) + 2;
        if (countIndex < size && countIndex + buf[countIndex] + 2 <= size)
            f.end = countIndex + buf[countIndex] + 2;
        return f;
    }
    return f;
}

// Only the first frame FindFrame returns is looked at. A request or answer ahead of a burst frame
// makes this return 0.
int LeadingBurstFrameEnd(const std::uint8_t* buf, int size) {
    const FoundFrame f = FindFrame(buf, size);
    if (f.delimiter < 0 || f.end < 0)
        return 0;
    // Noise may precede it, but no other frame: an answer before it is judged first.
    const std::uint8_t d = buf[f.delimiter];
    return d == kShortBurst || d == kLongBurst ? f.end : 0;
}

// preambles counts from the found start up to the delimiter. Status bytes are split off only for a
// device's frame with at least two bytes. Otherwise data holds all count bytes. The check byte is
// recomputed here, so checkOk tells a damaged frame apart.
HeardFrame DecodeHeardFrame(const std::uint8_t* buf, const FoundFrame& where) {
    HeardFrame h;
    if (where.delimiter < 0 || where.end < 0)
        return h;
    int i = where.delimiter;
    h.delimiter = buf[i++];
    h.preambles = where.delimiter - where.start;
    const int addressSize = (h.delimiter & 0x80) ? 5 : 1;
    h.address.assign(buf + i, buf + i + addressSize);
    i += addressSize;
    h.command = buf[i++];
    const int count = buf[i++];
    h.fromDevice = h.delimiter != kShortRequest && h.delimiter != kLongRequest;
    h.burst = h.delimiter == kShortBurst || h.delimiter == kLongBurst;
    int dataStart = i;
    if (h.fromDevice && count >= 2) {
        h.responseCode = buf[i];
        h.deviceStatus = buf[i + 1];
        dataStart = i + 2;
    }
    h.data.assign(buf + dataStart, buf + i + count);
    std::uint8_t x = 0;
    for (int k = where.delimiter; k < where.end - 1; ++k)
        x ^= buf[k];
    h.checkOk = x == buf[where.end - 1];
    return h;
}

} // namespace hart
