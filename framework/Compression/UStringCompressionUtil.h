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

// The compressed "BZ" form through the library's exports; failures throw EBrassikError.
QString CompressString(const QString &text);
QString DecompressString(const QString &text); // a text not in "BZ" form comes back as it is
// At least three characters, the first two "B" and "Z" (upper case only).
bool IsCompressedString(const QString &text);

} // namespace framework
