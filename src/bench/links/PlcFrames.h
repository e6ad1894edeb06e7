#pragma once
// PLC commands (Modbus RTU coil writes to slave 1). A command is first written as hexadecimal
// text, two digits per byte separated by one space ("01 05 00 4a FF 00"), then converted to
// bytes and sent with the CRC. The text is what the callers show and log.
#include "bench/links/ModbusCrc.h"

#include <optional>
#include <string>
#include <string_view>

namespace bench {

inline constexpr int kPlcWriteCoil = 5;   // write single coil
inline constexpr int kPlcWriteCoils = 15; // write multiple coils ("Clear")
inline constexpr int kPlcCoilCount = 18;  // coils 0 to 17 at addresses 0x40 to 0x51
inline constexpr int kPlcCoilBase = 0x40;
inline constexpr int kMaxPlcText = 765; // texts this long or longer are refused

// Digits at positions 0 and 1, 3 and 4, ... form one byte each; any character that is not a hex
// digit counts as 0. The byte count is length / 3, plus one when the remainder is 2. Nothing for
// a text of kMaxPlcText characters or more.
std::optional<Bytes> HexTextToBytes(std::string_view text);

// "01 05 00 40 FF 00" (coil on) / "01 05 00 40 00 00" (off) for coils 0 to 17, the address byte
// in lower-case digits ("4a"); kind 15 is "Clear", all 12 coils from 0x40 off. Empty for a coil
// outside 0 to 17 or another kind: there is no frame for those.
std::string PlcCommandText(int kind, int coil, bool off);

// Text to bytes plus CRC. Nothing when the text is refused.
std::optional<Bytes> PlcFrame(std::string_view text);

// The reply a PLC gives to a coil write: function 5 echoes the request, function 15 answers with
// slave, function, start address and quantity.
Bytes PlcExpectedReply(const Bytes& request);

} // namespace bench
