#include "platform/rtl/Variant.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <ostream>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"

namespace platform::rtl {

struct Variant::ArrayData
{
    std::atomic<int> ref {1};
    VariantList items;
};

namespace {

QString *strAt(unsigned char *p)
{
    return std::launder(reinterpret_cast<QString *>(p));
}
const QString *strAt(const unsigned char *p)
{
    return std::launder(reinterpret_cast<const QString *>(p));
}

constexpr double kTwo63 = 9223372036854775808.0;

[[noreturn]] void fail(const QString &text)
{
    throw EVariantError(text);
}

QString cannotConvert(const Variant &v, const QString &target)
{
    if (v.isString())
        return QStringLiteral("Cannot convert '%1' to %2").arg(v.stringValue(), target);
    return QStringLiteral("Cannot convert %1 to %2").arg(v.kindName(), target);
}

bool isIntegerCode(std::uint16_t c)
{
    return c == vt::SmallInt || c == vt::Integer || (c >= vt::ShortInt && c <= vt::UInt64);
}

bool isStringCode(std::uint16_t c)
{
    return c == vt::OleStr || c == vt::AnsiString || c == vt::UString;
}

// Range of an integer type code and its name in range errors.
struct IntRange
{
    std::int64_t lo;
    std::int64_t hi;
    const char *name;
};

IntRange intRange(std::uint16_t code)
{
    switch (code) {
    case vt::SmallInt:
        return {-32768, 32767, "SmallInt"};
    case vt::ShortInt:
        return {-128, 127, "ShortInt"};
    case vt::Byte:
        return {0, 255, "Byte"};
    case vt::Word:
        return {0, 65535, "Word"};
    case vt::LongWord:
        return {0, 4294967295LL, "Cardinal"};
    case vt::Int64:
        return {INT64_MIN, INT64_MAX, "Int64"};
    case vt::UInt64:
        return {0, INT64_MAX, "UInt64"};
    default:
        return {INT32_MIN, INT32_MAX, "Integer"};
    }
}

[[noreturn]] void rangeError(const QString &valueText, const char *target)
{
    fail(QStringLiteral("Range check error: %1 does not fit %2")
             .arg(valueText, QString::fromLatin1(target)));
}

std::int64_t doubleToInt64(double d, const char *target)
{
    const double r = roundHalfEven(d);
    if (!std::isfinite(r) || r >= kTwo63 || r < -kTwo63)
        rangeError(floatToGeneral(d, u'.'), target);
    return static_cast<std::int64_t>(r);
}

std::int64_t currencyToInt64(std::int64_t units)
{
    std::int64_t q = units / 10000;
    std::int64_t r = units % 10000;
    if (r < 0)
        r = -r;
    if (r > 5000 || (r == 5000 && (q % 2 != 0)))
        q += units < 0 ? -1 : 1;
    return q;
}

bool textToBoolean(QStringView s, bool &out)
{
    const QStringView t = s.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    double d = 0;
    if (tryParseDotNumber(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

// Parses the trimmed text of a String with "." into Integer (when it is a plain integer that fits
// 64 bits) or Double.
bool parseNumberText(QStringView text, Variant &out)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool plainInt = true;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (i == 0 && (c == u'+' || c == u'-') && t.size() > 1)
            continue;
        plainInt = false;
        break;
    }
    if (plainInt) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok) {
            out = Variant::fromInteger(v);
            return true;
        }
    }
    double d = 0;
    if (!tryParseDotNumber(t, d))
        return false;
    out = Variant(d);
    return true;
}

} // namespace

// ---------------------------------------------------------------- construction and lifetime

Variant::Variant(const QString &s) : m_kind(VarKind::String), m_varType(vt::UString)
{
    new (m_u.str) QString(s);
}

Variant::Variant(QString &&s) noexcept : m_kind(VarKind::String), m_varType(vt::UString)
{
    new (m_u.str) QString(std::move(s));
}

Variant Variant::null() noexcept
{
    Variant v;
    v.m_kind = VarKind::Null;
    v.m_varType = vt::Null;
    return v;
}

Variant Variant::fromInteger(std::int64_t value) noexcept
{
    Variant v;
    v.m_kind = VarKind::Integer;
    v.m_varType = (value >= INT32_MIN && value <= INT32_MAX) ? vt::Integer : vt::Int64;
    v.m_u.i = value;
    return v;
}

Variant Variant::fromCurrencyUnits(std::int64_t units) noexcept
{
    Variant v;
    v.m_kind = VarKind::Currency;
    v.m_varType = vt::Currency;
    v.m_u.i = units;
    return v;
}

Variant Variant::fromCurrency(double value)
{
    const double scaled = roundHalfEven(value * 10000.0);
    if (!std::isfinite(scaled) || scaled >= kTwo63 || scaled < -kTwo63)
        rangeError(floatToGeneral(value, u'.'), "Currency");
    return fromCurrencyUnits(static_cast<std::int64_t>(scaled));
}

Variant Variant::fromDateTime(double serial) noexcept
{
    Variant v;
    v.m_kind = VarKind::DateTime;
    v.m_varType = vt::Date;
    v.m_u.d = serial;
    return v;
}

Variant Variant::fromArray(VariantList items)
{
    Variant v;
    v.m_kind = VarKind::Array;
    v.m_varType = vt::Array;
    v.m_u.arr = new ArrayData;
    v.m_u.arr->items = std::move(items);
    return v;
}

Variant Variant::fromObject(void *object, const void *classTag) noexcept
{
    Variant v;
    v.m_kind = VarKind::Object;
    v.m_varType = vt::Object;
    v.m_u.obj.ptr = object;
    v.m_u.obj.cls = classTag;
    return v;
}

Variant::Variant(const Variant &other) : m_kind(VarKind::Unassigned), m_varType(vt::Empty)
{
    copyFrom(other);
}

Variant::Variant(Variant &&other) noexcept : m_kind(VarKind::Unassigned), m_varType(vt::Empty)
{
    moveFrom(std::move(other));
}

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other) {
        Variant tmp(other);
        destroy();
        moveFrom(std::move(tmp));
    }
    return *this;
}

Variant &Variant::operator=(Variant &&other) noexcept
{
    if (this != &other) {
        destroy();
        moveFrom(std::move(other));
    }
    return *this;
}

Variant::~Variant()
{
    destroy();
}

void Variant::destroy() noexcept
{
    if (m_kind == VarKind::String) {
        strAt(m_u.str)->~QString();
    } else if (m_kind == VarKind::Array) {
        if (m_u.arr->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_u.arr;
    }
    m_kind = VarKind::Unassigned;
    m_varType = vt::Empty;
    m_u.i = 0;
}

void Variant::copyFrom(const Variant &other)
{
    // Precondition: *this holds no resource.
    if (other.m_kind == VarKind::String) {
        new (m_u.str) QString(*strAt(other.m_u.str));
    } else if (other.m_kind == VarKind::Array) {
        m_u.arr = other.m_u.arr;
        m_u.arr->ref.fetch_add(1, std::memory_order_relaxed);
    } else {
        m_u = other.m_u;
    }
    m_kind = other.m_kind;
    m_varType = other.m_varType;
}

void Variant::moveFrom(Variant &&other) noexcept
{
    // Precondition: *this holds no resource.
    if (other.m_kind == VarKind::String) {
        new (m_u.str) QString(std::move(*strAt(other.m_u.str)));
        m_kind = other.m_kind;
        m_varType = other.m_varType;
        other.destroy();
        return;
    }
    m_u = other.m_u;
    m_kind = other.m_kind;
    m_varType = other.m_varType;
    other.m_kind = VarKind::Unassigned; // an Array's reference moved with the pointer
    other.m_varType = vt::Empty;
    other.m_u.i = 0;
}

void Variant::throwUInt64Range(std::uint64_t v)
{
    rangeError(QString::number(v), "Int64");
}

// ---------------------------------------------------------------- identity

void Variant::setVarType(std::uint16_t code)
{
    bool ok = false;
    switch (m_kind) {
    case VarKind::Integer:
        ok = isIntegerCode(code);
        break;
    case VarKind::Double:
        ok = code == vt::Double || code == vt::Single;
        break;
    case VarKind::String:
        ok = isStringCode(code);
        break;
    case VarKind::Unassigned:
        ok = code == vt::Empty;
        break;
    case VarKind::Null:
        ok = code == vt::Null;
        break;
    case VarKind::Currency:
        ok = code == vt::Currency;
        break;
    case VarKind::DateTime:
        ok = code == vt::Date;
        break;
    case VarKind::Boolean:
        ok = code == vt::Boolean;
        break;
    case VarKind::Object:
        ok = code == vt::Object;
        break;
    case VarKind::Array:
        ok = code == vt::Array;
        break;
    }
    if (!ok)
        fail(QStringLiteral("Type code %1 does not suit a %2 value")
                 .arg(QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper(),
                      kindName()));
    m_varType = code;
}

Variant Variant::withVarType(std::uint16_t code) const
{
    Variant v(*this);
    v.setVarType(code);
    return v;
}

QString Variant::kindName(VarKind kind)
{
    switch (kind) {
    case VarKind::Unassigned:
        return QStringLiteral("Unassigned");
    case VarKind::Null:
        return QStringLiteral("Null");
    case VarKind::Boolean:
        return QStringLiteral("Boolean");
    case VarKind::Integer:
        return QStringLiteral("Integer");
    case VarKind::Double:
        return QStringLiteral("Double");
    case VarKind::Currency:
        return QStringLiteral("Currency");
    case VarKind::DateTime:
        return QStringLiteral("TDateTime");
    case VarKind::String:
        return QStringLiteral("String");
    case VarKind::Array:
        return QStringLiteral("Array");
    case VarKind::Object:
        return QStringLiteral("Object");
    }
    return QStringLiteral("Unknown");
}

QString Variant::kindName() const
{
    return kindName(m_kind);
}

bool Variant::isNumeric() const noexcept
{
    return m_kind == VarKind::Integer || m_kind == VarKind::Double || m_kind == VarKind::Currency;
}

const QString &Variant::stringValue() const noexcept
{
    static const QString empty;
    return m_kind == VarKind::String ? *strAt(m_u.str) : empty;
}

// ---------------------------------------------------------------- arrays

qsizetype Variant::arrayLength() const
{
    return m_kind == VarKind::Array ? static_cast<qsizetype>(m_u.arr->items.size()) : 0;
}

const VariantList &Variant::arrayItems() const
{
    static const VariantList empty;
    return m_kind == VarKind::Array ? m_u.arr->items : empty;
}

const Variant &Variant::at(qsizetype index) const
{
    const qsizetype n = arrayLength();
    if (m_kind != VarKind::Array)
        fail(QStringLiteral("Cannot index a %1 value").arg(kindName()));
    if (index < 0 || index >= n)
        fail(QStringLiteral("Range check error: index %1 outside 0..%2").arg(index).arg(n - 1));
    return m_u.arr->items[static_cast<size_t>(index)];
}

Variant &Variant::itemRef(qsizetype index)
{
    at(index); // checks
    if (m_u.arr->ref.load(std::memory_order_acquire) != 1) {
        auto *copy = new ArrayData;
        copy->items = m_u.arr->items;
        if (m_u.arr->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_u.arr;
        m_u.arr = copy;
    }
    return m_u.arr->items[static_cast<size_t>(index)];
}

void Variant::setArrayLength(qsizetype length)
{
    if (length < 0)
        fail(QStringLiteral("Range check error: length %1").arg(length));
    if (m_kind != VarKind::Array) {
        *this = fromArray(VariantList(static_cast<size_t>(length)));
        return;
    }
    if (m_u.arr->ref.load(std::memory_order_acquire) != 1) {
        auto *copy = new ArrayData;
        copy->items = m_u.arr->items;
        if (m_u.arr->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_u.arr;
        m_u.arr = copy;
    }
    m_u.arr->items.resize(static_cast<size_t>(length));
}

// ---------------------------------------------------------------- conversions

Variant Variant::toNumber() const
{
    switch (m_kind) {
    case VarKind::Integer:
    case VarKind::Double:
    case VarKind::Currency:
        return *this;
    case VarKind::DateTime:
        return Variant(m_u.d);
    case VarKind::Unassigned:
        return fromInteger(0);
    case VarKind::String: {
        Variant out;
        if (!parseNumberText(stringValue(), out))
            fail(cannotConvert(*this, QStringLiteral("a number")));
        return out;
    }
    default:
        fail(cannotConvert(*this, QStringLiteral("a number")));
    }
}

double Variant::toDouble() const
{
    switch (m_kind) {
    case VarKind::Integer:
        return static_cast<double>(m_u.i);
    case VarKind::Double:
    case VarKind::DateTime:
        return m_u.d;
    case VarKind::Currency:
        return static_cast<double>(m_u.i) / 10000.0;
    case VarKind::Unassigned:
        return 0.0;
    case VarKind::String:
        return toNumber().toDouble();
    case VarKind::Null:
        fail(cannotConvert(*this, QStringLiteral("Double")));
    default:
        fail(cannotConvert(*this, QStringLiteral("a number")));
    }
}

static std::int64_t toInt64Named(const Variant &v, const char *target)
{
    switch (v.kind()) {
    case VarKind::Integer:
        return v.intValue();
    case VarKind::Double:
    case VarKind::DateTime:
        return doubleToInt64(v.doubleValue(), target);
    case VarKind::Currency:
        return currencyToInt64(v.currencyUnits());
    case VarKind::Unassigned:
        return 0;
    case VarKind::String:
        return toInt64Named(v.toNumber(), target);
    case VarKind::Null:
        fail(cannotConvert(v, QString::fromLatin1(target)));
    default:
        fail(cannotConvert(v, QStringLiteral("a number")));
    }
}

std::int64_t Variant::toInt64() const
{
    return toInt64Named(*this, "Int64");
}

std::int32_t Variant::toInteger() const
{
    const std::int64_t v = toInt64Named(*this, "Integer");
    if (v < INT32_MIN || v > INT32_MAX)
        rangeError(QString::number(v), "Integer");
    return static_cast<std::int32_t>(v);
}

std::int64_t Variant::toCurrencyUnits() const
{
    switch (m_kind) {
    case VarKind::Currency:
        return m_u.i;
    case VarKind::Integer: {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(m_u.i, std::int64_t(10000), &r))
            rangeError(QString::number(m_u.i), "Currency");
        return r;
    }
    case VarKind::Double:
    case VarKind::DateTime:
        return fromCurrency(m_u.d).m_u.i;
    case VarKind::Unassigned:
        return 0;
    case VarKind::String:
        return toNumber().toCurrencyUnits();
    case VarKind::Null:
        fail(cannotConvert(*this, QStringLiteral("Currency")));
    default:
        fail(cannotConvert(*this, QStringLiteral("a number")));
    }
}

bool Variant::toBoolean() const
{
    switch (m_kind) {
    case VarKind::Boolean:
        return m_u.b;
    case VarKind::Integer:
    case VarKind::Currency:
        return m_u.i != 0;
    case VarKind::Double:
    case VarKind::DateTime:
        return m_u.d != 0;
    case VarKind::Unassigned:
        return false;
    case VarKind::String: {
        bool b = false;
        if (textToBoolean(stringValue(), b))
            return b;
        break;
    }
    default:
        break;
    }
    fail(cannotConvert(*this, QStringLiteral("Boolean")));
}

double Variant::toDateTime(const FormatSettings &fs) const
{
    switch (m_kind) {
    case VarKind::DateTime:
    case VarKind::Double:
        return m_u.d;
    case VarKind::Integer:
        return static_cast<double>(m_u.i);
    case VarKind::Currency:
        return static_cast<double>(m_u.i) / 10000.0;
    case VarKind::Unassigned:
        return 0.0;
    case VarKind::String: {
        const QStringView t = QStringView(stringValue()).trimmed();
        TDateTime d = 0;
        if (TryStrToDateTime(t, d, fs) || tryParseIsoDateTime(t, d))
            return d;
        break;
    }
    default:
        break;
    }
    fail(cannotConvert(*this, QStringLiteral("TDateTime")));
}

QString Variant::toString(const FormatSettings &fs) const
{
    switch (m_kind) {
    case VarKind::Unassigned:
        return QString();
    case VarKind::Boolean:
        return BoolToStr(m_u.b);
    case VarKind::Integer:
        return QString::number(m_u.i);
    case VarKind::Double:
        return floatToGeneral(m_u.d, u'.', m_varType == vt::Single ? 7 : 15);
    case VarKind::Currency:
        return currencyToText(m_u.i, u'.');
    case VarKind::DateTime:
        return DateTimeToStr(m_u.d, fs);
    case VarKind::String:
        return stringValue();
    default:
        fail(cannotConvert(*this, QStringLiteral("String")));
    }
}

Variant Variant::convertTo(std::uint16_t code, const FormatSettings &fs) const
{
    if (code == vt::Empty)
        return Variant();
    if (code == vt::Null)
        return null();
    if (m_kind == VarKind::Null || m_kind == VarKind::Unassigned)
        return *this;
    if (isIntegerCode(code)) {
        const IntRange r = intRange(code);
        const std::int64_t v = toInt64Named(*this, r.name);
        if (v < r.lo || v > r.hi)
            rangeError(QString::number(v), r.name);
        Variant out = fromInteger(v);
        out.m_varType = code;
        return out;
    }
    if (isStringCode(code)) {
        Variant out(toString(fs));
        out.m_varType = code;
        return out;
    }
    switch (code) {
    case vt::Double:
        return Variant(toDouble());
    case vt::Single:
        return Variant(static_cast<float>(toDouble()));
    case vt::Currency:
        return fromCurrencyUnits(toCurrencyUnits());
    case vt::Date:
        return fromDateTime(toDateTime(fs));
    case vt::Boolean:
        return Variant(toBoolean());
    case vt::Object:
        if (m_kind == VarKind::Object)
            return *this;
        break;
    case vt::Array:
        if (m_kind == VarKind::Array)
            return *this;
        break;
    default:
        break;
    }
    fail(QStringLiteral("Cannot convert %1 to variant type %2")
             .arg(kindName(), QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper()));
}

QString varToStr(const Variant &v, const FormatSettings &fs)
{
    return v.isNull() ? QString() : v.toString(fs);
}

// ---------------------------------------------------------------- stored forms

QString Variant::toTypedText(const FormatSettings &fs) const
{
    switch (m_kind) {
    case VarKind::Unassigned:
    case VarKind::Null:
        return QString();
    case VarKind::Double:
        return floatToGeneral(m_u.d, fs.DecimalSeparator, m_varType == vt::Single ? 7 : 15);
    case VarKind::Currency:
        return CurrToStr(m_u.i, fs);
    default:
        return toString(fs);
    }
}

Variant Variant::fromTypedText(std::uint16_t code, QStringView text, const FormatSettings &fs)
{
    if (isStringCode(code)) {
        Variant out(text.toString());
        out.m_varType = code;
        return out;
    }
    if (isIntegerCode(code)) {
        std::int64_t v = 0;
        if (!TryStrToInt64(text, v))
            fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
        const IntRange r = intRange(code);
        if (v < r.lo || v > r.hi)
            rangeError(QString::number(v), r.name);
        Variant out = fromInteger(v);
        out.m_varType = code;
        return out;
    }
    switch (code) {
    case vt::Empty:
        return Variant();
    case vt::Null:
        return null();
    case vt::Double:
        return Variant(StrToFloat(text, fs));
    case vt::Single:
        return Variant(static_cast<float>(StrToFloat(text, fs)));
    case vt::Currency:
        return fromCurrencyUnits(StrToCurr(text, fs));
    case vt::Date:
        return fromDateTime(StrToDateTime(text, fs));
    case vt::Boolean:
        return Variant(StrToBool(text));
    default:
        break;
    }
    fail(QStringLiteral("Cannot convert '%1' to variant type %2")
             .arg(text, QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper()));
}

QString Variant::toXmlText(const FormatSettings &fs) const
{
    if (m_kind == VarKind::Null)
        return QStringLiteral("NULL");
    if (m_kind == VarKind::Unassigned)
        return QStringLiteral("UNASSIGNED");
    return QStringLiteral("VT%1,").arg(
               QStringLiteral("%1").arg(m_varType, 4, 16, QLatin1Char('0')).toUpper())
        + toTypedText(fs);
}

Variant Variant::fromXmlText(QStringView text, const FormatSettings &fs)
{
    if (text == u"NULL")
        return null();
    if (text == u"UNASSIGNED")
        return Variant();
    // An empty text value is written as "VT0102," (7 characters); it is read back as the empty
    // text rather than as the literal marker.
    if (text.size() >= 7 && text.startsWith(u"VT") && text[6] == u',') {
        bool ok = false;
        const uint code = text.mid(2, 4).toUInt(&ok, 16);
        bool hex = ok;
        for (qsizetype i = 2; i < 6; ++i)
            hex = hex && isxdigit(text[i].unicode() < 128 ? text[i].toLatin1() : 'g');
        if (hex)
            return fromTypedText(static_cast<std::uint16_t>(code), text.mid(7), fs);
    }
    return Variant(text.toString());
}

// ---------------------------------------------------------------- identity and diagnostics

bool Variant::identical(const Variant &other) const noexcept
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case VarKind::Unassigned:
    case VarKind::Null:
        return true;
    case VarKind::Boolean:
        return m_u.b == other.m_u.b;
    case VarKind::Integer:
    case VarKind::Currency:
        return m_u.i == other.m_u.i;
    case VarKind::Double:
    case VarKind::DateTime:
        return m_u.d == other.m_u.d || (std::isnan(m_u.d) && std::isnan(other.m_u.d));
    case VarKind::String:
        return stringValue() == other.stringValue();
    case VarKind::Object:
        return m_u.obj.ptr == other.m_u.obj.ptr && m_u.obj.cls == other.m_u.obj.cls;
    case VarKind::Array: {
        if (m_u.arr == other.m_u.arr)
            return true;
        const auto &a = m_u.arr->items;
        const auto &b = other.m_u.arr->items;
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!a[i].identical(b[i]))
                return false;
        return true;
    }
    }
    return false;
}

QString Variant::debugText() const
{
    switch (m_kind) {
    case VarKind::Unassigned:
        return QStringLiteral("Unassigned");
    case VarKind::Null:
        return QStringLiteral("Null");
    case VarKind::String:
        return QStringLiteral("String('%1')").arg(stringValue());
    case VarKind::Object:
        return isNil()
            ? QStringLiteral("nil")
            : QStringLiteral("Object(0x%1)").arg(reinterpret_cast<quintptr>(m_u.obj.ptr), 0, 16);
    case VarKind::Array: {
        QStringList parts;
        for (const Variant &v : m_u.arr->items)
            parts << v.debugText();
        return QStringLiteral("Array[%1]").arg(parts.join(QStringLiteral(", ")));
    }
    case VarKind::Double:
        return QStringLiteral("Double(%1)").arg(floatToGeneral(m_u.d, u'.', 17));
    case VarKind::DateTime:
        return QStringLiteral("TDateTime(%1)").arg(floatToGeneral(m_u.d, u'.', 17));
    default:
        return QStringLiteral("%1(%2)").arg(kindName(), toString());
    }
}

std::ostream &operator<<(std::ostream &os, const Variant &v)
{
    return os << v.debugText().toStdString();
}

// ---------------------------------------------------------------- operators

namespace {

enum class Op { Add, Sub, Mul };

[[noreturn]] void overflow()
{
    fail(QStringLiteral("Integer overflow"));
}

double checkedDouble(double r)
{
    if (std::isinf(r))
        fail(QStringLiteral("Floating point overflow"));
    return r;
}

std::int64_t intOp(Op op, std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    bool ovf = false;
    switch (op) {
    case Op::Add:
        ovf = __builtin_add_overflow(a, b, &r);
        break;
    case Op::Sub:
        ovf = __builtin_sub_overflow(a, b, &r);
        break;
    case Op::Mul:
        ovf = __builtin_mul_overflow(a, b, &r);
        break;
    }
    if (ovf)
        overflow();
    return r;
}

std::int64_t currencyMul(std::int64_t a, std::int64_t b)
{
    const __int128 p = static_cast<__int128>(a) * b;
    __int128 q = p / 10000;
    __int128 rem = p % 10000;
    if (rem < 0)
        rem = -rem;
    if (rem > 5000 || (rem == 5000 && (q % 2 != 0)))
        q += p < 0 ? -1 : 1;
    if (q > INT64_MAX || q < INT64_MIN)
        fail(QStringLiteral("Currency overflow"));
    return static_cast<std::int64_t>(q);
}

std::int64_t currencyOp(Op op, std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    bool ovf = false;
    switch (op) {
    case Op::Add:
        ovf = __builtin_add_overflow(a, b, &r);
        break;
    case Op::Sub:
        ovf = __builtin_sub_overflow(a, b, &r);
        break;
    case Op::Mul:
        return currencyMul(a, b);
    }
    if (ovf)
        fail(QStringLiteral("Currency overflow"));
    return r;
}

// Operand of arithmetic after the implicit conversions: Integer, Double, Currency or DateTime.
Variant arithOperand(const Variant &v)
{
    if (v.isDateTime())
        return v;
    return v.toNumber(); // Unassigned -> 0, String parsed, Boolean/Array/Object -> error
}

Variant arith(Op op, const Variant &a0, const Variant &b0)
{
    if (a0.isNull() || b0.isNull())
        return Variant::null();
    const Variant a = arithOperand(a0);
    const Variant b = arithOperand(b0);
    const VarKind ka = a.kind();
    const VarKind kb = b.kind();

    if (ka == VarKind::DateTime || kb == VarKind::DateTime) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        double r = 0;
        switch (op) {
        case Op::Add:
            r = x + y;
            break;
        case Op::Sub:
            r = x - y;
            break;
        case Op::Mul:
            r = x * y;
            break;
        }
        r = checkedDouble(r);
        const bool dateResult
            = (op == Op::Add && (ka == VarKind::DateTime) != (kb == VarKind::DateTime))
            || (op == Op::Sub && ka == VarKind::DateTime && kb != VarKind::DateTime);
        return dateResult ? Variant::fromDateTime(r) : Variant(r);
    }
    if (ka == VarKind::Integer && kb == VarKind::Integer)
        return Variant::fromInteger(intOp(op, a.intValue(), b.intValue()));
    if (ka == VarKind::Double || kb == VarKind::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        switch (op) {
        case Op::Add:
            return Variant(checkedDouble(x + y));
        case Op::Sub:
            return Variant(checkedDouble(x - y));
        case Op::Mul:
            return Variant(checkedDouble(x * y));
        }
    }
    // Currency with Currency or Integer.
    if (op == Op::Mul) {
        if (ka == VarKind::Currency && kb == VarKind::Currency)
            return Variant::fromCurrencyUnits(currencyMul(a.currencyUnits(), b.currencyUnits()));
        const std::int64_t units = ka == VarKind::Currency ? a.currencyUnits() : b.currencyUnits();
        const std::int64_t factor = ka == VarKind::Currency ? b.intValue() : a.intValue();
        std::int64_t r = 0;
        if (__builtin_mul_overflow(units, factor, &r))
            fail(QStringLiteral("Currency overflow"));
        return Variant::fromCurrencyUnits(r);
    }
    return Variant::fromCurrencyUnits(currencyOp(op, a.toCurrencyUnits(), b.toCurrencyUnits()));
}

} // namespace

Variant varAdd(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    if ((a.isString() && (b.isString() || b.isUnassigned())) || (b.isString() && a.isUnassigned()))
        return Variant(a.toString(fs) + b.toString(fs));
    if (a.isUnassigned() && b.isUnassigned())
        return Variant::fromInteger(0);
    return arith(Op::Add, a, b);
}

Variant varSub(const Variant &a, const Variant &b, const FormatSettings &)
{
    return arith(Op::Sub, a, b);
}

Variant varMul(const Variant &a, const Variant &b)
{
    return arith(Op::Mul, a, b);
}

Variant varDivide(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const double y = arithOperand(b).toDouble();
    const double x = arithOperand(a).toDouble();
    if (y == 0)
        fail(QStringLiteral("Division by zero"));
    return Variant(checkedDouble(x / y));
}

Variant varIntDiv(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const std::int64_t x = a.toInt64();
    const std::int64_t y = b.toInt64();
    if (y == 0)
        fail(QStringLiteral("Division by zero"));
    if (x == INT64_MIN && y == -1)
        overflow();
    return Variant::fromInteger(x / y);
}

Variant varMod(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const std::int64_t x = a.toInt64();
    const std::int64_t y = b.toInt64();
    if (y == 0)
        fail(QStringLiteral("Division by zero"));
    if (y == -1)
        return Variant::fromInteger(0);
    return Variant::fromInteger(x % y);
}

Variant varNegate(const Variant &a)
{
    if (a.isNull())
        return a;
    const Variant v = arithOperand(a);
    switch (v.kind()) {
    case VarKind::Integer:
        if (v.intValue() == INT64_MIN)
            overflow();
        return Variant::fromInteger(-v.intValue());
    case VarKind::Currency:
        if (v.currencyUnits() == INT64_MIN)
            fail(QStringLiteral("Currency overflow"));
        return Variant::fromCurrencyUnits(-v.currencyUnits());
    case VarKind::DateTime:
        return Variant::fromDateTime(-v.dateTimeValue());
    default:
        return Variant(-v.doubleValue());
    }
}

namespace {

bool isBooleanLike(const Variant &v)
{
    if (v.isBoolean())
        return true;
    if (v.isString()) {
        const QStringView t = QStringView(v.stringValue()).trimmed();
        return t.compare(u"True", Qt::CaseInsensitive) == 0
            || t.compare(u"False", Qt::CaseInsensitive) == 0;
    }
    return false;
}

enum class LogicOp { And, Or, Xor };

Variant logic(LogicOp op, const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        fail(QStringLiteral("Cannot convert Null to Boolean"));
    const bool logical
        = (isBooleanLike(a) || a.isUnassigned()) && (isBooleanLike(b) || b.isUnassigned());
    if (logical || a.isBoolean() || b.isBoolean()) {
        const bool x = a.toBoolean();
        const bool y = b.toBoolean();
        switch (op) {
        case LogicOp::And:
            return Variant(x && y);
        case LogicOp::Or:
            return Variant(x || y);
        case LogicOp::Xor:
            return Variant(x != y);
        }
    }
    const std::int64_t x = a.toInt64();
    const std::int64_t y = b.toInt64();
    switch (op) {
    case LogicOp::And:
        return Variant::fromInteger(x & y);
    case LogicOp::Or:
        return Variant::fromInteger(x | y);
    case LogicOp::Xor:
        return Variant::fromInteger(x ^ y);
    }
    return Variant();
}

} // namespace

Variant varNot(const Variant &a)
{
    if (a.isNull())
        fail(QStringLiteral("Cannot convert Null to Boolean"));
    if (isBooleanLike(a) || a.isUnassigned())
        return Variant(!a.toBoolean());
    return Variant::fromInteger(~a.toInt64());
}

Variant varAnd(const Variant &a, const Variant &b)
{
    return logic(LogicOp::And, a, b);
}
Variant varOr(const Variant &a, const Variant &b)
{
    return logic(LogicOp::Or, a, b);
}
Variant varXor(const Variant &a, const Variant &b)
{
    return logic(LogicOp::Xor, a, b);
}

Variant varShl(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const auto x = static_cast<std::uint64_t>(a.toInt64());
    const std::int64_t n = b.toInt64() & 63;
    return Variant::fromInteger(static_cast<std::int64_t>(x << n));
}

Variant varShr(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const auto x = static_cast<std::uint64_t>(a.toInt64());
    const std::int64_t n = b.toInt64() & 63;
    return Variant::fromInteger(static_cast<std::int64_t>(x >> n));
}

// ---------------------------------------------------------------- comparisons

namespace {

[[noreturn]] void cannotCompare(const Variant &a, const Variant &b)
{
    fail(QStringLiteral("Cannot compare %1 with %2").arg(a.kindName(), b.kindName()));
}

template<typename T> int cmp3(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

int compareUtf16(const QString &x, const QString &y)
{
    const qsizetype n = std::min(x.size(), y.size());
    const auto *px = x.utf16();
    const auto *py = y.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (px[i] != py[i])
            return px[i] < py[i] ? -1 : 1;
    return cmp3(x.size(), y.size());
}

// Exact ordering of two numbers of the kinds Integer, Double, Currency, DateTime.
int compareNumbers(const Variant &a, const Variant &b)
{
    const VarKind ka = a.kind();
    const VarKind kb = b.kind();
    if (ka == VarKind::Integer && kb == VarKind::Integer)
        return cmp3(a.intValue(), b.intValue());
    if (ka == VarKind::Currency && kb == VarKind::Currency)
        return cmp3(a.currencyUnits(), b.currencyUnits());
    if ((ka == VarKind::Currency || ka == VarKind::Integer)
        && (kb == VarKind::Currency || kb == VarKind::Integer)) {
        const __int128 x = ka == VarKind::Currency ? __int128(a.currencyUnits())
                                                   : __int128(a.intValue()) * 10000;
        const __int128 y = kb == VarKind::Currency ? __int128(b.currencyUnits())
                                                   : __int128(b.intValue()) * 10000;
        return cmp3(x, y);
    }
    // At least one binary floating value: long double holds every int64 exactly.
    auto asLong = [](const Variant &v) -> long double {
        switch (v.kind()) {
        case VarKind::Integer:
            return static_cast<long double>(v.intValue());
        case VarKind::Currency:
            return static_cast<long double>(v.currencyUnits()) / 10000.0L;
        default:
            return static_cast<long double>(v.doubleValue());
        }
    };
    return cmp3(asLong(a), asLong(b));
}

bool isNumberLike(const Variant &v)
{
    return v.isNumeric() || v.isDateTime();
}

int compareValues(const Variant &a0, const Variant &b0, const FormatSettings &fs)
{
    Variant a = a0;
    Variant b = b0;
    if (a.isArray() || b.isArray() || a.isObject() || b.isObject())
        cannotCompare(a0, b0);
    // Unassigned takes the neutral value of the other side's kind.
    auto neutral = [](const Variant &other) {
        if (other.isString())
            return Variant(QString());
        if (other.isBoolean())
            return Variant(false);
        return Variant::fromInteger(0);
    };
    if (a.isUnassigned() && b.isUnassigned())
        return 0;
    if (a.isUnassigned())
        a = neutral(b);
    if (b.isUnassigned())
        b = neutral(a);

    if (a.isBoolean() || b.isBoolean()) {
        if (a.isBoolean() && b.isBoolean())
            return cmp3(int(a.boolValue()), int(b.boolValue()));
        cannotCompare(a0, b0);
    }
    if (a.isString() && b.isString())
        return compareUtf16(a.stringValue(), b.stringValue());
    if (a.isString())
        a = b.isDateTime() ? Variant::fromDateTime(a.toDateTime(fs)) : a.toNumber();
    if (b.isString())
        b = a.isDateTime() ? Variant::fromDateTime(b.toDateTime(fs)) : b.toNumber();
    if (isNumberLike(a) && isNumberLike(b))
        return compareNumbers(a, b);
    cannotCompare(a0, b0);
}

} // namespace

bool varEqual(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isObject() || b.isObject()) {
        if (a.isObject() && b.isObject())
            return a.objectPointer() == b.objectPointer();
        const Variant &other = a.isObject() ? b : a;
        const Variant &obj = a.isObject() ? a : b;
        if (other.isUnassigned())
            return obj.isNil();
        cannotCompare(a, b);
    }
    return compareValues(a, b, fs) == 0;
}

bool varNotEqual(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    return !varEqual(a, b, fs);
}

bool varLess(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    if (a.isNull() || b.isNull())
        return false;
    return compareValues(a, b, fs) < 0;
}

bool varLessEqual(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    if (a.isNull() || b.isNull())
        return false;
    return compareValues(a, b, fs) <= 0;
}

bool varGreater(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    if (a.isNull() || b.isNull())
        return false;
    return compareValues(a, b, fs) > 0;
}

bool varGreaterEqual(const Variant &a, const Variant &b, const FormatSettings &fs)
{
    if (a.isNull() || b.isNull())
        return false;
    return compareValues(a, b, fs) >= 0;
}

} // namespace platform::rtl
