/*
 * Covers conversion between numbers and text, together with the settings and rounding rules behind
 * it. Most cases use the default settings with decimal comma and thousands dot, and a second set
 * with the two swapped shows that the separators are not fixed. Three kinds of rounding are kept
 * apart: masks and SimpleRoundTo move ties away from zero, while RoundTo and roundToInt64 send
 * them to the even neighbour. Error tests compare the full message text.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "RtlTestUtil.h"
#include "platform/rtl/NumberText.h"

using namespace platform::rtl;

namespace {

const FormatSettings &es()
{
    return FormatSettings::defaults();
}

// Only the separators differ from a default-constructed object, so a changed result comes from
// them alone.
FormatSettings dotSettings()
{
    FormatSettings fs;
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return fs;
}

} // namespace

TEST(NumberText, InstallationDefaults)
{
    const FormatSettings fs = FormatSettings::installation();
    EXPECT_EQ(fs.DecimalSeparator, u',');
    EXPECT_EQ(fs.ThousandSeparator, u'.');
    EXPECT_EQ(fs.ShortDateFormat, u"dd/mm/yyyy");
    EXPECT_EQ(fs.LongTimeFormat, u"hh:nn:ss");
    EXPECT_EQ(fs.LongMonthNames[0], u"enero");
    // Day names start with Sunday at index 0, which puts Wednesday at 3.
    EXPECT_EQ(fs.LongDayNames[3], u"miércoles");
}

TEST(NumberText, SettingsOverrides)
{
    FormatSettings fs;
    QStringList unknown;
    // The list collects keys that do not exist as well as known keys whose value was refused, here
    // a month list with two names.
    fs.applyOverrides({{u"DecimalSeparator"_qs, u"."_qs},
                       {u"ShortDateFormat"_qs, u"yyyy-mm-dd"_qs},
                       {u"ShortDayNames"_qs, u"Su,Mo,Tu,We,Th,Fr,Sa"_qs},
                       {u"LongMonthNames"_qs, u"too,few"_qs},
                       {u"Colour"_qs, u"red"_qs}},
                      &unknown);
    EXPECT_EQ(fs.DecimalSeparator, u'.');
    EXPECT_EQ(fs.ShortDateFormat, u"yyyy-mm-dd");
    EXPECT_EQ(fs.ShortDayNames[6], u"Sa");
    EXPECT_EQ(fs.LongMonthNames[0], u"enero"); // a wrong count leaves the names alone
    // Sorted so that the check does not depend on the order in which overrides are applied.
    unknown.sort();
    EXPECT_EQ(unknown, QStringList({u"Colour"_qs, u"LongMonthNames"_qs}));
}

TEST(NumberText, FloatToStrUsesSettingsSeparator)
{
    struct Case
    {
        double v;
        const char16_t *text;
    };
    // Values are cut to 15 significant digits, which turns 0.1 + 0.2 into 0,3. Very large and very
    // small numbers switch to an exponent: 1e15 does, 0.00001 does not yet.
    const Case cases[] = {
        {1.5, u"1,5"},         {-0.25, u"-0,25"},
        {100, u"100"},         {0.1 + 0.2, u"0,3"},
        {1e15, u"1E15"},       {123456789012345678.0, u"1,23456789012346E17"},
        {-1.5e-7, u"-1,5E-7"}, {0.00001, u"0,00001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.v, es()), QString::fromUtf16(c.text)) << c.v;
    EXPECT_EQ(FloatToStr(1.5, dotSettings()), u"1.5");
}

TEST(NumberText, StrToFloat)
{
    struct Case
    {
        const char16_t *text;
        bool ok;
        double v;
    };
    // Thousands separators are not accepted in input. A number too small to represent becomes 0
    // and is valid, but one too large fails. A lone separator has no digit and fails, while ",5"
    // and "7," pass.
    const Case cases[] = {
        {u"1,5", true, 1.5},  {u" -2,5E3 ", true, -2500}, {u"+3", true, 3},
        {u",5", true, 0.5},   {u"7,", true, 7},           {u"1e-400", true, 0},
        {u"1.5", false, 0},   {u"1.000,5", false, 0},     {u"", false, 0},
        {u"abc", false, 0},   {u",", false, 0},           {u"1e", false, 0},
        {u"1e400", false, 0}, {u"1 5", false, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TryStrToFloat(text, v, es()), c.ok) << text.toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << text.toStdString();
        }
    }
    EXPECT_EQ(errorOf([] { (void)StrToFloat(u"abc", es()); }),
              u"'abc' is not a valid floating point value");
    EXPECT_DOUBLE_EQ(StrToFloatDef(u"x", 9, es()), 9);
}

TEST(NumberText, FormatFloatMasks)
{
    struct Case
    {
        const char16_t *mask;
        double v;
        const char16_t *text;
    };
    // Sections separated by semicolons serve positive, negative and zero values. The section for
    // zero also takes a value that rounds to zero, as 0.001 does under "0.00". Rounding follows
    // the decimal digits: 2.675 gives 2,68 although its binary value lies slightly below. A
    // negative result that rounds to zero loses its sign.
    const Case cases[] = {
        {u",0.00;,0.00", 1234.5, u"1.234,50"},
        {u",0.00;,0.00", -1234.5, u"1.234,50"}, // the negative section carries no sign
        {u"#,##0.00", -1234.5, u"-1.234,50"},
        {u"#,##0", 1234567, u"1.234.567"},
        {u"#,0.", 1234, u"1.234"},
        {u",0.##", 1234.5, u"1.234,5"},
        {u"0.00", 2.675, u"2,68"},
        {u"0.00", 0.125, u"0,13"}, // ties away from zero
        {u"0.00", -0.125, u"-0,13"},
        {u"0", 2.5, u"3"},
        {u"0", -2.5, u"-3"},
        {u"0", 0.4, u"0"},
        {u"0.00", -0.001, u"0,00"},
        {u"#.##", 0.5, u",5"},
        {u"0.##", 1, u"1"},
        {u"0.0#", 1.234, u"1,23"},
        {u"0.0#", 1, u"1,0"},
        {u"00000", 42, u"00042"},
        {u"0", 1234567, u"1234567"},
        {u"'R$ '#,##0.00", 1234.5, u"R$ 1.234,50"},
        {u"\"<\"0\">\"", 5, u"<5>"},
        {u"0.00;(0.00);'zero'", -5, u"(5,00)"},
        {u"0.00;(0.00);'zero'", 0, u"zero"},
        {u"0.00;(0.00);'zero'", 0.001, u"zero"},
        {u"0.00;;'zero'", -5, u"-5,00"}, // an empty negative section falls back to the first
        {u"0.00E+00", 12345, u"1,23E+04"},
        {u"0.0E-0", 0.00012, u"1,2E-4"},
        {u"0.###", 1.0005, u"1,001"},
        {u"", 1.5, u"1,5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf16(c.mask), c.v, es()), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.mask).toStdString() << " " << c.v;
    EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, dotSettings()), u"1,234.50");
}

TEST(NumberText, RoundToRequiredCases)
{
    struct Case
    {
        double v;
        int digit;
        double out;
    };
    // The digit is a power of ten: 2 rounds to hundreds and -2 to hundredths. Ties go to the even
    // neighbour, so 1250 gives 1200 but 1350 gives 1400. 1.015 is stored a little below the tie
    // and gives 1.01. A double too large to have a fraction must come back unchanged.
    const Case cases[] = {
        {2.5, 0, 2},
        {3.5, 0, 4},
        {-2.5, 0, -2},
        {2.25, -1, 2.2},
        {1250, 2, 1200},
        {1350, 2, 1400},
        {1.015, -2, 1.01},
        {123.456, -2, 123.46},
        {-2.25, -1, -2.2},
        {1e300, -2, 1e300},
        {4503599627370497.0, -1, 4503599627370497.0},
        {1234, 20, 0},
        {0.5, -20, 0.5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundTo(c.v, c.digit), c.out) << c.v << " " << c.digit;
    // The limits are inclusive: 20 and -20 pass in the table above, and one step further raises
    // the error.
    EXPECT_EQ(errorOf([] { (void)RoundTo(1, 21); }),
              u"Range check error in RoundTo: ADigit must lie in -20..20 (got 21)");
    EXPECT_EQ(errorOf([] { (void)RoundTo(1, -21); }),
              u"Range check error in RoundTo: ADigit must lie in -20..20 (got -21)");
}

TEST(NumberText, SimpleRoundToAndRound)
{
    EXPECT_EQ(SimpleRoundTo(2.5, 0), 3);
    EXPECT_EQ(SimpleRoundTo(-2.5, 0), -3);
    // Without a second argument the rounding is to two decimals.
    EXPECT_DOUBLE_EQ(SimpleRoundTo(1.235), 1.24);
    EXPECT_EQ(SimpleRoundTo(1250, 2), 1300);
    // Ties go to even here, so 2.5 gives 2 where SimpleRoundTo gives 3.
    EXPECT_EQ(roundToInt64(2.5), 2);
    EXPECT_EQ(roundToInt64(-3.5), -4);
    EXPECT_EQ(errorOf([] { (void)roundToInt64(1e19); }),
              u"Range check error: 1E19 does not fit Int64");
}

TEST(NumberText, Integers)
{
    EXPECT_EQ(IntToStr(-5), u"-5");
    EXPECT_EQ(IntToHex(255, 4), u"00FF");
    // The digit count is a minimum and never cuts the number: five digits stay five.
    EXPECT_EQ(IntToHex(0x12345, 2), u"12345");
    // Negative numbers print as 64-bit two's complement, hence sixteen digits.
    EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFFFFFFFFFF");

    struct Case
    {
        const char16_t *text;
        bool ok;
        std::int64_t v;
    };
    // Both "$" and "0x" introduce hexadecimal. The two ends of the 64-bit range are accepted, and
    // one more than the maximum fails instead of wrapping.
    const Case cases[] = {
        {u"42", true, 42},
        {u" -7 ", true, -7},
        {u"$FF", true, 255},
        {u"0x10", true, 16},
        {u"9223372036854775807", true, INT64_MAX},
        {u"-9223372036854775808", true, INT64_MIN},
        {u"9223372036854775808", false, 0},
        {u"1.5", false, 0},
        {u"", false, 0},
        {u"-", false, 0},
    };
    for (const Case &c : cases) {
        std::int64_t v = 0;
        EXPECT_EQ(TryStrToInt64(QString::fromUtf16(c.text), v), c.ok)
            << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.v);
        }
    }
    EXPECT_EQ(errorOf([] { (void)StrToInt(u"abc"); }), u"'abc' is not a valid integer value");
    // StrToInt is limited to 32 bits, at most 2147483647, so this value needs StrToInt64.
    // StrToIntDef has the same limit and returns its default.
    EXPECT_EQ(errorOf([] { (void)StrToInt(u"3000000000"); }),
              u"'3000000000' is not a valid integer value");
    EXPECT_EQ(StrToInt64(u"3000000000"), 3000000000LL);
    EXPECT_EQ(StrToIntDef(u"3000000000", -1), -1);
}

TEST(NumberText, CurrencyAndBooleans)
{
    // Currency is an integer count of ten-thousandths: 125000 / 10000 is 12,5.
    EXPECT_EQ(CurrToStr(125000, es()), u"12,5");
    EXPECT_EQ(CurrToStr(-1, es()), u"-0,0001");
    // The minimum has no positive counterpart in 64 bits, so its digits cannot be had by simply
    // negating it.
    EXPECT_EQ(CurrToStr(INT64_MIN, es()), u"-922337203685477,5808");
    EXPECT_EQ(StrToCurr(u"12,3456", es()), 123456);
    EXPECT_EQ(errorOf([] { (void)StrToCurr(u"12.5", es()); }),
              u"'12.5' is not a valid floating point value");
    EXPECT_EQ(BoolToStr(true), u"True");
    EXPECT_TRUE(StrToBool(u"true"));
    EXPECT_FALSE(StrToBool(u"0"));
    EXPECT_EQ(errorOf([] { (void)StrToBool(u"si"); }), u"'si' is not a valid boolean value");
}
