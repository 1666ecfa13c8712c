#pragma once

#include <QString>

#include <stdexcept>

namespace framework {

// A failure reported by the compatibility library, with its message exactly as given.
class EBrassikError : public std::runtime_error
{
public:
    EBrassikError(int status, const QString &message);
    int status() const { return m_status; } // the library's BrStatus
    QString message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

// The most characters a stored "BZ" text may expand to: the setting OSTRIVO_MAX_TEXT_CHARS
// (a whole number from 1 to 4294967295), default 64 Mi, the most the report XML reader accepts.
// Throws std::invalid_argument naming the setting when its value is not such a number.
qsizetype MaxDecompressedChars();

// The compressed "BZ" form through the library's exports; failures throw EBrassikError.
QString CompressString(const QString &text);
// A text not in "BZ" form comes back as it is. Decompression stops with EBrassikError
// (status BR_ERR_TOO_LONG) as soon as the text would pass maxChars characters.
QString DecompressString(const QString &text, qsizetype maxChars);
// With the limit MaxDecompressedChars().
QString DecompressString(const QString &text);
// Writes the bytes the hexadecimal pairs spell into the file (a trailing odd character is
// ignored) and answers whether the file exists afterwards; failures throw EBrassikError.
bool WriteHexToFile(const QString &fileName, const QString &hex);

// At least three characters, the first two "B" and "Z" (upper case only).
bool IsCompressedString(const QString &text);

} // namespace framework
