/*
 * Two text helpers: one picks a fallback for an empty string, the other builds identifiers by
 * passing a random UUID's text through a character filter.
 */
#include "framework/Compression/KorvaneStringUtils.h"

#include <QUuid>

#include <stdexcept>

namespace framework {
namespace {

const QString kAccented = QStringLiteral("áéíóúàèìòùâêîôûãõç");

// Digits, ASCII letters, the accented letters above and white space survive.
bool keeps(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
        || kAccented.contains(c) || c.isSpace();
}

} // namespace

QString TKrvStringUtils::Nvl(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : a;
}

QString TKrvStringUtils::GetNewGuid()
{
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        throw std::runtime_error("Error obtaining a new unique identifier (GUID)");
    // The braced text has 38 characters; keeps() rejects the two braces and four hyphens, leaving
    // exactly the 32 reserved below.
    const QString text = guid.toString(QUuid::WithBraces).toUpper();
    QString out;
    out.reserve(32);
    for (QChar c : text) {
        if (keeps(c))
            out += c;
    }
    return out;
}

} // namespace framework
