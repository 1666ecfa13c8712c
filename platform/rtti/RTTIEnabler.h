#pragma once

// TRTTIEnabler: reads and writes the published properties of one object by name, in their text
// or variant forms, through the object's descriptor table. Used by the report XML and by any
// generic form or inspector.

#include <map>
#include <memory>

#include <QString>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"
#include "platform/rtti/Persistent.h"

namespace platform::rtti {

class IClassMap;
class IPropertyMap;

// A set of property kinds (bit = PropKind ordinal): the kinds an accessor lists.
using TPropKinds = std::uint32_t;
constexpr TPropKinds PropKindBit(PropKind kind)
{
    return TPropKinds(1) << static_cast<unsigned>(kind);
}
inline constexpr TPropKinds kAllPropKinds = PropKindBit(PropKind::Collection) * 2 - 1;

// How a variant property is given as text: the XML form "VT0102,abc" or the plain text.
enum class VariantTextForm { Xml, Plain };

// Text forms of single values (the report XML's value texts).
QString FloatToText(double value, const rtl::FormatSettings &fs); // general, 15 digits
double TextToFloat(const QString &text, const rtl::FormatSettings &fs); // EConvertError
std::int64_t TextToInt(const QString &text); // EConvertError
QString SetToText(std::uint64_t mask, const EnumInfo &members);
std::uint64_t TextToSet(const QString &text, const EnumInfo &members); // EPropertyError

// Reads / writes one property of an object in its text form.
QString GetPropText(const TPersistent &obj, const PropInfo &prop, const rtl::FormatSettings &fs,
                    VariantTextForm form = VariantTextForm::Xml);
void SetPropText(TPersistent &obj, const PropInfo &prop, const QString &text,
                 const rtl::FormatSettings &fs, VariantTextForm form = VariantTextForm::Xml);
// Variant forms: enumerations as ordinal, Booleans as Boolean, sets as their text.
rtl::Variant GetPropVariant(const TPersistent &obj, const PropInfo &prop);
void SetPropVariant(TPersistent &obj, const PropInfo &prop, const rtl::Variant &value,
                    const rtl::FormatSettings &fs);

class TRTTIEnabler
{
public:
    explicit TRTTIEnabler(const rtl::FormatSettings &fs = rtl::FormatSettings::defaults(),
                          VariantTextForm form = VariantTextForm::Plain);
    virtual ~TRTTIEnabler();
    TRTTIEnabler(const TRTTIEnabler &) = delete;
    TRTTIEnabler &operator=(const TRTTIEnabler &) = delete;

    void SetObject(TPersistent *obj);
    TPersistent *RTTIObject() const { return m_obj; }
    QString TagClassType() const { return m_obj ? m_obj->ClassName() : QStringLiteral("nil"); }
    // The element name of the object; when empty at SetObject it becomes the class name without
    // its first letter.
    const QString &TagName() const { return m_tagName; }
    void SetTagName(const QString &name) { m_tagName = name; }
    // The kinds of property listed (PropertyCount, Propertynames, Indexof); default every kind.
    TPropKinds FindTypes() const { return m_findTypes; }
    void SetFindTypes(TPropKinds kinds);
    // When set before SetObject, a class-typed property holding no object gets a child accessor
    // over a blank instance of its declared class (not assigned to the property), so that the
    // property maps of an absent sub-object can still be listed. Child accessors inherit it.
    bool CreateIfEmpty = false;

    int PropertyCount() const;
    QString Propertynames(int index) const;
    PropKind PropertyTypes(int index) const;
    QString PropertyVarTypes(int index) const;
    int Indexof(const QString &name) const;

    // Dotted names "a.b" reach property b of the object held by class-typed property a.
    QString GetValue(const QString &name) const;
    void SetValue(const QString &name, const QString &text);
    rtl::Variant GetValueV(const QString &name) const;
    void SetValueV(const QString &name, const rtl::Variant &value);
    void SetValueObj(const QString &name, std::unique_ptr<TPersistent> obj);

    int ChildObjectCount() const;
    QString ChildObjectName(int index) const;
    TPersistent *ChildObject(const QString &name) const;
    TRTTIEnabler *ChildObjectRTTI(const QString &name) const;

    // The entity class map of the inspected object (see ClassMapLookup.h), or null.
    const IClassMap *GetObjMap() const;
    // The property map of that (possibly dotted) property in its object's class map, or null.
    const IPropertyMap *GetPropMap(const QString &name) const;
    // Its display name, empty when none; for "a.b" the display name of a's class map, "." and
    // the display name of b.
    QString GetPropMapDisplay(const QString &name) const;

protected:
    const rtl::FormatSettings &formatSettings() const { return m_fs; }

private:
    void listProperties();

    // Resolves a possibly dotted name to (accessor, property); null when it names nothing.
    std::pair<const TRTTIEnabler *, const PropInfo *> resolve(const QString &name) const;

    const rtl::FormatSettings &m_fs;
    VariantTextForm m_form;
    TPersistent *m_obj = nullptr;
    QString m_tagName;
    TPropKinds m_findTypes = kAllPropKinds;
    std::vector<const PropInfo *> m_props; // the listed properties
    std::unique_ptr<TPersistent> m_blank; // the blank instance this accessor inspects, if any
    std::map<QString, std::unique_ptr<TRTTIEnabler>> m_children; // by lower-case property name
    std::vector<QString> m_childNames;
};

} // namespace platform::rtti
