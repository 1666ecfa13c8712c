#pragma once

// A small INI reader and writer that works on the file as it is on disk at each call.
// Section and key names match without regard to case; the first occurrence wins. Writing one
// value rewrites only that line (or adds it) and keeps every other byte of the file, its line
// endings included. Text is UTF-8, with or without a byte-order mark. A file holding a NUL or
// another control character (other than tab, CR and LF), or UTF-16 text, is no INI text: reading
// or writing it throws EIniFileException naming the file and what is wrong. Writing replaces the
// whole file only once the new content is safely on disk; on failure the old file stays.

#include <QByteArray>
#include <QString>

#include <optional>

namespace framework {

class IniFile
{
public:
    explicit IniFile(QString path) : m_path(std::move(path)) { }

    const QString &path() const { return m_path; }

    // The value as stored (trimmed), or nothing when the file, section or key is absent.
    // Throws EIniFileException when the file exists but cannot be read.
    std::optional<QString> read(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal written with "0x"; anything else (letters, a number out of range)
    // gives def, as the configuration file's integer getters require.
    int readInteger(const QString &section, const QString &key, int def) const;

    // Writes one value and replaces the file atomically. Throws EIniFileException naming the
    // file when it cannot be written, std::invalid_argument for a line break in the value.
    void write(const QString &section, const QString &key, const QString &value) const;

    // Pure helpers on the file's text, shared with the tests.
    static std::optional<QString> find(const QByteArray &content, const QString &section,
                                       const QString &key);
    static QByteArray withValue(const QByteArray &content, const QString &section,
                                const QString &key, const QString &value);
    static std::optional<int> parseInteger(const QString &text);
    // What makes the bytes no INI text ("line 3 holds a NUL character"), or empty.
    static QString checkText(const QByteArray &content);
    // Writes the whole file safely; throws EIniFileException naming the file. With replace off an
    // existing file is kept and the answer is false.
    static bool WriteText(const QString &path, const QByteArray &content, bool replace = true);

private:
    QByteArray load() const;

    QString m_path;
};

} // namespace framework
