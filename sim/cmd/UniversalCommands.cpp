// Universal and common-practice commands as a HART 5 transmitter answers them.
#include "hart/Codecs.h"
#include "sim/SimCommands.h"

#include <cmath>

namespace sim {
namespace {

using namespace hart;

// The identity reply of commands 0 and 11 has 12 bytes: 254, then the ids, the four revisions, the
// flags and a 3-byte device id. From universal revision 7 on, 10 more bytes follow, for 22 in all.
// The variable count there is 1 plus the number of secondary variables.
Bytes Identity(const SimDevice& d) {
    Bytes b;
    AppendU8(b, 254);
    AppendU8(b, d.manufacturer);
    AppendU8(b, d.deviceType);
    AppendU8(b, d.requestPreambles);
    AppendU8(b, d.universalRevision);
    AppendU8(b, d.deviceRevision);
    AppendU8(b, d.softwareRevision);
    AppendU8(b, d.hardwareRevision);
    AppendU8(b, d.flags);
    AppendU24(b, d.deviceId);
    if (d.universalRevision >= 7) {
        AppendU8(b, d.responsePreambles);
        AppendU8(b, static_cast<unsigned>(1 + d.secondary.size()));
        AppendU16(b, d.configChangeCounter);
        AppendU8(b, 0); // extended device status
        AppendU16(b, d.manufacturerId);
        AppendU16(b, d.manufacturerId); // private label distributor
        AppendU8(b, d.deviceProfile);
    }
    return b;
}

Bytes TagDescriptorDate(const SimDevice& d) {
    Bytes b;
    AppendAscii(b, d.tag, 8);
    AppendAscii(b, d.descriptor, 16);
    AppendU8(b, static_cast<unsigned>(d.day));
    AppendU8(b, static_cast<unsigned>(d.month));
    // The year is sent as its offset from 1900, and command 18 adds 1900 back.
    AppendU8(b, static_cast<unsigned>(d.year - 1900));
    return b;
}

Reply DynamicVariables(SimDevice& d) {
    // Current and PV come from one sample. The secondary values are appended as they stand in
    // d.secondary, not from that sample.
    const auto s = d.TakeSample();
    Bytes b;
    AppendFloat(b, s.current);
    AppendU8(b, d.pvUnit);
    AppendFloat(b, s.pv);
    for (const auto& v : d.secondary) {
        AppendU8(b, v.unit);
        AppendFloat(b, v.value);
    }
    return Ok(b);
}

// Each field's range is checked on its own: any day from 1 to 31 passes with any month from 1 to
// 12.
bool ValidDate(int day, int month) { return day >= 1 && day <= 31 && month >= 1 && month <= 12; }

} // namespace

void RegisterUniversalCommands(CommandTable& t) {
    t.Add(0, [](SimDevice& d, const Request&) { return Ok(Identity(d)); }, false);
    t.Add(1, [](SimDevice& d, const Request&) {
        Bytes b;
        AppendU8(b, d.pvUnit);
        // The value comes from PrimaryValue, not from TakeSample as in commands 2 and 3.
        AppendFloat(b, d.PrimaryValue());
        return Ok(b);
    }, false);
    t.Add(2, [](SimDevice& d, const Request&) {
        const auto s = d.TakeSample();
        Bytes b;
        AppendFloat(b, s.current);
        AppendFloat(b, s.percent);
        return Ok(b);
    }, false);
    t.Add(3, [](SimDevice& d, const Request&) { return DynamicVariables(d); }, false);
    t.Add(6, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 1))
            return Refuse(5);
        if (WriteProtected(d))
            return Refuse(7);
        // HART 6 and later: addresses up to 63, and the loop current mode beside the address
        // (a request without it enables the current at address 0 only).
        const bool hart6 = d.universalRevision >= 6;
        // The highest address is 15 below revision 6 and 63 from revision 6 on.
        if (r.data[0] > (hart6 ? 63 : 15))
            return Refuse(2);
        d.pollingAddress = r.data[0];
        d.MarkChanged();
        if (!hart6)
            return Ok({d.pollingAddress});
        // The mode is echoed, never stored. For example, a request holding only address 3 replies
        // {3, 0}, and one holding only address 0 replies {0, 1}.
        const std::uint8_t mode = r.data.size() >= 2 ? r.data[1] : (d.pollingAddress == 0 ? 1 : 0);
        return Ok({d.pollingAddress, mode});
    }, false);
    t.Add(11, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 6))
            return Refuse(5);
        // Only the first 6 request bytes are compared: the tag's 8 characters packed into 6 bytes.
        // When they differ, the reply is code 0 with no data and its last field set, instead of
        // the identity.
        if (Bytes(r.data.begin(), r.data.begin() + 6) != PackAscii(d.tag, 8))
            return Reply{0, {}, true};
        return Ok(Identity(d));
    }, false);
    t.Add(12, [](SimDevice& d, const Request&) {
        Bytes b;
        AppendAscii(b, d.message, 32);
        return Ok(b);
    }, false);
    t.Add(13, [](SimDevice& d, const Request&) { return Ok(TagDescriptorDate(d)); }, false);
    t.Add(14, [](SimDevice& d, const Request&) {
        Bytes b;
        AppendU24(b, d.sensorSerial);
        AppendU8(b, d.sensorLimitUnit);
        AppendFloat(b, d.sensorUpperLimit);
        AppendFloat(b, d.sensorLowerLimit);
        AppendFloat(b, d.sensorMinSpan);
        return Ok(b);
    }, false);
    t.Add(15, [](SimDevice& d, const Request&) {
        Bytes b;
        AppendU8(b, d.alarmSelect);
        AppendU8(b, d.transferFunction);
        AppendU8(b, d.rangeUnit);
        AppendFloat(b, d.upperRange);
        AppendFloat(b, d.lowerRange);
        AppendFloat(b, d.damping);
        AppendU8(b, d.writeProtect);
        AppendU8(b, d.privateLabel);
        return Ok(b);
    }, false);
    t.Add(16, [](SimDevice& d, const Request&) {
        Bytes b;
        AppendU24(b, d.finalAssembly);
        return Ok(b);
    }, false);
    t.Add(17, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 24))
            return Refuse(5);
        if (WriteProtected(d))
            return Refuse(7);
        // The 24 request bytes become the 32-character message that command 12 sends. The reply
        // echoes the raw bytes.
        d.message = UnpackAscii(r.data.data(), 24);
        d.MarkChanged();
        return Ok(Bytes(r.data.begin(), r.data.begin() + 24));
    }, false);
    t.Add(18, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 21))
            return Refuse(5);
        if (WriteProtected(d))
            return Refuse(7);
        // The date is checked before any field is written, so a bad date leaves the tag and
        // descriptor untouched. Bytes 0-5 are the tag, 6-17 the descriptor and 18-20 day, month
        // and year.
        if (!ValidDate(r.data[18], r.data[19]))
            return Refuse(2);
        d.tag = UnpackAscii(r.data.data(), 6);
        d.descriptor = UnpackAscii(r.data.data() + 6, 12);
        d.day = r.data[18];
        d.month = r.data[19];
        d.year = 1900 + r.data[20];
        d.MarkChanged();
        return Ok(TagDescriptorDate(d));
    }, false);
    t.Add(19, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 3))
            return Refuse(5);
        if (WriteProtected(d))
            return Refuse(7);
        d.finalAssembly = GetU24(r.data.data());
        d.MarkChanged();
        Bytes b;
        AppendU24(b, d.finalAssembly);
        return Ok(b);
    }, false);
    t.Add(48, [](SimDevice& d, const Request&) {
        // Six device-specific bytes, extended status, operating mode; the maker's devices add
        // the analog-output saturated and fixed flags (3 bytes each) and eleven more status bytes.
        // Other makers' revision 6 and 7 devices end with the two standardized status bytes.
        Bytes b(8, 0);
        // Byte 0, bit 0, is set while the current is fixed.
        if (d.fixedCurrent)
            b[0] |= 0x01;
        b[6] = d.extendedStatus;
        if (!d.IsKorvex()) {
            if (d.universalRevision >= 6) {
                AppendU8(b, d.standardizedStatus0);
                AppendU8(b, 0x00); // standardized status 1
            }
            return Ok(b);
        }
        const auto s = d.TakeSample();
        b[7] = d.pollingAddress != 0 ? 0x01 : 0x00; // multidrop
        // The saturated flag is set only when the current is not fixed and lies at or below 3.8 or
        // at or above 20.5.
        AppendU24(b, !d.fixedCurrent && (s.current <= 3.8f || s.current >= 20.5f) ? 0x000001 : 0);
        AppendU24(b, d.fixedCurrent ? 0x000001 : 0);
        for (int k = 14; k <= 24; ++k)
            AppendU8(b, 0);
        b[14] = d.softwareRevision;
        return Ok(b);
    }, false);
    t.Add(59, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 1))
            return Refuse(5);
        // Counts of 5 to 20 are accepted. This command is not stopped by write protection and does
        // not call MarkChanged.
        if (r.data[0] < 5)
            return Refuse(4);
        if (r.data[0] > 20)
            return Refuse(3);
        d.responsePreambles = r.data[0];
        return Ok({d.responsePreambles});
    }, false);
}

} // namespace sim
