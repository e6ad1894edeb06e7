/*
 * Keeps an INI file as its raw lines grouped into sections, so saving writes back each line it did
 * not change byte for byte. Parse builds the sections and notes the line ending and whether the
 * text ended with one; ToBytes joins the lines again with that ending. Lookups match names without
 * case and take the first match; SetString rewrites a matching line or inserts a new one, and Save
 * writes the bytes through WriteFileAtomically.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

#include <QFile>

namespace vmc {
namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString Trimmed(const QByteArray& bytes) { return QString::fromUtf8(bytes.trimmed()); }

// The text after the first "=", trimmed, with one pair of enclosing quotes removed.
QString ValueOf(const QByteArray& raw) {
    // Value passes only key lines, and those always hold an "=" after at least one character.
    const qsizetype eq = raw.indexOf('=');
    QByteArray v = raw.mid(eq + 1).trimmed();
    // Only a matching pair is removed: key = "a b" gives a b, while "ab' keeps both quote
    // characters.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.mid(1, v.size() - 2);
    return QString::fromUtf8(v);
}

} // namespace

IniFile IniFile::Parse(const char* data, std::size_t size) {
    IniFile ini;
    QByteArray text(data, static_cast<qsizetype>(size));
    // Those three leading bytes are dropped here and are not written back by ToBytes.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // One CRLF anywhere makes the whole file save with CRLF; each line's own trailing CR is
    // chopped below.
    if (text.contains("\r\n"))
        ini.m_eol = "\r\n";
    // An empty text counts as ending with a break, so it saves again as empty bytes.
    ini.m_endsWithEol = text.isEmpty() || text.endsWith('\n');
    const QList<QByteArray> lines = text.split('\n');
    // Splitting "a\nb\n" gives a, b and an empty last piece; that piece is a line only when the
    // text did not end with a break.
    const qsizetype count = ini.m_endsWithEol ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QByteArray t = raw.trimmed();
        if (t.startsWith('[')) {
            Section s;
            s.header = raw;
            const qsizetype close = t.indexOf(']');
            // A header without "]" takes the rest of the line as its name; text after "]" is not
            // part of the name but stays in header.
            s.name = Trimmed(t.mid(1, close < 0 ? -1 : close - 1));
            s.named = true;
            ini.m_sections.push_back(std::move(s));
            continue;
        }
        Line line{raw, {}};
        const qsizetype eq = t.indexOf('=');
        // Only a line with text before its "=" that is not a comment gets a key, so "=x" and
        // ";a=b" stay plain lines.
        if (eq > 0 && !t.startsWith(';') && !t.startsWith('#'))
            line.key = Trimmed(t.left(eq));
        // Lines before the first header go to the unnamed section that m_sections always starts
        // with.
        ini.m_sections.back().lines.push_back(std::move(line));
    }
    return ini;
}

bool IniFile::Load(const QString& path, QString* error) {
    QFile f(path);
    // A missing file resets to an empty file, which saves with "\n" endings.
    if (!f.exists()) {
        *this = IniFile();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    *this = Parse(f.readAll());
    return true;
}

QByteArray IniFile::ToBytes() const {
    QByteArray out;
    bool first = true;
    // Puts the line ending between lines, and once more at the end only when the text read had
    // one.
    auto put = [&](const QByteArray& line) {
        if (!first)
            out += m_eol;
        out += line;
        first = false;
    };
    for (const Section& s : m_sections) {
        // The unnamed first section has no header line to write.
        if (s.named)
            put(s.header);
        for (const Line& l : s.lines)
            put(l.raw);
    }
    if (!first && m_endsWithEol)
        out += m_eol;
    return out;
}

bool IniFile::Save(const QString& path, QString* error) const { return WriteFileAtomically(path, ToBytes(), error); }

IniFile::Section* IniFile::FindSection(const QString& name) {
    for (Section& s : m_sections)
        if (s.named && SameName(s.name, name))
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(const QString& name) const {
    return const_cast<IniFile*>(this)->FindSection(name);
}

const IniFile::Line* IniFile::FindKey(const Section& s, const QString& key) {
    for (const Line& l : s.lines)
        if (!l.key.isEmpty() && SameName(l.key, key))
            return &l;
    return nullptr;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
    const Section* s = FindSection(section.trimmed());
    if (!s)
        return std::nullopt;
    const Line* l = FindKey(*s, key.trimmed());
    if (!l)
        return std::nullopt;
    return ValueOf(l->raw);
}

QString IniFile::GetString(const QString& section, const QString& key, const QString& def) const {
    return Value(section, key).value_or(def);
}

int IniFile::ToInt(const QString& text) {
    // At most 9 characters take part, so the number always fits.
    const QByteArray t = text.left(9).toUtf8();
    qsizetype i = 0;
    // Skips blanks and the characters from tab to CR, which count toward the 9; "  -12x" gives -12
    // and "abc" gives 0.
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    int value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        value = value * 10 + (t[i] - '0');
    return negative ? -value : value;
}

int IniFile::GetInt(const QString& section, const QString& key, int def) const {
    const std::optional<QString> v = Value(section, key);
    return v ? ToInt(*v) : def;
}

bool IniFile::SetString(const QString& section, const QString& key, const QString& value) {
    const QString sname = section.trimmed();
    const QString kname = key.trimmed();
    auto breaks = [](const QString& s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); };
    // Names that would not read back as the same section or key are refused before anything
    // changes.
    if (sname.isEmpty() || kname.isEmpty() || breaks(sname) || breaks(kname) || sname.contains(QLatin1Char(']')) ||
        kname.contains(QLatin1Char('=')) || kname.startsWith(QLatin1Char('[')) || kname.startsWith(QLatin1Char(';')) ||
        kname.startsWith(QLatin1Char('#')))
        return false;
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    Section* s = FindSection(sname);
    if (!s) {
        Section fresh;
        fresh.header = "[" + sname.toUtf8() + "]";
        fresh.name = sname;
        fresh.named = true;
        m_sections.push_back(std::move(fresh));
        s = &m_sections.back();
    }
    for (Line& l : s->lines) {
        if (!l.key.isEmpty() && SameName(l.key, kname)) {
            // The key keeps the spelling it has in the file.
            const QByteArray raw = l.raw;
            const qsizetype eq = raw.indexOf('=');
            // Blanks around "=" are dropped and the old value is replaced whole, so "Port = 3"
            // becomes "Port=5".
            l.raw = raw.left(eq).trimmed() + "=" + v.toUtf8();
            return true;
        }
    }
    // After the section's last key, ahead of the blank lines and comments that follow it.
    auto at = s->lines.end();
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
        if (!it->key.isEmpty())
            at = it + 1;
    // With no key in the section, the line goes after its last non-blank line, or first when all
    // lines are blank.
    if (at == s->lines.end()) {
        at = s->lines.begin();
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
            if (!it->raw.trimmed().isEmpty())
                at = it + 1;
    }
    s->lines.insert(at, Line{kname.toUtf8() + "=" + v.toUtf8(), kname});
    return true;
}

bool IniFile::SetInt(const QString& section, const QString& key, int value) {
    return SetString(section, key, QString::number(value));
}

bool IniFile::RemoveKey(const QString& section, const QString& key) {
    Section* s = FindSection(section.trimmed());
    if (!s)
        return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        // Only the first matching key line is removed; later duplicates stay.
        if (!it->key.isEmpty() && SameName(it->key, key.trimmed())) {
            s->lines.erase(it);
            return true;
        }
    }
    return false;
}

bool IniFile::RemoveSection(const QString& section) {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        // Only the first matching section goes, with all its lines; the unnamed leading section
        // never matches.
        if (it->named && SameName(it->name, section.trimmed())) {
            m_sections.erase(it);
            return true;
        }
    }
    return false;
}

QStringList IniFile::Sections() const {
    QStringList out;
    for (const Section& s : m_sections)
        if (s.named)
            out << s.name;
    return out;
}

QStringList IniFile::Keys(const QString& section) const {
    QStringList out;
    if (const Section* s = FindSection(section.trimmed()))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty())
                out << l.key;
    return out;
}

} // namespace vmc
