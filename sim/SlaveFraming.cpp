/*
 * Finds a master's request at the front of a byte buffer and frames a device's answer. Both work
 * out the check byte as the XOR of every byte from the delimiter through the last data byte,
 * leaving out the preambles. out and *consumed are written only when a frame is found or bytes are
 * skipped, never on NeedMore.
 */
#include "sim/SlaveFraming.h"

namespace sim {

// Non-0xFF bytes at the front are skipped as one block. A buffer of nothing but 0xFF needs more
// bytes, and a single 0xFF followed by anything else is skipped, because a request needs at least
// two preambles.
ParseStatus ParseRequest(const std::uint8_t* buf, std::size_t size, ParsedRequest& out, std::size_t* consumed) {
    std::size_t i = 0;
    while (i < size && buf[i] != 0xFF)
        ++i;
    if (i > 0) {
        *consumed = i;
        return ParseStatus::Skip;
    }
    while (i < size && buf[i] == 0xFF)
        ++i;
    if (i == size)
        return ParseStatus::NeedMore;
    if (i < 2) {
        *consumed = i;
        return ParseStatus::Skip;
    }
    const std::size_t delimiter = i;
    const std::uint8_t d = buf[i++];
    // Only the master delimiters 0x02 (short) and 0x82 (long) start a request; any other byte is
    // skipped along with the preambles before it.
    if (d != 0x02 && d != 0x82) {
        *consumed = i;
        return ParseStatus::Skip;
    }
    const bool isShort = d == 0x02;
    // The header is the preambles, the delimiter, a 1- or 5-byte address, the command and the byte
    // count: with 5 preambles and a short address, 5+1+1+2 = 9.
    const std::size_t header = delimiter + 1 + (isShort ? 1 : 5) + 2;
    if (size < header)
        return ParseStatus::NeedMore;
    ParsedRequest r;
    r.shortFrame = isShort;
    if (isShort) {
        // Bit 7 is the master bit and the low six bits are the address; bit 6 is dropped.
        r.primaryMaster = (buf[i] & 0x80) != 0;
        r.shortAddress = buf[i] & 0x3F;
        ++i;
    } else {
        for (auto& b : r.longAddress)
            b = buf[i++];
        r.primaryMaster = (r.longAddress[0] & 0x80) != 0;
    }
    r.command = buf[i++];
    r.byteCount = buf[i++];
    // end adds the data and the check byte.
    const std::size_t end = i + static_cast<std::size_t>(r.byteCount) + 1;
    if (size < end)
        return ParseStatus::NeedMore;
    std::uint8_t x = 0;
    for (std::size_t k = delimiter; k < end - 1; ++k)
        x ^= buf[k];
    if (x != buf[end - 1]) {
        *consumed = end; // a damaged request is ignored, as a real device does
        return ParseStatus::Skip;
    }
    r.data.assign(buf + i, buf + i + r.byteCount);
    out = std::move(r);
    *consumed = end;
    return ParseStatus::Frame;
}

// Answers use delimiter 0x06 or 0x86, and bursts use 0x01 or 0x81.
std::vector<std::uint8_t> BuildResponse(const ResponseFrame& r) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(r.preambles), 0xFF);
    const std::size_t delimiter = f.size();
    if (r.burst)
        f.push_back(r.shortFrame ? 0x01 : 0x81);
    else
        f.push_back(r.shortFrame ? 0x06 : 0x86);
    if (r.shortFrame)
        f.push_back(r.shortAddress);
    else
        f.insert(f.end(), r.longAddress.begin(), r.longAddress.end());
    f.push_back(static_cast<std::uint8_t>(r.command));
    // The byte count covers the response code and the status as well, so a reply with no data
    // gives 2.
    f.push_back(static_cast<std::uint8_t>(r.data.size() + 2));
    f.push_back(r.responseCode);
    f.push_back(r.deviceStatus);
    f.insert(f.end(), r.data.begin(), r.data.end());
    std::uint8_t x = 0;
    for (std::size_t k = delimiter; k < f.size(); ++k)
        x ^= f[k];
    f.push_back(x);
    return f;
}

} // namespace sim
