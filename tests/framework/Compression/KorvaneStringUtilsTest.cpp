/*
 * Pins down when Nvl falls back to its second argument, and that GetNewGuid gives 32 upper-case
 * hex digits without a repeat in 1000 calls.
 */
#include "framework/Compression/KorvaneStringUtils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using framework::TKrvStringUtils;

TEST(TKrvStringUtils, Nvl)
{
    struct Case
    {
        QString a, b, expected;
    };
    // A single space counts as a value: only empty text is replaced. QString compares null and
    // empty as equal, so the last row accepts either.
    const Case cases[] = {
        {QString(), QStringLiteral("second"), QStringLiteral("second")},
        {QStringLiteral(""), QStringLiteral("second"), QStringLiteral("second")},
        {QStringLiteral(" "), QStringLiteral("second"), QStringLiteral(" ")},
        {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("first")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TKrvStringUtils::Nvl(c.a, c.b), c.expected);
}

TEST(TKrvStringUtils, GetNewGuidGivesFreshUpperCaseHexDigits)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    // The set swallows duplicates, so one repeated value would leave its size at 999.
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString guid = TKrvStringUtils::GetNewGuid();
        ASSERT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000);
}
