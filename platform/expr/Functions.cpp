/*
 * Implements the built-in functions and the table through which the parser finds them. An eager
 * function gets values that CallNode has already evaluated and checked for Null; a lazy one gets
 * the nodes and evaluates what it needs. The parser checks the argument count against the table,
 * so the functions index their arguments without testing. They keep no state of their own:
 * settings and clock come from the EvalState. A bad argument throws EVariantError, to which
 * CallNode adds the position of the call.
 */
#include "platform/expr/Functions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/RtlError.h"

namespace expr::detail {
namespace {

using platform::rtl::EVariantError;
using Args = std::span<const Variant>;

// Being noreturn, it may stand as the last statement of a function that returns a value.
[[noreturn]] void raise(const QString &message)
{
    throw EVariantError(message);
}

QString numberText(double d)
{
    return Variant(d).toString();
}

// Powers of ten that are exact in a double.
double pow10(int n)
{
    // Valid only for n from 0 to 22, as the index is not checked; roundLike limits its digits to
    // 20 either way.
    static const double table[]
        = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return table[n];
}

Variant integerOrDouble(double r)
{
    // The bounds lie just inside the 64-bit range, about 9.223e18, because casting a double beyond
    // it is undefined. Larger values, and NaN, which fails both comparisons, stay Double.
    if (r > -9.2e18 && r < 9.2e18)
        return Variant::fromInteger(std::int64_t(r));
    return Variant(r);
}

// Turns the silent NaN and infinity of the math library into errors that name the function.
Variant finite(double r, const char16_t *fn)
{
    if (std::isnan(r))
        raise(QStringLiteral("Invalid argument to %1").arg(QStringView(fn)));
    if (std::isinf(r))
        raise(QStringLiteral("Floating point overflow in %1").arg(QStringView(fn)));
    return Variant(r);
}

// ---- logic ----

Variant fnIif(EvalState &st, std::span<const NodePtr> a)
{
    // Only the chosen branch runs, so IIF(A = 0, 0, 10 / A) does not divide when A is 0. A Null
    // condition is an error, since truthOf accepts only Booleans and numbers.
    return truthOf(a[0]->eval(st)) ? a[1]->eval(st) : a[2]->eval(st);
}
Variant fnIsNull(EvalState &st, std::span<const NodePtr> a)
{
    // Has to be lazy: for an eager function CallNode would answer Null itself and never make the
    // call.
    return a[0]->eval(st).isNull();
}
Variant fnNvl(EvalState &st, std::span<const NodePtr> a)
{
    Variant v = a[0]->eval(st);
    // The replacement is evaluated only when the first value is Null.
    return v.isNull() ? a[1]->eval(st) : v;
}

// ---- math ----

Variant fnRoundTo(EvalState &, Args a)
{
    // Passes the digit on unchanged and always works on a double, without the Integer and Currency
    // handling of roundLike.
    return platform::rtl::RoundTo(a[0].toDouble(), a[1].toInteger());
}

// ROUND / TRUNC to d decimals (negative d: tens, hundreds ...); Integer input stays Integer,
// Currency stays Currency.
Variant roundLike(Args a, bool awayFromZero, const char16_t *fn)
{
    const Variant x = a[0].toNumber();
    const int d = a.size() > 1 ? a[1].toInteger() : 0;
    if (d < -20 || d > 20)
        raise(QStringLiteral("Range check error in %1: digits must lie in -20..20 (got %2)")
                  .arg(QStringView(fn))
                  .arg(d));
    // Returning early avoids the trip through double, which would lose digits of integers above
    // 2^53.
    if (x.isInteger() && d >= 0)
        return x;
    const double v = x.toDouble();
    auto cut = [awayFromZero](double y) {
        return awayFromZero ? std::round(y) : std::trunc(y);
    };
    double r;
    if (d == 0) {
        r = cut(v);
    } else if (d > 0) {
        // Moves the wanted decimals in front of the point: ROUND(1.25, 1) scales to 12.5, rounds
        // to 13 and gives 1.3, while TRUNC cuts to 12 and gives 1.2. If scaling overflows, the
        // value is returned as it was.
        const double scaled = v * pow10(d);
        // Beyond 2^52 a double has no fraction left to round.
        r = (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
            ? v
            : cut(scaled) / pow10(d);
    } else {
        // Negative digits work on the left of the point: ROUND(1250, -2) divides to 12.5, rounds
        // to 13 and gives 1300; TRUNC gives 1200.
        r = cut(v / pow10(-d)) * pow10(-d);
    }
    // Restores the kind of the input; an Integer result too large for 64 bits becomes a Double.
    if (x.isInteger())
        return integerOrDouble(r);
    if (x.isCurrency())
        return Variant::fromCurrency(r);
    return r;
}
Variant fnRound(EvalState &, Args a)
{
    return roundLike(a, true, u"ROUND");
}
Variant fnTrunc(EvalState &, Args a)
{
    return roundLike(a, false, u"TRUNC");
}

// Unlike TRUNC this depends on the sign: FLOOR(-1.5) is -2 and CEIL(-1.5) is -1. Currency and
// Double input give an Integer where the result fits.
Variant floorLike(Args a, bool up)
{
    const Variant x = a[0].toNumber();
    if (x.isInteger())
        return x;
    const double v = x.toDouble();
    return integerOrDouble(up ? std::ceil(v) : std::floor(v));
}
Variant fnFloor(EvalState &, Args a)
{
    return floorLike(a, false);
}
Variant fnCeil(EvalState &, Args a)
{
    return floorLike(a, true);
}

Variant fnAbs(EvalState &, Args a)
{
    const Variant x = a[0].toNumber();
    if (x.isInteger()) {
        // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
        if (x.intValue() == std::numeric_limits<std::int64_t>::min())
            raise(QStringLiteral("Integer overflow"));
        return Variant::fromInteger(x.intValue() < 0 ? -x.intValue() : x.intValue());
    }
    if (x.isCurrency()) {
        // Working on the integer units keeps the amount exact.
        const std::int64_t u = x.currencyUnits();
        if (u == std::numeric_limits<std::int64_t>::min())
            raise(QStringLiteral("Integer overflow"));
        return Variant::fromCurrencyUnits(u < 0 ? -u : u);
    }
    return std::fabs(x.toDouble());
}

Variant fnSign(EvalState &, Args a)
{
    const double v = a[0].toDouble();
    return Variant::fromInteger(v > 0 ? 1 : (v < 0 ? -1 : 0));
}

Variant fnSqrt(EvalState &, Args a)
{
    const double v = a[0].toDouble();
    if (v < 0)
        raise(QStringLiteral("Invalid argument to SQRT: %1").arg(numberText(v)));
    return std::sqrt(v);
}
Variant fnExp(EvalState &, Args a)
{
    // EXP(1000) exceeds the range of a double and is reported as an overflow.
    return finite(std::exp(a[0].toDouble()), u"EXP");
}
Variant logLike(Args a, const char16_t *fn, double (*f)(double))
{
    const double v = a[0].toDouble();
    // Zero is refused as well, since its logarithm is minus infinity.
    if (v <= 0)
        raise(QStringLiteral("Invalid argument to %1: %2").arg(QStringView(fn), numberText(v)));
    return f(v);
}
Variant fnLn(EvalState &, Args a)
{
    // The lambda picks the double version of the overloaded std::log, whose address alone would be
    // ambiguous.
    return logLike(a, u"LN", [](double v) { return std::log(v); });
}
Variant fnLog10(EvalState &, Args a)
{
    return logLike(a, u"LOG10", [](double v) { return std::log10(v); });
}
Variant fnPower(EvalState &, Args a)
{
    const double b = a[0].toDouble();
    const double e = a[1].toDouble();
    const double r = std::pow(b, e);
    // POWER(0, -1) is infinite because the base is zero, so it is called an invalid argument, not
    // an overflow. A NaN, as from POWER(-8, 0.5), is caught by finite.
    if (std::isinf(r) && b == 0)
        raise(QStringLiteral("Invalid argument to POWER"));
    return finite(r, u"POWER");
}

Variant fnMod(EvalState &, Args a)
{
    const Variant x = a[0].toNumber();
    const Variant y = a[1].toNumber();
    // Two integers stay in integer arithmetic and so keep all digits. The remainder takes the
    // dividend's sign: MOD(-7, 3) is -1.
    if (x.isInteger() && y.isInteger()) {
        if (y.intValue() == 0)
            raise(QStringLiteral("Division by zero"));
        if (y.intValue() == -1)
            return Variant::fromInteger(0); // avoids INT64_MIN % -1
        return Variant::fromInteger(x.intValue() % y.intValue());
    }
    const double d = y.toDouble();
    if (d == 0)
        raise(QStringLiteral("Division by zero"));
    return finite(std::fmod(x.toDouble(), d), u"MOD");
}

// Compares strictly, so the first of several equal values wins, and the chosen argument is
// returned in its own kind. Needs at least one argument; the table demands two.
Variant minMax(EvalState &st, Args a, bool wantMax)
{
    size_t best = 0;
    for (size_t i = 1; i < a.size(); ++i) {
        const bool better = wantMax ? platform::rtl::varGreater(a[i], a[best], st.fs)
                                    : platform::rtl::varLess(a[i], a[best], st.fs);
        if (better)
            best = i;
    }
    return a[best];
}
Variant fnMin(EvalState &st, Args a)
{
    return minMax(st, a, false);
}
Variant fnMax(EvalState &st, Args a)
{
    return minMax(st, a, true);
}

// ---- text ----

QString text(EvalState &st, const Variant &v)
{
    return v.toString(st.fs);
}

Variant fnUpper(EvalState &st, Args a)
{
    return text(st, a[0]).toUpper();
}
Variant fnLower(EvalState &st, Args a)
{
    return text(st, a[0]).toLower();
}

// Blanks and control characters, as the runtime's Trim.
Variant trimLike(EvalState &st, Args a, bool left, bool right)
{
    const QString s = text(st, a[0]);
    // b and e close in on the part to keep. Text of blanks only moves b up to e, the second loop
    // then stops at once and the result is empty.
    qsizetype b = 0;
    qsizetype e = s.size();
    if (left)
        while (b < e && s[b].unicode() <= 0x20)
            ++b;
    if (right)
        while (e > b && s[e - 1].unicode() <= 0x20)
            --e;
    return s.mid(b, e - b);
}
Variant fnTrim(EvalState &st, Args a)
{
    return trimLike(st, a, true, true);
}
Variant fnLTrim(EvalState &st, Args a)
{
    return trimLike(st, a, true, false);
}
Variant fnRTrim(EvalState &st, Args a)
{
    return trimLike(st, a, false, true);
}
Variant fnLength(EvalState &st, Args a)
{
    // Counts UTF-16 units, so a character outside the basic plane counts as two. The positions and
    // counts of SUBSTR, LEFT, RIGHT and POS use the same units.
    return Variant::fromInteger(text(st, a[0]).size());
}

Variant fnSubstr(EvalState &st, Args a)
{
    const QString s = text(st, a[0]);
    // Converts the 1-based start to an index. A start below 1 is read as 1 without shortening the
    // count, so SUBSTR('abc', -1, 2) gives 'ab'.
    const qsizetype start = std::max<qsizetype>(a[1].toInteger(), 1) - 1;
    if (start >= s.size())
        return QString();
    qsizetype count = s.size() - start;
    // Limits the count to what is left: SUBSTR('abcdef', 5, 9) has start 4 and 2 characters left,
    // giving 'ef'. A zero or negative count ends in the empty text below.
    if (a.size() > 2)
        count = std::min<qsizetype>(a[2].toInteger(), count);
    if (count <= 0)
        return QString();
    return s.mid(start, count);
}
Variant fnLeft(EvalState &st, Args a)
{
    const int n = a[1].toInteger();
    // The test is needed because QString::left returns the whole text for a negative count.
    return n <= 0 ? QString() : text(st, a[0]).left(n);
}
Variant fnRight(EvalState &st, Args a)
{
    const int n = a[1].toInteger();
    return n <= 0 ? QString() : text(st, a[0]).right(n);
}
Variant fnPos(EvalState &st, Args a)
{
    const QString sub = text(st, a[0]);
    // indexOf would find an empty text at index 0 and so report position 1.
    if (sub.isEmpty())
        return Variant::fromInteger(0);
    // indexOf is 0-based and gives -1 when nothing is found, so adding 1 yields both the position
    // and the 0 for absent.
    return Variant::fromInteger(text(st, a[1]).indexOf(sub, 0, Qt::CaseSensitive) + 1);
}
Variant fnReplace(EvalState &st, Args a)
{
    QString s = text(st, a[0]);
    const QString from = text(st, a[1]);
    // With an empty search text QString::replace would insert the new text between all characters.
    if (from.isEmpty())
        return s;
    return s.replace(from, text(st, a[2]), Qt::CaseSensitive);
}

// ---- conversion ----

Variant fnStr(EvalState &st, Args a)
{
    return text(st, a[0]);
}
Variant fnVal(EvalState &, Args a)
{
    // Values that are not text skip the comma handling.
    if (!a[0].isString())
        return a[0].toNumber();
    QString s = a[0].stringValue();
    s.replace(u',', u'.');
    try {
        return Variant(s).toNumber();
    } catch (const EVariantError &) {
        // Quotes the text as it was given, before commas were changed to points.
        raise(QStringLiteral("Cannot convert '%1' to a number").arg(a[0].stringValue()));
    }
}
Variant fnFormatNumber(EvalState &st, Args a)
{
    return platform::rtl::FormatFloat(text(st, a[0]), a[1].toDouble(), st.fs);
}
Variant fnFormatDate(EvalState &st, Args a)
{
    return platform::rtl::FormatDateTime(text(st, a[0]), a[1].toDateTime(st.fs), st.fs);
}

// ---- dates ----

Variant fnNow(EvalState &st, Args)
{
    // Each call asks the clock again, so two NOW() in one expression may differ.
    return Variant::fromDateTime(st.clock());
}
Variant fnToday(EvalState &st, Args)
{
    return Variant::fromDateTime(platform::rtl::DateOf(st.clock()));
}
Variant fnDate(EvalState &, Args a)
{
    return Variant::fromDateTime(
        platform::rtl::EncodeDate(a[0].toInteger(), a[1].toInteger(), a[2].toInteger()));
}

Variant fnToDate(EvalState &st, Args a)
{
    // A value that is already a date is returned with its time, and a given format is ignored.
    if (a[0].isDateTime())
        return a[0];
    const QString s = text(st, a[0]).trimmed();
    platform::rtl::TDateTime value = 0;
    if (a.size() > 1) {
        // The given format orders the parts; its first non-letter is the separator.
        FormatSettings fs = st.fs;
        // Works on a copy so that the evaluator's own settings stay as they are. The format
        // dd.mm.yyyy makes the point the separator; a format of letters only keeps the separator
        // from the settings.
        fs.ShortDateFormat = text(st, a[1]);
        for (QChar c : fs.ShortDateFormat) {
            if (!c.isLetter()) {
                fs.DateSeparator = c;
                break;
            }
        }
        if (platform::rtl::TryStrToDateTime(s, value, fs))
            return Variant::fromDateTime(value);
    } else if (platform::rtl::TryStrToDateTime(s, value, st.fs)
               || platform::rtl::tryParseIsoDateTime(s, value)) {
        return Variant::fromDateTime(value);
    }
    raise(QStringLiteral("'%1' is not a valid date").arg(s));
}

// which selects the part: 0 the year, 1 the month, anything else the day.
Variant datePart(EvalState &st, Args a, int which)
{
    int y = 0, m = 0, d = 0;
    platform::rtl::DecodeDate(a[0].toDateTime(st.fs), y, m, d);
    return Variant::fromInteger(which == 0 ? y : (which == 1 ? m : d));
}
Variant fnYear(EvalState &st, Args a)
{
    return datePart(st, a, 0);
}
Variant fnMonth(EvalState &st, Args a)
{
    return datePart(st, a, 1);
}
Variant fnDay(EvalState &st, Args a)
{
    return datePart(st, a, 2);
}
Variant fnDayOfWeek(EvalState &st, Args a)
{
    return Variant::fromInteger(platform::rtl::DayOfWeek(a[0].toDateTime(st.fs)));
}
Variant fnAddDays(EvalState &st, Args a)
{
    // Days may be fractional, as a date serial counts days: 0.5 adds twelve hours.
    const double r = a[0].toDateTime(st.fs) + a[1].toDouble();
    if (!std::isfinite(r))
        raise(QStringLiteral("Floating point overflow in ADDDAYS"));
    return Variant::fromDateTime(r);
}
Variant fnAddMonths(EvalState &st, Args a)
{
    return Variant::fromDateTime(platform::rtl::IncMonth(a[0].toDateTime(st.fs), a[1].toInteger()));
}
Variant fnDaysBetween(EvalState &st, Args a)
{
    // Half a millisecond of tolerance, so 10:00 to 10:00 next day is one day despite rounding.
    const double diff = a[1].toDateTime(st.fs) - a[0].toDateTime(st.fs);
    const double tol = 0.5 / platform::rtl::MSecsPerDay;
    // The tolerance moves the difference away from zero before the cut, in the direction of its
    // sign, so a day that came out as 0.999999999 counts as 1 while 1.75 stays 1 and -1.75 stays
    // -1.
    const double days = std::trunc(diff + (diff >= 0 ? tol : -tol));
    // Written as a negated range test so that NaN, for which comparisons are false, is refused as
    // well.
    if (!(days > -9.2e18 && days < 9.2e18))
        raise(QStringLiteral("Floating point overflow in DAYSBETWEEN"));
    return Variant::fromInteger(std::int64_t(days));
}

// clang-format off
const FunctionDef kFunctions[] = {
    {u"ABS", u"Math", u"ABS(Value)", u"The value without its sign.", 1, 1, fnAbs},
    {u"ADDDAYS", u"Date", u"ADDDAYS(Date, Days)", u"The date moved by a number of days.", 2, 2, fnAddDays},
    {u"ADDMONTHS", u"Date", u"ADDMONTHS(Date, Months)", u"The date moved by whole months, the day clamped to the month's end.", 2, 2, fnAddMonths},
    {u"CEIL", u"Math", u"CEIL(Value)", u"The smallest whole number not below the value.", 1, 1, fnCeil},
    {u"DATE", u"Date", u"DATE(Year, Month, Day)", u"The date of a year, month and day.", 3, 3, fnDate},
    {u"DAY", u"Date", u"DAY(Date)", u"The day of the month of a date.", 1, 1, fnDay},
    {u"DAYOFWEEK", u"Date", u"DAYOFWEEK(Date)", u"The weekday of a date, 1 for Sunday to 7 for Saturday.", 1, 1, fnDayOfWeek},
    {u"DAYSBETWEEN", u"Date", u"DAYSBETWEEN(StartDate, EndDate)", u"The whole days from the start date to the end date, negative when the end comes first.", 2, 2, fnDaysBetween},
    {u"EXP", u"Math", u"EXP(Value)", u"The number e raised to the value.", 1, 1, fnExp},
    {u"FLOOR", u"Math", u"FLOOR(Value)", u"The largest whole number not above the value.", 1, 1, fnFloor},
    {u"FORMATDATE", u"Conversion", u"FORMATDATE(Format, Date)", u"The date written with a date format such as dd/mm/yyyy.", 2, 2, fnFormatDate},
    {u"FORMATNUMBER", u"Conversion", u"FORMATNUMBER(Format, Value)", u"The number written with a number format such as #,0.00.", 2, 2, fnFormatNumber},
    {u"IIF", u"Logic", u"IIF(Condition, ValueIfTrue, ValueIfFalse)", u"The second value when the condition holds, else the third; only the chosen one is evaluated.", 3, 3, nullptr, fnIif},
    {u"ISNULL", u"Logic", u"ISNULL(Value)", u"True when the value is Null.", 1, 1, nullptr, fnIsNull},
    {u"LEFT", u"Text", u"LEFT(Text, Count)", u"The first characters of the text.", 2, 2, fnLeft},
    {u"LENGTH", u"Text", u"LENGTH(Text)", u"The number of characters of the text.", 1, 1, fnLength},
    {u"LN", u"Math", u"LN(Value)", u"The natural logarithm of a positive value.", 1, 1, fnLn},
    {u"LOG10", u"Math", u"LOG10(Value)", u"The base-10 logarithm of a positive value.", 1, 1, fnLog10},
    {u"LOWER", u"Text", u"LOWER(Text)", u"The text in lower case.", 1, 1, fnLower},
    {u"LTRIM", u"Text", u"LTRIM(Text)", u"The text without leading blanks.", 1, 1, fnLTrim},
    {u"MAX", u"Math", u"MAX(Value1, Value2, ...)", u"The greatest of 2 to 16 values; Null when any is Null.", 2, 16, fnMax},
    {u"MIN", u"Math", u"MIN(Value1, Value2, ...)", u"The smallest of 2 to 16 values; Null when any is Null.", 2, 16, fnMin},
    {u"MOD", u"Math", u"MOD(Dividend, Divisor)", u"The remainder of the division, with the dividend's sign.", 2, 2, fnMod},
    {u"MONTH", u"Date", u"MONTH(Date)", u"The month of a date, 1 to 12.", 1, 1, fnMonth},
    {u"NOW", u"Date", u"NOW()", u"The current date and time.", 0, 0, fnNow},
    {u"NVL", u"Logic", u"NVL(Value, ValueIfNull)", u"The first value unless it is Null, else the second.", 2, 2, nullptr, fnNvl},
    {u"POS", u"Text", u"POS(SubText, Text)", u"The 1-based position of the sub-text in the text, 0 when absent.", 2, 2, fnPos},
    {u"POWER", u"Math", u"POWER(Base, Exponent)", u"The base raised to the exponent.", 2, 2, fnPower},
    {u"REPLACE", u"Text", u"REPLACE(Text, OldText, NewText)", u"The text with every occurrence of the old text replaced, case-sensitive.", 3, 3, fnReplace},
    {u"RIGHT", u"Text", u"RIGHT(Text, Count)", u"The last characters of the text.", 2, 2, fnRight},
    {u"ROUND", u"Math", u"ROUND(Value, Decimals)", u"The value rounded to a number of decimals (default 0), halves away from zero.", 1, 2, fnRound},
    {u"RoundTo", u"Math", u"function RoundTo(AValue: Double; const ADigit: TRoundToRange): Double", u"Round to a specific digit or power of ten", 2, 2, fnRoundTo},
    {u"RTRIM", u"Text", u"RTRIM(Text)", u"The text without trailing blanks.", 1, 1, fnRTrim},
    {u"SIGN", u"Math", u"SIGN(Value)", u"-1, 0 or 1 by the sign of the value.", 1, 1, fnSign},
    {u"SQRT", u"Math", u"SQRT(Value)", u"The square root of a value that is not negative.", 1, 1, fnSqrt},
    {u"STR", u"Conversion", u"STR(Value)", u"The value as text, numbers with a point.", 1, 1, fnStr},
    {u"SUBSTR", u"Text", u"SUBSTR(Text, Start, Count)", u"Count characters of the text from the 1-based start, or all the rest without a count.", 2, 3, fnSubstr},
    {u"TODATE", u"Conversion", u"TODATE(Text, Format)", u"The date written in the text, read with the given format, the short date format or as yyyy-mm-dd.", 1, 2, fnToDate},
    {u"TODAY", u"Date", u"TODAY()", u"The current date without time.", 0, 0, fnToday},
    {u"TRIM", u"Text", u"TRIM(Text)", u"The text without leading and trailing blanks.", 1, 1, fnTrim},
    {u"TRUNC", u"Math", u"TRUNC(Value, Decimals)", u"The value cut to a number of decimals (default 0), toward zero.", 1, 2, fnTrunc},
    {u"UPPER", u"Text", u"UPPER(Text)", u"The text in upper case.", 1, 1, fnUpper},
    {u"VAL", u"Conversion", u"VAL(Text)", u"The number written in the text, a comma read as a point.", 1, 1, fnVal},
    {u"YEAR", u"Date", u"YEAR(Date)", u"The year of a date.", 1, 1, fnYear},
};
// clang-format on

} // namespace

// Searches the table one by one, ignoring case, and returns null for an unknown name. This runs
// while compiling only: the node keeps the pointer, which stays valid because the table is static.
const FunctionDef *findFunction(QStringView name)
{
    for (const FunctionDef &f : kFunctions) {
        if (name.compare(QStringView(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QList<FunctionInfo> functionInfos()
{
    QList<FunctionInfo> out;
    for (const FunctionDef &f : kFunctions) {
        FunctionInfo info;
        info.name = QString::fromUtf16(f.name);
        // Joins category and name, giving for example "Math.ABS".
        info.help = QString::fromUtf16(f.category) + u'.' + info.name;
        info.model = QString::fromUtf16(f.model);
        info.paramDescription = QString::fromUtf16(f.paramDescription);
        // Holds the largest count, with the smallest beside it: SUBSTR reports 3 and 2.
        info.paramCount = f.maxArgs;
        info.minArgs = f.minArgs;
        out.append(std::move(info));
    }
    // Sorting here means the promised order does not depend on where a new function is put in the
    // table.
    std::stable_sort(out.begin(), out.end(), [](const FunctionInfo &a, const FunctionInfo &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

} // namespace expr::detail
