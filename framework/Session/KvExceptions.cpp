/*
 * Checks a name against a pattern compiled once, returning it unchanged on a match and throwing
 * EArgumentException otherwise.
 */
#include "framework/Session/KvExceptions.h"

#include <QRegularExpression>

namespace framework {

QString CheckSqlIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]{0,127}$"));
    if (!re.match(name).hasMatch())
        throw EArgumentException(QStringLiteral("Invalid SQL identifier: \"%1\"").arg(name));
    return name;
}

}  // namespace framework
