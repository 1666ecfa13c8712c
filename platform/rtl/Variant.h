#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include <QString>
#include <QStringView>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlError.h"

namespace platform::rtl {

// Variant type codes as the stored formats write them ("VT0102,..."). The kind of a Variant is
// one of the codes marked "kind"; the others survive as Variant::varType() of a value of the
// matching kind.
namespace vt {
inline constexpr std::uint16_t Empty = 0x0000; // kind Unassigned
inline constexpr std::uint16_t Null = 0x0001; // kind Null
inline constexpr std::uint16_t SmallInt = 0x0002;
inline constexpr std::uint16_t Integer = 0x0003; // kind Integer
inline constexpr std::uint16_t Single = 0x0004;
inline constexpr std::uint16_t Double = 0x0005; // kind Double
inline constexpr std::uint16_t Currency = 0x0006; // kind Currency
inline constexpr std::uint16_t Date = 0x0007; // kind DateTime
inline constexpr std::uint16_t OleStr = 0x0008;
inline constexpr std::uint16_t Boolean = 0x000B; // kind Boolean
inline constexpr std::uint16_t Object = 0x000D; // kind Object
inline constexpr std::uint16_t ShortInt = 0x0010;
inline constexpr std::uint16_t Byte = 0x0011;
inline constexpr std::uint16_t Word = 0x0012;
inline constexpr std::uint16_t LongWord = 0x0013;
inline constexpr std::uint16_t Int64 = 0x0014;
inline constexpr std::uint16_t UInt64 = 0x0015;
inline constexpr std::uint16_t AnsiString = 0x0100;
inline constexpr std::uint16_t UString = 0x0102; // kind String
inline constexpr std::uint16_t Array = 0x200C; // kind Array (array of Variant)
} // namespace vt

enum class VarKind : std::uint16_t {
    Unassigned = 0,
    Null = 1,
    Integer = 3,
    Double = 5,
    Currency = 6,
    DateTime = 7,
    Boolean = 11,
    Object = 13,
    String = 256,
    Array = 8204,
};

class Variant;
using VariantList = std::vector<Variant>;

// The one dynamic value of the system, shared by the script engine, the expression evaluator, the
// SQL layer and the report XML. Scalars live inline (no heap); strings are shared QStrings;
// arrays are copy-on-write.
class Variant
{
public:
    // ---- construction ----
    Variant() noexcept : m_kind(VarKind::Unassigned), m_varType(vt::Empty) { m_u.i = 0; }
    Variant(bool b) noexcept : m_kind(VarKind::Boolean), m_varType(vt::Boolean) { m_u.b = b; }
    template<std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
        Variant(T v)
        : Variant(fromInteger(checkedInt64(v)))
    {
    }
    Variant(double d) noexcept : m_kind(VarKind::Double), m_varType(vt::Double) { m_u.d = d; }
    Variant(float f) noexcept : m_kind(VarKind::Double), m_varType(vt::Single) { m_u.d = f; }
    Variant(const QString &s);
    Variant(QString &&s) noexcept;
    Variant(QStringView s) : Variant(s.toString()) { }
    Variant(const char16_t *s) : Variant(QString::fromUtf16(s)) { }
    Variant(const char *utf8) : Variant(QString::fromUtf8(utf8)) { }
    Variant(QLatin1String s) : Variant(QString(s)) { }
    Variant(const QChar &c) : Variant(QString(c)) { }
    // Pointers would otherwise silently become Booleans; host objects go through fromObject.
    template<typename T> Variant(T *) = delete;

    static Variant unassigned() noexcept { return Variant(); }
    static Variant null() noexcept;
    // Integer kind; varType 3 when the value fits 32 bits, else 20.
    static Variant fromInteger(std::int64_t v) noexcept;
    static Variant fromDouble(double d) noexcept { return Variant(d); }
    // Currency from its scaled units (value x 10^4).
    static Variant fromCurrencyUnits(std::int64_t units) noexcept;
    // Currency from a double, rounded half-even to 4 places; out of range -> EVariantError.
    static Variant fromCurrency(double value);
    static Variant fromDateTime(double serial) noexcept;
    static Variant fromString(QString s) noexcept { return Variant(std::move(s)); }
    static Variant fromArray(VariantList items);
    // Host object reference; classTag identifies the host class (opaque to this layer).
    static Variant fromObject(void *object, const void *classTag) noexcept;
    // The script's nil: Object kind without a pointer.
    static Variant nil() noexcept { return fromObject(nullptr, nullptr); }

    Variant(const Variant &other);
    Variant(Variant &&other) noexcept;
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept;
    ~Variant();

    // ---- identity ----
    VarKind kind() const noexcept { return m_kind; }
    // The type code written to stored forms; preserved by copies. Defaults to the kind's code
    // (Integer: 3 or 20 by range).
    std::uint16_t varType() const noexcept { return m_varType; }
    // Sets a code compatible with the kind (e.g. 0x0100 or 0x0008 on a String, 0x0002 or 0x0014
    // on an Integer, 0x0004 on a Double); an incompatible code throws EVariantError.
    void setVarType(std::uint16_t code);
    Variant withVarType(std::uint16_t code) const;
    // "Unassigned", "Null", "Boolean", "Integer", "Double", "Currency", "TDateTime", "String",
    // "Array", "Object": the names used in error texts.
    QString kindName() const;
    static QString kindName(VarKind kind);

    bool isUnassigned() const noexcept { return m_kind == VarKind::Unassigned; }
    bool isEmpty() const noexcept { return isUnassigned(); }
    bool isNull() const noexcept { return m_kind == VarKind::Null; }
    bool isBoolean() const noexcept { return m_kind == VarKind::Boolean; }
    bool isInteger() const noexcept { return m_kind == VarKind::Integer; }
    bool isDouble() const noexcept { return m_kind == VarKind::Double; }
    bool isCurrency() const noexcept { return m_kind == VarKind::Currency; }
    bool isDateTime() const noexcept { return m_kind == VarKind::DateTime; }
    bool isString() const noexcept { return m_kind == VarKind::String; }
    bool isArray() const noexcept { return m_kind == VarKind::Array; }
    bool isObject() const noexcept { return m_kind == VarKind::Object; }
    bool isNil() const noexcept { return m_kind == VarKind::Object && m_u.obj.ptr == nullptr; }
    // Integer, Double or Currency (DateTime is not a number kind, though it converts to one).
    bool isNumeric() const noexcept;

    // ---- raw payload (precondition: the matching kind; otherwise the result is meaningless) ----
    bool boolValue() const noexcept { return m_u.b; }
    std::int64_t intValue() const noexcept { return m_u.i; }
    double doubleValue() const noexcept { return m_u.d; }
    std::int64_t currencyUnits() const noexcept { return m_u.i; }
    double dateTimeValue() const noexcept { return m_u.d; }
    const QString &stringValue() const noexcept;
    void *objectPointer() const noexcept { return m_u.obj.ptr; }
    const void *objectClass() const noexcept { return m_u.obj.cls; }

    // ---- arrays (0-based; copy-on-write) ----
    qsizetype arrayLength() const; // also 0 for non-arrays
    const VariantList &arrayItems() const;
    const Variant &at(qsizetype index) const; // out of range -> EVariantError
    Variant &itemRef(qsizetype index); // detaches; out of range -> EVariantError
    void setArrayLength(qsizetype length); // makes this an Array when it is not one

    // ---- conversions (throw EVariantError with the user-visible texts) ----
    // Integer, Double or Currency; a DateTime passes as Double. Strings are trimmed and parsed with
    // "." ("Cannot convert 'abc' to a number"); Unassigned -> Integer 0; Boolean, Null, Array,
    // Object -> error.
    Variant toNumber() const;
    double toDouble() const;
    // Rounded half-even from Double/Currency; "Range check error: ... does not fit Int64".
    std::int64_t toInt64() const;
    // 32-bit, range-checked: "Range check error: 3000000000 does not fit Integer".
    std::int32_t toInteger() const;
    std::int64_t toCurrencyUnits() const;
    bool toBoolean() const;
    double toDateTime(const FormatSettings &fs = FormatSettings::defaults()) const;
    // The implicit text form: numbers with "." (15 significant digits), dates with the settings'
    // short date (+ long time when there is a time part), True/False, Unassigned ''. Null -> error.
    QString toString(const FormatSettings &fs = FormatSettings::defaults()) const;
    // Converts to the kind of a type code (e.g. 0x0003 -> Integer, 0x0102 -> String) keeping the
    // code as varType; Null and Unassigned stay as they are.
    Variant convertTo(std::uint16_t code,
                      const FormatSettings &fs = FormatSettings::defaults()) const;

    // ---- stored (report XML) forms ----
    // The value text of the stored variant form: numbers with the settings' decimal separator,
    // dates as short date (+ long time when not midnight), Booleans True/False, strings as is.
    QString toTypedText(const FormatSettings &fs) const;
    // Converts stored value text to the type given by a code; the code is kept as varType.
    static Variant fromTypedText(std::uint16_t code, QStringView text, const FormatSettings &fs);
    // "NULL", "UNASSIGNED", or "VT" + four upper-case hex digits of varType() + "," + text.
    QString toXmlText(const FormatSettings &fs) const;
    // The reverse: "NULL" -> Null, "UNASSIGNED" -> Unassigned, "VTxxxx,text" (at least 8
    // characters, "," seventh) -> fromTypedText; any other text -> a String.
    static Variant fromXmlText(QStringView text, const FormatSettings &fs);

    // Same kind and same value (strings compared exactly, doubles by value, objects by pointer);
    // the varType is not compared. This is not the script's "=" (see varEqual).
    bool identical(const Variant &other) const noexcept;
    friend bool operator==(const Variant &a, const Variant &b) noexcept { return a.identical(b); }

    // For diagnostics and test output: Integer(3), String('x'), Null, ...
    QString debugText() const;

    template<std::integral T> static std::int64_t checkedInt64(T v)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (v > static_cast<T>(INT64_MAX))
                throwUInt64Range(static_cast<std::uint64_t>(v));
        }
        return static_cast<std::int64_t>(v);
    }

private:
    struct ArrayData;
    [[noreturn]] static void throwUInt64Range(std::uint64_t v);
    void destroy() noexcept;
    void copyFrom(const Variant &other);
    void moveFrom(Variant &&other) noexcept;

    union Payload {
        bool b;
        std::int64_t i;
        double d;
        struct
        {
            void *ptr;
            const void *cls;
        } obj;
        ArrayData *arr;
        alignas(QString) unsigned char str[sizeof(QString)];
    } m_u;
    VarKind m_kind;
    std::uint16_t m_varType;
};

static_assert(sizeof(Variant) <= 32, "Variant must stay within 32 bytes");

std::ostream &operator<<(std::ostream &os, const Variant &v);

// VarToStr: Null -> '', everything else as toString.
QString varToStr(const Variant &v, const FormatSettings &fs = FormatSettings::defaults());

// ---- operators with the script semantics (Null propagation, Unassigned as 0/''/False) ----
Variant varAdd(const Variant &a, const Variant &b,
               const FormatSettings &fs = FormatSettings::defaults());
Variant varSub(const Variant &a, const Variant &b,
               const FormatSettings &fs = FormatSettings::defaults());
Variant varMul(const Variant &a, const Variant &b);
Variant varDivide(const Variant &a, const Variant &b); // "/": always Double
Variant varIntDiv(const Variant &a, const Variant &b); // div
Variant varMod(const Variant &a, const Variant &b); // mod, sign of the dividend
Variant varNegate(const Variant &a);
Variant varNot(const Variant &a); // logical on Boolean, bitwise on integers
Variant varAnd(const Variant &a, const Variant &b);
Variant varOr(const Variant &a, const Variant &b);
Variant varXor(const Variant &a, const Variant &b);
Variant varShl(const Variant &a, const Variant &b);
Variant varShr(const Variant &a, const Variant &b);

// Comparisons: "=" is True for two Nulls only; ordering with a Null is False; objects compare by
// identity and only for (in)equality; mismatched kinds -> "Cannot compare Boolean with String".
bool varEqual(const Variant &a, const Variant &b,
              const FormatSettings &fs = FormatSettings::defaults());
bool varNotEqual(const Variant &a, const Variant &b,
                 const FormatSettings &fs = FormatSettings::defaults());
bool varLess(const Variant &a, const Variant &b,
             const FormatSettings &fs = FormatSettings::defaults());
bool varLessEqual(const Variant &a, const Variant &b,
                  const FormatSettings &fs = FormatSettings::defaults());
bool varGreater(const Variant &a, const Variant &b,
                const FormatSettings &fs = FormatSettings::defaults());
bool varGreaterEqual(const Variant &a, const Variant &b,
                     const FormatSettings &fs = FormatSettings::defaults());

inline Variant operator+(const Variant &a, const Variant &b)
{
    return varAdd(a, b);
}
inline Variant operator-(const Variant &a, const Variant &b)
{
    return varSub(a, b);
}
inline Variant operator*(const Variant &a, const Variant &b)
{
    return varMul(a, b);
}
inline Variant operator/(const Variant &a, const Variant &b)
{
    return varDivide(a, b);
}
inline Variant operator-(const Variant &a)
{
    return varNegate(a);
}

} // namespace platform::rtl
