// The standard library every script sees: text, numbers, conversions, dates and Variants.
// Arguments arrive converted to the declared parameter types; results are converted by the caller.

#include "platform/script/Internal.h"

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

#include <cmath>

namespace script {

namespace {

using A = std::span<Variant>;
using platform::rtl::EVariantError;

// Reads the string payload without converting it, so it relies on a parameter declared String or
// Char. The result refers into the argument slot: a callback that overwrites the slot, as Delete
// and Insert do, must copy the text first.
const QString &str(const Variant &v) { return v.stringValue(); }
qint64 num(const Variant &v) { return v.intValue(); }
double dbl(const Variant &v) { return v.isDouble() || v.isDateTime() ? v.doubleValue() : v.toDouble(); }
// Formatting rules come from the running instance and not from the library, because one frozen
// library serves many instances that may differ in separators and date formats.
const FormatSettings &fs(CallContext &c) { return c.instance.formatSettings(); }

// Being noreturn lets a value-returning callback such as Ord end with this call and still compile
// without a final return.
[[noreturn]] void fail(const QString &msg) { throw EVariantError(msg); }

// Shared by Copy and MidStr. Index is 1-based, and a start below 1 moves to 1 without shortening
// the count: copy("abcd", -1, 2) gives "ab". A start past the end, or a count of zero or less,
// gives an empty string.
QString copy(const QString &s, qint64 index, qint64 count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return {};
    // At least one character remains here. Clipping the count to the remainder in 64 bits, before
    // the narrowing cast, avoids ever adding index and count: for "abcd", index 3 and count 10,
    // the remainder is 4 - 3 + 1 = 2 and the result "cd".
    return s.mid(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size() - index + 1)));
}

// Every code unit up to and including the space is blank, so tabs, line breaks and control
// characters are trimmed too. A no-break space (U+00A0) lies above the limit and stays.
bool isBlank(QChar c) { return c.unicode() <= ' '; }

QString trimLeft(const QString &s)
{
    qsizetype i = 0;
    // The bound is tested before the character is read, so an all-blank string stops at its own
    // size and yields an empty result.
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.mid(i);
}

QString trimRight(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.left(n);
}

// Limits a string in UTF-16 code units; a length of exactly 16777216 still passes. Callers run it
// before they build the text, so an oversized request ends in a script error and not in a huge
// allocation.
void checkLength(qint64 n)
{
    if (n > 16 * 1024 * 1024)
        fail(u"String longer than 16777216 characters"_qs);
}

// Turns an infinite or NaN result into a script error. Sqr, Exp and Power use it because their
// results can leave the Double range: Exp(1000) overflows to infinity, and Power(-8, 0.5) is NaN.
double checkedFloat(double v)
{
    if (!std::isfinite(v))
        fail(u"Invalid floating point operation"_qs);
    return v;
}

// Tags the number as a date. A plain Double would hold the same value but lose the date kind that
// later conversions can depend on.
Variant dateResult(double d) { return Variant::fromDateTime(d); }

// perDay says how many units make one day, the unit a date value counts in. With n = 6 and perDay
// = 24 the date moves by 0.25; a negative n moves it back.
double incUnits(double d, double n, double perDay) { return d + n / perDay; }

// Flags are a list of integers tested by membership, not a bit mask: [rfReplaceAll, rfIgnoreCase]
// arrives as the items 1 and 2, and a single item 3 would match neither. Items of other kinds are
// skipped, and a value that is no array means no flags.
bool hasFlag(const Variant &flags, qint64 flag)
{
    if (!flags.isArray())
        return false;
    for (const Variant &v : flags.arrayItems())
        if (v.isInteger() && v.intValue() == flag)
            return true;
    return false;
}

// Scripts count string positions from 1 in UTF-16 code units, while QString counts from 0, so
// callbacks shift by one on the way in and out. The indexes into the argument span follow the
// parameter order of the declaration text; change both together.
void addText(Library &l)
{
    l.addFunction(u"function Length(S: Variant): Integer", [](CallContext &c, A a) {
        // Arrays report their item count, and Null and Unassigned count as 0. Any other non-string
        // value is measured by its text form, which depends on the instance's format settings.
        if (a[0].isArray())
            return Variant::fromInteger(a[0].arrayLength());
        if (a[0].isNull() || a[0].isUnassigned())
            return Variant::fromInteger(0);
        return Variant::fromInteger(a[0].isString() ? a[0].stringValue().size() : a[0].toString(fs(c)).size());
    });
    l.addFunction(u"function Copy(S: String; Index, Count: Integer): String",
                  [](CallContext &, A a) { return Variant(copy(str(a[0]), num(a[1]), num(a[2]))); });
    // indexOf gives -1 for no match, so adding 1 yields the 0 that scripts expect; "c" in "abc"
    // gives 2 + 1 = 3. The empty search text is handled first because Qt finds it at 0, which
    // would be reported as position 1.
    l.addFunction(u"function Pos(SubStr, S: String): Integer", [](CallContext &, A a) {
        if (str(a[0]).isEmpty())
            return Variant::fromInteger(0);
        return Variant::fromInteger(str(a[1]).indexOf(str(a[0])) + 1);
    });
    // The result counts from the start of S, not from Offset: "a" in "banana" from 3 searches from
    // index 2, hits index 3 and returns 4. An offset below 1 must be refused first, since Qt reads
    // a negative start as counted from the end.
    l.addFunction(u"function PosEx(SubStr, S: String; Offset: Integer = 1): Integer", [](CallContext &, A a) {
        const qint64 off = num(a[2]);
        if (str(a[0]).isEmpty() || off < 1 || off > str(a[1]).size())
            return Variant::fromInteger(0);
        return Variant::fromInteger(str(a[1]).indexOf(str(a[0]), qsizetype(off - 1)) + 1);
    });
    // Unlike Copy, an index below 1 is not moved up: nothing is deleted. A count beyond the end is
    // clipped, so deleting 10 characters from position 5 of "abcdef" removes 6 - 5 + 1 = 2 and
    // leaves "abcd".
    l.addFunction(u"procedure Delete(var S: String; Index, Count: Integer)", [](CallContext &, A a) {
        QString s = str(a[0]);
        const qint64 index = num(a[1]), count = num(a[2]);
        if (index >= 1 && index <= s.size() && count > 0)
            s.remove(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size() - index + 1)));
        // A var parameter returns its new value through its argument slot; the Variant returned
        // afterwards is empty because a procedure has no result.
        a[0] = Variant(std::move(s));
        return Variant();
    });
    l.addFunction(u"procedure Insert(Source: String; var S: String; Index: Integer)", [](CallContext &, A a) {
        QString s = str(a[1]);
        // Here an index out of range is clamped and not ignored: 0 inserts at the front, and
        // anything past the end appends, since size + 1 is the position after the last character.
        const qint64 index = std::clamp<qint64>(num(a[2]), 1, s.size() + 1);
        // The combined length is checked before anything is changed, so a failed call leaves the
        // script's variable as it was.
        checkLength(s.size() + str(a[0]).size());
        s.insert(qsizetype(index - 1), str(a[0]));
        a[1] = Variant(std::move(s));
        return Variant();
    });
    // A negative count gives an empty string. An empty C is possible although the type is Char, so
    // it is tested before its first character is read, and the result is then filled with NUL
    // characters.
    l.addFunction(u"function StringOfChar(C: Char; Count: Integer): String", [](CallContext &, A a) {
        const qint64 n = std::max<qint64>(0, num(a[1]));
        checkLength(n);
        return Variant(QString(qsizetype(n), str(a[0]).isEmpty() ? QChar(0) : str(a[0])[0]));
    });
    using TextFn = QString (*)(const QString &);
    // These functions share one shape, String in and String out, so a table and a single loop
    // register them. A new one needs just a row here, provided its lambda captures nothing and so
    // converts to a plain function pointer.
    const std::pair<const char16_t *, TextFn> unary[] = {
        {u"UpperCase", [](const QString &s) { return s.toUpper(); }},
        {u"LowerCase", [](const QString &s) { return s.toLower(); }},
        {u"AnsiUpperCase", [](const QString &s) { return s.toUpper(); }},
        {u"AnsiLowerCase", [](const QString &s) { return s.toLower(); }},
        {u"Trim", [](const QString &s) { return trimRight(trimLeft(s)); }},
        {u"TrimLeft", [](const QString &s) { return trimLeft(s); }},
        {u"TrimRight", [](const QString &s) { return trimRight(s); }},
        {u"QuotedStr",
         [](const QString &s) { return u'\'' + QString(s).replace(u"'"_qs, u"''"_qs) + u'\''; }},
        {u"ReverseString",
         [](const QString &s) {
             QString r;
             r.reserve(s.size());
             // i is the count of characters still to take, so the current one is s[i - 1] and the
             // loop ends without an index below zero. The i >= 2 test below protects the look at
             // s[i - 2].
             for (qsizetype i = s.size(); i > 0; --i) {
                 // keep surrogate pairs in order
                 if (i >= 2 && s[i - 1].isLowSurrogate() && s[i - 2].isHighSurrogate()) {
                     r += s[i - 2];
                     r += s[i - 1];
                     // Both halves of the pair are already written, so the extra step skips the
                     // high half. The units A, high, low, B become B, high, low, A.
                     --i;
                 } else {
                     r += s[i - 1];
                 }
             }
             return r;
         }},
    };
    for (const auto &[name, f] : unary) {
        // The callback captures a copy of the function pointer because it outlives the table,
        // which is gone when addText returns.
        TextFn fn = f;
        l.addFunction(u"function %1(S: String): String"_qs.arg(QStringView(name)),
                      [fn](CallContext &, A a) { return Variant(fn(str(a[0]))); });
    }
    l.addFunction(u"function DupeString(S: String; Count: Integer): String", [](CallContext &, A a) {
        const qint64 n = std::max<qint64>(0, num(a[1]));
        // The check is on the final length, not the count: 5 million copies of a 4-character text
        // would need 20 million characters and fail, while the same count of a 1-character text
        // passes.
        checkLength(n * str(a[0]).size());
        return Variant(str(a[0]).repeated(qsizetype(n)));
    });
    // The values of these two constants are repeated as literals in StringReplace, so they must be
    // changed together.
    l.addConstant(u"rfReplaceAll", Variant::fromInteger(1));
    l.addConstant(u"rfIgnoreCase", Variant::fromInteger(2));
    l.addFunction(u"function StringReplace(S, OldPattern, NewPattern: String; Flags: array of const): String",
                  [](CallContext &, A a) {
                      const QString &s = str(a[0]), &from = str(a[1]), &to = str(a[2]);
                      // An empty pattern leaves the text unchanged. Qt would otherwise match it
                      // between all characters and insert the replacement at each place.
                      if (from.isEmpty())
                          return Variant(s);
                      const auto cs = hasFlag(a[3], 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
                      if (hasFlag(a[3], 1))
                          return Variant(QString(s).replace(from, to, cs));
                      // Without rfReplaceAll just the first match is replaced. Replacing "an" by
                      // "x" in "banana" gives "bxana" here, and "bxxa" on the branch above.
                      const qsizetype at = s.indexOf(from, 0, cs);
                      if (at < 0)
                          return Variant(s);
                      return Variant(QString(s).replace(at, from.size(), to));
                  });
    // Replaces every match with case respected, like StringReplace with rfReplaceAll alone.
    // ReplaceText is the same with case ignored, and both need the same guard against an empty
    // search text.
    l.addFunction(u"function ReplaceStr(S, FromText, ToText: String): String", [](CallContext &, A a) {
        return Variant(str(a[1]).isEmpty() ? str(a[0]) : QString(str(a[0])).replace(str(a[1]), str(a[2])));
    });
    l.addFunction(u"function ReplaceText(S, FromText, ToText: String): String", [](CallContext &, A a) {
        return Variant(str(a[1]).isEmpty() ? str(a[0])
                                           : QString(str(a[0])).replace(str(a[1]), str(a[2]), Qt::CaseInsensitive));
    });
    // Orders by the numeric values of the characters, not by a locale's alphabet. Scripts should
    // rely on the sign of the result and not on its size.
    l.addFunction(u"function CompareStr(S1, S2: String): Integer", [](CallContext &, A a) {
        return Variant::fromInteger(str(a[0]).compare(str(a[1]), Qt::CaseSensitive));
    });
    l.addFunction(u"function CompareText(S1, S2: String): Integer", [](CallContext &, A a) {
        return Variant::fromInteger(str(a[0]).compare(str(a[1]), Qt::CaseInsensitive));
    });
    l.addFunction(u"function SameText(S1, S2: String): Boolean", [](CallContext &, A a) {
        return Variant(str(a[0]).compare(str(a[1]), Qt::CaseInsensitive) == 0);
    });
    // A negative count is raised to 0 because Qt's left and right return the whole string for it,
    // where a script expects an empty one.
    l.addFunction(u"function LeftStr(S: String; Count: Integer): String",
                  [](CallContext &, A a) { return Variant(str(a[0]).left(qsizetype(std::max<qint64>(0, num(a[1]))))); });
    l.addFunction(u"function RightStr(S: String; Count: Integer): String",
                  [](CallContext &, A a) { return Variant(str(a[0]).right(qsizetype(std::max<qint64>(0, num(a[1]))))); });
    l.addFunction(u"function MidStr(S: String; Start, Count: Integer): String",
                  [](CallContext &, A a) { return Variant(copy(str(a[0]), num(a[1]), num(a[2]))); });
    // An empty SubText counts as contained, whereas Pos reports 0 for it. Note the argument order:
    // the text comes first here but second in StartsText and EndsText.
    l.addFunction(u"function ContainsText(Text, SubText: String): Boolean", [](CallContext &, A a) {
        return Variant(str(a[0]).contains(str(a[1]), Qt::CaseInsensitive));
    });
    l.addFunction(u"function StartsText(SubText, Text: String): Boolean", [](CallContext &, A a) {
        return Variant(str(a[1]).startsWith(str(a[0]), Qt::CaseInsensitive));
    });
    l.addFunction(u"function EndsText(SubText, Text: String): Boolean", [](CallContext &, A a) {
        return Variant(str(a[1]).endsWith(str(a[0]), Qt::CaseInsensitive));
    });
    // A Char is one UTF-16 code unit, hence the range 0 to 65535. A character beyond that range
    // takes two Chr calls, one for each surrogate.
    l.addFunction(u"function Chr(Code: Integer): Char", [](CallContext &, A a) {
        if (num(a[0]) < 0 || num(a[0]) > 65535)
            fail(u"Range check error: %1 does not fit Char"_qs.arg(num(a[0])));
        return Variant(QString(QChar(char16_t(num(a[0])))));
    });
    // Accepts a Boolean, an Integer or a string of exactly one code unit, so Ord('A') gives 65.
    // Empty and longer strings and all other kinds are errors, not 0.
    l.addFunction(u"function Ord(X: Variant): Integer", [](CallContext &, A a) {
        const Variant &v = a[0];
        if (v.isBoolean())
            return Variant::fromInteger(v.boolValue() ? 1 : 0);
        if (v.isInteger())
            return v;
        if (v.isString() && v.stringValue().size() == 1)
            return Variant::fromInteger(v.stringValue()[0].unicode());
        fail(u"Ord needs an ordinal value, not %1"_qs.arg(v.kindName()));
    });
    l.addFunction(u"function Format(Fmt: String; Args: array of const): String", [](CallContext &c, A a) {
        // A value that is not an array is wrapped as a one-item list, so the formatter receives a
        // list in either case.
        const VariantList items = a[1].isArray() ? a[1].arrayItems() : VariantList{a[1]};
        return Variant(platform::rtl::Format(str(a[0]), items, fs(c)));
    });
}

void addMath(Library &l)
{
    // Null passes through unchanged. Other values become numbers first, and the result keeps the
    // numeric kind: integers stay integers and Currency stays Currency.
    l.addFunction(u"function Abs(X: Variant): Variant", [](CallContext &, A a) {
        const Variant &v = a[0];
        if (v.isNull())
            return v;
        const Variant n = v.toNumber();
        if (n.isInteger()) {
            // The lowest 64-bit integer has no positive counterpart, so it must be caught before
            // llabs, whose result would be undefined.
            if (n.intValue() == std::numeric_limits<qint64>::min())
                fail(u"Integer overflow"_qs);
            return Variant::fromInteger(std::llabs(n.intValue()));
        }
        // Working on the scaled integer units keeps Currency exact, with no detour through Double.
        if (n.isCurrency())
            return Variant::fromCurrencyUnits(std::llabs(n.currencyUnits()));
        return Variant(std::fabs(n.toDouble()));
    });
    l.addFunction(u"function Round(X: Double): Int64",
                  [](CallContext &, A a) { return Variant::fromInteger(platform::rtl::roundToInt64(dbl(a[0]))); });
    l.addFunction(u"function Trunc(X: Double): Int64", [](CallContext &, A a) {
        const double t = std::trunc(dbl(a[0]));
        // The bounds are plus and minus 2^63. The lower one fits Int64 and the upper one does not,
        // hence >= and <. Writing the test as a negated range also rejects NaN, and casting any of
        // these values would be undefined.
        if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18))
            fail(u"Range check error: %1 does not fit Int64"_qs.arg(dbl(a[0])));
        return Variant::fromInteger(qint64(t));
    });
    // Returns a whole number still held as a Double; the declared Integer result makes the caller
    // convert it. For -1.5, Ceil gives -1 and Floor gives -2.
    l.addFunction(u"function Ceil(X: Double): Integer", [](CallContext &, A a) { return Variant(std::ceil(dbl(a[0]))); });
    l.addFunction(u"function Floor(X: Double): Integer", [](CallContext &, A a) { return Variant(std::floor(dbl(a[0]))); });
    // Cuts toward zero and stays a Double, so it needs no Int64 range check, unlike Trunc.
    l.addFunction(u"function Int(X: Double): Double", [](CallContext &, A a) { return Variant(std::trunc(dbl(a[0]))); });
    // The fraction keeps the sign of X: -2.75 gives -0.75, so Int(X) + Frac(X) is X again.
    l.addFunction(u"function Frac(X: Double): Double",
                  [](CallContext &, A a) { return Variant(dbl(a[0]) - std::trunc(dbl(a[0]))); });
    l.addFunction(u"function Sqr(X: Double): Double",
                  [](CallContext &, A a) { return Variant(checkedFloat(dbl(a[0]) * dbl(a[0]))); });
    l.addFunction(u"function Sqrt(X: Double): Double", [](CallContext &, A a) {
        if (dbl(a[0]) < 0)
            fail(u"Invalid floating point operation"_qs);
        return Variant(std::sqrt(dbl(a[0])));
    });
    l.addFunction(u"function Exp(X: Double): Double",
                  [](CallContext &, A a) { return Variant(checkedFloat(std::exp(dbl(a[0])))); });
    l.addFunction(u"function Ln(X: Double): Double", [](CallContext &, A a) {
        // Zero is refused as well as negatives, since its logarithm is minus infinity. Sqrt, by
        // contrast, accepts zero.
        if (dbl(a[0]) <= 0)
            fail(u"Invalid floating point operation"_qs);
        return Variant(std::log(dbl(a[0])));
    });
    l.addFunction(u"function Log10(X: Double): Double", [](CallContext &, A a) {
        if (dbl(a[0]) <= 0)
            fail(u"Invalid floating point operation"_qs);
        return Variant(std::log10(dbl(a[0])));
    });
    l.addFunction(u"function Power(Base, Exponent: Double): Double",
                  [](CallContext &, A a) { return Variant(checkedFloat(std::pow(dbl(a[0]), dbl(a[1])))); });
    l.addFunction(u"function Pi: Double", [](CallContext &, A) { return Variant(M_PI); });
    // Testing the lowest bit works for negatives too: -3 & 1 is 1, while -3 % 2 would be -1.
    l.addFunction(u"function Odd(X: Int64): Boolean", [](CallContext &, A a) { return Variant((num(a[0]) & 1) != 0); });
    l.addFunction(u"function RoundTo(AValue: Double; ADigit: Integer): Double", [](CallContext &, A a) {
        return Variant(platform::rtl::RoundTo(dbl(a[0]), int(num(a[1]))));
    });
    l.addFunction(u"function SimpleRoundTo(AValue: Double; ADigit: Integer = -2): Double", [](CallContext &, A a) {
        return Variant(platform::rtl::SimpleRoundTo(dbl(a[0]), int(num(a[1]))));
    });
    // B is chosen just when it compares greater, so a tie returns A. The chosen argument is handed
    // back as it came, with its own kind; Min works the same way with less-than.
    l.addFunction(u"function Max(A, B: Variant): Variant",
                  [](CallContext &c, A a) { return platform::rtl::varGreater(a[1], a[0], fs(c)) ? a[1] : a[0]; });
    l.addFunction(u"function Min(A, B: Variant): Variant",
                  [](CallContext &c, A a) { return platform::rtl::varLess(a[1], a[0], fs(c)) ? a[1] : a[0]; });
    // Goes through Variant addition, so X is not limited to integers. The sum is written back to
    // the slot of the var parameter, and a negative N counts down; Dec mirrors this with
    // subtraction.
    l.addFunction(u"procedure Inc(var X: Variant; N: Int64 = 1)", [](CallContext &c, A a) {
        a[0] = platform::rtl::varAdd(a[0], a[1], fs(c));
        return Variant();
    });
    l.addFunction(u"procedure Dec(var X: Variant; N: Int64 = 1)", [](CallContext &c, A a) {
        a[0] = platform::rtl::varSub(a[0], a[1], fs(c));
        return Variant();
    });
}

void addVariants(Library &l)
{
    // High, Low and SetLength are compiled inline (they need the static type); these entries list them.
    l.addFunction(u"function High(A: Variant): Integer", [](CallContext &, A) { return Variant(); });
    l.addFunction(u"function Low(A: Variant): Integer", [](CallContext &, A) { return Variant(); });
    l.addFunction(u"procedure SetLength(var A: Variant; N: Integer)", [](CallContext &, A) { return Variant(); });
    // True just for an object reference that is not nil. Numbers, strings, Null and Unassigned all
    // give False.
    l.addFunction(u"function Assigned(O: Variant): Boolean",
                  [](CallContext &, A a) { return Variant(a[0].isObject() && !a[0].isNil()); });
    // Both values are already evaluated when the callback runs, so a script cannot use this to
    // skip an expression that would fail; it needs an if statement for that.
    l.addFunction(u"function IfThen(Condition: Boolean; TrueValue, FalseValue: Variant): Variant",
                  [](CallContext &, A a) { return a[0].boolValue() ? a[1] : a[2]; });
    l.addFunction(u"function VarIsNull(V: Variant): Boolean", [](CallContext &, A a) { return Variant(a[0].isNull()); });
    l.addFunction(u"function VarIsEmpty(V: Variant): Boolean",
                  [](CallContext &, A a) { return Variant(a[0].isUnassigned()); });
    l.addFunction(u"function VarIsArray(V: Variant): Boolean", [](CallContext &, A a) { return Variant(a[0].isArray()); });
    l.addFunction(u"function VarType(V: Variant): Integer",
                  [](CallContext &, A a) { return Variant::fromInteger(a[0].varType()); });
    l.addFunction(u"function VarToStr(V: Variant): String",
                  [](CallContext &c, A a) { return Variant(platform::rtl::varToStr(a[0], fs(c))); });
    // The default replaces both Null and Unassigned, but not an empty string, which is returned as
    // it is.
    l.addFunction(u"function VarToStrDef(V: Variant; Default: String): String", [](CallContext &c, A a) {
        return a[0].isNull() || a[0].isUnassigned() ? a[1] : Variant(a[0].toString(fs(c)));
    });
    // An array is passed on as it is, and a lone value becomes a one-item array, so the result is
    // an array in both cases.
    l.addFunction(u"function VarArrayOf(Values: array of Variant): Variant",
                  [](CallContext &, A a) { return a[0].isArray() ? a[0] : Variant::fromArray({a[0]}); });
}

void addConversions(Library &l)
{
    namespace r = platform::rtl;
    l.addFunction(u"function IntToStr(V: Int64): String", [](CallContext &, A a) { return Variant(r::IntToStr(num(a[0]))); });
    // Digits is clamped to 0 through 32 before the cast to int, so a huge or negative width can
    // neither wrap nor produce endless padding.
    l.addFunction(u"function IntToHex(V: Int64; Digits: Integer): String",
                  [](CallContext &, A a) { return Variant(r::IntToHex(num(a[0]), int(std::clamp<qint64>(num(a[1]), 0, 32)))); });
    l.addFunction(u"function StrToInt(S: String): Integer",
                  [](CallContext &, A a) { return Variant::fromInteger(r::StrToInt(str(a[0]))); });
    l.addFunction(u"function StrToIntDef(S: String; D: Integer): Integer", [](CallContext &, A a) {
        return Variant::fromInteger(r::StrToIntDef(str(a[0]), qint32(num(a[1]))));
    });
    l.addFunction(u"function StrToInt64(S: String): Int64",
                  [](CallContext &, A a) { return Variant::fromInteger(r::StrToInt64(str(a[0]))); });
    l.addFunction(u"function StrToInt64Def(S: String; D: Int64): Int64",
                  [](CallContext &, A a) { return Variant::fromInteger(r::StrToInt64Def(str(a[0]), num(a[1]))); });
    l.addFunction(u"function FloatToStr(V: Double): String",
                  [](CallContext &c, A a) { return Variant(r::FloatToStr(dbl(a[0]), fs(c))); });
    // Reads with the instance's format settings, the same ones FloatToStr writes with, so text
    // passes between the two under one set of separators.
    l.addFunction(u"function StrToFloat(S: String): Double",
                  [](CallContext &c, A a) { return Variant(r::StrToFloat(str(a[0]), fs(c))); });
    l.addFunction(u"function StrToFloatDef(S: String; D: Double): Double",
                  [](CallContext &c, A a) { return Variant(r::StrToFloatDef(str(a[0]), dbl(a[1]), fs(c))); });
    l.addFunction(u"function FormatFloat(Fmt: String; V: Double): String",
                  [](CallContext &c, A a) { return Variant(r::FormatFloat(str(a[0]), dbl(a[1]), fs(c))); });
    // Passes the scaled units themselves, so the amount is not rounded through Double on its way
    // to text.
    l.addFunction(u"function CurrToStr(V: Currency): String",
                  [](CallContext &c, A a) { return Variant(r::CurrToStr(a[0].currencyUnits(), fs(c))); });
    l.addFunction(u"function BoolToStr(B: Boolean): String",
                  [](CallContext &, A a) { return Variant(r::BoolToStr(a[0].boolValue())); });
    l.addFunction(u"function StrToBool(S: String): Boolean",
                  [](CallContext &, A a) { return Variant(r::StrToBool(str(a[0]))); });
}

// A date value is a Double that counts days, with the time of day as the fraction. The functions
// below either do plain arithmetic on it or decode it into calendar fields and encode it again.
void addDates(Library &l)
{
    namespace r = platform::rtl;
    l.addFunction(u"function DateToStr(D: TDateTime): String",
                  [](CallContext &c, A a) { return Variant(r::DateToStr(dbl(a[0]), fs(c))); });
    l.addFunction(u"function TimeToStr(D: TDateTime): String",
                  [](CallContext &c, A a) { return Variant(r::TimeToStr(dbl(a[0]), fs(c))); });
    l.addFunction(u"function DateTimeToStr(D: TDateTime): String",
                  [](CallContext &c, A a) { return Variant(r::DateTimeToStr(dbl(a[0]), fs(c))); });
    l.addFunction(u"function StrToDate(S: String): TDateTime",
                  [](CallContext &c, A a) { return dateResult(r::StrToDate(str(a[0]), fs(c))); });
    l.addFunction(u"function StrToTime(S: String): TDateTime",
                  [](CallContext &c, A a) { return dateResult(r::StrToTime(str(a[0]), fs(c))); });
    l.addFunction(u"function StrToDateTime(S: String): TDateTime",
                  [](CallContext &c, A a) { return dateResult(r::StrToDateTime(str(a[0]), fs(c))); });
    l.addFunction(u"function StrToDateDef(S: String; D: TDateTime): TDateTime",
                  [](CallContext &c, A a) { return dateResult(r::StrToDateDef(str(a[0]), dbl(a[1]), fs(c))); });
    // Now, Date and Time all read the instance clock and not the system time directly, so a host
    // that replaces the clock with setClock moves the three together.
    l.addFunction(u"function Now: TDateTime", [](CallContext &c, A) { return dateResult(c.instance.now()); });
    l.addFunction(u"function Date: TDateTime", [](CallContext &c, A) { return dateResult(r::DateOf(c.instance.now())); });
    l.addFunction(u"function Time: TDateTime", [](CallContext &c, A) { return dateResult(r::TimeOf(c.instance.now())); });
    l.addFunction(u"function EncodeDate(Y, M, D: Integer): TDateTime", [](CallContext &, A a) {
        return dateResult(r::EncodeDate(int(num(a[0])), int(num(a[1])), int(num(a[2]))));
    });
    l.addFunction(u"function EncodeTime(H, N, S, MS: Integer): TDateTime", [](CallContext &, A a) {
        return dateResult(r::EncodeTime(int(num(a[0])), int(num(a[1])), int(num(a[2])), int(num(a[3]))));
    });
    l.addFunction(u"function FormatDateTime(Fmt: String; D: TDateTime): String",
                  [](CallContext &c, A a) { return Variant(r::FormatDateTime(str(a[0]), dbl(a[1]), fs(c))); });
    // The decoder fills int references, so locals receive the fields before they are copied as
    // Variants into slots 1 to 3, the var parameters. Slot 0 is the input date and stays as it
    // was.
    l.addFunction(u"procedure DecodeDate(D: TDateTime; var Y, M, Day: Integer)", [](CallContext &, A a) {
        int y = 0, m = 0, d = 0;
        r::DecodeDate(dbl(a[0]), y, m, d);
        a[1] = Variant::fromInteger(y);
        a[2] = Variant::fromInteger(m);
        a[3] = Variant::fromInteger(d);
        return Variant();
    });
    l.addFunction(u"procedure DecodeTime(D: TDateTime; var H, N, S, MS: Integer)", [](CallContext &, A a) {
        int h = 0, n = 0, s = 0, ms = 0;
        r::DecodeTime(dbl(a[0]), h, n, s, ms);
        a[1] = Variant::fromInteger(h);
        a[2] = Variant::fromInteger(n);
        a[3] = Variant::fromInteger(s);
        a[4] = Variant::fromInteger(ms);
        return Variant();
    });
    l.addFunction(u"function DayOfWeek(D: TDateTime): Integer",
                  [](CallContext &, A a) { return Variant::fromInteger(r::DayOfWeek(dbl(a[0]))); });
    using Part = int (*)(double);
    // Each row decodes the whole date or time and keeps one field. DaysInMonth takes a date and
    // not a month number: any day in February 2024 gives 29.
    const std::pair<const char16_t *, Part> parts[] = {
        {u"YearOf", [](double d) { int y, m, dd; r::DecodeDate(d, y, m, dd); return y; }},
        {u"MonthOf", [](double d) { int y, m, dd; r::DecodeDate(d, y, m, dd); return m; }},
        {u"DayOf", [](double d) { int y, m, dd; r::DecodeDate(d, y, m, dd); return dd; }},
        {u"HourOf", [](double d) { int h, n, s, ms; r::DecodeTime(d, h, n, s, ms); return h; }},
        {u"MinuteOf", [](double d) { int h, n, s, ms; r::DecodeTime(d, h, n, s, ms); return n; }},
        {u"SecondOf", [](double d) { int h, n, s, ms; r::DecodeTime(d, h, n, s, ms); return s; }},
        {u"DaysInMonth", [](double d) { int y, m, dd; r::DecodeDate(d, y, m, dd); return r::DaysInAMonth(y, m); }},
    };
    for (const auto &[name, f] : parts) {
        Part fn = f;
        l.addFunction(u"function %1(D: TDateTime): Integer"_qs.arg(QStringView(name)),
                      [fn](CallContext &, A a) { return Variant::fromInteger(fn(dbl(a[0]))); });
    }
    using Shift = double (*)(double);
    // Functions from date to date, registered by the same table scheme as the field readers above.
    // The start-of-period rows encode a fresh date and so drop the time of day.
    const std::pair<const char16_t *, Shift> shifts[] = {
        {u"DateOf", [](double d) { return r::DateOf(d); }},
        {u"TimeOf", [](double d) { return r::TimeOf(d); }},
        {u"StartOfTheMonth", [](double d) { int y, m, dd; r::DecodeDate(d, y, m, dd); return r::EncodeDate(y, m, 1); }},
        {u"EndOfTheMonth",
         [](double d) {
             int y, m, dd;
             r::DecodeDate(d, y, m, dd);
             // The end is the last millisecond of the last day, 23:59:59.999, so a range test with
             // <= covers times during that day. The month length is looked up because it varies,
             // and in February it depends on the year.
             return r::EncodeDate(y, m, r::DaysInAMonth(y, m)) + r::EncodeTime(23, 59, 59, 999);
         }},
        {u"StartOfTheYear", [](double d) { int y, m, dd; r::DecodeDate(d, y, m, dd); return r::EncodeDate(y, 1, 1); }},
        {u"EndOfTheYear",
         [](double d) {
             int y, m, dd;
             r::DecodeDate(d, y, m, dd);
             // December has 31 days in every year, so no month length lookup is needed here.
             return r::EncodeDate(y, 12, 31) + r::EncodeTime(23, 59, 59, 999);
         }},
    };
    for (const auto &[name, f] : shifts) {
        Shift fn = f;
        l.addFunction(u"function %1(D: TDateTime): TDateTime"_qs.arg(QStringView(name)),
                      [fn](CallContext &, A a) { return dateResult(fn(dbl(a[0]))); });
    }
    // Whole days are added to the number, so the time of day is kept. Months and years differ in
    // length, which is why they go through IncMonth and not through such a sum.
    l.addFunction(u"function IncDay(D: TDateTime; N: Integer = 1): TDateTime",
                  [](CallContext &, A a) { return dateResult(dbl(a[0]) + double(num(a[1]))); });
    l.addFunction(u"function IncWeek(D: TDateTime; N: Integer = 1): TDateTime",
                  [](CallContext &, A a) { return dateResult(dbl(a[0]) + 7.0 * double(num(a[1]))); });
    l.addFunction(u"function IncMonth(D: TDateTime; N: Integer = 1): TDateTime",
                  [](CallContext &, A a) { return dateResult(r::IncMonth(dbl(a[0]), int(num(a[1])))); });
    l.addFunction(u"function IncYear(D: TDateTime; N: Integer = 1): TDateTime", [](CallContext &, A a) {
        // The limit keeps 12 * N within plus or minus 120000, so the cast to int below cannot lose
        // digits. It is tested on the 64-bit value, before the multiplication.
        if (std::llabs(num(a[1])) > 10000)
            fail(u"Invalid argument to date encode"_qs);
        return dateResult(r::IncMonth(dbl(a[0]), int(12 * num(a[1]))));
    });
    // 24 hours make a day, so 36 hours add 1.5. The next two use 24 * 60 = 1440 minutes and 1440 *
    // 60 = 86400 seconds.
    l.addFunction(u"function IncHour(D: TDateTime; N: Integer = 1): TDateTime",
                  [](CallContext &, A a) { return dateResult(incUnits(dbl(a[0]), double(num(a[1])), 24)); });
    l.addFunction(u"function IncMinute(D: TDateTime; N: Integer = 1): TDateTime",
                  [](CallContext &, A a) { return dateResult(incUnits(dbl(a[0]), double(num(a[1])), 1440)); });
    l.addFunction(u"function IncSecond(D: TDateTime; N: Integer = 1): TDateTime",
                  [](CallContext &, A a) { return dateResult(incUnits(dbl(a[0]), double(num(a[1])), 86400)); });
    l.addFunction(u"function DaysBetween(A, B: TDateTime): Integer", [](CallContext &, A a) {
        // half a millisecond of tolerance, so 10:00 to 10:00 the next day is one whole day
        return Variant::fromInteger(qint64(std::floor(std::fabs(dbl(a[1]) - dbl(a[0])) + 0.5 / 86400000.0)));
    });
    l.addFunction(u"function IsLeapYear(Y: Integer): Boolean",
                  [](CallContext &, A a) { return Variant(r::IsLeapYear(int(num(a[0])))); });
}

}  // namespace

std::shared_ptr<const Library> Library::standard()
{
    // A function-local static is initialised once, on the first call, and C++ makes other threads
    // wait for it. All callers then share this one library.
    static const std::shared_ptr<const Library> lib = [] {
        auto l = std::make_shared<Library>();
        addText(*l);
        addMath(*l);
        addVariants(*l);
        addConversions(*l);
        addDates(*l);
        // Must follow all registrations: freezing builds the index of function names, and the
        // library is handed out as const from here on.
        l->freeze();
        return std::shared_ptr<const Library>(std::move(l));
    }();
    return lib;
}

}  // namespace script
