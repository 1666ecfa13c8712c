/*
 * Fetches the value bound to a slot and converts values to the form an expression needs. The
 * lookup hands back the stored value or throws a Fault carrying the caller's offset; the
 * conversions work on a value alone. As an operand, a null or empty field counts as 0 and
 * number-like text becomes a number, whereas as text it keeps its own spelling.
 */
#include "platform/expr/SlotValues.h"

#include "platform/rtl/NumberText.h"

namespace expr::detail {
namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Strict number grammar, so a code like '12AB' or a date stays text: [sign] digits [. digits]
// [e [sign] digits], "," standing for ".". Integer text that fits 64 bits stays Integer.
bool numberFromText(QStringView raw, Variant &out)
{
    const QStringView s = raw.trimmed();
    const int n = int(s.size());
    int i = 0;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    // Counts digits on both sides of the separator, so ".5" and "5," pass while "." alone fails.
    int digits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    bool integral = true;
    if (i < n && (s[i] == u'.' || s[i] == u',')) {
        integral = false;
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        integral = false;
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        if (i >= n || !isDigit(s[i]))
            return false;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    // Anything left over makes it text: "12AB" stops at 2 of 4.
    if (i != n)
        return false;
    if (integral) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        // Integer text beyond 64 bits falls through and is parsed as a double.
        if (ok) {
            out = Variant::fromInteger(v);
            return true;
        }
    }
    QString dotted = s.toString();
    dotted.replace(u',', u'.');
    double d = 0;
    if (!platform::rtl::tryParseDotNumber(dotted, d))
        return false;
    out = Variant(d);
    return true;
}

} // namespace

const Variant *rawSlot(const EvalState &st, int slot, int offset)
{
    // Null counts as a value and is returned; only an unassigned entry or one past the end of the
    // values is missing.
    if (size_t(slot) < st.slotValues.size() && !st.slotValues[size_t(slot)].isUnassigned())
        return &st.slotValues[size_t(slot)];
    const Slot &info = st.slotInfo.at(slot);
    switch (info.kind) {
    case SlotKind::Field:
        throw Fault {QStringLiteral("No value for field %%1%").arg(info.name), offset};
    case SlotKind::Inner:
        throw Fault {QStringLiteral("No value for &{inner=%1/inner}").arg(info.name), offset};
    case SlotKind::Name:
        break;
    }
    throw Fault {QStringLiteral("No value for %1").arg(info.name), offset};
}

Variant fieldOperand(const Variant &v)
{
    if (v.isNull())
        return Variant::fromInteger(0);
    if (v.isString()) {
        if (v.stringValue().isEmpty())
            return Variant::fromInteger(0);
        Variant number;
        // Text of blanks only is not empty and has no digits, so it comes back unchanged rather
        // than as 0.
        if (numberFromText(v.stringValue(), number))
            return number;
    }
    return v;
}

// Text is not normalised: "007" stays "007" here, while fieldOperand makes it 7.
QString fieldText(const Variant &v, const FormatSettings &fs)
{
    if (v.isNull())
        return QStringLiteral("0");
    if (v.isString())
        return v.stringValue().isEmpty() ? QStringLiteral("0") : v.stringValue();
    return v.toString(fs);
}

Variant innerOperand(const Variant &v, const FormatSettings &fs)
{
    // Strings pass through even when empty or number-like, without the zero that fields get.
    if (v.isString())
        return v;
    return Variant(platform::rtl::varToStr(v, fs));
}

} // namespace expr::detail
