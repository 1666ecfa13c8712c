#pragma once

// What the stored layout values need of the live grid, pivot grid and printing links they are
// taken from and applied to. The banded grid, the pivot grid and the print links implement these;
// the stored values (TBIGridColumnPosition, TBIGridColumnSummary, TBIPivotColumnSummary,
// TBIColunasValues, TBIPrintSystemConfig) know only these interfaces.

#include <QString>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIGridColumnPosition.h"

namespace ostrivo {

// Any object a layout value may be given; only grid columns and pivot fields take part.
class IBILayoutObject
{
public:
    virtual ~IBILayoutObject() = default;
};

// The three summaries of a grid column: index 0 the footer, 1 the group footer, 2 the group.
class IBIGridColumnSummaries
{
public:
    virtual ~IBIGridColumnSummaries() = default;
    virtual TcxSummaryKind Kind(int index) const = 0;
    virtual void SetKind(int index, TcxSummaryKind kind) = 0;
    virtual QString Format(int index) const = 0;
    virtual void SetFormat(int index, const QString &format) = 0;
    virtual bool SortByGroupFooterSummary() const = 0;
    virtual void SetSortByGroupFooterSummary(bool value) = 0;
    virtual bool SortByGroupSummary() const = 0;
    virtual void SetSortByGroupSummary(bool value) = 0;
};

// A data-bound column of the banded grid.
class IBIGridColumn : public IBILayoutObject
{
public:
    virtual QString FieldName() const = 0;
    virtual QString Caption() const = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool value) = 0;
    // The column's own index (kept inside its band when the stored band column index is -1).
    virtual int Index() const = 0;
    virtual int MinWidth() const = 0;
    virtual void SetMinWidth(int value) = 0;
    virtual int BestFitMaxWidth() const = 0;
    virtual void SetBestFitMaxWidth(int value) = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual int GroupIndex() const = 0;
    virtual void SetGroupIndex(int value) = 0;
    virtual TdxSortOrder SortOrder() const = 0;
    virtual void SetSortOrder(TdxSortOrder value) = 0;
    // Band position.
    virtual int BandIndex() const = 0;
    virtual void SetBandIndex(int value) = 0;
    virtual int ColIndex() const = 0;
    virtual void SetColIndex(int value) = 0;
    virtual int LineCount() const = 0;
    virtual void SetLineCount(int value) = 0;
    virtual int RowIndex() const = 0;
    virtual void SetRowIndex(int value) = 0;
    virtual IBIGridColumnSummaries &Summary() = 0;
    virtual const IBIGridColumnSummaries &Summary() const = 0;
};

// The columns of a banded grid view, in the view's order.
class IBIGridView
{
public:
    virtual ~IBIGridView() = default;
    virtual int ColumnCount() const = 0;
    virtual IBIGridColumn *Column(int index) const = 0;
};

// One custom total of a live pivot field.
struct TBIPivotCustomTotalValue
{
    TBIPivotSummaryType SummaryType = stSum;
    QString DisplayFormat;
};

// A field of the pivot grid.
class IBIPivotField : public IBILayoutObject
{
public:
    virtual QString FieldName() const = 0;
    virtual QString Caption() const = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool value) = 0;
    virtual int MinWidth() const = 0;
    virtual void SetMinWidth(int value) = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual int GroupIndex() const = 0;
    virtual void SetGroupIndex(int value) = 0;
    virtual TdxSortOrder SortOrder() const = 0;
    virtual void SetSortOrder(TdxSortOrder value) = 0;
    virtual TcxPivotGridFieldArea Area() const = 0;
    virtual void SetArea(TcxPivotGridFieldArea value) = 0;
    virtual TcxPivotGridFieldAreas AllowedAreas() const = 0;
    virtual void SetAllowedAreas(TcxPivotGridFieldAreas value) = 0;
    virtual int AreaIndex() const = 0;
    virtual void SetAreaIndex(int value) = 0;
    virtual int CustomTotalCount() const = 0;
    virtual TBIPivotCustomTotalValue CustomTotal(int index) const = 0;
    virtual void ClearCustomTotals() = 0;
    // Appends a custom total of that summary type and answers its index.
    virtual int AddCustomTotal(TBIPivotSummaryType type) = 0;
    virtual void SetCustomTotal(int index, const TBIPivotCustomTotalValue &value) = 0;
    virtual TBIPivotSummaryType SummaryType() const = 0;
    virtual void SetSummaryType(TBIPivotSummaryType value) = 0;
    virtual TBIPivotSummaryVariation SummaryVariation() const = 0;
    virtual void SetSummaryVariation(TBIPivotSummaryVariation value) = 0;
    virtual TBIPivotTotalsVisibility TotalsVisibility() const = 0;
    virtual void SetTotalsVisibility(TBIPivotTotalsVisibility value) = 0;
};

// The fields of a pivot grid, in the grid's order.
class IBIPivotView
{
public:
    virtual ~IBIPivotView() = default;
    virtual int FieldCount() const = 0;
    virtual IBIPivotField *Field(int index) const = 0;
};

// A report link of the printing system. Only grid and pivot links have formatting options and a
// printer page; the others carry just the title mode.
class IBIPrintReportLink
{
public:
    virtual ~IBIPrintReportLink() = default;
    virtual TReportTitleMode ReportTitleMode() const = 0;
    virtual void SetReportTitleMode(TReportTitleMode value) = 0;
    virtual bool IsGridOrPivotLink() const = 0;
    virtual bool UseNativeStyles() const { return false; }
    virtual void SetUseNativeStyles(bool) { }
    virtual int ScaleFactor() const { return 100; }
    virtual void SetScaleFactor(int) { }
    virtual TPrinterScaleMode ScaleMode() const { return smAdjust; }
    virtual void SetScaleMode(TPrinterScaleMode) { }
};

// The splitter of the grid viewer window; other windows do not implement it.
class IBIGridViewerSplitter
{
public:
    virtual ~IBIGridViewerSplitter() = default;
    virtual TSplitterState SplitterState() const = 0;
    virtual void SetSplitterState(TSplitterState value) = 0;
};

} // namespace ostrivo
