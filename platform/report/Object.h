#pragma once

// The layout's object model: reflected classes whose property tables drive the XML reader and
// writer, the designer's grid and the script binding. Each class declares a typed member per
// property; the member's default lives only in the property table and is applied on creation.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace rpt {

using Value = QVariant; // null, bool, qint64, double, QString, QDateTime, QByteArray

class Object;
class Layout;

// A value that a property cannot take; the message names the value and the property.
class PropertyError : public std::runtime_error
{
public:
    explicit PropertyError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class PropKind {
    Bool,
    Int,
    Real,
    Length,
    Millimetres,
    Points,
    String,
    Text,
    Expression,
    Color,
    Enum,
    Set,
    Event,
    Ref
};

// Member names of an enumeration or set; index i is the member's value (sets: bit i).
struct EnumInfo
{
    std::vector<QString> names;
    int indexOf(QStringView name) const; // case-sensitive; -1 when unknown
};

namespace propflag {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t DesignOnly = 1;
inline constexpr uint32_t NotStored = 2;
inline constexpr uint32_t Required = 4;
} // namespace propflag

struct PropInfo
{
    std::string_view name; // compound values dotted: "Font.Size", "Frame.Lines"
    PropKind kind;
    Value def; // never written
    const EnumInfo *names = nullptr; // Enum and Set
    Value (*get)(const Object &) = nullptr;
    void (*set)(Object &, const Value &) = nullptr; // throws PropertyError
    uint32_t flags = propflag::None;
    // Whether the property is written at all for this object (e.g. paper size in millimetres only
    // for custom paper); nullptr = written when it differs from the default.
    bool (*stored)(const Object &) = nullptr;
    // Int: the range of the member that holds the value, and the only values that mean
    // something when the list is not empty (Rotation: 0, 90, 180, 270). A text outside them is
    // refused when read, never truncated.
    qint64 minValue = std::numeric_limits<qint64>::min();
    qint64 maxValue = std::numeric_limits<qint64>::max();
    std::span<const qint64> choices = {};
};

struct ClassInfo
{
    std::string_view name; // element name
    const ClassInfo *base = nullptr;
    std::unique_ptr<Object> (*create)() = nullptr; // nullptr for abstract classes
    std::span<const PropInfo> props; // base first, events last
    bool (*accepts)(const ClassInfo &child) = nullptr;

    bool inherits(const ClassInfo &other) const;
    const PropInfo *find(std::string_view prop) const;
};

// A class by its element name, DialogPage included.
const ClassInfo *findClass(QStringView elementName);
// Every class of report objects (the script binds them, the designer offers them); the kept
// DialogPage is not one of them.
std::span<const ClassInfo *const> allClasses();

class Object
{
public:
    virtual ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    virtual const ClassInfo &classInfo() const = 0;
    bool is(const ClassInfo &c) const { return &classInfo() == &c; }
    bool inherits(const ClassInfo &c) const { return classInfo().inherits(c); }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    Object *parent() const { return m_parent; }
    Layout *layout() const;
    // "Page1/MasterData1/Memo3": the names from the page down, for messages.
    QString path() const;

    std::span<const std::unique_ptr<Object>> children() const { return m_children; }
    // Throws PropertyError when this class does not hold the child's class.
    Object &insert(std::unique_ptr<Object> child, int index = -1);
    std::unique_ptr<Object> take(Object &child);

    // Reflection; unknown names throw PropertyError.
    Value get(std::string_view prop) const;
    void set(std::string_view prop, const Value &value);
    bool isDefault(std::string_view prop) const;
    void reset(std::string_view prop);
    // Deep copy of this object and its children.
    std::unique_ptr<Object> clone() const;

protected:
    Object() = default;
    // Applies every default of the class table; called by each concrete class's factory.
    void applyDefaults();
    // Copies state that is not in the property table (a dialog page's kept XML) into a clone.
    virtual void cloneInto(Object &) const { }

private:
    friend class Layout;
    QString m_name;
    Object *m_parent = nullptr;
    Layout *m_layout = nullptr; // set on the root only
    std::vector<std::unique_ptr<Object>> m_children;
};

// Value equality as the writer sees it (a property is default when its value equals def).
bool sameValue(const PropInfo &p, const Value &a, const Value &b);
// The stored text of a value and its parse (parse throws PropertyError naming the property).
QString valueToText(const PropInfo &p, const Value &v);
Value valueFromText(const PropInfo &p, QStringView text);
// "#RRGGBB", "#AARRGGBB" or "none" <-> QColor (invalid = none).
QString colorToText(const QColor &c);
bool colorFromText(QStringView text, QColor *out);
// "." decimal point, at most 4 decimals, no trailing zeros.
QString numberToText(double v);

} // namespace rpt
