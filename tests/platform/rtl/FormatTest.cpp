/*
 * Runs Format over tables of format strings, arguments and expected texts, first the valid ones
 * and then those that must raise an error. Every call goes through one helper with the default
 * settings, hence the decimal comma and thousands dot in the results.
 */
#include <vector>

#include <gtest/gtest.h>

#include "RtlTestUtil.h"
#include "platform/rtl/Format.h"

using namespace platform::rtl;

namespace {

QString fmt(const char16_t *format, std::vector<Variant> args)
{
    return Format(QString::fromUtf16(format), args, FormatSettings::defaults());
}

} // namespace

TEST(Format, Specifiers)
{
    struct Case
    {
        const char16_t *format;
        std::vector<Variant> args;
        const char16_t *text;
    };
    // A star takes its width from the arguments, so 4 and 7 give "   7". An index also moves the
    // position for what follows: after %0:s a plain %s takes argument 1. %u wraps -1 to 32 bits. A
    // float under %s keeps its dot, unlike %f.
    const Case cases[] = {
        {u"%d", {Variant(42)}, u"42"},
        {u"%5d|", {Variant(42)}, u"   42|"},
        {u"%-5d|", {Variant(42)}, u"42   |"},
        {u"%.3d", {Variant(7)}, u"007"},
        {u"%.3d", {Variant(-7)}, u"-007"},
        {u"%*d", {Variant(4), Variant(7)}, u"   7"},
        {u"%u", {Variant(-1)}, u"4294967295"},
        {u"%x", {Variant(255)}, u"FF"},
        {u"%.4x", {Variant(255)}, u"00FF"},
        {u"%s-%s", {Variant(u"a"), Variant(u"b")}, u"a-b"},
        {u"%1:s %0:s %s", {Variant(u"a"), Variant(u"b"), Variant(u"c")}, u"b a b"},
        {u"%.2s", {Variant(u"abcdef")}, u"ab"},
        {u"%s", {Variant::null()}, u""},
        {u"%s", {Variant(2.5)}, u"2.5"},
        {u"%.2f", {Variant(3.14159)}, u"3,14"},
        {u"%f", {Variant(2)}, u"2,00"},
        {u"%.0f", {Variant(2.5)}, u"3"},
        {u"%2.2n", {Variant(1234.5)}, u"1.234,50"},
        {u"%n", {Variant(-1234567.891)}, u"-1.234.567,89"},
        {u"%e", {Variant(1234.5)}, u"1,23450000000000E+003"},
        {u"%.3e", {Variant(-0.00012345)}, u"-1,23E-004"},
        {u"%g", {Variant(0.5)}, u"0,5"},
        {u"%g", {Variant(1e20)}, u"1E20"},
        {u"100%%", {}, u"100%"},
        {u"%8.2f|", {Variant(3.14159)}, u"    3,14|"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt(c.format, c.args), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.format).toStdString();
}

TEST(Format, Errors)
{
    struct Case
    {
        const char16_t *format;
        std::vector<Variant> args;
        const char16_t *error;
    };
    // Arguments are not converted to suit the specifier: %f refuses the string "1" and %d refuses
    // 1.5. The message quotes the whole format string, not just the failing part.
    const Case cases[] = {
        {u"%d", {Variant(u"x")}, u"Format '%d' invalid or incompatible with argument"},
        {u"%d", {Variant(1.5)}, u"Format '%d' invalid or incompatible with argument"},
        {u"%f", {Variant(u"1")}, u"Format '%f' invalid or incompatible with argument"},
        {u"%q", {Variant(1)}, u"Format '%q' invalid or incompatible with argument"},
        {u"abc%", {}, u"Format 'abc%' invalid or incompatible with argument"},
        {u"%d %d", {Variant(1)}, u"No argument for format '%d %d'"},
        {u"%3:s", {Variant(u"a")}, u"No argument for format '%3:s'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { (void)fmt(c.format, c.args); }), QString::fromUtf16(c.error))
            << QString::fromUtf16(c.format).toStdString();
}
