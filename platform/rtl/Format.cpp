/*
 * Expands a format string in one left-to-right pass, copying plain text and replacing specifiers
 * with text built from a list of Variant arguments. A cursor into that list is shared by the
 * steps: width, precision and value advance it in that order, and an explicit index moves it, so
 * later specifiers carry on from there. Digit layouts for floating values come from the NumberText
 * helpers, and padding to the width is applied last. Bad input ends in an EVariantError, not in
 * partial text.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/NumberText.h"

namespace platform::rtl {

namespace {

// One specifier as read from the text. A width or precision of -1 means not given, which lets the
// conversions tell a missing precision from an explicit 0.
struct Spec
{
    bool left = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

} // namespace

QString Format(QStringView format, std::span<const Variant> args, const FormatSettings &fs)
{
    auto invalid = [&]() -> EVariantError {
        return EVariantError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
    };
    auto missing = [&]() -> EVariantError {
        return EVariantError(QStringLiteral("No argument for format '%1'").arg(format));
    };
    QString out;
    size_t next = 0;
    // Both '*' and the value come through here, so an index past the end is caught too: with two
    // arguments, %5:d sets the cursor to 5 and gets the missing-argument error.
    auto takeArg = [&]() -> const Variant & {
        if (next >= args.size())
            throw missing();
        return args[next++];
    };
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            throw invalid();
        if (format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        Spec spec;
        // Optional "index:" (or "*:"), then "-", width, ".prec".
        auto readNumber = [&](int &value) -> bool {
            // A negative number taken through '*' acts like a width or precision that was not
            // given, since the later tests treat values below 0 that way.
            if (i < n && format[i] == u'*') {
                const Variant &a = takeArg();
                if (!a.isInteger())
                    throw invalid();
                value = static_cast<int>(a.intValue());
                ++i;
                return true;
            }
            if (i >= n || !format[i].isDigit())
                return false;
            qint64 v = 0;
            while (i < n && format[i].isDigit()) {
                v = v * 10 + format[i].digitValue();
                // Checked after each digit, so v cannot overflow however long the run of digits
                // is.
                if (v > 100000)
                    throw invalid();
                ++i;
            }
            value = static_cast<int>(v);
            return true;
        };
        int number = -1;
        const bool hadNumber = readNumber(number);
        // A leading number is an index only when a colon follows; otherwise it was the width.
        // %2:5d takes argument 2, counted from 0, with width 5.
        if (hadNumber && i < n && format[i] == u':') {
            next = static_cast<size_t>(number);
            ++i;
        } else if (hadNumber) {
            spec.width = number;
        }
        if (!hadNumber || format[i - 1] == u':') {
            if (i < n && format[i] == u'-') {
                spec.left = true;
                ++i;
            }
            readNumber(spec.width);
        }
        if (i < n && format[i] == u'.') {
            ++i;
            // A point with no number after it means precision 0, so %.f prints no decimals.
            if (!readNumber(spec.precision))
                spec.precision = 0;
        }
        if (i >= n)
            throw invalid();
        spec.type = format[i].toLower();
        ++i;

        // Taken after width and precision, so %*.*f expects width, precision and value in that
        // order.
        const Variant &arg = takeArg();
        QString text;
        auto number64 = [&]() -> std::int64_t {
            if (!arg.isInteger())
                throw invalid();
            return arg.intValue();
        };
        auto floating = [&]() -> double {
            if (!(arg.isNumeric() || arg.isDateTime()))
                throw invalid();
            return arg.toDouble();
        };
        switch (spec.type.unicode()) {
        case 'd': {
            const std::int64_t v = number64();
            // Negating as unsigned gives the right magnitude even for the lowest 64-bit value.
            // Zeros are added before the sign, so %.3d turns -5 into -005.
            QString digits = QString::number(v < 0 ? -static_cast<quint64>(v) : quint64(v));
            if (spec.precision > digits.size())
                digits.prepend(QString(spec.precision - digits.size(), u'0'));
            text = v < 0 ? u'-' + digits : digits;
            break;
        }
        case 'u': {
            const std::int64_t v = number64();
            // A negative value in the 32-bit range shows its 32-bit pattern, so -1 becomes
            // 4294967295; lower values use 64 bits.
            const quint64 u = (v >= INT32_MIN && v < 0) ? quint64(quint32(v)) : quint64(v);
            text = QString::number(u);
            if (spec.precision > text.size())
                text.prepend(QString(spec.precision - text.size(), u'0'));
            break;
        }
        case 'x': {
            const std::int64_t v = number64();
            const quint64 u = (v >= INT32_MIN && v < 0) ? quint64(quint32(v)) : quint64(v);
            text = QString::number(u, 16).toUpper();
            if (spec.precision > text.size())
                text.prepend(QString(spec.precision - text.size(), u'0'));
            break;
        }
        case 'f':
            text = floatToFixed(floating(), spec.precision < 0 ? 2 : spec.precision,
                                fs.DecimalSeparator);
            break;
        case 'n':
            text = floatToFixed(floating(), spec.precision < 0 ? 2 : spec.precision,
                                fs.DecimalSeparator, fs.ThousandSeparator);
            break;
        case 'e':
            text = floatToExponent(floating(), spec.precision < 0 ? 15 : spec.precision,
                                   fs.DecimalSeparator);
            break;
        case 'g':
            text = floatToGeneral(floating(), fs.DecimalSeparator,
                                  spec.precision < 0 ? 15 : spec.precision);
            break;
        case 's':
            if (arg.isArray() || arg.isObject())
                throw invalid();
            text = varToStr(arg, fs);
            // Precision is a maximum length here: %.3s cuts abcdef to abc.
            if (spec.precision >= 0 && text.size() > spec.precision)
                text.truncate(spec.precision);
            break;
        default:
            throw invalid();
        }
        // Width is a minimum, so longer text is kept whole.
        if (spec.width > text.size()) {
            const QString fill(spec.width - text.size(), u' ');
            text = spec.left ? text + fill : fill + text;
        }
        out += text;
    }
    return out;
}

} // namespace platform::rtl
