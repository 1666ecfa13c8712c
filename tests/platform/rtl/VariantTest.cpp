/*
 * Fixes the behaviour of Variant through tables of inputs and expected results: type codes, text
 * forms, conversions, operators and the stored text form. Failures are compared as message text,
 * which errorOf extracts from the thrown EVariantError. Operator rows go through runOpCases, which
 * checks either the error or both the value and its kind. Expected regional texts depend on the
 * default format settings returned by es(), with a decimal comma and day/month/year dates. Tests
 * share no mutable state and can run in any order.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "RtlTestUtil.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Variant.h"

using namespace platform::rtl;

namespace {

// Regional settings for the stored form and for reading dates. The comma applies to stored numbers
// only: toString writes 0.1 with a point, while toXmlText writes 0,1.
const FormatSettings &es()
{
    return FormatSettings::defaults();
}

Variant cur(double v)
{
    return Variant::fromCurrency(v);
}
// A date is a day number and a time is a fraction of a day, so the two are added: 29 February 2024
// at 12:00 is 45351 + 0.5.
Variant dt(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return Variant::fromDateTime(EncodeDate(y, m, d) + EncodeTime(h, n, s, 0));
}

} // namespace

// ---------------------------------------------------------------- kinds and type codes

TEST(VariantKinds, CodesAndTypeCodes)
{
    // Breaks the build, not the test run, if Variant grows beyond 32 bytes.
    static_assert(sizeof(Variant) <= 32);
    struct Case
    {
        Variant v;
        VarKind kind;
        // The code is finer than the kind: float and double are both VarKind::Double but carry
        // 0x0004 and 0x0005. Integers get a code by range: -2147483648 still fits 32 bits and
        // gives 0x0003, while 3000000000 exceeds 2147483647 and gives 0x0014.
        std::uint16_t code;
    };
    const Case cases[] = {
        {Variant(), VarKind::Unassigned, 0x0000},
        {Variant::null(), VarKind::Null, 0x0001},
        {Variant(true), VarKind::Boolean, 0x000B},
        {Variant(7), VarKind::Integer, 0x0003},
        {Variant(std::int64_t(-2147483648LL)), VarKind::Integer, 0x0003},
        {Variant(std::int64_t(3000000000LL)), VarKind::Integer, 0x0014},
        {Variant(1.5), VarKind::Double, 0x0005},
        {Variant(1.5f), VarKind::Double, 0x0004},
        {cur(1.5), VarKind::Currency, 0x0006},
        {Variant::fromDateTime(1.0), VarKind::DateTime, 0x0007},
        {Variant(u"x"), VarKind::String, 0x0102},
        {Variant::fromArray({Variant(1)}), VarKind::Array, 0x200C},
        {Variant::nil(), VarKind::Object, 0x000D},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.v.kind(), c.kind) << c.v;
        EXPECT_EQ(c.v.varType(), c.code) << c.v;
    }
    // The enum values are themselves codes, though not necessarily the one a value reports: String
    // is 256 (0x0100) while a new string has 0x0102. Array is 8204, which is 0x200C, the same as
    // its varType.
    EXPECT_EQ(int(VarKind::String), 256);
    EXPECT_EQ(int(VarKind::Array), 8204);
}

TEST(VariantKinds, NullIsNotUnassigned)
{
    EXPECT_TRUE(Variant::null().isNull());
    EXPECT_FALSE(Variant::null().isUnassigned());
    EXPECT_FALSE(Variant().isNull());
    // Unassigned compares equal to 0, false and empty text in the comparison tests, but Null stays
    // distinct from it.
    EXPECT_FALSE(Variant::null() == Variant());
}

TEST(VariantKinds, VarTypeSurvivesCopiesAndRejectsMismatch)
{
    // withVarType changes the code and leaves the content alone. The code has to travel with
    // copies and moves, or a value would be stored under a different type than it was read with.
    Variant ansi = Variant(u"abc").withVarType(vt::AnsiString);
    Variant copy = ansi;
    Variant moved = std::move(copy);
    EXPECT_EQ(moved.varType(), vt::AnsiString);
    EXPECT_EQ(moved.stringValue(), u"abc");
    Variant small = Variant(5).withVarType(vt::SmallInt);
    EXPECT_EQ(Variant(small).varType(), vt::SmallInt);
    // A code is accepted only if it suits the value's kind. The message prints it as four hex
    // digits.
    EXPECT_EQ(errorOf([] { Variant(u"x").setVarType(vt::Integer); }),
              u"Type code 0003 does not suit a String value");
}

TEST(VariantKinds, ArraysAreCopyOnWrite)
{
    Variant a = Variant::fromArray({Variant(1), Variant(u"two")});
    Variant b = a;
    // Asking for a writable item has to separate b from the storage it may share with a; otherwise
    // a.at(0) would read 10 as well.
    b.itemRef(0) = Variant(10);
    EXPECT_EQ(a.at(0), Variant(1));
    EXPECT_EQ(b.at(0), Variant(10));
    // Growing the array fills the new slot with Unassigned and does not affect a, whose valid
    // indexes stay 0..1.
    b.setArrayLength(3);
    EXPECT_EQ(a.arrayLength(), 2);
    EXPECT_EQ(b.arrayLength(), 3);
    EXPECT_TRUE(b.at(2).isUnassigned());
    EXPECT_EQ(errorOf([&] { (void)a.at(2); }), u"Range check error: index 2 outside 0..1");
}

TEST(VariantKinds, MoveLeavesSourceUnassignedAndSelfAssignmentIsSafe)
{
    Variant s(QString(u"text"_qs));
    Variant t = std::move(s);
    // Stronger than the usual C++ promise for moved-from objects: the source is exactly Unassigned
    // and may be tested for it.
    EXPECT_TRUE(s.isUnassigned());
    EXPECT_EQ(t.stringValue(), u"text");
    Variant &alias = t;
    // Assigning through the alias is a self-assignment. Releasing the old string before taking the
    // new one would destroy the text being copied.
    t = alias;
    EXPECT_EQ(t.stringValue(), u"text");
    t = Variant(3); // string released, scalar stored
    EXPECT_EQ(t, Variant(3));
}

// ---------------------------------------------------------------- text forms

TEST(VariantText, ToStringForms)
{
    struct Case
    {
        Variant v;
        const char16_t *text;
    };
    // Doubles are written with at most 15 significant digits, so 0.1 + 0.2 gives 0.3 and not
    // 0.30000000000000004. Large values switch to exponent form at 1E15, while 999999999999999
    // stays plain. On the small side 0.00001 is still plain and 0.0000015 becomes 1.5E-6. Negative
    // zero loses its sign, and a date at midnight is written without a time.
    const Case cases[] = {
        {Variant(), u""},
        {Variant(true), u"True"},
        {Variant(false), u"False"},
        {Variant(-42), u"-42"},
        {Variant(std::int64_t(INT64_MAX)), u"9223372036854775807"},
        {Variant(0.1), u"0.1"},
        {Variant(0.1 + 0.2), u"0.3"},
        {Variant(1.0 / 3.0), u"0.333333333333333"},
        {Variant(2.0 / 3.0), u"0.666666666666667"},
        {Variant(-0.0), u"0"},
        {Variant(100.0), u"100"},
        {Variant(123456789.125), u"123456789.125"},
        {Variant(999999999999999.0), u"999999999999999"},
        {Variant(1e15), u"1E15"},
        {Variant(-1.5e20), u"-1.5E20"},
        {Variant(0.00001), u"0.00001"},
        {Variant(0.000015), u"0.000015"},
        {Variant(0.0000015), u"1.5E-6"},
        {Variant(1.0e-300), u"1E-300"},
        {cur(12.5), u"12.5"},
        {cur(-1.2345), u"-1.2345"},
        {cur(3), u"3"},
        {dt(2024, 2, 29), u"29/02/2024"},
        {dt(2024, 2, 29, 13, 5, 9), u"29/02/2024 13:05:09"},
        {Variant(u"as is"), u"as is"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.v.toString(), QString::fromUtf16(c.text)) << c.v;
}

TEST(VariantText, ToStringErrorsAndVarToStr)
{
    // toString refuses Null, whereas varToStr below turns it into empty text. Callers that may
    // hold Null have to choose between the two.
    EXPECT_EQ(errorOf([] { (void)Variant::null().toString(); }), u"Cannot convert Null to String");
    EXPECT_EQ(errorOf([] { (void)Variant::fromArray({}).toString(); }),
              u"Cannot convert Array to String");
    EXPECT_EQ(varToStr(Variant::null()), u"");
    EXPECT_EQ(varToStr(Variant(2.5)), u"2.5");
}

// ---------------------------------------------------------------- conversions

TEST(VariantConvert, ToNumber)
{
    struct Case
    {
        Variant in;
        Variant out;
    };
    // Surrounding spaces and a leading plus sign are accepted, and Unassigned counts as 0. Twenty
    // nines exceed the Int64 maximum of 9223372036854775807, so that text comes back as the double
    // 1e20 and raises no error. Currency stays Currency, and a date gives its day number.
    const Case cases[] = {
        {Variant(u" 12 "), Variant(12)},
        {Variant(u"-3"), Variant(-3)},
        {Variant(u"+7"), Variant(7)},
        {Variant(u"1.5e3"), Variant(1500.0)},
        {Variant(u"2E-3"), Variant(0.002)},
        {Variant(u".5"), Variant(0.5)},
        {Variant(u"99999999999999999999"), Variant(1e20)},
        {Variant(), Variant(0)},
        {Variant(2.5), Variant(2.5)},
        {cur(1.25), cur(1.25)},
        {Variant::fromDateTime(2.5), Variant(2.5)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.in.toNumber(), c.out) << c.in;
}

TEST(VariantConvert, ToNumberErrors)
{
    struct Case
    {
        Variant in;
        const char16_t *error;
    };
    // The whole text has to be a number with a decimal point: a comma or trailing letters are
    // refused. Empty text is an error although Unassigned is 0, and a Boolean does not count as 0
    // or 1.
    const Case cases[] = {
        {Variant(u"abc"), u"Cannot convert 'abc' to a number"},
        {Variant(u""), u"Cannot convert '' to a number"},
        {Variant(u"1,5"), u"Cannot convert '1,5' to a number"},
        {Variant(u"1.5x"), u"Cannot convert '1.5x' to a number"},
        {Variant(true), u"Cannot convert Boolean to a number"},
        {Variant::null(), u"Cannot convert Null to a number"},
        {Variant::nil(), u"Cannot convert Object to a number"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { (void)c.in.toNumber(); }), QString::fromUtf16(c.error)) << c.in;
}

TEST(VariantConvert, ToIntegerRoundsHalfEvenAndRangeChecks)
{
    struct Case
    {
        Variant in;
        std::int32_t out;
    };
    // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Rounding
    // halves upwards would give 3 for the first. Text follows the same path, so "7.5" gives 8.
    const Case cases[] = {
        {Variant(2.5), 2},   {Variant(3.5), 4},
        {Variant(-2.5), -2}, {Variant(2.6), 3},
        {cur(2.5), 2},       {cur(-3.5), -4},
        {Variant(u"7"), 7},  {Variant(u"7.5"), 8},
        {Variant(), 0},      {Variant(std::int64_t(INT32_MIN)), INT32_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.in.toInteger(), c.out) << c.in;

    // The range is checked for integers and doubles alike. The value in the message uses the text
    // form tested above, so 3e9 prints as 3000000000 and 1e20 as 1E20.
    EXPECT_EQ(errorOf([] { (void)Variant(std::int64_t(3000000000LL)).toInteger(); }),
              u"Range check error: 3000000000 does not fit Integer");
    EXPECT_EQ(errorOf([] { (void)Variant(3e9).toInteger(); }),
              u"Range check error: 3000000000 does not fit Integer");
    EXPECT_EQ(errorOf([] { (void)Variant(1e20).toInt64(); }),
              u"Range check error: 1E20 does not fit Int64");
    EXPECT_EQ(errorOf([] { (void)Variant::null().toInteger(); }),
              u"Cannot convert Null to Integer");
    EXPECT_EQ(errorOf([] { (void)Variant::null().toDouble(); }), u"Cannot convert Null to Double");
}

TEST(VariantConvert, ToBoolean)
{
    struct Case
    {
        Variant in;
        bool out;
    };
    // Text is matched without regard to case or outer spaces. Numbers are true when not zero,
    // without rounding first: 0.5 is true, although toInteger's half-even rule would make it 0.
    const Case cases[] = {
        {Variant(u"TRUE"), true}, {Variant(u"false"), false}, {Variant(u" True "), true},
        {Variant(0), false},      {Variant(-2), true},        {Variant(0.5), true},
        {cur(0), false},          {Variant(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.in.toBoolean(), c.out) << c.in;
    // Null is an error, not false, while Unassigned is false.
    EXPECT_EQ(errorOf([] { (void)Variant::null().toBoolean(); }),
              u"Cannot convert Null to Boolean");
    EXPECT_EQ(errorOf([] { (void)Variant(u"yes").toBoolean(); }),
              u"Cannot convert 'yes' to Boolean");
}

TEST(VariantConvert, ToDateTime)
{
    // Day number of 29 February 2024, counted from 30 December 1899 as day 0. The fractions below
    // are parts of a day: 06:00 is 0.25 and 18:00 is 0.75.
    const double feb29 = 45351;
    struct Case
    {
        Variant in;
        double out;
    };
    const Case cases[] = {
        {Variant(u"29/02/2024"), feb29},
        {Variant(u"29/02/2024 12:00"), feb29 + 0.5},
        {Variant(u"29/02/2024 18:00:00"), feb29 + 0.75},
        {Variant(u"2024-02-29"), feb29},
        {Variant(u"2024-02-29T06:00"), feb29 + 0.25},
        {Variant(u"2024-02-29T06:00:00"), feb29 + 0.25},
        {Variant(45351), feb29},
        {Variant(1.5), 1.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.in.toDateTime(es()), c.out) << c.in;
    // A day that the month does not have is refused, not carried over into March.
    EXPECT_EQ(errorOf([] { (void)Variant(u"31/02/2024").toDateTime(); }),
              u"Cannot convert '31/02/2024' to TDateTime");
    EXPECT_EQ(errorOf([] { (void)Variant(true).toDateTime(); }),
              u"Cannot convert Boolean to TDateTime");
}

// ---------------------------------------------------------------- operators

namespace {

using BinOp = Variant (*)(const Variant &, const Variant &);
// Has the BinOp signature, so that the case tables can hold it as a plain function pointer.
Variant add(const Variant &a, const Variant &b)
{
    return varAdd(a, b);
}
Variant sub(const Variant &a, const Variant &b)
{
    return varSub(a, b);
}

// One row of an operator table, read as "a name b". The name appears in failure output only; op
// decides what is computed.
struct OpCase
{
    const char *name;
    BinOp op;
    Variant a;
    Variant b;
    Variant result; // used when error is empty
    // Empty means the operation must succeed. Rows that expect an error pass {} as the result,
    // which is not looked at.
    const char16_t *error = u"";
};

// Runs each row and checks either the error text or the result. The trace names the operands,
// since all rows share the same few expectations.
void runOpCases(std::initializer_list<OpCase> cases)
{
    for (const OpCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ' ' << c.name << ' ' << c.b);
        const QString expectedError = QString::fromUtf16(c.error);
        if (!expectedError.isEmpty()) {
            EXPECT_EQ(errorOf([&] { (void)c.op(c.a, c.b); }), expectedError);
            continue;
        }
        Variant r;
        // The call runs inside errorOf so that an unexpected EVariantError is reported with its
        // text and the remaining rows still run. In that case r stays Unassigned.
        EXPECT_EQ(errorOf([&] { r = c.op(c.a, c.b); }), QString());
        EXPECT_EQ(r, c.result);
        // Equality works across kinds, as 1 equals 1.0 in the comparison tests. The separate kind
        // check is what tells the Double 2.0 expected from 6 / 3 from an Integer 2.
        EXPECT_EQ(r.kind(), c.result.kind());
    }
}

} // namespace

// Integer sums widen past 32 bits without an error (2147483647 + 1 gives 2147483648) and fail only
// beyond Int64. Null on either side gives Null, even next to text. Unassigned acts as the neutral
// value of the other side: 0 for a number, empty for text.
TEST(VariantOperators, AdditionAndSubtraction)
{
    const Variant maxInt(std::int64_t(INT64_MAX));
    // Two texts are joined by + but converted to numbers by -, and a text beside a number is
    // converted too. Currency with Integer stays Currency; with Double it becomes Double. A date
    // plus or minus days is a date, while the difference of two dates is a Double: 1 March minus
    // 28 February 2024 is 2.0 because of the leap day.
    runOpCases({
        {"+", add, Variant(2), Variant(3), Variant(5)},
        {"+", add, Variant(std::int64_t(2147483647)), Variant(1),
         Variant(std::int64_t(2147483648LL))},
        {"+", add, maxInt, Variant(1), {}, u"Integer overflow"},
        {"-", sub, Variant(std::int64_t(INT64_MIN)), Variant(1), {}, u"Integer overflow"},
        {"+", add, Variant(2), Variant(0.5), Variant(2.5)},
        {"+", add, Variant(u"a"), Variant(u"b"), Variant(u"ab")},
        {"+", add, Variant(u"2"), Variant(3), Variant(5)},
        {"+", add, Variant(3), Variant(u"2.5"), Variant(5.5)},
        {"+", add, Variant(u"abc"), Variant(1), {}, u"Cannot convert 'abc' to a number"},
        {"-", sub, Variant(u"10"), Variant(u"4"), Variant(6)},
        {"+", add, Variant::null(), Variant(1), Variant::null()},
        {"+", add, Variant(u"x"), Variant::null(), Variant::null()},
        {"-", sub, Variant::null(), Variant::null(), Variant::null()},
        {"+", add, Variant(), Variant(1), Variant(1)},
        {"+", add, Variant(), Variant(u"x"), Variant(u"x")},
        {"+", add, Variant(), Variant(), Variant(0)},
        {"+", add, Variant(true), Variant(1), {}, u"Cannot convert Boolean to a number"},
        {"+", add, Variant(true), Variant(false), {}, u"Cannot convert Boolean to a number"},
        {"+", add, cur(1.5), Variant(2), cur(3.5)},
        {"+", add, cur(1.5), cur(0.0001), cur(1.5001)},
        {"+", add, cur(1.5), Variant(0.25), Variant(1.75)},
        {"+", add, dt(2024, 2, 28), Variant(1), dt(2024, 2, 29)},
        {"+", add, Variant(1), dt(2024, 2, 28), dt(2024, 2, 29)},
        {"-", sub, dt(2024, 3, 1), Variant(1), dt(2024, 2, 29)},
        {"-", sub, dt(2024, 3, 1), dt(2024, 2, 28), Variant(2.0)},
    });
}

// The operand kinds decide the result of *, but / gives a Double even for 6 / 3. Null is handled
// before the divisor is examined, so Null / 0 and Null mod 0 are Null, not a division error. An
// Unassigned divisor counts as zero.
TEST(VariantOperators, MultiplicationAndDivision)
{
    // 2^62 * 4 is 2^64 and overflows. In the Currency rows 0.0005 * 0.5 = 0.00025 goes down to
    // 0.0002 and 0.0015 * 0.5 = 0.00075 goes up to 0.0008. The div operator cuts towards zero (-7
    // div 2 is -3), and mod takes the sign of the left side. The smallest Int64 divided by -1 has
    // no Int64 result, so div reports overflow while mod gives 0; C++ leaves both undefined, so
    // they need their own check.
    runOpCases({
        {"*", varMul, Variant(6), Variant(7), Variant(42)},
        {"*", varMul, Variant(std::int64_t(1) << 62), Variant(4), {}, u"Integer overflow"},
        {"*", varMul, Variant(2), Variant(1.5), Variant(3.0)},
        {"*", varMul, cur(2.5), Variant(3), cur(7.5)},
        // Currency products are rounded half-even to four places.
        {"*", varMul, cur(1.2345), cur(1.0001), cur(1.2346)},
        {"*", varMul, cur(0.0005), cur(0.5), cur(0.0002)},
        {"*", varMul, cur(0.0015), cur(0.5), cur(0.0008)},
        {"*", varMul, Variant::null(), Variant(2), Variant::null()},
        {"/", varDivide, Variant(7), Variant(2), Variant(3.5)},
        {"/", varDivide, Variant(6), Variant(3), Variant(2.0)},
        {"/", varDivide, cur(1), cur(4), Variant(0.25)},
        {"/", varDivide, Variant(1), Variant(0), {}, u"Division by zero"},
        {"/", varDivide, Variant(1.0), Variant(0.0), {}, u"Division by zero"},
        {"/", varDivide, Variant(0.0), Variant(0.0), {}, u"Division by zero"},
        {"/", varDivide, Variant(1), Variant(), {}, u"Division by zero"},
        {"/", varDivide, Variant::null(), Variant(0), Variant::null()},
        {"div", varIntDiv, Variant(7), Variant(2), Variant(3)},
        {"div", varIntDiv, Variant(-7), Variant(2), Variant(-3)},
        {"div", varIntDiv, Variant(7), Variant(0), {}, u"Division by zero"},
        {"div", varIntDiv, Variant(std::int64_t(INT64_MIN)), Variant(-1), {}, u"Integer overflow"},
        {"mod", varMod, Variant(-7), Variant(2), Variant(-1)},
        {"mod", varMod, Variant(7), Variant(-2), Variant(1)},
        {"mod", varMod, Variant(5), Variant(0), {}, u"Division by zero"},
        {"mod", varMod, Variant(std::int64_t(INT64_MIN)), Variant(-1), Variant(0)},
        {"mod", varMod, Variant::null(), Variant(0), Variant::null()},
    });
}

TEST(VariantOperators, LogicalAndBitwise)
{
    // Booleans are combined logically and integers bit by bit: 6 and 3 is 110 and 011 in binary,
    // giving 010, or 2. A text beside a Boolean is read as a Boolean. Unlike in arithmetic, Null
    // is an error here, even where the other operand is a Boolean.
    runOpCases({
        {"and", varAnd, Variant(true), Variant(false), Variant(false)},
        {"or", varOr, Variant(true), Variant(false), Variant(true)},
        {"xor", varXor, Variant(true), Variant(true), Variant(false)},
        {"and", varAnd, Variant(6), Variant(3), Variant(2)},
        {"or", varOr, Variant(4), Variant(1), Variant(5)},
        {"and", varAnd, Variant(u"TRUE"), Variant(true), Variant(true)},
        {"and", varAnd, Variant(), Variant(true), Variant(false)},
        {"and", varAnd, Variant::null(), Variant(true), {}, u"Cannot convert Null to Boolean"},
        {"or", varOr, Variant(false), Variant::null(), {}, u"Cannot convert Null to Boolean"},
        {"shl", varShl, Variant(1), Variant(4), Variant(16)},
        {"shr", varShr, Variant(16), Variant(2), Variant(4)},
    });
    EXPECT_EQ(varNot(Variant(true)), Variant(false));
    // For an integer, not flips all bits, so 0 becomes -1 and not 1 or True.
    EXPECT_EQ(varNot(Variant(0)), Variant(-1));
    EXPECT_EQ(errorOf([] { (void)varNot(Variant::null()); }), u"Cannot convert Null to Boolean");
    EXPECT_EQ(varNegate(Variant(5)), Variant(-5));
    EXPECT_EQ(varNegate(Variant::null()), Variant::null());
    // Int64 reaches one further on the negative side, so its smallest value cannot be negated.
    EXPECT_EQ(errorOf([] { (void)varNegate(Variant(std::int64_t(INT64_MIN))); }),
              u"Integer overflow");
}

TEST(VariantOperators, ComparisonsWithNull)
{
    const Variant n = Variant::null();
    const Variant one(1);
    // Null equals Null here, unlike in SQL, and differs from everything else tried, Unassigned
    // included.
    EXPECT_TRUE(varEqual(n, n));
    EXPECT_FALSE(varNotEqual(n, n));
    EXPECT_FALSE(varEqual(n, one));
    EXPECT_TRUE(varNotEqual(n, one));
    EXPECT_FALSE(varEqual(n, Variant()));
    // An ordering test with Null on either side is false, even <= on two Nulls that count as
    // equal. Code must therefore not rewrite "not less" as "greater or equal" when Null is
    // possible.
    for (auto cmp : {varLess, varLessEqual, varGreater, varGreaterEqual}) {
        EXPECT_FALSE(cmp(n, one, es()));
        EXPECT_FALSE(cmp(one, n, es()));
        EXPECT_FALSE(cmp(n, n, es()));
    }
}

TEST(VariantOperators, Comparisons)
{
    struct Case
    {
        Variant a;
        Variant b;
        // Sign of a compared with b. This one number yields the expected answer of all six
        // comparison functions below.
        int order; // -1, 0, 1
    };
    int dummy = 0;
    // A text beside a number is compared as a number, so "10" is greater than 9, although as text
    // it would sort first. Unassigned takes the empty value of the other side: 0, "" or False. A
    // date is compared with text by reading the text as a date, and with a number by its day
    // number, here 45351 against 45352.
    const Case cases[] = {
        {Variant(1), Variant(1.0), 0},
        {Variant(1), Variant(2), -1},
        {Variant(2.5), cur(2.5), 0},
        {cur(1), Variant(1), 0},
        // Integer against Double is exact: 2^53 + 1 is not 2^53.
        {Variant(std::int64_t(9007199254740993LL)), Variant(9007199254740992.0), 1},
        {Variant(u"a"), Variant(u"b"), -1},
        {Variant(u"a"), Variant(u"B"), 1}, // ordinal: 'B' (66) sorts before 'a' (97)
        {Variant(u"abc"), Variant(u"ABC"), 1},
        {Variant(u"ab"), Variant(u"abc"), -1},
        {Variant(u"10"), Variant(10), 0},
        {Variant(u"10"), Variant(9), 1},
        {Variant(9), Variant(u"10"), -1},
        {Variant(false), Variant(true), -1},
        {Variant(), Variant(0), 0},
        {Variant(), Variant(u""), 0},
        {Variant(), Variant(false), 0},
        {Variant(), Variant(u"a"), -1},
        {dt(2024, 2, 29), Variant(u"29/02/2024"), 0},
        {dt(2024, 2, 29), Variant(45352), -1},
        {Variant::fromObject(&dummy, nullptr), Variant::fromObject(&dummy, nullptr), 0},
        {Variant::nil(), Variant::nil(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(varEqual(c.a, c.b), c.order == 0);
        EXPECT_EQ(varNotEqual(c.a, c.b), c.order != 0);
        // Objects can be tested for equality only; the ordering functions raise an error for them,
        // as the next test shows.
        if (c.a.isObject())
            continue;
        EXPECT_EQ(varLess(c.a, c.b), c.order < 0);
        EXPECT_EQ(varLessEqual(c.a, c.b), c.order <= 0);
        EXPECT_EQ(varGreater(c.a, c.b), c.order > 0);
        EXPECT_EQ(varGreaterEqual(c.a, c.b), c.order >= 0);
    }
}

TEST(VariantOperators, ComparisonErrors)
{
    int obj = 0;
    const Variant o = Variant::fromObject(&obj, nullptr);
    // The message names the kinds in operand order. Kinds that do not go together raise an error
    // even for equality and are not simply reported as unequal.
    EXPECT_EQ(errorOf([] { (void)varEqual(Variant(true), Variant(u"x")); }),
              u"Cannot compare Boolean with String");
    EXPECT_EQ(errorOf([] { (void)varLess(Variant(1), Variant(true)); }),
              u"Cannot compare Integer with Boolean");
    EXPECT_EQ(errorOf([&] { (void)varLess(o, o); }), u"Cannot compare Object with Object");
    EXPECT_EQ(errorOf([&] { (void)varEqual(o, Variant(1)); }),
              u"Cannot compare Object with Integer");
    // Because text beside a number is converted, an equality test can fail with a conversion error
    // when the text is not numeric.
    EXPECT_EQ(errorOf([] { (void)varEqual(Variant(u"abc"), Variant(1)); }),
              u"Cannot convert 'abc' to a number");
    // A real object differs from nil, while Unassigned counts as equal to nil.
    EXPECT_FALSE(varEqual(o, Variant::nil()));
    EXPECT_TRUE(varEqual(Variant(), Variant::nil()));
}

// ---------------------------------------------------------------- stored variant form

TEST(VariantXml, WritesTypeCodeAndRegionalText)
{
    struct Case
    {
        Variant v;
        const char16_t *text;
    };
    // The stored form is VT, four hex digits of the type code, a comma and the value. Only the
    // first comma separates, so "VT0102,a, b" holds the text "a, b" and "VT0005,1,5" the number
    // 1.5. Null and Unassigned are bare words without a code. A single is written as 0,1, without
    // the extra digits that 0.1f shows when widened to double.
    const Case cases[] = {
        {Variant::null(), u"NULL"},
        {Variant(), u"UNASSIGNED"},
        {Variant(u"N"), u"VT0102,N"},
        {Variant(u"a, b"), u"VT0102,a, b"},
        {Variant(u"x").withVarType(vt::AnsiString), u"VT0100,x"},
        {Variant(u"x").withVarType(vt::OleStr), u"VT0008,x"},
        {Variant(5), u"VT0003,5"},
        {Variant(-5).withVarType(vt::SmallInt), u"VT0002,-5"},
        {Variant(5).withVarType(vt::Int64), u"VT0014,5"},
        {Variant(std::int64_t(3000000000LL)), u"VT0014,3000000000"},
        {Variant(1.5), u"VT0005,1,5"},
        {Variant(1e20), u"VT0005,1E20"},
        {Variant(0.1f), u"VT0004,0,1"},
        {cur(12.5), u"VT0006,12,5"},
        {Variant(true), u"VT000B,True"},
        {dt(2024, 2, 29), u"VT0007,29/02/2024"},
        {dt(2024, 2, 29, 13, 5, 9), u"VT0007,29/02/2024 13:05:09"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(c.v.toXmlText(es()), text) << c.v;
        // The same text is read back, so each row tests the writer and the reader against each
        // other. The code is compared as well, because a SmallInt returning as Integer could still
        // be equal in value.
        const Variant back = Variant::fromXmlText(text, es());
        EXPECT_EQ(back, c.v) << text.toStdString();
        EXPECT_EQ(back.varType(), c.v.varType()) << text.toStdString();
    }
}

TEST(VariantXml, ReadsOtherTexts)
{
    struct Case
    {
        const char16_t *text;
        Variant v;
    };
    // Text without a well-formed prefix is taken as a plain string in full: a letter outside the
    // hex digits or a semicolon instead of the comma is enough. After a valid prefix the reader is
    // more lenient, accepting a space before 42 and lower-case false.
    const Case cases[] = {
        {u"hello", Variant(u"hello")},
        {u"null", Variant(u"null")}, // only the exact upper-case marker is Null
        {u"VT0102,", Variant(u"")}, // an empty text written by the writer
        {u"VT01X2,abc", Variant(u"VT01X2,abc")},
        {u"VT0102;abc", Variant(u"VT0102;abc")},
        {u"VT0003, 42", Variant(42)},
        {u"VT000B,false", Variant(false)},
        {u"VT0007,29/02/2024 12:00", Variant::fromDateTime(45351.5)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Variant::fromXmlText(QString::fromUtf16(c.text), es()), c.v)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(VariantXml, ConversionFailuresUseRuntimeTexts)
{
    struct Case
    {
        const char16_t *text;
        const char16_t *error;
    };
    // Once the prefix is well formed, a bad value raises an error and is not kept as a string, and
    // so does an unknown code such as 0042. Numbers and dates have to follow the given settings:
    // 1.5 with a point and the ISO date are refused here, although toNumber and toDateTime accept
    // them. 70000 is above the SmallInt maximum of 32767.
    const Case cases[] = {
        {u"VT0003,abc", u"'abc' is not a valid integer value"},
        {u"VT0002,70000", u"Range check error: 70000 does not fit SmallInt"},
        {u"VT0005,1.5", u"'1.5' is not a valid floating point value"},
        {u"VT0007,2024-02-29", u"'2024-02-29' is not a valid date and time"},
        {u"VT000B,maybe", u"'maybe' is not a valid boolean value"},
        {u"VT0042,x", u"Cannot convert 'x' to variant type 0042"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { (void)Variant::fromXmlText(QString::fromUtf16(c.text), es()); }),
                  QString::fromUtf16(c.error));
}

TEST(VariantXml, OtherSettingsChangeTheText)
{
    // Stored text has to be read with the settings it was written with. Under the default
    // day/month order, 02/29/2024 would ask for month 29.
    FormatSettings us;
    us.DecimalSeparator = u'.';
    us.ShortDateFormat = u"mm/dd/yyyy"_qs;
    EXPECT_EQ(Variant(1.5).toXmlText(us), u"VT0005,1.5");
    EXPECT_EQ(dt(2024, 2, 29).toXmlText(us), u"VT0007,02/29/2024");
    EXPECT_EQ(Variant::fromXmlText(u"VT0007,02/29/2024", us), dt(2024, 2, 29));
}

TEST(VariantConvert, ConvertToKeepsCode)
{
    // convertTo changes the value and also stamps it with the requested code, so "12" becomes a 12
    // that reports SmallInt and not the usual Integer code.
    const Variant s = Variant(u"12").convertTo(vt::SmallInt);
    EXPECT_EQ(s, Variant(12));
    EXPECT_EQ(s.varType(), vt::SmallInt);
    EXPECT_EQ(Variant(2.5).convertTo(vt::UString), Variant(u"2.5"));
    EXPECT_EQ(Variant(u"1").convertTo(vt::Boolean), Variant(true));
    // Null passes through unchanged, whereas toInteger raises an error for it.
    EXPECT_EQ(Variant::null().convertTo(vt::Integer), Variant::null());
    // The range of the target code applies, not that of the Integer kind: a Byte ends at 255.
    EXPECT_EQ(errorOf([] { (void)Variant(300).convertTo(vt::Byte); }),
              u"Range check error: 300 does not fit Byte");
}
