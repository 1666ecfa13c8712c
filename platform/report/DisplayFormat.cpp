#include "platform/report/DisplayFormat.h"

#include <cmath>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace rpt {

using platform::rtl::Variant;

namespace {

bool isZero(const Variant &v)
{
    return v.isNumeric() && v.toDouble() == 0;
}

// The number a value stands for, when it is one (text in "." form counts).
bool asNumber(const Variant &v, double *out)
{
    if (v.isNumeric() || v.isDateTime()) {
        *out = v.toDouble();
        return true;
    }
    if (v.isBoolean())
        return false;
    if (v.isString()) {
        try {
            *out = v.toDouble();
            return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

QString autoText(const Variant &v, const platform::rtl::FormatSettings &fs)
{
    if (v.isInteger())
        return platform::rtl::IntToStr(v.intValue());
    if (v.isNumeric())
        return platform::rtl::FloatToStr(v.toDouble(), fs);
    if (v.isDateTime())
        return platform::rtl::DateTimeToStr(v.dateTimeValue(), fs);
    return platform::rtl::varToStr(v, fs);
}

QString numberText(const Variant &v, const QString &format, const platform::rtl::FormatSettings &fs)
{
    double d = 0;
    if (format.isEmpty() || !asNumber(v, &d))
        return autoText(v, fs);
    if (format.startsWith(u'%')) {
        // Integer conversions take the rounded value, as a report total often is a double.
        const QChar conv = format.back().toLower();
        Variant arg = (conv == u'd' || conv == u'u' || conv == u'x')
            ? Variant::fromInteger(std::llround(d))
            : Variant(d);
        return platform::rtl::Format(format, std::span<const Variant>(&arg, 1), fs);
    }
    return platform::rtl::FormatFloat(format, d, fs);
}

} // namespace

QString formatValue(const Variant &value, FormatKind kind, const QString &format, bool hideZeros,
                    const platform::rtl::FormatSettings &fs)
{
    if (value.isNull() || value.isUnassigned())
        return QString();
    if (hideZeros && isZero(value))
        return QString();
    switch (kind) {
    case FormatKind::Auto:
        return autoText(value, fs);
    case FormatKind::Text:
        return platform::rtl::varToStr(value, fs);
    case FormatKind::Number:
        return numberText(value, format, fs);
    case FormatKind::Date:
    case FormatKind::Time: {
        if (!(value.isDateTime() || value.isNumeric()))
            return platform::rtl::varToStr(value, fs);
        const double serial = value.toDateTime(fs);
        if (format.isEmpty()) {
            return kind == FormatKind::Date ? platform::rtl::DateToStr(serial, fs)
                                            : platform::rtl::TimeToStr(serial, fs);
        }
        return platform::rtl::FormatDateTime(format, serial, fs);
    }
    case FormatKind::Boolean: {
        bool b;
        if (value.isBoolean())
            b = value.boolValue();
        else if (value.isNumeric())
            b = value.toDouble() != 0;
        else
            return platform::rtl::varToStr(value, fs);
        const QString names = format.isEmpty() ? QStringLiteral("False,True") : format;
        const qsizetype comma = names.indexOf(u',');
        if (comma < 0)
            return b ? names : QString();
        return b ? names.mid(comma + 1) : names.left(comma);
    }
    }
    return autoText(value, fs);
}

} // namespace rpt
