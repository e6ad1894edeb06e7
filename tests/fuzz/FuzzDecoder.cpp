// The response splitter alone, over any data field: the first input byte is the command number,
// the rest the data bytes after the status bytes, handed over in a buffer of exactly their size.
// No field may hold a byte that is not in the data, and the getters must stay inside each field.
#include "hart/HartFields.h"
#include "hart/ResponseDecoder.h"
#include "link/HartDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int command = data[0];
    const std::size_t n = size - 1;
    const auto exact = std::make_unique<std::uint8_t[]>(n);
    std::copy(data + 1, data + size, exact.get());

    CHartDevice rec(0);
    std::array<std::array<std::uint8_t, 5>, 48> table{};
    short polling = 0;
    hart::DecodeContext ctx;
    ctx.useAddressTable = (command & 1) != 0;
    ctx.addressTable = table.data();
    ctx.pollingAddress = &polling;
    CHartDataList items;
    hart::DecodeResponse(command, exact.get(), static_cast<int>(n), &rec, ctx, items);

    // The fields are the data bytes in order, never more of them.
    std::size_t at = 0;
    for (const auto& item : items) {
        for (std::uint8_t b : item->m_Data) {
            if (at >= n || b != exact[at])
                std::abort();
            ++at;
        }
    }
    CHartFields fields;
    fields.SetResponseItems(std::move(items));
    for (int i = 0; i < fields.ResponseItemCount() + 1; ++i) {
        fields.SetResponseOffset(i);
        (void)fields.GetXInt8();
        (void)fields.GetFloat();
        (void)fields.GetXInt24();
        (void)fields.GetInt24();
        (void)fields.GetXString();
    }
    (void)fields.GetResponseHexText();
    (void)rec.m_strTag.size();
    return 0;
}
