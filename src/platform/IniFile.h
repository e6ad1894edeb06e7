#pragma once
// Private-profile text files: "[section]" lines and "key=value" lines. Section and key names are
// compared without regard to case but kept as they were first written, so a file written by one
// spelling ("NextTIme") is read by another ("NextTime") and a name such as
// "Polling Addr(20-Cnt) : 1" stands in the file exactly as given. Lines the reader does not use
// (comments, blank lines, text before the first section) are kept as they are. Saving replaces
// the file whole or not at all.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vmc {

class IniFile {
public:
    IniFile() = default;
    // Reads any bytes; nothing in them is an error.
    static IniFile Parse(const char* data, std::size_t size);
    static IniFile Parse(const QByteArray& data) { return Parse(data.constData(), static_cast<std::size_t>(data.size())); }

    // A missing file reads as an empty one; false only when the file exists and cannot be read.
    bool Load(const QString& path, QString* error = nullptr);
    // Writes the whole file through a temporary file; the old file stays whole when this fails.
    bool Save(const QString& path, QString* error = nullptr) const;
    QByteArray ToBytes() const;

    // The value of the first matching key of the first matching section, blanks around it and
    // one pair of enclosing quotes removed; nothing when the key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString GetString(const QString& section, const QString& key, const QString& def = {}) const;
    // The value read as text of at most 9 characters and converted by the C text-to-integer rule
    // (leading sign and digits; anything else ends the number; no digits is 0); `def` when the
    // key is missing.
    int GetInt(const QString& section, const QString& key, int def = 0) const;
    static int ToInt(const QString& text);

    // Writes a value, adding the section or the key at need. False (and nothing changed) for a
    // name the file format cannot hold (empty, a line break, "=" in a key, "]" in a section).
    // Line breaks in a value become blanks.
    bool SetString(const QString& section, const QString& key, const QString& value);
    bool SetInt(const QString& section, const QString& key, int value);
    bool RemoveKey(const QString& section, const QString& key);
    bool RemoveSection(const QString& section);

    // Names as they stand in the file, in file order.
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

private:
    struct Line {
        QByteArray raw;
        QString key; // empty for lines that are not "key=value"
    };
    struct Section {
        QByteArray header; // the "[name]" line as read or written; empty before the first section
        QString name;
        bool named = false;
        std::vector<Line> lines;
    };

    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    static const Line* FindKey(const Section& s, const QString& key);

    std::vector<Section> m_sections{Section{}};
    QByteArray m_eol = "\n";
    bool m_endsWithEol = true;
};

} // namespace vmc
