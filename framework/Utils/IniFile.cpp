/*
 * Reads and writes single keys of an INI file, loading it from disk anew for each call. load
 * fetches and checks the bytes, find and withValue work purely on that text, and WriteText stores
 * the outcome. Text is handled as physical lines that keep their own breaks, so comments, blank
 * lines and order survive a change. Section and key names match regardless of case. A missing file
 * counts as empty, while one that cannot be read or is not plain text raises EIniFileException.
 */
#include "framework/Utils/IniFile.h"

#include "framework/Utils/ConfigManager.h"
#include "platform/rtl/SafeFileWrite.h"

#include <QFile>

#include <climits>
#include <stdexcept>
#include <vector>

namespace framework {

namespace {

// One physical line: its text without the line break, and the break as it was ("", "\n", "\r\n").
struct Line
{
    QByteArray text;
    QByteArray eol;
};

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The text after a UTF-8 byte-order mark: editors put one in front of the first section.
QByteArray withoutBom(const QByteArray &content)
{
    return content.startsWith(kUtf8Bom) ? content.mid(kUtf8Bom.size()) : content;
}

// Loses nothing: joining each text with its break gives the content back, which withValue depends
// on. "a\r\nb" becomes "a" with "\r\n" and "b" with an empty break.
std::vector<Line> splitLines(const QByteArray &content)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({content.mid(start), {}});
            break;
        }
        qsizetype end = nl;
        QByteArray eol("\n");
        // The first test keeps an empty line from looking at the character before its own start,
        // which for the first line would be outside the array.
        if (end > start && content[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        lines.push_back({content.mid(start, end - start), eol});
        start = nl + 1;
    }
    return lines;
}

// The section named by a "[name]" line, or nothing for other lines.
std::optional<QString> sectionName(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    // The name ends at the first closing bracket and what follows is ignored: "[ API ] x" names
    // API.
    qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return QString::fromUtf8(t.mid(1, close - 1)).trimmed();
}

bool isComment(const QByteArray &trimmed)
{
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// Key and value of a "key=value" line, both trimmed.
std::optional<std::pair<QString, QString>> keyValue(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return std::nullopt;
    // Only the first equals sign splits, so "a=b=c" has the value "b=c". A line without one, or
    // with nothing before it, is no entry. A semicolon after the value is part of the value.
    qsizetype eq = t.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    return std::make_pair(QString::fromUtf8(t.left(eq)).trimmed(),
                          QString::fromUtf8(t.mid(eq + 1)).trimmed());
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> IniFile::find(const QByteArray &content, const QString &section,
                                     const QString &key)
{
    bool inSection = false;
    bool seenSection = false;
    for (const Line &line : splitLines(withoutBom(content))) {
        if (auto name = sectionName(line.text)) {
            // Only the first section of a name counts.
            if (inSection)
                return std::nullopt;
            inSection = !seenSection && same(*name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection)
            continue;
        // The first matching key wins when a section repeats one, and withValue changes that same
        // line.
        if (auto kv = keyValue(line.text); kv && same(kv->first, key))
            return kv->second;
    }
    return std::nullopt;
}

// Returns the content with one value set, in one of three ways: replace the key's line, add the
// key to its section, or append a new section. The index lastEntry selects the way: -2 once
// replaced, -1 when the section is absent, otherwise the line to insert after.
QByteArray IniFile::withValue(const QByteArray &content, const QString &section, const QString &key,
                              const QString &value)
{
    std::vector<Line> lines = splitLines(withoutBom(content));
    // New lines take the file's own line break.
    QByteArray eol("\n");
    for (const Line &l : lines) {
        if (!l.eol.isEmpty()) {
            eol = l.eol;
            break;
        }
    }

    qsizetype sectionLine = -1;
    qsizetype lastEntry = -1; // last non-blank line of the section
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Line &line = lines[size_t(i)];
        if (auto name = sectionName(line.text)) {
            // The next header of whatever name closes the section, so a later section with the
            // same name is left untouched.
            if (sectionLine >= 0)
                break;
            if (same(*name, section)) {
                sectionLine = i;
                lastEntry = i;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        if (auto kv = keyValue(line.text); kv && same(kv->first, key)) {
            // Keep the key as the file spells it.
            lines[size_t(i)].text = kv->first.toUtf8() + '=' + value.toUtf8();
            // Keeps both insertion branches below from adding the key a second time.
            lastEntry = -2;
            break;
        }
        if (!line.text.trimmed().isEmpty())
            lastEntry = i;
    }

    // Inserting after the last non-blank line keeps the gap before the next section. Adding y=2 to
    // A in "[A]\nx=1\n\n[B]" has lastEntry 1 and puts the new line at index 2, ahead of the blank
    // one.
    if (lastEntry >= 0) {
        Line added {key.toUtf8() + '=' + value.toUtf8(), eol};
        Line &before = lines[size_t(lastEntry)];
        // A last line without a break would run together with the new one. This must happen before
        // the insert, which can invalidate the reference.
        if (before.eol.isEmpty())
            before.eol = eol;
        lines.insert(lines.begin() + lastEntry + 1, added);
    } else if (lastEntry == -1) {
        // One blank line sets the new section apart, unless the file is empty or already ends in a
        // blank line.
        if (!lines.empty()) {
            if (lines.back().eol.isEmpty())
                lines.back().eol = eol;
            if (!lines.back().text.trimmed().isEmpty())
                lines.push_back({{}, eol});
        }
        lines.push_back({'[' + section.toUtf8() + ']', eol});
        lines.push_back({key.toUtf8() + '=' + value.toUtf8(), eol});
    }

    QByteArray out;
    out.reserve(content.size() + key.size() + value.size() + section.size() + 8);
    // The lines were split without the byte-order mark, so it is put back to keep the file's
    // encoding sign.
    if (content.startsWith(kUtf8Bom))
        out += kUtf8Bom;
    for (const Line &l : lines)
        out += l.text + l.eol;
    return out;
}

// Answers an empty string for acceptable text, otherwise a reason that load puts into its
// exception. UTF-16 is tested first because its bytes would usually fail below as NUL characters,
// a less helpful message.
QString IniFile::checkText(const QByteArray &content)
{
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
        return QStringLiteral("it is UTF-16 text; save it as UTF-8");
    int line = 1;
    for (const char c : content) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            ++line;
        else if (byte == 0)
            return QStringLiteral("line %1 holds a NUL character").arg(line);
        else if (byte < 0x20 && byte != '\t' && byte != '\r')
            return QStringLiteral("line %1 holds the control character 0x%2")
                .arg(line)
                .arg(byte, 2, 16, QLatin1Char('0'));
    }
    return {};
}

// Accepts decimal text, or hexadecimal after "0x": "0x1F" gives 31, while "0x", "0x-1" and
// "2147483648" give nothing.
std::optional<int> IniFile::parseInteger(const QString &text)
{
    // QString's conversion stops at a NUL and would read "90<NUL>01" as 90.
    if (text.contains(QChar(0)))
        return std::nullopt;
    bool ok = false;
    qlonglong v = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        // toLongLong would also take a sign or blanks after the prefix.
        if (digits.isEmpty() || digits.front() == u'+' || digits.front() == u'-'
            || digits.front().isSpace())
            return std::nullopt;
        v = digits.toLongLong(&ok, 16);
    } else {
        v = text.toLongLong(&ok, 10);
    }
    // Parsing in 64 bits lets values just outside int be seen and refused here instead of
    // wrapping.
    if (!ok || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return int(v);
}

QByteArray IniFile::load() const
{
    QFile f(m_path);
    // An absent file is no error: reads find nothing and fall back to defaults, and a write starts
    // from empty content.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EIniFileException(("Unable to read " + m_path).toStdString());
    QByteArray content = f.readAll();
    // readAll cannot signal failure by its return value. Without this test a partly read file
    // could pass as complete, and write would save it back cut short.
    if (f.error() != QFileDevice::NoError)
        throw EIniFileException(
            ("Unable to read " + m_path + ": " + f.errorString()).toStdString());
    const QString wrong = checkText(content);
    if (!wrong.isEmpty())
        throw EIniFileException((m_path + " is not an INI file: " + wrong).toStdString());
    return content;
}

std::optional<QString> IniFile::read(const QString &section, const QString &key) const
{
    return find(load(), section, key);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return read(section, key).value_or(def);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    auto text = read(section, key);
    if (!text)
        return def;
    return parseInteger(*text).value_or(def);
}

void IniFile::write(const QString &section, const QString &key, const QString &value) const
{
    // A line break would end the value early and slip the rest in as lines of their own; a NUL
    // or another control character would make the file one that is no longer read.
    if (value.contains(u'\n') || value.contains(u'\r') || !checkText(value.toUtf8()).isEmpty())
        throw std::invalid_argument(
            ("The value of " + section + "/" + key
             + " holds a line break or a control character and cannot be written to " + m_path)
                .toStdString());
    // The whole file is loaded, changed and written back, so writers running at once need a common
    // lock, such as the mutex in ConfigManager.cpp.
    const QByteArray content = withValue(load(), section, key, value);
    WriteText(m_path, content);
}

// With replace false an existing file is kept, as createDefaultLocked needs. Write failures are
// turned into EIniFileException, so callers meet one type for both reading and writing.
bool IniFile::WriteText(const QString &path, const QByteArray &content, bool replace)
{
    try {
        platform::rtl::SafeWriteOptions options;
        options.replace = replace;
        // A file the user may write in a folder they may not (the program folder).
        options.inPlaceFallback = true;
        return platform::rtl::WriteFileSafely(path, content, options);
    } catch (const platform::rtl::EFileWriteError &e) {
        throw EIniFileException(("Unable to write to " + path + ": " + e.reason()).toStdString());
    }
}

} // namespace framework
