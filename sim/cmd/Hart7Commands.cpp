// Commands a HART 7 device answers beyond the HART 5 set: device variables with status, the long
// tag, and polling addresses up to 63.
#include "hart/Codecs.h"
#include "sim/SimCommands.h"

#include <cmath>

namespace sim {
namespace {

using namespace hart;

// Gate for the three HART 7 commands below: a device is served only when its universal revision is
// 7 or higher, whatever the request holds.
bool Hart7(const SimDevice& d, const Request&) { return d.universalRevision >= 7; }

// One slot of command 9: code, classification, unit, value, status.
void AppendSlot(Bytes& b, SimDevice& d, unsigned code) {
    // Defaults for a code that matches no variable; each matching branch below replaces all three
    // together.
    std::uint8_t unit = 250;
    float value = std::nanf("");
    std::uint8_t status = 0x30; // bad, constant: no such variable
    // Codes 0 and 246 both report the primary value in the device's PV unit.
    if (code == 0 || code == 246) {
        unit = d.pvUnit;
        value = d.PrimaryValue();
        status = 0xC0;
    } else if (code == 245) {
        unit = 39; // mA
        value = d.TakeSample().current;
        status = 0xC0;
    } else if (const unsigned i = code >= 247 && code <= 249 ? code - 247 : code - 1; i < d.secondary.size()) {
        unit = d.secondary[i].unit;
        value = d.secondary[i].value;
        status = 0xC0;
    }
    // The classification byte is always sent as zero.
    AppendU8(b, code);
    AppendU8(b, 0);
    AppendU8(b, unit);
    AppendFloat(b, value);
    AppendU8(b, status);
}

} // namespace

void RegisterHart7Commands(CommandTable& t) {
    t.AddFor(9, Hart7, [](SimDevice& d, const Request& r) {
        // One to eight codes are accepted; an empty or longer request is refused with 5 before any
        // slot is built.
        if (r.data.empty() || r.data.size() > 8)
            return Refuse(5);
        Bytes b;
        AppendU8(b, 0); // extended device status
        // Slots follow the request's order, and a repeated code gives a repeated slot.
        for (std::uint8_t code : r.data)
            AppendSlot(b, d, code);
        AppendU32(b, 0); // time stamp
        return Ok(b);
    }, false);
    t.AddFor(20, Hart7, [](SimDevice& d, const Request&) {
        // The answer is always 32 bytes: the tag in Latin-1, cut to 32 characters, then zero fill.
        // For example, a 10-character tag gives 10 bytes and 22 zeros.
        Bytes b(32, 0);
        const QByteArray text = d.longTag.toLatin1().left(32);
        std::copy(text.begin(), text.end(), b.begin());
        return Ok(b);
    }, false);
    t.AddFor(22, Hart7, [](SimDevice& d, const Request& r) {
        if (!HasBytes(r, 32))
            return Refuse(5);
        if (WriteProtected(d))
            return Refuse(7);
        const Bytes field(r.data.begin(), r.data.begin() + 32);
        // The tag ends at the first zero byte, so the zero fill that command 20 sends is dropped;
        // a field with no zero keeps all 32 characters.
        std::size_t n = 0;
        while (n < field.size() && field[n] != 0)
            ++n;
        d.longTag = QString::fromLatin1(reinterpret_cast<const char*>(field.data()), static_cast<qsizetype>(n));
        d.MarkChanged();
        // The echo is the full 32-byte field, including any bytes after the first zero.
        return Ok(field);
    }, false);
    // HART 6 and 7 devices take polling addresses up to 63.
    t.AddFor(6, [](const SimDevice& d, const Request&) { return d.universalRevision >= 6; },
             [](SimDevice& d, const Request& r) {
                 if (!HasBytes(r, 1))
                     return Refuse(5);
                 if (WriteProtected(d))
                     return Refuse(7);
                 // Addresses 0 to 63 are stored; anything higher is refused with 2.
                 if (r.data[0] > 63)
                     return Refuse(2);
                 d.pollingAddress = r.data[0];
                 d.MarkChanged();
                 return Ok({d.pollingAddress});
             }, false);
}

} // namespace sim
