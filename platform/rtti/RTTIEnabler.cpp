#include "platform/rtti/RTTIEnabler.h"

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtti/ClassMapLookup.h"

namespace platform::rtti {

QString FloatToText(double value, const rtl::FormatSettings &fs)
{
    return rtl::FloatToStr(value, fs);
}

double TextToFloat(const QString &text, const rtl::FormatSettings &fs)
{
    return rtl::StrToFloat(text, fs);
}

std::int64_t TextToInt(const QString &text)
{
    return rtl::StrToInt64(text);
}

QString SetToText(std::uint64_t mask, const EnumInfo &members)
{
    QStringList out;
    for (int i = 0; i < members.names.size() && i < 64; ++i)
        if (mask & (std::uint64_t(1) << i))
            out.append(members.names[i]);
    return out.join(u',');
}

std::uint64_t TextToSet(const QString &text, const EnumInfo &members)
{
    QString t = text.trimmed();
    if (t.startsWith(u'['))
        t.remove(0, 1);
    if (t.endsWith(u']'))
        t.chop(1);
    std::uint64_t mask = 0;
    if (t.trimmed().isEmpty())
        return 0;
    for (const QString &part : t.split(u',')) {
        const QString name = part.trimmed();
        const int ord = members.ordinalOf(name);
        if (ord < 0)
            throw EPropertyError(QStringLiteral("Invalid property element: %1").arg(name));
        mask |= std::uint64_t(1) << ord;
    }
    return mask;
}

namespace {

[[noreturn]] void noSetter(const PropInfo &prop)
{
    throw ERttiError(QStringLiteral("Property %1 is read-only").arg(prop.name));
}

} // namespace

QString GetPropText(const TPersistent &obj, const PropInfo &prop, const rtl::FormatSettings &fs,
                    VariantTextForm form)
{
    switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Int64:
        return QString::number(prop.getOrd(obj));
    case PropKind::Boolean:
        return prop.getOrd(obj) ? QStringLiteral("True") : QStringLiteral("False");
    case PropKind::Enumeration:
        return prop.enumInfo->nameOf(prop.getOrd(obj));
    case PropKind::Set:
        return SetToText(static_cast<std::uint64_t>(prop.getOrd(obj)), *prop.enumInfo);
    case PropKind::Float:
    case PropKind::Currency:
        return FloatToText(prop.getFloat(obj), fs);
    case PropKind::DateTime:
        return rtl::Variant::fromDateTime(prop.getFloat(obj)).toTypedText(fs);
    case PropKind::String:
        return prop.getStr(obj);
    case PropKind::Variant: {
        const rtl::Variant v = prop.getVar(obj);
        return form == VariantTextForm::Xml ? v.toXmlText(fs) : rtl::varToStr(v, fs);
    }
    case PropKind::Class:
    case PropKind::Collection: {
        const TPersistent *o = prop.getObj(obj);
        return o ? o->ClassName() : QString();
    }
    }
    return {};
}

void SetPropText(TPersistent &obj, const PropInfo &prop, const QString &text,
                 const rtl::FormatSettings &fs, VariantTextForm form)
{
    if (!prop.hasSetter())
        noSetter(prop);
    switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Int64: {
        const std::int64_t v = TextToInt(text);
        prop.checkOrdinal(v);
        prop.setOrd(obj, v);
        return;
    }
    case PropKind::Boolean:
    case PropKind::Enumeration: {
        if (text.isEmpty()) {
            prop.setOrd(obj, 0);
            return;
        }
        const int ord = prop.enumInfo->ordinalOf(text);
        if (ord < 0)
            throw EPropertyError(QStringLiteral("Invalid property element: %1").arg(text));
        prop.setOrd(obj, ord);
        return;
    }
    case PropKind::Set:
        prop.setOrd(obj, static_cast<std::int64_t>(TextToSet(text, *prop.enumInfo)));
        return;
    case PropKind::Float:
    case PropKind::Currency:
        prop.setFloat(obj, TextToFloat(text, fs));
        return;
    case PropKind::DateTime:
        prop.setFloat(obj, rtl::Variant::fromTypedText(rtl::vt::Date, text, fs).dateTimeValue());
        return;
    case PropKind::String:
        prop.setStr(obj, text);
        return;
    case PropKind::Variant:
        prop.setVar(obj,
                    form == VariantTextForm::Xml ? rtl::Variant::fromXmlText(text, fs)
                                                 : rtl::Variant(text));
        return;
    case PropKind::Class:
    case PropKind::Collection:
        throw ERttiError(QStringLiteral("Property %1 has no text form").arg(prop.name));
    }
}

rtl::Variant GetPropVariant(const TPersistent &obj, const PropInfo &prop)
{
    switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Int64:
    case PropKind::Enumeration:
        return rtl::Variant::fromInteger(prop.getOrd(obj));
    case PropKind::Boolean:
        return rtl::Variant(prop.getOrd(obj) != 0);
    case PropKind::Set:
        return rtl::Variant(
            SetToText(static_cast<std::uint64_t>(prop.getOrd(obj)), *prop.enumInfo));
    case PropKind::Float:
        return rtl::Variant(prop.getFloat(obj));
    case PropKind::Currency:
        return rtl::Variant::fromCurrency(prop.getFloat(obj));
    case PropKind::DateTime:
        return rtl::Variant::fromDateTime(prop.getFloat(obj));
    case PropKind::String:
        return rtl::Variant(prop.getStr(obj));
    case PropKind::Variant:
        return prop.getVar(obj);
    case PropKind::Class:
    case PropKind::Collection:
        return rtl::Variant::unassigned();
    }
    return {};
}

void SetPropVariant(TPersistent &obj, const PropInfo &prop, const rtl::Variant &value,
                    const rtl::FormatSettings &fs)
{
    if (!prop.hasSetter())
        noSetter(prop);
    switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Int64:
    case PropKind::Boolean:
    case PropKind::Enumeration:
        if (value.isString()) {
            SetPropText(obj, prop, value.stringValue(), fs, VariantTextForm::Plain);
        } else {
            const std::int64_t v
                = prop.kind == PropKind::Boolean ? value.toBoolean() : value.toInt64();
            prop.checkOrdinal(v);
            prop.setOrd(obj, v);
        }
        return;
    case PropKind::Set:
        SetPropText(obj, prop, value.toString(fs), fs);
        return;
    case PropKind::Float:
    case PropKind::Currency:
        prop.setFloat(obj, value.toDouble());
        return;
    case PropKind::DateTime:
        prop.setFloat(obj, value.toDateTime(fs));
        return;
    case PropKind::String:
        prop.setStr(obj, rtl::varToStr(value, fs));
        return;
    case PropKind::Variant:
        prop.setVar(obj, value);
        return;
    case PropKind::Class:
    case PropKind::Collection:
        throw ERttiError(QStringLiteral("Property %1 has no variant form").arg(prop.name));
    }
}

// ---- TRTTIEnabler ----

TRTTIEnabler::TRTTIEnabler(const rtl::FormatSettings &fs, VariantTextForm form)
    : m_fs(fs), m_form(form)
{
}

TRTTIEnabler::~TRTTIEnabler() = default;

void TRTTIEnabler::SetObject(TPersistent *obj)
{
    m_obj = obj;
    m_children.clear();
    m_childNames.clear();
    if (obj && m_tagName.isEmpty())
        m_tagName = obj->ClassName().mid(1);
    listProperties();
    if (!obj)
        return;
    for (const PropInfo *p : m_props) {
        if (!p->isObject())
            continue;
        auto child = std::make_unique<TRTTIEnabler>(m_fs, m_form);
        child->CreateIfEmpty = CreateIfEmpty;
        child->m_findTypes = m_findTypes;
        TPersistent *held = p->getObj(*obj);
        // Class descriptors cannot refer to themselves (directly or through others), so blanks
        // never nest without end.
        if (!held && CreateIfEmpty && p->classType && p->classType->canCreate()) {
            // Made by the plain factory: the nearest thing to an instance whose constructor did
            // not run; it only serves to list the declared class's properties.
            child->m_blank = p->classType->create(nullptr);
            held = child->m_blank.get();
        }
        child->SetObject(held);
        m_childNames.push_back(p->name);
        m_children[p->name.toLower()] = std::move(child);
    }
}

void TRTTIEnabler::SetFindTypes(TPropKinds kinds)
{
    m_findTypes = kinds;
    listProperties();
}

void TRTTIEnabler::listProperties()
{
    m_props.clear();
    if (!m_obj)
        return;
    for (const PropInfo *p : m_obj->classInfo().properties())
        if (m_findTypes & PropKindBit(p->kind))
            m_props.push_back(p);
}

int TRTTIEnabler::PropertyCount() const
{
    return static_cast<int>(m_props.size());
}

QString TRTTIEnabler::Propertynames(int index) const
{
    return m_props.at(static_cast<size_t>(index))->name;
}

PropKind TRTTIEnabler::PropertyTypes(int index) const
{
    return m_props.at(static_cast<size_t>(index))->kind;
}

QString TRTTIEnabler::PropertyVarTypes(int index) const
{
    return m_props.at(static_cast<size_t>(index))->typeName;
}

int TRTTIEnabler::Indexof(const QString &name) const
{
    for (size_t i = 0; i < m_props.size(); ++i)
        if (m_props[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

std::pair<const TRTTIEnabler *, const PropInfo *> TRTTIEnabler::resolve(const QString &name) const
{
    if (!m_obj)
        return {nullptr, nullptr};
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0) {
        const TRTTIEnabler *child = ChildObjectRTTI(name.left(dot));
        if (!child)
            return {nullptr, nullptr};
        return child->resolve(name.mid(dot + 1));
    }
    return {this, m_obj->classInfo().findProperty(name)};
}

QString TRTTIEnabler::GetValue(const QString &name) const
{
    auto [acc, prop] = resolve(name);
    if (!prop || !acc->m_obj)
        return {};
    return GetPropText(*acc->m_obj, *prop, m_fs, m_form);
}

void TRTTIEnabler::SetValue(const QString &name, const QString &text)
{
    auto [acc, prop] = resolve(name);
    if (!prop || !acc->m_obj)
        return;
    SetPropText(*acc->m_obj, *prop, text, m_fs, m_form);
}

rtl::Variant TRTTIEnabler::GetValueV(const QString &name) const
{
    auto [acc, prop] = resolve(name);
    if (!prop || !acc->m_obj)
        return {};
    return GetPropVariant(*acc->m_obj, *prop);
}

void TRTTIEnabler::SetValueV(const QString &name, const rtl::Variant &value)
{
    auto [acc, prop] = resolve(name);
    if (!prop || !acc->m_obj)
        return;
    SetPropVariant(*acc->m_obj, *prop, value, m_fs);
}

void TRTTIEnabler::SetValueObj(const QString &name, std::unique_ptr<TPersistent> obj)
{
    if (!m_obj)
        return;
    const PropInfo *prop = m_obj->classInfo().findProperty(name);
    if (!prop || !prop->isObject())
        throw ERttiError(QStringLiteral("Property %1 is not an object property").arg(name));
    if (!prop->setObj)
        noSetter(*prop);
    if (obj && !obj->InheritsFrom(*prop->classType))
        throw ERttiError(QStringLiteral("Class %1 does not derive from %2")
                             .arg(obj->ClassName(), prop->classType->name()));
    prop->setObj(*m_obj, std::move(obj));
    SetObject(m_obj);
}

int TRTTIEnabler::ChildObjectCount() const
{
    return static_cast<int>(m_childNames.size());
}

QString TRTTIEnabler::ChildObjectName(int index) const
{
    return m_childNames.at(static_cast<size_t>(index));
}

TPersistent *TRTTIEnabler::ChildObject(const QString &name) const
{
    // A blank instance is not what the property held.
    const TRTTIEnabler *c = ChildObjectRTTI(name);
    return c && !c->m_blank ? c->m_obj : nullptr;
}

TRTTIEnabler *TRTTIEnabler::ChildObjectRTTI(const QString &name) const
{
    auto it = m_children.find(name.toLower());
    return it == m_children.end() ? nullptr : it->second.get();
}

const IClassMap *TRTTIEnabler::GetObjMap() const
{
    return m_obj ? FindClassMap(*m_obj) : nullptr;
}

const IPropertyMap *TRTTIEnabler::GetPropMap(const QString &name) const
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0) {
        const TRTTIEnabler *child = ChildObjectRTTI(name.left(dot));
        return child ? child->GetPropMap(name.mid(dot + 1)) : nullptr;
    }
    const IClassMap *map = GetObjMap();
    return map ? map->FindPropertyMap(name) : nullptr;
}

QString TRTTIEnabler::GetPropMapDisplay(const QString &name) const
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0) {
        const TRTTIEnabler *child = ChildObjectRTTI(name.left(dot));
        if (!child)
            return {};
        const IClassMap *childMap = child->GetObjMap();
        return (childMap ? childMap->ClassMapDisplay() : QString()) + u'.'
            + child->GetPropMapDisplay(name.mid(dot + 1));
    }
    const IPropertyMap *prop = GetPropMap(name);
    return prop ? prop->PropertyMapDisplay() : QString();
}

} // namespace platform::rtti
