#pragma once

#include <QString>

namespace framework {

class TKrvStringUtils
{
public:
    // a, or b when a is empty (a text of blanks is not empty).
    static QString Nvl(const QString &a, const QString &b);
    // A new GUID as its 32 upper-case hexadecimal digits, without braces or hyphens.
    static QString GetNewGuid();
};

} // namespace framework
