// The maker's service commands: the debug block (220), the test mode (157/167), CFG_MULT
// (238/248), auto zeroing (239/249) and the cold-junction block (223/224). A foreign device does
// not know them (64).
#include "hart/CodeTables.h"
#include "sim/cmd/ServiceState.h"

#include <cmath>

namespace sim {
namespace {

using namespace hart::maker;

} // namespace

// The debug block is built on the first call, from the device type at that moment, and is kept
// afterwards, so a later change of type does not rebuild it.
DebugBlock& DebugBlockOf(SimDevice& d) {
    ServiceState& s = d.Ext<ServiceState>();
    if (!s.debug) {
        if (hart::IsTemperatureOrLevelDevice(d.deviceType))
            s.debug = DebugBlock{{0, 1, 2, 3}, {20.01f, 19.99f, 18800.0f, 25.0f, 1.24f, 1.0f, 0.0f, 0.0f}};
        else
            s.debug = DebugBlock{{0, 1, 0, 0, 0, 0, 0, 0}, {1.0f, 2.0f, 3.0f, 4.0f}};
    }
    return *s.debug;
}

void RegisterServiceCommands(CommandTable& t) {
    t.Add(kDebugRead, [](SimDevice& d, const Request&) { return Ok(EncodeDebugBlock(DebugBlockOf(d))); });

    t.Add(kTestModeRead, [](SimDevice& d, const Request&) { return Ok({d.Ext<ServiceState>().testMode}); });
    t.Add(kTestModeWrite, [](SimDevice& d, const Request& r) {
        // The request must carry at least five bytes before it is decoded.
        if (auto refusal = WriteRefusal(d, r, 5))
            return *refusal;
        // Only a request that spells the key switches the mode.
        const auto mode = DecodeTestModeWrite(r.data.data(), r.data.size());
        // A request that does not decode is refused as access restricted; a decoded mode above 1
        // is refused as an invalid selection, so only 0 and 1 are stored.
        if (!mode)
            return Refuse(kAccessRestricted);
        if (*mode > 1)
            return Refuse(kInvalidSelection);
        d.Ext<ServiceState>().testMode = *mode;
        d.MarkChanged();
        return Ok(EncodeTestMode(*mode));
    });

    t.Add(kCfgMultRead, [](SimDevice& d, const Request&) { return Ok(EncodeCfgMult(d.Ext<ServiceState>().cfg)); });
    t.Add(kCfgMultWrite, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, 8))
            return *refusal;
        const CfgMult c = *DecodeCfgMult(r.data.data(), r.data.size());
        // Bits past the two twelve-bit fields mean a value the device cannot hold.
        if (!std::isfinite(c.mult) || (c.word >> 24) != 0)
            return Refuse(kInvalidSelection);
        d.Ext<ServiceState>().cfg = c;
        d.MarkChanged();
        return Ok(EncodeCfgMult(c));
    });

    t.Add(kAutoZeroRead, [](SimDevice& d, const Request&) { return Ok(EncodeAutoZero(d.Ext<ServiceState>().autoZero)); });
    t.Add(kAutoZeroWrite, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, kAutoZeroBytes))
            return *refusal;
        const AutoZero a = *DecodeAutoZero(r.data.data(), r.data.size());
        // One non-finite rate refuses the whole write, and nothing is stored.
        for (float v : a.rates)
            if (!std::isfinite(v))
                return Refuse(kInvalidSelection);
        d.Ext<ServiceState>().autoZero = a;
        d.MarkChanged();
        return Ok(EncodeAutoZero(a));
    });

    t.Add(kColdJunctionRead, [](SimDevice& d, const Request&) {
        return Ok(EncodeColdJunction(d.Ext<ServiceState>().coldJunction, true));
    });
    t.Add(kColdJunctionWrite, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, kColdJunctionWriteBytes))
            return *refusal;
        ColdJunctionBlock c = *DecodeColdJunction(r.data.data(), r.data.size());
        ServiceState& s = d.Ext<ServiceState>();
        // The stored extra value overrides the written one, so the reply shows the kept value.
        c.extra = s.coldJunction.extra; // measured by the device, not written
        s.coldJunction = c;
        d.MarkChanged();
        return Ok(EncodeColdJunction(c, true));
    });
}

} // namespace sim
