#pragma once

#include <QString>

#include <stdexcept>

namespace platform::sql {

// A failure reported by a database or by this layer. The text names the definition and what
// failed; it never carries a password.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &message, int nativeCode = 0,
                            const QString &sqlState = QString());

    QString message() const { return m_message; }
    // Driver's numeric code (0 when the driver has none, as PostgreSQL reports SQLSTATEs).
    int errorCode() const { return m_nativeCode; }
    QString sqlState() const { return m_sqlState; }

private:
    QString m_message;
    int m_nativeCode;
    QString m_sqlState;
};

} // namespace platform::sql
