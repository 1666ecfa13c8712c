// Moving stored layout values to and from the live grid columns, pivot fields and print links.

#include "core/Ostrivo/UBIGridLayoutTargets.h"

namespace ostrivo {

// The cast decides which half runs. A null pointer or an object that is neither a grid column nor
// a pivot field matches neither branch, so the stored position stays as it was.
void TBIGridColumnPosition::GetValuesFrom(const IBILayoutObject *obj)
{
    if (const auto *col = dynamic_cast<const IBIGridColumn *>(obj)) {
        // Through the setters: a minimum below 20 and a width below the minimum are raised.
        SetMinWidth(col->MinWidth());
        SetMaxWidth(col->BestFitMaxWidth());
        // Keep this after the minimum, since the width is raised against it. A column with minimum
        // 5 and width 10 ends up stored as 20 and 20.
        SetWidth(col->Width());
        SetGroupIndex(col->GroupIndex());
        SetSortOrder(col->SortOrder());
        SetBandIndex(col->BandIndex());
        SetBandColIndex(col->ColIndex());
        SetBandLineCount(col->LineCount());
        SetBandRowIndex(col->RowIndex());
    } else if (const auto *field = dynamic_cast<const IBIPivotField *>(obj)) {
        // A pivot field has no best-fit maximum and no band, so those stored members keep their
        // earlier values on this path.
        SetMinWidth(field->MinWidth());
        SetWidth(field->Width());
        SetGroupIndex(field->GroupIndex());
        SetSortOrder(field->SortOrder());
        SetPV_Area(field->Area());
        SetPV_AllowedAreas(field->AllowedAreas());
        SetPV_AreaIndex(field->AreaIndex());
    }
}

void TBIGridColumnPosition::SetValuesTo(IBILayoutObject *obj) const
{
    if (auto *col = dynamic_cast<IBIGridColumn *>(obj)) {
        col->SetMinWidth(MinWidth());
        col->SetBestFitMaxWidth(MaxWidth());
        col->SetWidth(Width());
        col->SetGroupIndex(GroupIndex());
        col->SetSortOrder(SortOrder());
        col->SetBandIndex(BandIndex());
        // The column's own index is passed in because it stands in for a stored band column index
        // of -1. It is read here, after the group and band have been set.
        col->SetColIndex(EffectiveBandColIndex(col->Index()));
        col->SetLineCount(BandLineCount());
        col->SetRowIndex(BandRowIndex());
    } else if (auto *field = dynamic_cast<IBIPivotField *>(obj)) {
        field->SetMinWidth(MinWidth());
        field->SetWidth(Width());
        field->SetGroupIndex(GroupIndex());
        field->SetSortOrder(SortOrder());
        // The area is set before the area index, because the index is a position within that area.
        field->SetArea(PV_Area());
        field->SetAllowedAreas(PV_AllowedAreas());
        field->SetAreaIndex(PV_AreaIndex());
    }
}

// Indexes 0, 1 and 2 must mean the same here as in SetValuesTo, otherwise a round trip would swap
// the footer and group summaries.
void TBIGridColumnSummary::GetValuesFrom(const IBIGridColumnSummaries &summary)
{
    FooterKind = summary.Kind(0);
    FooterFormat = summary.Format(0);
    GroupFooterKind = summary.Kind(1);
    GroupFooterFormat = summary.Format(1);
    GroupKind = summary.Kind(2);
    GroupFormat = summary.Format(2);
    SortByGroupFooterSummary = summary.SortByGroupFooterSummary();
    SortByGroupSummary = summary.SortByGroupSummary();
}

void TBIGridColumnSummary::SetValuesTo(IBIGridColumnSummaries &summary) const
{
    summary.SetKind(0, FooterKind);
    summary.SetFormat(0, FooterFormat);
    summary.SetKind(1, GroupFooterKind);
    summary.SetFormat(1, GroupFooterFormat);
    summary.SetKind(2, GroupKind);
    summary.SetFormat(2, GroupFormat);
    summary.SetSortByGroupFooterSummary(SortByGroupFooterSummary);
    summary.SetSortByGroupSummary(SortByGroupSummary);
}

void TBIPivotColumnSummary::GetValuesFrom(const IBIPivotField &field)
{
    // Clearing first makes the call repeatable: with 2 stored totals and 3 on the field the result
    // is 3, not 5.
    CustomTotals()->Clear();
    for (int i = 0; i < field.CustomTotalCount(); ++i) {
        const TBIPivotCustomTotalValue v = field.CustomTotal(i);
        auto *t = static_cast<TBIPivotGridCustomTotal *>(CustomTotals()->Add());
        t->SummaryType = v.SummaryType;
        t->DisplayFormat = v.DisplayFormat;
    }
    SummaryType = field.SummaryType();
    SummaryVariation = field.SummaryVariation();
    TotalsVisibility = field.TotalsVisibility();
}

void TBIPivotColumnSummary::SetValuesTo(IBIPivotField &field) const
{
    field.ClearCustomTotals();
    for (int i = 0; i < CustomTotals()->Count(); ++i) {
        const auto *t = static_cast<const TBIPivotGridCustomTotal *>(CustomTotals()->Items(i));
        // The index answered by the field is used instead of the loop counter, so the format lands
        // on the total just added.
        const int index = field.AddCustomTotal(t->SummaryType);
        field.SetCustomTotal(index, {t->SummaryType, t->DisplayFormat});
    }
    field.SetSummaryType(SummaryType);
    field.SetSummaryVariation(SummaryVariation);
    field.SetTotalsVisibility(TotalsVisibility);
}

// Appends without searching for the name, so a repeated name gives a second entry. With a null
// column the new entry keeps its default position. The returned item stays in the collection.
TBIColunasValue *TBIColunasValues::IncluiColuna(const QString &nome, bool visivel,
                                                const IBILayoutObject *column)
{
    auto *c = static_cast<TBIColunasValue *>(Add());
    c->Nome = nome;
    c->Visivel = visivel;
    c->GridColumnPosition()->GetValuesFrom(column);
    return c;
}

void TBIPrintSystemConfig::GetValuesFrom(const IBIPrintReportLink &link)
{
    ReportTitleMode = link.ReportTitleMode();
    // Without this return, other links would overwrite the three stored settings with the
    // interface's defaults: false, 100 and smAdjust.
    if (!link.IsGridOrPivotLink())
        return;
    UseNativeStyles = link.UseNativeStyles();
    PrinterPage_ScaleFactor = link.ScaleFactor();
    PrinterPage_ScaleMode = link.ScaleMode();
}

// Writes the stored values into the link, the reverse of GetValuesFrom. A link that is neither
// grid nor pivot receives just the title mode.
void TBIPrintSystemConfig::SetValuesFrom(IBIPrintReportLink &link) const
{
    link.SetReportTitleMode(ReportTitleMode);
    if (!link.IsGridOrPivotLink())
        return;
    link.SetUseNativeStyles(UseNativeStyles);
    link.SetScaleFactor(PrinterPage_ScaleFactor);
    link.SetScaleMode(PrinterPage_ScaleMode);
}

} // namespace ostrivo
