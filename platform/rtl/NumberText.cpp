/*
 * Turns numbers into text and back, with separators supplied by the caller. Doubles are printed
 * through a string of decimal digits: toDecimal extracts it, the rounding helpers shorten it, and
 * a general, exponent or mask layout places it; fixed output builds a mask and shares that path.
 * Float input goes through one parser, which the currency and Boolean readers reuse. The Try
 * functions return false on failure, their plain counterparts throw EVariantError and the Def ones
 * return a fallback. The rounding functions at the end work on the double itself.
 */
#include "platform/rtl/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/RtlError.h"

namespace platform::rtl {

namespace {

// A non-negative decimal: value = 0.<digits> x 10^pointPos; digits has no leading or trailing
// zeros and is empty for zero.
struct Decimal
{
    // For 123.45 digits is 12345 and pointPos is 3; for 0.05 digits is 5 and pointPos is -1.
    std::string digits;
    int pointPos = 0;
    bool isZero() const { return digits.empty(); }
};

// Formatting through <charconv> keeps the text independent of the C locale that Qt applications
// install at start-up.
Decimal toDecimal(double magnitude, int significant)
{
    // significant must be at least 1; the callers here pass at most 17, which fits the buffer.
    Decimal d;
    if (magnitude == 0)
        return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                             significant - 1);
    const std::string text(buf, res.ptr);
    const auto ePos = text.find('e');
    for (size_t i = 0; i < ePos; ++i)
        if (text[i] != '.')
            d.digits.push_back(text[i]);
    // Scientific text has one digit before the point and Decimal has none, hence the + 1: 1234.5
    // has exponent 3 and gets pointPos 4.
    d.pointPos = std::stoi(text.substr(ePos + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero.
void roundDigits(Decimal &d, int keep)
{
    // Here the value is below a tenth of the last unit to be kept, so it rounds to zero whatever
    // its digits are.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    // The decision is made on decimal digits that toDecimal has already rounded. 1.005 arrives as
    // 1005 and becomes 1.01 at two decimals, although the double itself lies slightly below 1.005.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // The carry ran past the first digit, or no digit was kept. 9.996 at two decimals turns
        // 999 into 1000 with pointPos 2, which is 10; 0.006 becomes 0.01.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.pointPos;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Rounds to `decimals` places after the point, half away from zero.
void roundDecimals(Decimal &d, int decimals)
{
    // pointPos digits stand before the point, so 12.345 at two decimals keeps 2 + 2 digits.
    if (!d.isZero())
        roundDigits(d, d.pointPos + decimals);
}

QString ascii(const std::string &s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// Copies the text into an ASCII form with '.' as separator while checking its grammar, then lets
// from_chars convert it independently of the locale. Thousand separators, INF and NAN are refused:
// with ',' as separator, 1.234,5 fails at the point. value is written on success alone.
bool parseFloatWith(QStringView text, QChar decimalSeparator, double &value)
{
    const QStringView t = trimBlanks(text);
    std::string buf;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            buf.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    while (i < t.size() && isAsciiDigit(t[i])) {
        buf.push_back(char(t[i].unicode()));
        ++i;
        ++mantissaDigits;
    }
    if (i < t.size() && t[i] == decimalSeparator) {
        buf.push_back('.');
        ++i;
        while (i < t.size() && isAsciiDigit(t[i])) {
            buf.push_back(char(t[i].unicode()));
            ++i;
            ++mantissaDigits;
        }
    }
    // Digits on one side of the separator are enough, but a lone sign or separator is not a
    // number.
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        buf.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            buf.push_back(char(t[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        while (i < t.size() && isAsciiDigit(t[i])) {
            buf.push_back(char(t[i].unicode()));
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != t.size())
        return false;
    double v = 0;
    const char *first = buf.data();
    if (*first == '-')
        ++first; // from_chars takes no sign of its own beyond '-', keep it explicit
    auto res = std::from_chars(first, buf.data() + buf.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a valid value.
        bool mantissaZero = true;
        bool seenE = false;
        for (const char c : buf) {
            if (c == 'e')
                seenE = true;
            if (!seenE && c >= '1' && c <= '9')
                mantissaZero = false;
        }
        // Both directions share one error code, so the sign of the exponent tells them apart:
        // 1e-400 gives 0 and 1e400 fails.
        const auto ePos = buf.find('e');
        if (!mantissaZero && (ePos == std::string::npos || buf[ePos + 1] != '-'))
            return false;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) {
        return false;
    }
    value = buf[0] == '-' ? -v : v;
    return true;
}

[[noreturn]] void fail(const QString &text)
{
    throw EVariantError(text);
}

} // namespace

// ---------------------------------------------------------------- general float text

QString floatToGeneral(double value, QChar decimalSeparator, int significantDigits)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Must be handled before the layout code, which needs at least one digit while zero has none.
    // Negative zero also prints as 0.
    if (value == 0)
        return QStringLiteral("0");
    significantDigits = std::clamp(significantDigits, 1, 17);
    const Decimal d = toDecimal(std::fabs(value), significantDigits);
    // Taken after rounding, so a carry counts: 999999999999999.9 at 15 digits becomes 1E15.
    const int exponent = d.pointPos - 1;
    QString out;
    if (value < 0)
        out += u'-';
    const QString digits = ascii(d.digits);
    // Plain notation covers exponents from -5 to one below the digit count. At 15 digits 0.00001
    // stays plain, while 0.000001 becomes 1E-6.
    if (exponent >= significantDigits || exponent < -5) {
        out += digits.front();
        if (digits.size() > 1) {
            out += decimalSeparator;
            out += digits.mid(1);
        }
        out += u'E';
        out += QString::number(exponent);
    } else if (d.pointPos <= 0) {
        // Minus pointPos is the number of zeros after the separator: 0.05 has pointPos -1, so one
        // zero goes before the 5.
        out += u'0';
        out += decimalSeparator;
        out += QString(-d.pointPos, u'0');
        out += digits;
    } else {
        const qsizetype p = d.pointPos;
        // The trimmed zeros come back here: 1500 has digits 15 and pointPos 4, so two zeros are
        // added.
        if (digits.size() <= p) {
            out += digits;
            out += QString(p - digits.size(), u'0');
        } else {
            out += digits.left(p);
            out += decimalSeparator;
            out += digits.mid(p);
        }
    }
    return out;
}

QString FloatToStr(double value, const FormatSettings &fs)
{
    // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0,3 with a comma separator.
    return floatToGeneral(value, fs.DecimalSeparator, 15);
}

bool TryStrToFloat(QStringView text, double &value, const FormatSettings &fs)
{
    return parseFloatWith(text, fs.DecimalSeparator, value);
}

double StrToFloat(QStringView text, const FormatSettings &fs)
{
    double v = 0;
    if (!TryStrToFloat(text, v, fs))
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double StrToFloatDef(QStringView text, double fallback, const FormatSettings &fs)
{
    double v = 0;
    return TryStrToFloat(text, v, fs) ? v : fallback;
}

bool tryParseDotNumber(QStringView text, double &value)
{
    return parseFloatWith(text, u'.', value);
}

// ---------------------------------------------------------------- currency

QString CurrToStr(std::int64_t units, const FormatSettings &fs)
{
    return currencyToText(units, fs.DecimalSeparator);
}

// units count ten-thousandths: 12500 splits into 1 and 2500 and prints as 1,25 with a comma. No
// grouping or currency symbol is added.
QString currencyToText(std::int64_t units, QChar decimalSeparator)
{
    const bool negative = units < 0;
    // Subtracting from an unsigned 0 avoids signed overflow for the lowest 64-bit value.
    const std::uint64_t magnitude
        = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(magnitude / 10000);
    std::uint64_t frac = magnitude % 10000;
    if (frac != 0) {
        // Padded to four places before trailing zeros are cut; otherwise -500 would read as -0,5
        // instead of -0,05.
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        out += decimalSeparator;
        out += f;
    }
    return out;
}

bool TryStrToCurr(QStringView text, std::int64_t &units, const FormatSettings &fs)
{
    double v = 0;
    if (!TryStrToFloat(text, v, fs))
        return false;
    const double scaled = roundHalfEven(v * 10000.0);
    // Casting a double outside the 64-bit range is undefined, so the bound of 2^63 is tested
    // first. units stays untouched on failure.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775808.0)
        return false;
    units = static_cast<std::int64_t>(scaled);
    return true;
}

std::int64_t StrToCurr(QStringView text, const FormatSettings &fs)
{
    std::int64_t units = 0;
    if (!TryStrToCurr(text, units, fs))
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return units;
}

// ---------------------------------------------------------------- FormatFloat

namespace {

// One parsed format section: tokens in print order, plus the counts that must be known before the
// first digit is placed. For #,##0.0# intCount is 4, minInt 1, fracCount 2, minFrac 1 and grouping
// is on.
struct Mask
{
    enum Kind { IntDigit, FracDigit, Point, Literal, Exponent };
    struct Token
    {
        Kind kind;
        QChar ch; // the placeholder ('0' or '#') or the literal character
        QString literal; // quoted literal text
        bool expSign = false; // E+ (always signed) vs E- (sign only when negative)
        int expDigits = 0;
    };
    std::vector<Token> tokens;
    int intCount = 0;
    int minInt = 0;
    int fracCount = 0;
    int minFrac = 0;
    bool grouping = false;
    bool scientific = false;
};

// Scans a section from left to right. Characters with no special meaning become literals, so a
// second point, or an E with no sign after it, prints as it stands.
Mask parseMask(QStringView section)
{
    Mask m;
    bool afterPoint = false;
    bool seenIntZero = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            m.tokens.push_back(
                {Mask::Literal, QChar(), section.mid(i + 1, stop - i - 1).toString()});
            // An unclosed quote runs to the end of the section; otherwise the loop's increment
            // steps over the closing quote.
            i = stop;
            continue;
        }
        if ((c == u'E' || c == u'e') && i + 1 < section.size()
            && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            Mask::Token t {Mask::Exponent, c, QString()};
            t.expSign = section[i + 1] == u'+';
            i += 2;
            while (i < section.size() && section[i] == u'0' && t.expDigits < 4) {
                ++t.expDigits;
                ++i;
            }
            // Offsets the loop's increment, which would otherwise skip the character after the
            // exponent.
            --i;
            m.scientific = true;
            m.tokens.push_back(t);
            // Placeholders after the exponent are printed as literals.
            afterPoint = true;
            continue;
        }
        if (m.scientific && (c == u'0' || c == u'#')) {
            m.tokens.push_back({Mask::Literal, c, QString(c)});
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++m.fracCount;
                // The minimum is the position of the last '0', not the number of zeros, because
                // the places to its left must print too: .#0# gives 2.
                if (c == u'0')
                    m.minFrac = m.fracCount;
                m.tokens.push_back({Mask::FracDigit, c, QString()});
            } else {
                ++m.intCount;
                if (c == u'0')
                    seenIntZero = true;
                // From the first '0' on, a '#' is mandatory as well: 0## gives minInt 3.
                if (seenIntZero)
                    ++m.minInt;
                m.tokens.push_back({Mask::IntDigit, c, QString()});
            }
            continue;
        }
        if (c == u'.' && !afterPoint) {
            afterPoint = true;
            m.tokens.push_back({Mask::Point, c, QString()});
            continue;
        }
        if (c == u',') {
            // A comma before the point turns grouping on wherever it stands; after the point it is
            // dropped.
            if (!afterPoint)
                m.grouping = true;
            continue;
        }
        m.tokens.push_back({Mask::Literal, c, QString(c)});
    }
    return m;
}

// Splits at ';' outside quotes. Empty sections are kept because FormatFloat picks them by
// position. The views point into format, so its text must outlive them.
QList<QStringView> splitSections(QStringView format)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(format.mid(start));
    return sections;
}

// Works in two stages: first it builds the rounded and padded digit strings for both sides of the
// point, then it walks the tokens and places those digits among the literals. The sign comes
// separately, so magnitude must not be negative.
QString applyMask(const Mask &m, double magnitude, bool negative, const FormatSettings &fs)
{
    Decimal d = toDecimal(magnitude, 15);
    std::string intDigits;
    std::string fracDigits;
    int exponent = 0;
    if (m.scientific) {
        // Under 0.00E+00, 12345 keeps 1 + 2 digits, 123, and the exponent is 5 - 1 = 4, which
        // prints as 1,23E+04.
        const int before = std::max(m.intCount, 1);
        roundDigits(d, before + m.fracCount);
        if (!d.isZero())
            exponent = d.pointPos - before;
        std::string all = d.digits;
        all.resize(static_cast<size_t>(before + m.fracCount), '0');
        intDigits = all.substr(0, static_cast<size_t>(before));
        if (m.intCount == 0 && intDigits == "0")
            intDigits.clear();
        fracDigits = all.substr(static_cast<size_t>(before));
    } else {
        roundDecimals(d, m.fracCount);
        if (!d.isZero()) {
            // A pointPos of zero or less yields no integer digits, so 0.5 under #.# prints without
            // a leading 0; minInt adds it under 0.#.
            for (int i = 0; i < d.pointPos; ++i)
                intDigits.push_back(i < int(d.digits.size()) ? d.digits[size_t(i)] : '0');
            for (int i = 0; i < m.fracCount; ++i) {
                // A negative idx is a zero between the point and the first digit: 0.05 at two
                // places gives 0, then 5.
                const int idx = d.pointPos + i;
                fracDigits.push_back(idx >= 0 && idx < int(d.digits.size()) ? d.digits[size_t(idx)]
                                                                            : '0');
            }
        } else {
            fracDigits.assign(static_cast<size_t>(m.fracCount), '0');
        }
    }
    // Optional places lose trailing zeros: 1.5 under 0.0## goes from 500 to 5.
    while (static_cast<int>(fracDigits.size()) > m.minFrac && !fracDigits.empty()
           && fracDigits.back() == '0')
        fracDigits.pop_back();
    if (static_cast<int>(intDigits.size()) < m.minInt)
        intDigits.insert(0, static_cast<size_t>(m.minInt) - intDigits.size(), '0');

    // The sign depends on the digits to be printed: -0.004 under 0.00 gives 0,00 with no minus.
    const bool allZero = intDigits.find_first_not_of('0') == std::string::npos
        && fracDigits.find_first_not_of('0') == std::string::npos;
    QString out;
    if (negative && !allZero)
        out += u'-';
    const int len = static_cast<int>(intDigits.size());
    auto emitDigit = [&](int idx) {
        out += QChar(char16_t(intDigits[size_t(idx)]));
        const int remaining = len - 1 - idx;
        // Counts the digits still to come, so 1234567 gets a separator after the 1 and after the
        // 4.
        if (m.grouping && remaining > 0 && remaining % 3 == 0)
            out += fs.ThousandSeparator;
    };
    int intSeen = 0;
    int fracSeen = 0;
    for (const Mask::Token &t : m.tokens) {
        switch (t.kind) {
        case Mask::IntDigit: {
            // Digits in excess of the placeholders go out at the first one, so a short mask cuts
            // nothing off: 12345 under 0-00 prints as 123-45.
            if (intSeen == 0) {
                const int excess = len - m.intCount;
                for (int i = 0; i < excess; ++i)
                    emitDigit(i);
            }
            // With fewer digits than placeholders the leading ones print nothing: 5 under ##0 runs
            // through idx -2, -1 and 0.
            const int idx = len - m.intCount + intSeen;
            if (idx >= 0)
                emitDigit(idx);
            ++intSeen;
            break;
        }
        case Mask::Point:
            if (m.intCount == 0 && !m.scientific) {
                // A mask without integer placeholders still shows the integer digits.
                for (int i = 0; i < len; ++i)
                    emitDigit(i);
            }
            if (!fracDigits.empty())
                out += fs.DecimalSeparator;
            break;
        case Mask::FracDigit:
            if (fracSeen < static_cast<int>(fracDigits.size()))
                out += QChar(char16_t(fracDigits[size_t(fracSeen)]));
            ++fracSeen;
            break;
        case Mask::Literal:
            out += t.literal;
            break;
        case Mask::Exponent: {
            out += t.ch;
            if (exponent < 0)
                out += u'-';
            else if (t.expSign)
                out += u'+';
            out += QStringLiteral("%1").arg(std::abs(exponent), t.expDigits, 10, QLatin1Char('0'));
            break;
        }
        }
    }
    return out;
}

} // namespace

// Sections stand for positive, negative and zero values, in that order. An empty or missing second
// or third one falls back to the first, where a negative value keeps its minus. Non-finite values
// have no digits to place, so they go to FloatToStr.
QString FormatFloat(QStringView format, double value, const FormatSettings &fs)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    const QList<QStringView> sections = splitSections(format);
    const bool hasNeg = sections.size() >= 2 && !sections[1].isEmpty();
    const bool hasZero = sections.size() >= 3 && !sections[2].isEmpty();
    if (value == 0 && hasZero)
        return applyMask(parseMask(sections[2]), 0, false, fs);
    QStringView section = sections[0];
    bool minus = value < 0;
    if (value < 0 && hasNeg) {
        section = sections[1];
        // The negative section supplies its own marking: -5 under 0;(0) prints as (5).
        minus = false;
    }
    const Mask mask = parseMask(section);
    if (hasZero && value != 0) {
        // A value that rounds to zero under its section's mask takes the zero section.
        Decimal d = toDecimal(std::fabs(value), 15);
        // This rounding has to match the one in applyMask, or the chosen section would not fit the
        // printed digits. Under 0.00;-0.00;'nil' the value 0.001 prints as nil.
        if (mask.scientific)
            roundDigits(d, std::max(mask.intCount, 1) + mask.fracCount);
        else
            roundDecimals(d, mask.fracCount);
        if (d.isZero())
            return applyMask(parseMask(sections[2]), 0, false, fs);
    }
    return applyMask(mask, std::fabs(value), minus, fs);
}

// Builds a mask such as ,0.00 so that rounding and the missing minus on a rounded zero match
// FormatFloat. 1234.5 with two decimals, ',' and '.' gives 1.234,50. A null thousandSeparator
// turns grouping off.
QString floatToFixed(double value, int decimals, QChar decimalSeparator, QChar thousandSeparator)
{
    if (!std::isfinite(value))
        return floatToGeneral(value, decimalSeparator);
    decimals = std::clamp(decimals, 0, 18);
    FormatSettings fs;
    fs.DecimalSeparator = decimalSeparator;
    fs.ThousandSeparator = thousandSeparator;
    QString mask = thousandSeparator.isNull() ? QStringLiteral("0") : QStringLiteral(",0");
    if (decimals > 0)
        mask += u'.' + QString(decimals, u'0');
    return applyMask(parseMask(mask), std::fabs(value), value < 0, fs);
}

QString floatToExponent(double value, int precision, QChar decimalSeparator)
{
    if (!std::isfinite(value))
        return floatToGeneral(value, decimalSeparator);
    // precision counts the leading digit too: 1234.5 at 3 prints as 1,23E+003 with a comma.
    precision = std::clamp(precision, 1, 17);
    const Decimal d = toDecimal(std::fabs(value), precision);
    std::string digits = d.digits;
    // Puts back the zeros that toDecimal trimmed, and gives the value zero a digits[0] to print.
    digits.resize(static_cast<size_t>(precision), '0');
    const int exponent = d.isZero() ? 0 : d.pointPos - 1;
    QString out;
    if (value < 0)
        out += u'-';
    out += QChar(char16_t(digits[0]));
    if (precision > 1) {
        out += decimalSeparator;
        out += ascii(digits.substr(1));
    }
    out += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    out += QStringLiteral("%1").arg(std::abs(exponent), 3, 10, QLatin1Char('0'));
    return out;
}

// ---------------------------------------------------------------- integers and Booleans

QString IntToStr(std::int64_t value)
{
    return QString::number(value);
}

QString IntToHex(std::int64_t value, int digits)
{
    // The unsigned cast yields the two's complement pattern, so -1 prints as sixteen F. digits is
    // a minimum: 255 with 4 gives 00FF.
    QString s = QString::number(static_cast<quint64>(value), 16).toUpper();
    if (s.size() < digits)
        s.prepend(QString(digits - s.size(), u'0'));
    return s;
}

// Reads an optional sign, then decimal digits, or hexadecimal ones after '$' or 0x. value is
// written on success alone.
bool TryStrToInt64(QStringView text, std::int64_t &value)
{
    const QStringView t = trimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return false;
    unsigned __int128 acc = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        acc = acc * base + digit;
        // Keeps acc within 128 bits on long input; the exact 64-bit limits are applied after the
        // loop.
        if (acc > (static_cast<unsigned __int128>(1) << 64))
            return false;
    }
    // $FFFFFFFFFFFFFFFF is therefore -1. With a minus sign the digits are a magnitude instead, so
    // -$10 is -16.
    if (base == 16 && !negative && acc <= UINT64_MAX) {
        // Hexadecimal text is the bit pattern (as IntToHex writes negatives).
        value = static_cast<std::int64_t>(static_cast<std::uint64_t>(acc));
        return true;
    }
    if (negative) {
        // The negative side reaches one further, so -9223372036854775808 is accepted; the unsigned
        // subtraction forms it without overflow.
        if (acc > static_cast<unsigned __int128>(INT64_MAX) + 1)
            return false;
        value = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(acc));
    } else {
        if (acc > static_cast<unsigned __int128>(INT64_MAX))
            return false;
        value = static_cast<std::int64_t>(acc);
    }
    return true;
}

std::int64_t StrToInt64(QStringView text)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v))
        fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

std::int32_t StrToInt(QStringView text)
{
    const std::int64_t v = StrToInt64(text);
    // Hexadecimal is read as 64 bits before this check, so $FFFFFFFF is 4294967295 and is refused.
    if (v < INT32_MIN || v > INT32_MAX)
        fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<std::int32_t>(v);
}

std::int64_t StrToInt64Def(QStringView text, std::int64_t fallback)
{
    std::int64_t v = 0;
    return TryStrToInt64(text, v) ? v : fallback;
}

std::int32_t StrToIntDef(QStringView text, std::int32_t fallback)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return fallback;
    return static_cast<std::int32_t>(v);
}

QString BoolToStr(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool TryStrToBool(QStringView text, bool &value)
{
    const QStringView t = trimBlanks(text);
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    // Numbers count as Booleans, with '.' as separator: 0 is false and 0.5 is true.
    double d = 0;
    if (parseFloatWith(t, u'.', d)) {
        value = d != 0;
        return true;
    }
    return false;
}

bool StrToBool(QStringView text)
{
    bool b = false;
    if (!TryStrToBool(text, b))
        fail(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return b;
}

// ---------------------------------------------------------------- rounding

double roundHalfEven(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 4503599627370496.0) // 2^52: no fraction
        return value;
    const double fl = std::floor(value);
    const double diff = value - fl;
    if (diff > 0.5)
        return fl + 1;
    if (diff < 0.5)
        return fl;
    // Exactly halfway, the even neighbour wins: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is
    // -3, gives -2.
    return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

std::int64_t roundToInt64(double value)
{
    const double r = roundHalfEven(value);
    // The range is half open: -2^63 fits and 2^63 does not. NaN and infinities fail here as well,
    // before a cast that would be undefined for them.
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        fail(QStringLiteral("Range check error: %1 does not fit Int64")
                 .arg(floatToGeneral(value, u'.')));
    return static_cast<std::int64_t>(r);
}

namespace {

double powerOfTen(int n)
{
    // Exact for 0..22.
    double p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

// digit is a power of ten: -2 rounds to hundredths and 2 to hundreds, so 1234 with 2 gives 12.34,
// 12, then 1200. Ties go to even: 2.125 with -2 scales to 212.5 and gives 2.12.
double RoundTo(double value, int digit)
{
    if (digit < -20 || digit > 20)
        fail(QStringLiteral("Range check error in RoundTo: ADigit must lie in -20..20 (got %1)")
                 .arg(digit));
    constexpr double kNoFraction = 4503599627370496.0; // 2^52
    if (digit == 0)
        return roundHalfEven(value);
    if (digit < 0) {
        const double s = powerOfTen(-digit);
        const double scaled = value * s;
        // From 2^52 on the scaled value has no fraction left to round, and scaling may overflow to
        // infinity; both cases return the input unchanged.
        if (!std::isfinite(scaled) || std::fabs(scaled) >= kNoFraction)
            return value;
        return roundHalfEven(scaled) / s;
    }
    const double s = powerOfTen(digit);
    const double scaled = value / s;
    if (std::fabs(scaled) >= kNoFraction)
        return value;
    return roundHalfEven(scaled) * s;
}

double SimpleRoundTo(double value, int digit)
{
    if (digit < -20 || digit > 20)
        fail(QStringLiteral(
                 "Range check error in SimpleRoundTo: ADigit must lie in -20..20 (got %1)")
                 .arg(digit));
    const bool down = digit < 0;
    const double s = powerOfTen(std::abs(digit));
    const double scaled = down ? value * s : value / s;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return value;
    // trunc cuts towards zero, so the half must carry the sign of the value: -212.5 - 0.5 gives
    // -213.
    const double r = value < 0 ? std::trunc(scaled - 0.5) : std::trunc(scaled + 0.5);
    return down ? r / s : r * s;
}

} // namespace platform::rtl
