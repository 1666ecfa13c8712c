/*
 * Answers lookups and range checks on the property descriptors. A ClassInfo joins its base's
 * property list with its own when it is built, so name searches run over one flat list while class
 * questions climb the chain of parents. PropInfo sorts its kinds into ordinal, floating, text,
 * variant and object groups, and the group decides which setter counts. Descriptors refer to each
 * other by plain pointer, so a base must be built before its derived classes and outlive them.
 */
#include "platform/rtti/TypeInfo.h"

#include "platform/rtti/Persistent.h"

namespace platform::rtti {

QString propKindName(PropKind kind)
{
    switch (kind) {
    case PropKind::Integer:
        return QStringLiteral("Integer");
    case PropKind::Int64:
        return QStringLiteral("Int64");
    case PropKind::Float:
        return QStringLiteral("Float");
    case PropKind::Currency:
        return QStringLiteral("Currency");
    case PropKind::DateTime:
        return QStringLiteral("DateTime");
    case PropKind::String:
        return QStringLiteral("String");
    case PropKind::Boolean:
        return QStringLiteral("Boolean");
    case PropKind::Enumeration:
        return QStringLiteral("Enumeration");
    case PropKind::Set:
        return QStringLiteral("Set");
    case PropKind::Variant:
        return QStringLiteral("Variant");
    case PropKind::Class:
        return QStringLiteral("Class");
    case PropKind::Collection:
        return QStringLiteral("Collection");
    }
    return {};
}

int EnumInfo::ordinalOf(QStringView name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (name.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString EnumInfo::nameOf(std::int64_t ordinal) const
{
    // The range is tested on the 64-bit value before the cast to int; otherwise 4294967296 would
    // be cut to 0 and give the name of member 0.
    if (ordinal < 0 || ordinal >= names.size())
        return {};
    return names[static_cast<int>(ordinal)];
}

bool PropInfo::isOrdinal() const
{
    switch (kind) {
    case PropKind::Integer:
    case PropKind::Int64:
    case PropKind::Boolean:
    case PropKind::Enumeration:
    case PropKind::Set:
        return true;
    default:
        return false;
    }
}

bool PropInfo::isFloating() const
{
    return kind == PropKind::Float || kind == PropKind::Currency || kind == PropKind::DateTime;
}

bool PropInfo::hasSetter() const
{
    // The ordinal and floating groups are sorted out first, so the default of the switch is left
    // with Class and Collection only.
    if (isOrdinal())
        return static_cast<bool>(setOrd);
    if (isFloating())
        return static_cast<bool>(setFloat);
    switch (kind) {
    case PropKind::String:
        return static_cast<bool>(setStr);
    case PropKind::Variant:
        return static_cast<bool>(setVar);
    default:
        return static_cast<bool>(setObj);
    }
}

void PropInfo::checkOrdinal(std::int64_t v) const
{
    std::int64_t lo = 0, hi = 0;
    switch (kind) {
    case PropKind::Integer:
        switch (ordType) {
        case OrdType::S8:
            lo = -128;
            hi = 127;
            break;
        case OrdType::U8:
            lo = 0;
            hi = 255;
            break;
        case OrdType::S16:
            lo = -32768;
            hi = 32767;
            break;
        case OrdType::U16:
            lo = 0;
            hi = 65535;
            break;
        case OrdType::S32:
            lo = INT32_MIN;
            hi = INT32_MAX;
            break;
        case OrdType::U32:
            lo = 0;
            hi = UINT32_MAX;
            break;
        }
        break;
    case PropKind::Boolean:
        lo = 0;
        hi = 1;
        break;
    case PropKind::Enumeration:
        lo = 0;
        // Three members allow 0 to 2. An enumeration without members gives hi = -1 and refuses
        // every value; without enumInfo only 0 passes.
        hi = enumInfo ? enumInfo->names.size() - 1 : 0;
        break;
    case PropKind::Set: {
        const int n = enumInfo ? static_cast<int>(enumInfo->names.size()) : 0;
        // Bit i stands for member i. With 3 members, 7 passes because 7 >> 3 is 0, and 8 is
        // refused because 8 >> 3 is 1. From 63 members on nothing is checked; shifting a 64-bit
        // value by 64 or more would be undefined.
        if (n < 63 && (v < 0 || (v >> n) != 0))
            throw ERttiError(
                QStringLiteral("Value %1 is out of range for property %2").arg(v).arg(name));
        return;
    }
    default:
        return;
    }
    if (v < lo || v > hi)
        throw ERttiError(
            QStringLiteral("Value %1 is out of range for property %2").arg(v).arg(name));
}

ClassInfo::ClassInfo(QString name, const ClassInfo *parent, std::vector<PropInfo> ownProps,
                     Factory factory, const ClassInfo *itemClass)
    : m_name(std::move(name)), m_parent(parent), m_own(std::move(ownProps)),
      m_factory(std::move(factory)), m_itemClass(itemClass)
{
    if (m_parent)
        m_all = m_parent->properties();
    // m_all keeps the addresses of the elements of m_own, so m_own must not grow or be reassigned
    // after this loop.
    for (const PropInfo &p : m_own)
        m_all.push_back(&p);
}

const PropInfo *ClassInfo::findProperty(QStringView name) const
{
    // Base properties come first in m_all, so a base property wins over one of the same name
    // declared in the derived class.
    for (const PropInfo *p : m_all)
        if (name.compare(p->name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

int ClassInfo::indexOf(QStringView name) const
{
    for (size_t i = 0; i < m_all.size(); ++i)
        if (name.compare(m_all[i]->name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ClassInfo::inheritsFrom(const ClassInfo &other) const
{
    for (const ClassInfo *c = this; c; c = c->m_parent)
        if (c == &other)
            return true;
    return false;
}

const ClassInfo *ClassInfo::itemClass() const
{
    // The nearest class that declares an item class decides, so a derived collection can replace
    // the one of its base.
    for (const ClassInfo *c = this; c; c = c->m_parent)
        if (c->m_itemClass)
            return c->m_itemClass;
    return nullptr;
}

bool ClassInfo::isCollection() const
{
    return inheritsFrom(TCollection::StaticClass());
}

bool ClassInfo::isStringList() const
{
    return inheritsFrom(TStringList::StaticClass());
}

std::unique_ptr<TPersistent> ClassInfo::create(TCollection *owner) const
{
    if (!m_factory)
        throw ERttiError(
            QStringLiteral("Cannot create an instance of abstract class %1").arg(m_name));
    return m_factory(owner);
}

} // namespace platform::rtti
