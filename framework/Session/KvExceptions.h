#pragma once

// The plain exception classes the framework raises with user-visible texts.

#include <QString>

#include <stdexcept>

namespace framework {

// The platform's plain base exception: only a message.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class EArgumentException : public Exception
{
public:
    using Exception::Exception;
};

// The run time's range check ("Range check error") and text-to-number conversion failures.
class ERangeError : public Exception
{
public:
    ERangeError() : Exception(QStringLiteral("Range check error")) { }
    explicit ERangeError(const QString &message) : Exception(message) { }
};

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// "Error Message": the ERP operations this product does not provide.
inline const QString &ErrorMessageText()
{
    static const QString text = QStringLiteral("Error Message");
    return text;
}

// Validates a schema owner or object name that has to be written into statement text; throws
// EArgumentException for anything but a plain identifier.
QString CheckSqlIdentifier(const QString &name);

} // namespace framework
