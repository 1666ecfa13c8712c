// Variable list editing and the conversion of literal filter values into constants.

#include <gtest/gtest.h>

#include "Printers.h"
#include "platform/report/Variables.h"

using namespace rpt;

namespace {

QStringList listing(const Variables &v)
{
    QStringList out;
    for (const auto &e : v.entries())
        out << e.name;
    return out;
}

} // namespace

TEST(Variables, DeleteCategoryMatchesWithOrWithoutTheBlank)
{
    for (const QString &name :
         {QStringLiteral("Filtros"), QStringLiteral(" Filtros"), QStringLiteral("filtros")}) {
        Variables v;
        v.setConstant(QStringLiteral("A"), 1, QStringLiteral("Filtros"));
        v.setConstant(QStringLiteral("B"), 2, QStringLiteral("Filtros"));
        v.setConstant(QStringLiteral("C"), 3, QStringLiteral("Otros"));
        v.deleteCategory(name);
        EXPECT_EQ(listing(v), (QStringList {QStringLiteral(" Otros"), QStringLiteral("C")}));
        v.deleteCategory(u"Absent");
        EXPECT_EQ(listing(v).size(), 2);
    }
}

TEST(Variables, SettingReplacesSoLoadingTwiceLeavesNoDuplicates)
{
    Variables v;
    for (int round = 0; round < 2; ++round) {
        v.setConstant(QStringLiteral("Cliente"), QStringLiteral("x"), QStringLiteral("F"));
        v.setExpression(QStringLiteral("Total"), QStringLiteral("1 + 1"), QStringLiteral("F"));
    }
    v.setExpression(QStringLiteral("CLIENTE"), QStringLiteral("'y'"));
    EXPECT_EQ(
        listing(v),
        (QStringList {QStringLiteral(" F"), QStringLiteral("CLIENTE"), QStringLiteral("Total")}));
    EXPECT_TRUE(v.find(u"cliente")->isExpression);
}

TEST(Variables, ConstantFromLiteral)
{
    const struct
    {
        const char *text;
        QVariant expected;
    } cases[] = {
        {"'a''b'", QStringLiteral("a'b")},
        {"12.5", 12.5},
        {"42", qint64(42)},
        {"NULL", QVariant()},
        {"x') + F('", QStringLiteral("x') + F('")},
        {"'it''s' + 'x'", QStringLiteral("'it''s' + 'x'")},
        {"abc", QStringLiteral("abc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant v = Variables::constantFromLiteral(QString::fromUtf8(c.text));
        EXPECT_EQ(v.isValid(), c.expected.isValid());
        EXPECT_EQ(v.typeId(), c.expected.typeId());
        EXPECT_EQ(v, c.expected);
    }
}
