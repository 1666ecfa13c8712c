// Display formats of memos, under both separator conventions.

#include <gtest/gtest.h>

#include "Printers.h"
#include "platform/report/DisplayFormat.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace rpt;
using platform::rtl::Variant;

namespace {

platform::rtl::FormatSettings dotDecimal()
{
    platform::rtl::FormatSettings fs = platform::rtl::FormatSettings::installation();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return fs;
}

} // namespace

TEST(DisplayFormat, NumbersInBothDialectsAndBothConventions)
{
    const auto comma = platform::rtl::FormatSettings::installation(); // "," decimal, "." groups
    const auto dot = dotDecimal();
    const struct
    {
        const char *format;
        double value;
        const char *commaText;
        const char *dotText;
    } cases[] = {
        {"%2.2n", 1234567.891, "1.234.567,89", "1,234,567.89"},
        {"%.0n", 1234.5, "1.235", "1,235"},
        {"%d", 41.6, "42", "42"},
        {"#,##0.00", -1234.5, "-1.234,50", "-1,234.50"},
        {",0.##", 1234.5, "1.234,5", "1,234.5"},
        {"#,0.", 1234.5, "1.235", "1,235"},
        {"#,####0.0000", 1234.5, "1.234,5000", "1,234.5000"},
        {"0.00;(0.00);'cero'", -3.5, "(3,50)", "(3.50)"},
        {"0.00;(0.00);'cero'", 0, "cero", "cero"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatValue(Variant(c.value), FormatKind::Number, QString::fromUtf8(c.format),
                              false, comma),
                  QString::fromUtf8(c.commaText));
        EXPECT_EQ(formatValue(Variant(c.value), FormatKind::Number, QString::fromUtf8(c.format),
                              false, dot),
                  QString::fromUtf8(c.dotText));
    }
}

TEST(DisplayFormat, NullZeroBooleanDateAndAuto)
{
    const auto fs = platform::rtl::FormatSettings::installation();
    const double when
        = platform::rtl::EncodeDate(2024, 3, 5) + platform::rtl::EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(formatValue(Variant::null(), FormatKind::Number, QStringLiteral("#,0.00"), false, fs),
              QString());
    EXPECT_EQ(formatValue(Variant(0.0), FormatKind::Number, QStringLiteral("#,0.00"), true, fs),
              QString());
    EXPECT_EQ(formatValue(Variant(0.0), FormatKind::Number, QStringLiteral("#,0.00"), false, fs),
              QStringLiteral("0,00"));
    EXPECT_EQ(formatValue(Variant::fromDateTime(when), FormatKind::Date,
                          QStringLiteral("dd/mm/yyyy hh:nn:ss"), false, fs),
              QStringLiteral("05/03/2024 14:07:09"));
    auto dashed = fs;
    dashed.DateSeparator = u'-';
    dashed.TimeSeparator = u'.';
    EXPECT_EQ(formatValue(Variant::fromDateTime(when), FormatKind::Date,
                          QStringLiteral("dd/mm/yyyy hh:nn:ss"), false, dashed),
              QStringLiteral("05-03-2024 14.07.09"));
    EXPECT_EQ(formatValue(Variant(true), FormatKind::Boolean, QStringLiteral("No,Yes"), false, fs),
              QStringLiteral("Yes"));
    EXPECT_EQ(formatValue(Variant(false), FormatKind::Boolean, QStringLiteral("No,Yes"), false, fs),
              QStringLiteral("No"));
    EXPECT_EQ(formatValue(Variant(1234.5), FormatKind::Auto, QString(), false, fs),
              QStringLiteral("1234,5"));
    EXPECT_EQ(formatValue(Variant::fromDateTime(platform::rtl::EncodeDate(2024, 3, 5)),
                          FormatKind::Auto, QString(), false, fs),
              QStringLiteral("05/03/2024"));
}
