// Any bytes as a settings file: reading never fails, a value written is read back as written,
// and the file written reads back with the same sections, keys and values.
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void SameContent(const vmc::IniFile& a, const vmc::IniFile& b) {
    Check(a.Sections() == b.Sections());
    for (const QString& s : a.Sections()) {
        Check(a.Keys(s) == b.Keys(s));
        for (const QString& k : a.Keys(s))
            Check(a.Value(s, k) == b.Value(s, k));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vmc::IniFile ini = vmc::IniFile::Parse(reinterpret_cast<const char*>(data), size);
    SameContent(ini, vmc::IniFile::Parse(ini.ToBytes()));
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.Keys(s))
            (void)ini.GetInt(s, k, -1);

    // Writes under the file's own names and under fixed ones, in other cases.
    QStringList sections{QStringLiteral("NextTime"), QStringLiteral("Polling Addr(20-Cnt) : 1")};
    if (!ini.Sections().isEmpty())
        sections << ini.Sections().front().toUpper();
    for (const QString& s : sections) {
        QStringList keys{QStringLiteral("nexttime"), QStringLiteral("Cnt0")};
        if (!ini.Keys(s).isEmpty())
            keys << ini.Keys(s).back().toLower();
        for (const QString& k : keys) {
            if (!ini.SetString(s, k, QStringLiteral("v 1")))
                continue;
            Check(ini.GetString(s, k) == QStringLiteral("v 1"));
            Check(ini.SetInt(s, k, -123456));
            Check(ini.GetInt(s, k, 0) == -123456);
        }
    }
    SameContent(ini, vmc::IniFile::Parse(ini.ToBytes()));
    return 0;
}
