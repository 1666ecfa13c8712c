#pragma once

// A small INI reader and writer that works on the file as it is on disk at each call.
// Section and key names match without regard to case; the first occurrence wins. Writing one
// value rewrites only that line (or adds it) and keeps every other byte of the file, its line
// endings included. Text is UTF-8.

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
    // Decimal, or hexadecimal written with "0x"; anything else gives def.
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

private:
    QByteArray load() const;

    QString m_path;
};

} // namespace framework
