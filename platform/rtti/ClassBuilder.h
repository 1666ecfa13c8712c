#pragma once

// Builds a ClassInfo from member functions or lambdas of the concrete class T, so each class's
// descriptor table reads as a list: .string("UID", &T::UID, &T::SetUID) ...

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/rtti/Persistent.h"

namespace platform::rtti {

template<class T> class ClassBuilder
{
public:
    ClassBuilder(QString name, const ClassInfo &parent) : m_name(std::move(name)), m_parent(&parent)
    {
    }

    // Integers of a given width; V is the C++ type the getter returns and the setter takes.
    template<class G, class S = std::nullptr_t>
    ClassBuilder &integer(QString name, QString typeName, OrdType ot, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), std::move(typeName), PropKind::Integer);
        p.ordType = ot;
        bindOrd(p, get, set);
        return push(std::move(p));
    }
    template<class G, class S = std::nullptr_t>
    ClassBuilder &int64(QString name, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), QStringLiteral("Int64"), PropKind::Int64);
        bindOrd(p, get, set);
        return push(std::move(p));
    }
    template<class G, class S = std::nullptr_t>
    ClassBuilder &boolean(QString name, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), QStringLiteral("Boolean"), PropKind::Boolean);
        p.enumInfo = &booleanInfo();
        bindOrd(p, get, set);
        return push(std::move(p));
    }
    // Enumerations: the getter returns an enum (or int), the setter takes the enum.
    template<class G, class S = std::nullptr_t>
    ClassBuilder &enumeration(QString name, const EnumInfo &info, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), info.typeName, PropKind::Enumeration);
        p.enumInfo = &info;
        bindOrd(p, get, set);
        return push(std::move(p));
    }
    // Sets: a bit mask, bit i standing for member i of the enumeration.
    template<class G, class S = std::nullptr_t>
    ClassBuilder &set(QString name, QString typeName, const EnumInfo &members, G get,
                      S set = nullptr)
    {
        PropInfo p = base(std::move(name), std::move(typeName), PropKind::Set);
        p.enumInfo = &members;
        bindOrd(p, get, set);
        return push(std::move(p));
    }
    template<class G, class S = std::nullptr_t>
    ClassBuilder &floating(QString name, QString typeName, G get, S set = nullptr)
    {
        PropKind kind = PropKind::Float;
        if (typeName == QLatin1String("TDateTime"))
            kind = PropKind::DateTime;
        else if (typeName == QLatin1String("Currency"))
            kind = PropKind::Currency;
        PropInfo p = base(std::move(name), std::move(typeName), kind);
        p.getFloat = [get](const TPersistent &o) {
            return static_cast<double>(std::invoke(get, static_cast<const T &>(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>)
            p.setFloat = [set](TPersistent &o, double v) {
                std::invoke(set, static_cast<T &>(o), v);
            };
        return push(std::move(p));
    }
    template<class G, class S = std::nullptr_t>
    ClassBuilder &string(QString name, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), QStringLiteral("string"), PropKind::String);
        p.getStr = [get](const TPersistent &o) {
            return QString(std::invoke(get, static_cast<const T &>(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>)
            p.setStr = [set](TPersistent &o, const QString &v) {
                std::invoke(set, static_cast<T &>(o), v);
            };
        return push(std::move(p));
    }
    template<class G, class S = std::nullptr_t>
    ClassBuilder &variant(QString name, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), QStringLiteral("Variant"), PropKind::Variant);
        p.getVar = [get](const TPersistent &o) {
            return rtl::Variant(std::invoke(get, static_cast<const T &>(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>)
            p.setVar = [set](TPersistent &o, const rtl::Variant &v) {
                std::invoke(set, static_cast<T &>(o), v);
            };
        return push(std::move(p));
    }
    // Object-typed: the getter answers a pointer (may be null); the optional setter takes
    // ownership of a new object (used by the reader for a property that holds none).
    template<class G, class S = std::nullptr_t>
    ClassBuilder &object(QString name, const ClassInfo &declared, G get, S set = nullptr)
    {
        PropInfo p = base(std::move(name), declared.name(),
                          declared.isCollection() ? PropKind::Collection : PropKind::Class);
        p.classType = &declared;
        p.getObj = [get](const TPersistent &o) -> TPersistent * {
            return std::invoke(get, static_cast<const T &>(o));
        };
        if constexpr (!std::is_null_pointer_v<S>)
            p.setObj = [set](TPersistent &o, std::unique_ptr<TPersistent> v) {
                std::invoke(set, static_cast<T &>(o), std::move(v));
            };
        return push(std::move(p));
    }

    // Declared default of the last ordinal property (for inspectors; the XML ignores it).
    ClassBuilder &defaultOrd(std::int64_t value)
    {
        m_props.back().ordDefault = value;
        return *this;
    }
    // Declared type name of the last property, where it differs from the kind's plain name.
    ClassBuilder &typeName(QString name)
    {
        m_props.back().typeName = std::move(name);
        return *this;
    }
    ClassBuilder &notStored()
    {
        m_props.back().stored = false;
        return *this;
    }
    ClassBuilder &itemClass(const ClassInfo &item)
    {
        m_itemClass = &item;
        return *this;
    }
    // Classes that cannot be made by name (abstract bases) pass abstract().
    ClassBuilder &abstract()
    {
        m_abstract = true;
        return *this;
    }

    Factory factory() const
    {
        if (m_abstract)
            return {};
        if constexpr (std::is_constructible_v<T, TCollection *>)
            return [](TCollection *owner) -> std::unique_ptr<TPersistent> {
                return std::make_unique<T>(owner);
            };
        else if constexpr (std::is_default_constructible_v<T>)
            return [](TCollection *) -> std::unique_ptr<TPersistent> {
                return std::make_unique<T>();
            };
        else
            return {};
    }

    const QString &name() const { return m_name; }
    const ClassInfo *parent() const { return m_parent; }
    const ClassInfo *declaredItemClass() const { return m_itemClass; }
    std::vector<PropInfo> takeProps() { return std::move(m_props); }

    static const EnumInfo &booleanInfo()
    {
        static const EnumInfo info {QStringLiteral("Boolean"),
                                    {QStringLiteral("False"), QStringLiteral("True")}};
        return info;
    }

private:
    PropInfo base(QString name, QString typeName, PropKind kind)
    {
        PropInfo p;
        p.name = std::move(name);
        p.typeName = std::move(typeName);
        p.kind = kind;
        return p;
    }
    template<class G, class S> void bindOrd(PropInfo &p, G get, S set)
    {
        p.getOrd = [get](const TPersistent &o) {
            return static_cast<std::int64_t>(std::invoke(get, static_cast<const T &>(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            p.setOrd = [set](TPersistent &o, std::int64_t v) {
                invokeOrdSetter(set, static_cast<T &>(o), v);
            };
        }
    }
    // Calls a setter with the value cast to the setter's parameter type.
    template<class S> static void invokeOrdSetter(S set, T &o, std::int64_t v)
    {
        if constexpr (std::is_member_function_pointer_v<S>) {
            callMember(set, o, v);
        } else {
            set(o, v);
        }
    }
    template<class C, class R, class A> static void callMember(R (C::*fn)(A), T &o, std::int64_t v)
    {
        using Arg = std::remove_cvref_t<A>;
        (o.*fn)(static_cast<Arg>(v));
    }

    ClassBuilder &push(PropInfo p)
    {
        m_props.push_back(std::move(p));
        return *this;
    }

    QString m_name;
    const ClassInfo *m_parent;
    std::vector<PropInfo> m_props;
    const ClassInfo *m_itemClass = nullptr;
    bool m_abstract = false;
};

// Makes the ClassInfo of a builder, kept for the life of the program:
//   static const auto info = makeClass(ClassBuilder<T>(...)...); return *info;
template<class T> std::unique_ptr<const ClassInfo> makeClass(ClassBuilder<T> &b)
{
    Factory f = b.factory();
    const ClassInfo *item = b.declaredItemClass();
    QString name = b.name();
    const ClassInfo *parent = b.parent();
    return std::make_unique<const ClassInfo>(std::move(name), parent, b.takeProps(), std::move(f),
                                             item);
}
template<class T> std::unique_ptr<const ClassInfo> makeClass(ClassBuilder<T> &&b)
{
    return makeClass(b);
}

} // namespace platform::rtti
