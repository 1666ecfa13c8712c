/*
 * Holds the layout and summary settings of a column as plain values, apart from the live grid or
 * pivot objects. GetValuesFrom and SetValuesTo are the two directions of exchange with those
 * objects, and AssignTo copies between stored instances. The sort list refers to positions owned
 * elsewhere and orders them, so a caller adds entries, sorts, then walks them by index.
 */
#pragma once

// Stored grid and pivot layout values of one report field or saved column.

#include <vector>

#include "platform/rtti/Persistent.h"

namespace ostrivo {

using platform::rtti::TCollection;
using platform::rtti::TCollectionItem;
using platform::rtti::TPersistent;

// Forward declarations are enough because these interfaces appear below only as pointers and
// references.
class IBILayoutObject;
class IBIGridColumnSummaries;
class IBIPivotField;

enum TdxSortOrder { soNone, soAscending, soDescending };
// The ordinals carry meaning: they are the bit numbers in TcxPivotGridFieldAreas and the sort
// order of pivot areas.
enum TcxPivotGridFieldArea { faColumn, faRow, faFilter, faData };
enum TcxSummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };
enum TBIPivotTotalsVisibility { tvAutomatic, tvCustom, tvNone };
enum TBIPivotSummaryType {
    stCount,
    stSum,
    stMin,
    stMax,
    stAverage,
    stStdDev,
    stStdDevP,
    stVariance,
    stVarianceP,
    stCustom
};
enum TBIPivotSummaryVariation { svNone, svAbsolute, svPercent, svPercentOfColumn, svPercentOfRow };

// Set of TcxPivotGridFieldArea as a bit mask (bit = ordinal).
using TcxPivotGridFieldAreas = unsigned;
// Four areas give bits 1 + 2 + 4 + 8 = 15. A new area needs a wider mask, or SetPV_AllowedAreas
// would drop its bit.
inline constexpr TcxPivotGridFieldAreas kAllPivotAreas = 0xF;

// Position and size of one column, with grid values and pivot values (PV_) side by side. The
// setters keep MinWidth at 20 or more; the other limits are noted where they apply.
class TBIGridColumnPosition : public TPersistent
{
    OSTRIVO_RTTI(TBIGridColumnPosition)
public:
    TBIGridColumnPosition() = default;

    int MinWidth() const { return m_minWidth; }
    // Values under 20 become 20. The current width is not adjusted, so set the minimum before the
    // width.
    void SetMinWidth(int v) { m_minWidth = v < 20 ? 20 : v; }
    int MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(int v) { m_maxWidth = v; }
    int Width() const { return m_width; }
    // Raises a width below the current minimum to that minimum: with MinWidth 20, 15 is stored as
    // 20 and 150 stays 150.
    void SetWidth(int v) { m_width = v < m_minWidth ? m_minWidth : v; }
    int VisibleIndex() const { return m_visibleIndex; }
    void SetVisibleIndex(int v) { m_visibleIndex = v; }
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int v) { m_groupIndex = v; }
    TdxSortOrder SortOrder() const { return m_sortOrder; }
    void SetSortOrder(TdxSortOrder v) { m_sortOrder = v; }
    int BandIndex() const { return m_bandIndex; }
    void SetBandIndex(int v) { m_bandIndex = v; }
    int BandColIndex() const { return m_bandColIndex; }
    void SetBandColIndex(int v) { m_bandColIndex = v; }
    int BandLineCount() const { return m_bandLineCount; }
    void SetBandLineCount(int v) { m_bandLineCount = v; }
    int BandRowIndex() const { return m_bandRowIndex; }
    void SetBandRowIndex(int v) { m_bandRowIndex = v; }
    TcxPivotGridFieldAreas PV_AllowedAreas() const { return m_allowedAreas; }
    // Drops bits outside the four areas: 0x13 is stored as 0x3, column and row.
    void SetPV_AllowedAreas(TcxPivotGridFieldAreas v) { m_allowedAreas = v & kAllPivotAreas; }
    TcxPivotGridFieldArea PV_Area() const { return m_area; }
    void SetPV_Area(TcxPivotGridFieldArea v) { m_area = v; }
    int PV_AreaIndex() const { return m_areaIndex; }
    void SetPV_AreaIndex(int v) { m_areaIndex = v; }

    // From / onto a grid column or pivot field (UBIGridLayoutTargets.h); any other object: nothing.
    void GetValuesFrom(const IBILayoutObject *obj);
    void SetValuesTo(IBILayoutObject *obj) const;

    // The band column index a grid column takes: BandColIndex, or its own index when -1.
    int EffectiveBandColIndex(int ownIndex) const
    {
        // Only -1 means unset; a stored 0 is a real index. With own index 3, a stored -1 gives 3
        // and a stored 0 gives 0.
        return m_bandColIndex == -1 ? ownIndex : m_bandColIndex;
    }

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    // Equals the floor in SetMinWidth, so a new object already meets the limit.
    int m_minWidth = 20;
    int m_maxWidth = 0;
    int m_width = 100;
    int m_visibleIndex = 0;
    int m_groupIndex = -1;
    TdxSortOrder m_sortOrder = soNone;
    int m_bandIndex = 0;
    int m_bandColIndex = -1;
    int m_bandLineCount = 1;
    int m_bandRowIndex = 0;
    TcxPivotGridFieldAreas m_allowedAreas = kAllPivotAreas;
    TcxPivotGridFieldArea m_area = faFilter;
    int m_areaIndex = -1;
};

// Summary kinds, formats and sort flags of a column, in public fields because no value here
// depends on another.
class TBIGridColumnSummary : public TPersistent
{
    OSTRIVO_RTTI(TBIGridColumnSummary)
public:
    TBIGridColumnSummary() = default;

    TcxSummaryKind FooterKind = skNone;
    QString FooterFormat;
    TcxSummaryKind GroupFooterKind = skNone;
    QString GroupFooterFormat;
    TcxSummaryKind GroupKind = skNone;
    QString GroupFormat;
    bool SortByGroupFooterSummary = false;
    bool SortByGroupSummary = false;

    void GetValuesFrom(const IBIGridColumnSummaries &summary);
    void SetValuesTo(IBIGridColumnSummaries &summary) const;

protected:
    void AssignTo(TPersistent &dest) const override;
};

// One custom total of a pivot field.
class TBIPivotGridCustomTotal : public TCollectionItem
{
    OSTRIVO_RTTI(TBIPivotGridCustomTotal)
public:
    explicit TBIPivotGridCustomTotal(TCollection *owner) : TCollectionItem(owner) { }
    TBIPivotSummaryType SummaryType = stSum;
    QString DisplayFormat;

protected:
    void AssignTo(TPersistent &dest) const override;
};

class TBIPivotGridCustomTotalCollection : public TCollection
{
    OSTRIVO_RTTI(TBIPivotGridCustomTotalCollection)
public:
    // Passes the item's descriptor to the base, which fixes the kind of item this collection
    // holds.
    TBIPivotGridCustomTotalCollection() : TCollection(TBIPivotGridCustomTotal::StaticClass()) { }
};

class TBIPivotColumnSummary : public TPersistent
{
    OSTRIVO_RTTI(TBIPivotColumnSummary)
public:
    TBIPivotColumnSummary() = default;

    // The summary keeps ownership, so callers must not delete the result. The collection can be
    // changed through it even when the summary is const.
    TBIPivotGridCustomTotalCollection *CustomTotals() const { return m_customTotals.get(); }
    TBIPivotTotalsVisibility TotalsVisibility = tvCustom;
    TBIPivotSummaryType SummaryType = stSum;
    TBIPivotSummaryVariation SummaryVariation = svNone;

    void GetValuesFrom(const IBIPivotField &field);
    void SetValuesTo(IBIPivotField &field) const;

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    // Created along with the summary and not replaced by the code here, so CustomTotals() has a
    // collection to return from the start, empty at first.
    std::unique_ptr<TBIPivotGridCustomTotalCollection> m_customTotals
        = std::make_unique<TBIPivotGridCustomTotalCollection>();
};

// Orders fields or stored columns by their stored positions before they are applied.
class TBIGridColumnPositionSortList
{
public:
    struct TBIGridColumnPositionSort
    {
        // Not owned; points at the position passed to Add.
        const TBIGridColumnPosition *RefColumnPosition = nullptr;
        // Carried along for the caller to find its object again after sorting; Compare does not
        // read it.
        void *RefObject = nullptr;
        int RefIndex = 0;
        bool RefVisible = false;
    };

    void Add(const TBIGridColumnPosition &pos, int index, void *object, bool visible);
    const TBIGridColumnPositionSort &GetItem(int index) const
    {
        // An index outside 0 to Count() - 1 throws std::out_of_range; a negative one becomes a
        // huge size_t and throws as well. The reference may dangle after another Add, and Sort can
        // put a different entry behind it.
        return m_items.at(static_cast<size_t>(index));
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Grid: GroupIndex, BandIndex, BandRowIndex, BandColIndex, RefIndex.
    // Pivot: RefVisible (hidden first), PV_Area, PV_AreaIndex, RefIndex.
    int Compare(const TBIGridColumnPositionSort &a, const TBIGridColumnPositionSort &b) const;
    // Reorders the entries in place, with true for the grid keys and false for the pivot keys.
    void Sort(bool ordenaGrid);

private:
    std::vector<TBIGridColumnPositionSort> m_items;
    bool m_ordenaGrid = true;
};

void RegisterGridColumnClasses();

} // namespace ostrivo
