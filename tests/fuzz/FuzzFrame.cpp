// Anything a serial line can deliver goes through the receive rule, the judge and the splitter
// exactly as the link does it; none of it may read or write outside its buffers.
#include "hart/Codecs.h"
#include "hart/HartFields.h"
#include "hart/ResponseDecoder.h"
#include "link/FrameFormat.h"
#include "link/HartDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes pick the master type, the last command and whether the request's
    // address is known, as the link would know them.
    // A listener splits the raw stream into frames of every kind; a copy of exactly the input's
    // size, so reading past it is caught.
    {
        std::vector<std::uint8_t> line(data + 2, data + size);
        int at = 0;
        while (at < static_cast<int>(line.size())) {
            const hart::FoundFrame where = hart::FindFrame(line.data() + at, static_cast<int>(line.size()) - at);
            (void)hart::LeadingBurstFrameEnd(line.data() + at, static_cast<int>(line.size()) - at);
            if (where.end <= 0)
                break;
            (void)hart::DecodeHeardFrame(line.data() + at, where);
            at += where.end;
        }
    }
    std::optional<hart::RequestAddress> sentTo;
    if (data[0] & 0x80) {
        sentTo = hart::RequestAddress{data[1] == 0, 0x83, {0x86, 0x6B, 0x00, 0x12, 0x34}};
    }
    hart::JudgeContext ctx{data[0] & 1, data[1], sentTo};
    std::uint8_t rx[hart::kFrameBufferSize] = {};
    int n = 0;
    for (std::size_t i = 2; i < size; ++i) {
        hart::StoreReceivedByte(rx, n, data[i]);
        (void)hart::CheckProgress(rx, n);
    }
    const hart::JudgedFrame f = hart::JudgeFrame(rx, n, ctx);
    if (f.verdict != hart::Verdict::Accepted || f.byteCount <= 2)
        return 0;
    CHartDevice rec(0);
    std::array<std::array<std::uint8_t, 5>, 48> table{};
    short polling = 0;
    hart::DecodeContext dctx;
    dctx.masterType = ctx.masterType;
    dctx.useAddressTable = (data[0] & 2) != 0;
    dctx.addressIndex = data[0] >> 2;
    dctx.addressTable = table.data();
    dctx.pollingAddress = &polling;
    CHartDataList items;
    hart::DecodeResponse(f.command, rx + f.dataIndex, f.byteCount - 2, &rec, dctx, items);
    CHartFields fields;
    fields.SetResponseItems(std::move(items));
    for (int i = 0; i < fields.ResponseItemCount() + 1; ++i) {
        fields.SetResponseOffset(i);
        (void)fields.GetFloat();
        (void)fields.GetXInt24();
        (void)fields.GetInt24();
        (void)fields.GetXString();
    }
    (void)fields.GetResponseHexText();
    return 0;
}
