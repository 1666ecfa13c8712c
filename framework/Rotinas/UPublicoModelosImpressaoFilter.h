#pragma once

// The print-model filter an ERP form hands to the report catalogue's print-model query: lists of
// conditions that must hold (white list), must not hold (black list), and ready SQL lines,
// written out as "AND ..." lines to append to the query's WHERE clause.

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace framework {

enum TVarType { vtInteger, vtFloat, vtString };

enum TOperators { oNone, oEqual, oLessEqual, oGreaterEqual, oGreater, oLess, oLike, oDifferent };

struct TConditional
{
    QString Field; // a column expression written by the program
    QString Value;
    TVarType ValueType = vtInteger;
    TOperators SQLOperator = oNone;
};

class TModelosImpressaoFilter
{
public:
    std::vector<TConditional> &WhiteListCondicional() { return FWhiteListCondicional; }
    std::vector<TConditional> &BlackListCondicional() { return FBlackListCondicional; }
    QStringList &SQLListCondicional() { return FSQLListCondicional; }

    // The four values packed; nothing is added to a list.
    static TConditional getContidional(const QString &AField, const QString &AValue,
                                       TVarType AValueType, TOperators ASQLOperator);

    // One "   AND ..." line per condition, CR LF between them. A numeric condition whose value
    // is not a number throws EFiltroModelos (it would be written into the SQL unquoted).
    QString getFormatedWhiteListCondicional() const;
    QString getFormatedBlackListCondicional() const;
    QString getFormatedSQLListCondicional() const;
    // White, black and SQL texts joined by CR LF (the separators stand when a part is empty).
    QString getAllFormatedCondidional() const;

private:
    std::vector<TConditional> FWhiteListCondicional;
    std::vector<TConditional> FBlackListCondicional;
    QStringList FSQLListCondicional;
};

class EFiltroModelos : public std::runtime_error
{
public:
    explicit EFiltroModelos(const QString &m) : std::runtime_error(m.toStdString()), message(m) { }
    QString message;
};

} // namespace framework
