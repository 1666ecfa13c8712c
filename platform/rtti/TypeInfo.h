#pragma once

// Explicit property descriptor tables: what a published-property system would give, written
// out once per class. The report XML writer and reader, the designer's inspector and the generic
// forms walk these tables instead of knowing the classes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/rtl/Variant.h"

namespace platform::rtti {

class TPersistent;
class TCollection;
class ClassInfo;

enum class PropKind {
    Integer, // 8- to 32-bit ordinals
    Int64,
    Float, // Single, Double, Extended
    Currency,
    DateTime,
    String,
    Boolean,
    Enumeration,
    Set,
    Variant,
    Class, // object-typed, not a collection
    Collection, // object-typed whose declared class is a TCollection
};

QString propKindName(PropKind kind);

// Width and sign of an Integer property: values outside it are refused on write.
enum class OrdType { S8, U8, S16, U16, S32, U32 };

// Errors of the property layer. The message is the text a user sees.
class ERttiError : public std::runtime_error
{
public:
    explicit ERttiError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// "Cannot assign a X to a Y": the refusal of Assign between unrelated classes.
class EConvertError : public ERttiError
{
    using ERttiError::ERttiError;
};

// "Invalid property element: X": a member name the enumeration or set does not have.
class EPropertyError : public ERttiError
{
    using ERttiError::ERttiError;
};

// "Class X not found".
class EClassNotFound : public ERttiError
{
    using ERttiError::ERttiError;
};

// Names of an enumeration type's members, by ordinal. Also the member list of a set type.
struct EnumInfo
{
    QString typeName;
    QStringList names;

    int ordinalOf(QStringView name) const; // case-insensitive; -1 when absent
    QString nameOf(std::int64_t ordinal) const; // empty when out of range
};

using NotifyEvent = std::function<void(TPersistent *sender)>;

struct PropInfo
{
    QString name;
    QString typeName; // declared type name ("Integer", "TBIReportType", "TBIReportConfig", ...)
    PropKind kind = PropKind::Integer;
    OrdType ordType = OrdType::S32;
    const EnumInfo *enumInfo = nullptr; // Enumeration, Set (its members), Boolean
    const ClassInfo *classType = nullptr; // Class, Collection: the declared class
    bool stored = true;
    std::optional<std::int64_t> ordDefault; // declared default of ordinal kinds

    // One accessor pair is set, by kind: ordinals (Integer, Int64, Boolean, Enumeration, Set as
    // bit mask by member ordinal), floating (Float, Currency, DateTime), text, variant, object.
    std::function<std::int64_t(const TPersistent &)> getOrd;
    std::function<void(TPersistent &, std::int64_t)> setOrd;
    std::function<double(const TPersistent &)> getFloat;
    std::function<void(TPersistent &, double)> setFloat;
    std::function<QString(const TPersistent &)> getStr;
    std::function<void(TPersistent &, const QString &)> setStr;
    std::function<rtl::Variant(const TPersistent &)> getVar;
    std::function<void(TPersistent &, const rtl::Variant &)> setVar;
    // The object the property holds (may be null); the writer takes ownership of a new object.
    std::function<TPersistent *(const TPersistent &)> getObj;
    std::function<void(TPersistent &, std::unique_ptr<TPersistent>)> setObj;

    bool isObject() const { return kind == PropKind::Class || kind == PropKind::Collection; }
    bool isOrdinal() const;
    bool isFloating() const;
    bool hasSetter() const;
    // Checks an ordinal value against the property's range; throws ERttiError.
    void checkOrdinal(std::int64_t value) const;
};

using Factory = std::function<std::unique_ptr<TPersistent>(TCollection *owner)>;

// The descriptor of one class: its name, its base, its own published properties in
// declaration order, how to make an instance, and for a collection its declared item class.
class ClassInfo
{
public:
    ClassInfo(QString name, const ClassInfo *parent, std::vector<PropInfo> ownProps,
              Factory factory, const ClassInfo *itemClass = nullptr);
    ClassInfo(const ClassInfo &) = delete;
    ClassInfo &operator=(const ClassInfo &) = delete;

    const QString &name() const { return m_name; }
    const ClassInfo *parent() const { return m_parent; }
    // Every published property, those of the base classes first.
    const std::vector<const PropInfo *> &properties() const { return m_all; }
    const std::vector<PropInfo> &ownProperties() const { return m_own; }
    // Case-insensitive lookup, as property names are compared everywhere.
    const PropInfo *findProperty(QStringView name) const;
    int indexOf(QStringView name) const;

    bool inheritsFrom(const ClassInfo &other) const;
    // The declared item class of a collection class (inherited from the base when not given).
    const ClassInfo *itemClass() const;
    bool isCollection() const;
    bool isStringList() const;
    bool canCreate() const { return static_cast<bool>(m_factory); }
    // A new instance by the plain constructor; for collection items the owner is the collection
    // the item will be added to. Throws ERttiError for a class without a factory.
    std::unique_ptr<TPersistent> create(TCollection *owner = nullptr) const;

private:
    QString m_name;
    const ClassInfo *m_parent;
    std::vector<PropInfo> m_own;
    std::vector<const PropInfo *> m_all;
    Factory m_factory;
    const ClassInfo *m_itemClass;
};

} // namespace platform::rtti
