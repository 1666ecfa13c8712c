/*
 * Describes the layout classes to the property system, copies their values between instances and
 * puts columns in order. Each StaticClass builds its descriptor on the first call and returns that
 * same one afterwards; the descriptors name the properties and the accessors used to read and
 * write them. The AssignTo overrides check the target's class before copying field to field. For
 * ordering, entries are gathered with Add, then Sort chooses the grid or pivot rules and lets
 * Compare decide each pair.
 */
#include "core/Ostrivo/UBIGridColumnPosition.h"

#include <algorithm>

#include "core/Ostrivo/UBIEnums.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;

const ClassInfo &TBIGridColumnPosition::StaticClass()
{
    using T = TBIGridColumnPosition;
    // Property writes go through the class's own setters, so the limits kept there also apply to
    // values set by name. MinWidth stands before Width, which matters to a reader that applies
    // values in this order: MinWidth 50 then Width 30 ends with Width 50, whereas Width 30 then
    // MinWidth 50 would leave Width at 30.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIGridColumnPosition"), TPersistent::StaticClass())
            .integer("MinWidth", "Integer", OrdType::S32, &T::MinWidth, &T::SetMinWidth)
            .integer("MaxWidth", "Integer", OrdType::S32, &T::MaxWidth, &T::SetMaxWidth)
            .integer("Width", "Integer", OrdType::S32, &T::Width, &T::SetWidth)
            .integer("VisibleIndex", "Integer", OrdType::S32, &T::VisibleIndex, &T::SetVisibleIndex)
            .integer("GroupIndex", "Integer", OrdType::S32, &T::GroupIndex, &T::SetGroupIndex)
            .enumeration("SortOrder", enums::TdxSortOrder(), &T::SortOrder, &T::SetSortOrder)
            .integer("BandIndex", "Integer", OrdType::S32, &T::BandIndex, &T::SetBandIndex)
            .integer("BandColIndex", "Integer", OrdType::S32, &T::BandColIndex, &T::SetBandColIndex)
            .integer("BandLineCount", "Integer", OrdType::S32, &T::BandLineCount,
                     &T::SetBandLineCount)
            .integer("BandRowIndex", "Integer", OrdType::S32, &T::BandRowIndex, &T::SetBandRowIndex)
            .set("PV_AllowedAreas", "TcxPivotGridFieldAreas", enums::TcxPivotGridFieldArea(),
                 &T::PV_AllowedAreas, &T::SetPV_AllowedAreas)
            .enumeration("PV_Area", enums::TcxPivotGridFieldArea(), &T::PV_Area, &T::SetPV_Area)
            .integer("PV_AreaIndex", "Integer", OrdType::S32, &T::PV_AreaIndex,
                     &T::SetPV_AreaIndex));
    return *info;
}

void TBIGridColumnPosition::AssignTo(TPersistent &dest) const
{
    // A target of another class is left to the base implementation. The check is also what makes
    // the static_cast below valid, because that cast tests nothing at run time.
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIGridColumnPosition &>(dest);
    // The fields are written directly because the source values have already been through the
    // setters. Calling SetWidth on the target before its minimum was replaced would clamp against
    // the old minimum.
    d.m_minWidth = m_minWidth;
    d.m_maxWidth = m_maxWidth;
    d.m_width = m_width;
    d.m_groupIndex = m_groupIndex;
    d.m_sortOrder = m_sortOrder;
    d.m_bandIndex = m_bandIndex;
    d.m_bandColIndex = m_bandColIndex;
    d.m_bandLineCount = m_bandLineCount;
    d.m_bandRowIndex = m_bandRowIndex;
    d.m_allowedAreas = m_allowedAreas;
    d.m_area = m_area;
    d.m_areaIndex = m_areaIndex;
}

const ClassInfo &TBIGridColumnSummary::StaticClass()
{
    using T = TBIGridColumnSummary;
    // Turns a pointer to a summary-kind field into a getter and setter pair. The lambdas capture
    // the member pointer by value, since they outlive this helper's call. The setter receives the
    // ordinal as a 64-bit integer and casts it to the enum.
    auto kind = [](TcxSummaryKind T::*m) {
        return std::pair([m](const T &o) { return o.*m; },
                         [m](T &o, std::int64_t v) { o.*m = static_cast<TcxSummaryKind>(v); });
    };
    auto text = [](QString T::*m) {
        return std::pair([m](const T &o) { return o.*m; },
                         [m](T &o, const QString &v) { o.*m = v; });
    };
    // Booleans arrive as integers too: 0 gives false and any other number gives true.
    auto flag = [](bool T::*m) {
        return std::pair([m](const T &o) { return o.*m; },
                         [m](T &o, std::int64_t v) { o.*m = v != 0; });
    };
    const auto &sk = enums::TcxSummaryKind();
    // These pairs are made again on each call, but only the first call uses them, when the static
    // descriptor below is initialised.
    auto fk = kind(&T::FooterKind), gfk = kind(&T::GroupFooterKind), gk = kind(&T::GroupKind);
    auto ff = text(&T::FooterFormat), gff = text(&T::GroupFooterFormat), gf = text(&T::GroupFormat);
    auto s1 = flag(&T::SortByGroupFooterSummary), s2 = flag(&T::SortByGroupSummary);
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIGridColumnSummary"), TPersistent::StaticClass())
            .enumeration("FooterKind", sk, fk.first, fk.second)
            .string("FooterFormat", ff.first, ff.second)
            .enumeration("GroupFooterKind", sk, gfk.first, gfk.second)
            .string("GroupFooterFormat", gff.first, gff.second)
            .enumeration("GroupKind", sk, gk.first, gk.second)
            .string("GroupFormat", gf.first, gf.second)
            .boolean("SortByGroupFooterSummary", s1.first, s1.second)
            .boolean("SortByGroupSummary", s2.first, s2.second));
    return *info;
}

void TBIGridColumnSummary::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIGridColumnSummary &>(dest);
    d.FooterKind = FooterKind;
    d.FooterFormat = FooterFormat;
    d.GroupFooterKind = GroupFooterKind;
    d.GroupFooterFormat = GroupFooterFormat;
    d.GroupKind = GroupKind;
    d.GroupFormat = GroupFormat;
    d.SortByGroupFooterSummary = SortByGroupFooterSummary;
    d.SortByGroupSummary = SortByGroupSummary;
}

const ClassInfo &TBIPivotGridCustomTotal::StaticClass()
{
    using T = TBIPivotGridCustomTotal;
    // The item keeps its values in public fields, so small lambdas take the place of accessor
    // methods.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIPivotGridCustomTotal"), TCollectionItem::StaticClass())
            .enumeration(
                "SummaryType", enums::TBIPivotSummaryType(),
                [](const T &o) { return o.SummaryType; },
                [](T &o, std::int64_t v) { o.SummaryType = static_cast<TBIPivotSummaryType>(v); })
            .string(
                "DisplayFormat", [](const T &o) { return o.DisplayFormat; },
                [](T &o, const QString &v) { o.DisplayFormat = v; }));
    return *info;
}

void TBIPivotGridCustomTotal::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIPivotGridCustomTotal &>(dest);
    // Just the two values are copied here; the target stays in its own collection.
    d.SummaryType = SummaryType;
    d.DisplayFormat = DisplayFormat;
}

const ClassInfo &TBIPivotGridCustomTotalCollection::StaticClass()
{
    // Asking for the item's descriptor here builds it first if needed. It is the same item class
    // that the constructor passes to TCollection, so keep the two in step.
    static const auto info = makeClass(
        ClassBuilder<TBIPivotGridCustomTotalCollection>(
            QStringLiteral("TBIPivotGridCustomTotalCollection"), TCollection::StaticClass())
            .itemClass(TBIPivotGridCustomTotal::StaticClass()));
    return *info;
}

const ClassInfo &TBIPivotColumnSummary::StaticClass()
{
    using T = TBIPivotColumnSummary;
    // CustomTotals is registered with a getter and no setter: the collection belongs to the
    // summary and is filled in place, not replaced.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIPivotColumnSummary"), TPersistent::StaticClass())
            .object("CustomTotals", TBIPivotGridCustomTotalCollection::StaticClass(),
                    [](const T &o) { return o.CustomTotals(); })
            .enumeration(
                "TotalsVisibility", enums::TBIPivotTotalsVisibility(),
                [](const T &o) { return o.TotalsVisibility; },
                [](T &o, std::int64_t v) {
                    o.TotalsVisibility = static_cast<TBIPivotTotalsVisibility>(v);
                })
            .enumeration(
                "SummaryType", enums::TBIPivotSummaryType(),
                [](const T &o) { return o.SummaryType; },
                [](T &o, std::int64_t v) { o.SummaryType = static_cast<TBIPivotSummaryType>(v); })
            .enumeration(
                "SummaryVariation", enums::TBIPivotSummaryVariation(),
                [](const T &o) { return o.SummaryVariation; },
                [](T &o, std::int64_t v) {
                    o.SummaryVariation = static_cast<TBIPivotSummaryVariation>(v);
                }));
    return *info;
}

void TBIPivotColumnSummary::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIPivotColumnSummary &>(dest);
    // Assign works on the collection the target already owns. The target keeps its own object, so
    // pointers obtained earlier from its CustomTotals() remain valid and the two summaries do not
    // share one.
    d.m_customTotals->Assign(*m_customTotals);
    d.TotalsVisibility = TotalsVisibility;
    d.SummaryType = SummaryType;
    d.SummaryVariation = SummaryVariation;
}

// Stores the address of pos, not a copy, so the position must stay alive and in place for as long
// as the list is used. The braces follow the field order of the struct, where the object comes
// before the index, unlike the parameters.
void TBIGridColumnPositionSortList::Add(const TBIGridColumnPosition &pos, int index, void *object,
                                        bool visible)
{
    m_items.push_back({&pos, object, index, visible});
}

// Answers negative, zero or positive. The keys are tried in turn and the first that differs
// decides, so later keys matter only between entries equal so far.
int TBIGridColumnPositionSortList::Compare(const TBIGridColumnPositionSort &a,
                                           const TBIGridColumnPositionSort &b) const
{
    // Comparing instead of subtracting keeps the result right for extreme values, where a
    // difference could overflow.
    auto cmp = [](int x, int y) {
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    const TBIGridColumnPosition &p = *a.RefColumnPosition, &q = *b.RefColumnPosition;
    int r;
    if (m_ordenaGrid) {
        // The default GroupIndex of -1 sorts ahead of 0, so ungrouped columns come before grouped
        // ones. Two columns with GroupIndex -1 and BandIndex 0 and 1 are decided by the band.
        if ((r = cmp(p.GroupIndex(), q.GroupIndex())))
            return r;
        if ((r = cmp(p.BandIndex(), q.BandIndex())))
            return r;
        if ((r = cmp(p.BandRowIndex(), q.BandRowIndex())))
            return r;
        // The raw stored value is compared, so an entry still at -1 precedes one stored as 0 in
        // the same band row.
        if ((r = cmp(p.BandColIndex(), q.BandColIndex())))
            return r;
    } else {
        if ((r = cmp(a.RefVisible ? 1 : 0, b.RefVisible ? 1 : 0)))
            return r;
        // Areas compare by ordinal: column, row, filter, then data. Reordering that enum would
        // change this order.
        if ((r = cmp(p.PV_Area(), q.PV_Area())))
            return r;
        if ((r = cmp(p.PV_AreaIndex(), q.PV_AreaIndex())))
            return r;
    }
    // The index given to Add settles remaining ties, so columns with identical positions keep the
    // order of their indexes.
    return cmp(a.RefIndex, b.RefIndex);
}

void TBIGridColumnPositionSortList::Sort(bool ordenaGrid)
{
    // Must be set before sorting, because Compare reads this member to choose its keys. It also
    // stays in force for later direct calls to Compare.
    m_ordenaGrid = ordenaGrid;
    // Stability matters only when even RefIndex is equal; such entries keep the order in which
    // they were added.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const auto &a, const auto &b) { return Compare(a, b) < 0; });
}

// Hands the five descriptors to the class registry. The order of the calls does not affect
// building them, since a descriptor that needs another asks for it through StaticClass.
void RegisterGridColumnClasses()
{
    RegisterClass(TBIGridColumnPosition::StaticClass());
    RegisterClass(TBIGridColumnSummary::StaticClass());
    RegisterClass(TBIPivotColumnSummary::StaticClass());
    RegisterClass(TBIPivotGridCustomTotalCollection::StaticClass());
    RegisterClass(TBIPivotGridCustomTotal::StaticClass());
}

} // namespace ostrivo
