/*
 * Supplies an entity with an integer and a string that other code can read and write by property
 * name, and a list that orders such entities by the integer. Sorting uses Compare and the binary
 * search uses CompareKey, so the two must follow the same order or stored codes would not be
 * found.
 */
#pragma once

// A small entity class, its list and the shape of a DAO for tests.

#include "framework/Entities/RttiUtilObjects.h"
#include "framework/Entities/UKvGenericABS.h"
#include "platform/rtti/ClassBuilder.h"

namespace h9test {

class TItem : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TItem)
public:
    int Codigo = 0;
    QString Nome;
};

inline const platform::rtti::ClassInfo &TItem::StaticClass()
{
    static const platform::rtti::ClassInfo info = [] {
        platform::rtti::ClassBuilder<TItem> b(QStringLiteral("TH9Item"),
                                              framework::TKvGenericABS::StaticClass());
        b.integer(QStringLiteral("Codigo"), QStringLiteral("Integer"), platform::rtti::OrdType::S32,
                  [](const TItem &o) { return o.Codigo; }, [](TItem &o, int v) { o.Codigo = v; })
            .string(QStringLiteral("Nome"), [](const TItem &o) { return o.Nome; },
                    [](TItem &o, const QString &v) { o.Nome = v; });
        return platform::rtti::ClassInfo(b.name(), b.parent(), b.takeProps(), b.factory());
    }();
    return info;
}

class TItemList : public framework::TKvGenericABSList
{
public:
    int Compare(const framework::TKvGenericABS &a, const framework::TKvGenericABS &b) const override
    {
        // Negative when a sorts first. The codes must be close enough for their difference to fit
        // an int.
        return static_cast<const TItem &>(a).Codigo - static_cast<const TItem &>(b).Codigo;
    }
    int CompareKey(const framework::TKvGenericABS &e,
                   std::span<const platform::rtl::Variant> key) const override
    {
        // Positive when the key lies after the entity: key 20 against code 30 gives -10, so the
        // search continues towards lower codes. The key needs at least one value.
        return int(key[0].toInt64()) - static_cast<const TItem &>(e).Codigo;
    }
    TItem *Item(int i) const { return static_cast<TItem *>(Items(i)); }
};

}  // namespace h9test
