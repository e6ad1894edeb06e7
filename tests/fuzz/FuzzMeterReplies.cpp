// Whatever a serial multimeter sends back, read as a reading and as an identity. A reading that
// is accepted is a finite number below the overload value; one that is refused says what came.
#include "bench/instruments/MeterReply.h"
#include "platform/MeterChannel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<char> text(data, data + size);
    const std::string_view reply(text.data(), text.size());
    const bench::MeterReading r = bench::ParseMeterReading(reply);
    if (r.ok && (!std::isfinite(r.amperes) || std::abs(r.amperes) >= bench::kMeterOverload)) std::abort();
    if (!r.ok && r.error.empty()) std::abort();
    for (const char c : vmc::VisibleText(std::string(reply)))
        if (c < 0x20 || c > 0x7E) std::abort();
    const bench::MeterIdentity id = bench::ParseMeterIdentity(reply);
    if (id.maker.size() + id.model.size() > size) std::abort();
    return 0;
}
