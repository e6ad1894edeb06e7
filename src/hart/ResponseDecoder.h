#pragma once
// Splits the data bytes of an accepted answer (after the two status bytes) into fields, with one
// fixed layout per command, and updates the answering device's record from identity answers.
#include "hart/HartData.h"

#include <array>
#include <cstdint>
#include <functional>

class CHartDevice;

namespace hart {

struct DecodeContext {
    int masterType = 0;
    bool useAddressTable = false;
    int addressIndex = 0;
    std::array<std::uint8_t, 5>* addressTable = nullptr; // 48 entries
    short* pollingAddress = nullptr;                      // followed on command 6
    int selectItemAfter = -1;                             // set by layouts that leave a field selected
    bool unknownCommand = false;                          // no layout: the catch-all was used
};

// data: the answer's data bytes after the two status bytes, exactly size of them; nothing past
// them is read. Returns false when there is no data or no record; items receives the fields.
bool DecodeResponse(int command, const std::uint8_t* data, int size, CHartDevice* record, DecodeContext& ctx,
                    CHartDataList& items);

// True when the command has a layout of its own.
bool HasLayout(int command);

} // namespace hart
