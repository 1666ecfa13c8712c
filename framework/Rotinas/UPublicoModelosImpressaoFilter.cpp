/*
 * Turns lists of conditions into SQL text that continues an existing WHERE clause. Each condition
 * passes through Operador and Valor, which pick the operator and write the value as a literal, and
 * Formata joins the resulting lines, negating those of the black list. Ready-made SQL lines are
 * only joined. The lists are read afresh on each call, so later changes to them show up in the
 * next text.
 */
#include "framework/Rotinas/UPublicoModelosImpressaoFilter.h"

#include <QRegularExpression>

namespace framework {

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// oNone means "the usual operator for the type": LIKE for strings, = for numbers. Valor makes the
// matching choice for the literal, so the two must change together.
QString Operador(const TConditional &c)
{
    switch (c.SQLOperator) {
    case oNone:
        return c.ValueType == vtString ? QStringLiteral("LIKE") : QStringLiteral("=");
    case oEqual:
        return QStringLiteral("=");
    case oLessEqual:
        return QStringLiteral("<=");
    case oGreaterEqual:
        return QStringLiteral(">=");
    case oGreater:
        return QStringLiteral(">");
    case oLess:
        return QStringLiteral("<");
    case oLike:
        return QStringLiteral("LIKE");
    case oDifferent:
        return QStringLiteral("<>");
    }
    return QStringLiteral("=");
}

// Writes the value as an SQL literal. An empty numeric value throws too, since both patterns
// require a digit.
QString Valor(const TConditional &c)
{
    switch (c.ValueType) {
    case vtInteger:
    case vtFloat: {
        // Numbers go into the SQL unquoted, so only a number may pass.
        const QString v = c.ValueType == vtFloat ? QString(c.Value).replace(u',', u'.') : c.Value;
        static const QRegularExpression inteiro(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
        // A decimal comma has already become a point, so "1,5" passes as 1.5. "1.000,5" becomes
        // "1.000.5" and is refused, so thousands separators are not accepted.
        static const QRegularExpression real(
            QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
        if (!(c.ValueType == vtInteger ? inteiro : real).match(v).hasMatch())
            throw EFiltroModelos(
                QStringLiteral("The value \"%1\" of the print-model condition on %2 is not a number")
                    .arg(c.Value, c.Field));
        return v;
    }
    case vtString: {
        // A quote is doubled, as SQL writes it inside a literal. With oNone or oLike, O'Neil
        // becomes '%O''Neil%' and matches anywhere in the field; other operators compare the whole
        // text.
        const QString v = QString(c.Value).replace(u'\'', QStringLiteral("''"));
        if (c.SQLOperator == oNone || c.SQLOperator == oLike)
            return QStringLiteral("'%") + v + QStringLiteral("%'");
        return u'\'' + v + u'\'';
    }
    }
    return c.Value;
}

// The template's fields filled in one pass, so a value is never read again as a placeholder.
QString Formata(const std::vector<TConditional> &lista, bool negado)
{
    QStringList linhas;
    for (const auto &c : lista) {
        const QString cond = c.Field + u' ' + Operador(c) + u' ' + Valor(c);
        // The parentheses make NOT cover the whole comparison: field T.X, value 5 and oNone give "
        // AND NOT (T.X = 5)".
        linhas << (negado ? QStringLiteral("   AND NOT (") + cond + u')'
                          : QStringLiteral("   AND ") + cond);
    }
    return linhas.join(kCRLF);
}

} // namespace

TConditional TModelosImpressaoFilter::getContidional(const QString &AField, const QString &AValue,
                                                     TVarType AValueType, TOperators ASQLOperator)
{
    return {AField, AValue, AValueType, ASQLOperator};
}

QString TModelosImpressaoFilter::getFormatedWhiteListCondicional() const
{
    return Formata(FWhiteListCondicional, false);
}

QString TModelosImpressaoFilter::getFormatedBlackListCondicional() const
{
    return Formata(FBlackListCondicional, true);
}

// Lines go out exactly as they were added, so each must bring its own AND.
QString TModelosImpressaoFilter::getFormatedSQLListCondicional() const
{
    return FSQLListCondicional.join(kCRLF);
}

QString TModelosImpressaoFilter::getAllFormatedCondidional() const
{
    return getFormatedWhiteListCondicional() + kCRLF + getFormatedBlackListCondicional() + kCRLF
        + getFormatedSQLListCondicional();
}

} // namespace framework
