#pragma once

#include <stdexcept>

#include <QString>

namespace platform::rtl {

// The one error class of the runtime layer: conversions, operators, formatting and parsing all
// throw it with the message text the user sees.
class EVariantError : public std::runtime_error
{
public:
    explicit EVariantError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace platform::rtl
