#pragma once
// HART data-link framing as the master uses it: building requests and judging answers. Pure
// functions over bytes, so every rule can be checked with exact frames.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace hart {

inline constexpr int kMaxPreambles = 20;
inline constexpr int kMaxByteCount = 255;
// The largest byte count a HART 5 device is trusted with; command 220 carries more.
inline constexpr int kHart5ByteCountLimit = 0x1F;
// Room for the largest frame: 20 preambles, a long header, 255 data bytes and the check byte.
inline constexpr int kFrameBufferSize = kMaxPreambles + 1 + 5 + 1 + 1 + kMaxByteCount + 1;
inline constexpr std::uint8_t kShortRequest = 0x02;
inline constexpr std::uint8_t kLongRequest = 0x82;
inline constexpr std::uint8_t kShortResponse = 0x06;
inline constexpr std::uint8_t kLongResponse = 0x86;
// A device in burst mode sends these unasked, in the gaps between transactions.
inline constexpr std::uint8_t kShortBurst = 0x01;
inline constexpr std::uint8_t kLongBurst = 0x81;
inline constexpr std::uint8_t kBurstModeBit = 0x40;
// The address bits of the first address byte; the two above them (master 0x80, burst mode 0x40)
// say who speaks, not who is addressed.
inline constexpr std::uint8_t kAddressBits = 0x3F;

// XOR of buf[from .. end).
std::uint8_t CalculateCheckByte(const std::uint8_t* buf, int end, int from);

struct RequestAddress {
    bool shortFrame = false;
    std::uint8_t shortAddress = 0;             // master bit already applied
    std::array<std::uint8_t, 5> longAddress{}; // as stored, master bit included
};

// Builds a request into a zeroed kFrameBufferSize buffer; returns the frame length. Data that would not
// fit in the buffer is cut off rather than overrunning it.
int BuildRequestFrame(std::uint8_t* buf, int preambles, const RequestAddress& address, int command, int byteCount,
                      const std::vector<std::uint8_t>& data);

// The receive rule: noise before the preambles is dropped (a byte is kept only once two bytes are
// stored or when it is 0xFF), and nothing is kept past the buffer. Returns true when kept.
bool StoreReceivedByte(std::uint8_t* buf, int& size, std::uint8_t byte);

enum class FrameProgress {
    NeedMore, // could still become a complete answer
    Complete, // its byte count says every byte is here
    Damaged,  // can never be a valid answer; judge it once the line is quiet
};
// maxByteCount: the largest byte count the addressed device may send (see JudgeContext).
FrameProgress CheckProgress(const std::uint8_t* buf, int size, int maxByteCount = kHart5ByteCountLimit);

enum class Verdict { Accepted, Rejected, DeviceCommError };

struct JudgeContext {
    int masterType = 0;  // 0 primary, 1 secondary
    int lastCommand = -1; // last command sent to the addressed device
    // Where the request went. An answer carrying another device's address is not its answer.
    // Without it (or for a long frame to the all-zero broadcast address) any address is taken.
    std::optional<RequestAddress> request;
    // Byte counts above this are refused (command 220 excepted). HART 6 and 7 devices send up to
    // 255 (long tag, four device variables); from a HART 5 device such a count is line damage.
    int maxByteCount = kHart5ByteCountLimit;
};

struct JudgedFrame {
    Verdict verdict = Verdict::Rejected;
    int preambles = 0;      // 0xFF run before the delimiter (stored in the record when >= 2)
    int delimiterIndex = -1;
    bool shortFrame = false;
    int shortAddress = -1;  // polling address of a short-frame answer (master and burst bits removed)
    int command = -1;
    int byteCount = -1;
    int dataIndex = -1;     // first data byte after the two status bytes
    int responseCode = 0;
    int deviceStatus = 0;
};

JudgedFrame JudgeFrame(const std::uint8_t* buf, int size, const JudgeContext& ctx);

// The first frame of any kind (request, answer, burst) in buf: at least two preambles, then a
// delimiter. Noise before it and runs of 0xFF that lead to no delimiter are passed over.
struct FoundFrame {
    int start = -1;     // first preamble; -1: no frame begins in buf yet
    int delimiter = -1; // -1 with start set: the preambles have come, the rest has not
    int end = -1;       // one past the check byte; -1 while the frame is not whole
};
FoundFrame FindFrame(const std::uint8_t* buf, int size);

// Whether buf holds, from its start (after noise), a whole burst frame; its end, or 0.
int LeadingBurstFrameEnd(const std::uint8_t* buf, int size);

// A whole frame as a listener shows it.
struct HeardFrame {
    std::uint8_t delimiter = 0;
    int preambles = 0;
    std::vector<std::uint8_t> address; // one byte (short frame) or five, as sent
    bool burst = false;                // sent unasked by a device in burst mode
    bool fromDevice = false;           // an answer or a burst frame, not a master's request
    int command = 0;
    int responseCode = -1;             // the two status bytes of a device's frame (-1 for a request)
    int deviceStatus = -1;
    std::vector<std::uint8_t> data;    // after the status bytes (a request: all its data)
    bool checkOk = false;
};
// Decodes a frame FindFrame found whole.
HeardFrame DecodeHeardFrame(const std::uint8_t* buf, const FoundFrame& where);

} // namespace hart
