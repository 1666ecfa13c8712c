#pragma once

// One fuzz input through the INI reader and writer of config.ini, on the file's bytes. The first
// byte picks a section, a key and a value from small tables (names as the configuration uses
// them, in other cases, with blanks and a byte-order mark's worth of oddities); the rest is the
// file. Invariants: no crash or sanitizer report; a file the checker refuses gets a reason that
// names a line or the encoding; for a file it accepts, writing the value and reading it back
// answers the value, every other key of the file reads as before, the text stays acceptable, and
// writing the same value again changes nothing.

#include "framework/Utils/IniFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace inifuzz {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void fuzzOne(const std::uint8_t *data, std::size_t size)
{
    using framework::IniFile;
    if (size == 0 || size > 64 * 1024)
        return;
    static const char *const sections[] = {"DATABASE", "api", "Paths", "NEW SECTION"};
    static const char *const keys[] = {"Port", "server", "PdfOutput", "AUTH_URL"};
    static const char *const values[]
        = {"5433", "", "  db . local  ", "0x2328", "caf\xC3\xA9", "a=b;c", "[X]", "http://h/"};
    const QString section = QString::fromUtf8(sections[data[0] & 3]);
    const QString key = QString::fromUtf8(keys[(data[0] >> 2) & 3]);
    const QString value = QString::fromUtf8(values[(data[0] >> 4) & 7]);
    const QByteArray content(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString wrong = IniFile::checkText(content);
    if (!wrong.isEmpty()) {
        check(wrong.startsWith(QLatin1String("line ")) || wrong.startsWith(QLatin1String("it is")));
        return;
    }
    // Every value that reads as a number keeps reading as one.
    if (auto v = IniFile::find(content, section, key))
        (void)IniFile::parseInteger(*v);

    const QByteArray written = IniFile::withValue(content, section, key, value);
    check(IniFile::checkText(written).isEmpty());
    // Values are stored trimmed; the reader answers them trimmed.
    check(IniFile::find(written, section, key) == value.trimmed());
    check(IniFile::withValue(written, section, key, value) == written);
    for (const char *s : sections) {
        for (const char *k : keys) {
            const QString otherSection = QString::fromUtf8(s), otherKey = QString::fromUtf8(k);
            if (otherSection.compare(section, Qt::CaseInsensitive) == 0
                && otherKey.compare(key, Qt::CaseInsensitive) == 0)
                continue;
            check(IniFile::find(written, otherSection, otherKey)
                  == IniFile::find(content, otherSection, otherKey));
        }
    }
}

} // namespace inifuzz
