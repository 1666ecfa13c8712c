// Stored layout values taken from and applied to live grid columns, pivot fields and print
// links, through fakes of the interfaces the grids implement.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIGridLayoutTargets.h"

using namespace ostrivo;

namespace {

// Holds the three summaries as parallel kind and format arrays. The index goes straight into them,
// so callers must stay within 0 to 2.
struct FakeSummaries : IBIGridColumnSummaries
{
    TcxSummaryKind kinds[3] = {skNone, skNone, skNone};
    QString formats[3];
    bool byFooter = false, byGroup = false;
    TcxSummaryKind Kind(int i) const override { return kinds[i]; }
    void SetKind(int i, TcxSummaryKind k) override { kinds[i] = k; }
    QString Format(int i) const override { return formats[i]; }
    void SetFormat(int i, const QString &f) override { formats[i] = f; }
    bool SortByGroupFooterSummary() const override { return byFooter; }
    void SetSortByGroupFooterSummary(bool v) override { byFooter = v; }
    bool SortByGroupSummary() const override { return byGroup; }
    void SetSortByGroupSummary(bool v) override { byGroup = v; }
};

// Setters store what they get without any clamping, so a limit that shows up in a test comes from
// TBIGridColumnPosition and not from the fake. The fields are public so that a test can prepare
// and inspect them without going through the interface.
struct FakeColumn : IBIGridColumn
{
    QString name = "VALOR";
    bool visible = true;
    int index = 4, minWidth = 20, maxWidth = 0, width = 64, groupIndex = -1;
    TdxSortOrder sort = soNone;
    int band = 0, colIndex = 0, lineCount = 1, rowIndex = 0;
    FakeSummaries summary;

    QString FieldName() const override { return name; }
    QString Caption() const override { return name; }
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    int Index() const override { return index; }
    int MinWidth() const override { return minWidth; }
    void SetMinWidth(int v) override { minWidth = v; }
    int BestFitMaxWidth() const override { return maxWidth; }
    void SetBestFitMaxWidth(int v) override { maxWidth = v; }
    int Width() const override { return width; }
    void SetWidth(int v) override { width = v; }
    int GroupIndex() const override { return groupIndex; }
    void SetGroupIndex(int v) override { groupIndex = v; }
    TdxSortOrder SortOrder() const override { return sort; }
    void SetSortOrder(TdxSortOrder v) override { sort = v; }
    int BandIndex() const override { return band; }
    void SetBandIndex(int v) override { band = v; }
    int ColIndex() const override { return colIndex; }
    void SetColIndex(int v) override { colIndex = v; }
    int LineCount() const override { return lineCount; }
    void SetLineCount(int v) override { lineCount = v; }
    int RowIndex() const override { return rowIndex; }
    void SetRowIndex(int v) override { rowIndex = v; }
    IBIGridColumnSummaries &Summary() override { return summary; }
    const IBIGridColumnSummaries &Summary() const override { return summary; }
};

// Keeps values unclamped like the column fake, with area values where the column has band ones.
struct FakeField : IBIPivotField
{
    bool visible = true;
    int minWidth = 20, width = 100, groupIndex = -1;
    TdxSortOrder sort = soNone;
    TcxPivotGridFieldArea area = faFilter;
    TcxPivotGridFieldAreas allowed = kAllPivotAreas;
    int areaIndex = -1;
    std::vector<TBIPivotCustomTotalValue> totals;
    TBIPivotSummaryType summaryType = stSum;
    TBIPivotSummaryVariation variation = svNone;
    TBIPivotTotalsVisibility totalsVisibility = tvAutomatic;

    QString FieldName() const override { return "QTD"; }
    QString Caption() const override { return "Qtd"; }
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    int MinWidth() const override { return minWidth; }
    void SetMinWidth(int v) override { minWidth = v; }
    int Width() const override { return width; }
    void SetWidth(int v) override { width = v; }
    int GroupIndex() const override { return groupIndex; }
    void SetGroupIndex(int v) override { groupIndex = v; }
    TdxSortOrder SortOrder() const override { return sort; }
    void SetSortOrder(TdxSortOrder v) override { sort = v; }
    TcxPivotGridFieldArea Area() const override { return area; }
    void SetArea(TcxPivotGridFieldArea v) override { area = v; }
    TcxPivotGridFieldAreas AllowedAreas() const override { return allowed; }
    void SetAllowedAreas(TcxPivotGridFieldAreas v) override { allowed = v; }
    int AreaIndex() const override { return areaIndex; }
    void SetAreaIndex(int v) override { areaIndex = v; }
    int CustomTotalCount() const override { return int(totals.size()); }
    // at() throws for a bad index, a negative one included since the cast turns it into a huge
    // number, so a wrong index fails the test instead of reading outside the vector.
    TBIPivotCustomTotalValue CustomTotal(int i) const override { return totals.at(size_t(i)); }
    void ClearCustomTotals() override { totals.clear(); }
    // Appends a total with an empty format and returns its position, 0 for the first one, which is
    // the index SetCustomTotal needs to fill in the rest.
    int AddCustomTotal(TBIPivotSummaryType t) override
    {
        totals.push_back({t, {}});
        return int(totals.size()) - 1;
    }
    void SetCustomTotal(int i, const TBIPivotCustomTotalValue &v) override
    {
        totals.at(size_t(i)) = v;
    }
    TBIPivotSummaryType SummaryType() const override { return summaryType; }
    void SetSummaryType(TBIPivotSummaryType v) override { summaryType = v; }
    TBIPivotSummaryVariation SummaryVariation() const override { return variation; }
    void SetSummaryVariation(TBIPivotSummaryVariation v) override { variation = v; }
    TBIPivotTotalsVisibility TotalsVisibility() const override { return totalsVisibility; }
    void SetTotalsVisibility(TBIPivotTotalsVisibility v) override { totalsVisibility = v; }
};

// The flag given at construction is what the link reports about its kind. The setters do not look
// at it, so a value wrongly written to a link of another kind stays visible to the test.
struct FakeLink : IBIPrintReportLink
{
    explicit FakeLink(bool grid) : grid(grid) { }
    bool grid;
    TReportTitleMode title = tmNone;
    bool native = false;
    // 80 and smFit differ from the 100 and smAdjust that a new config holds, so a copied value
    // cannot be mistaken for a default.
    int factor = 80;
    TPrinterScaleMode mode = smFit;
    TReportTitleMode ReportTitleMode() const override { return title; }
    void SetReportTitleMode(TReportTitleMode v) override { title = v; }
    bool IsGridOrPivotLink() const override { return grid; }
    bool UseNativeStyles() const override { return native; }
    void SetUseNativeStyles(bool v) override { native = v; }
    int ScaleFactor() const override { return factor; }
    void SetScaleFactor(int v) override { factor = v; }
    TPrinterScaleMode ScaleMode() const override { return mode; }
    void SetScaleMode(TPrinterScaleMode v) override { mode = v; }
};

} // namespace

// Reading goes through the setters of the position, so stored widths obey its rules even if the
// live column breaks them: a minimum of 10 is raised to 20, and the width of 15 is then raised to
// that minimum.
TEST(GridColumnPositionValues, TakenFromAGridColumnThroughTheClampingSetters)
{
    FakeColumn col;
    col.minWidth = 10; // below the floor of 20
    col.maxWidth = 300;
    col.width = 15; // below the minimum
    col.groupIndex = 1;
    col.sort = soDescending;
    col.band = 2;
    col.colIndex = 3;
    col.lineCount = 2;
    col.rowIndex = 1;
    TBIGridColumnPosition pos;
    pos.GetValuesFrom(&col);
    EXPECT_EQ(pos.MinWidth(), 20);
    EXPECT_EQ(pos.Width(), 20);
    EXPECT_EQ(pos.MaxWidth(), 300);
    EXPECT_EQ(pos.GroupIndex(), 1);
    EXPECT_EQ(pos.SortOrder(), soDescending);
    EXPECT_EQ(pos.BandIndex(), 2);
    EXPECT_EQ(pos.BandColIndex(), 3);
    EXPECT_EQ(pos.BandLineCount(), 2);
    EXPECT_EQ(pos.BandRowIndex(), 1);
    // Grid values leave the pivot ones alone.
    EXPECT_EQ(pos.PV_Area(), faFilter);
    EXPECT_EQ(pos.PV_AreaIndex(), -1);
}

// A stored band column index of -1 stands for no stored position, and the column's Index() is
// written instead. The values 0 and 2 are written as they are.
TEST(GridColumnPositionValues, AppliedToAGridColumnKeepingItsOwnIndexForMinusOne)
{
    struct Case
    {
        int bandColIndex;
        int expectedColIndex;
    };
    // 0 is the case next to the limit: it is a real position, and a check that took it for unset
    // would give 4 here.
    for (const Case c : {Case {-1, 4}, Case {0, 0}, Case {2, 2}}) {
        TBIGridColumnPosition pos;
        // The minimum goes in before the width because SetWidth raises a width below it; 120 is
        // above 40, so it is kept.
        pos.SetMinWidth(40);
        pos.SetWidth(120);
        pos.SetMaxWidth(500);
        pos.SetGroupIndex(0);
        pos.SetSortOrder(soAscending);
        pos.SetBandIndex(1);
        pos.SetBandColIndex(c.bandColIndex);
        pos.SetBandLineCount(3);
        pos.SetBandRowIndex(2);
        FakeColumn col; // its own index is 4
        pos.SetValuesTo(&col);
        EXPECT_EQ(col.colIndex, c.expectedColIndex) << c.bandColIndex;
        EXPECT_EQ(col.minWidth, 40);
        EXPECT_EQ(col.width, 120);
        EXPECT_EQ(col.maxWidth, 500);
        EXPECT_EQ(col.groupIndex, 0);
        EXPECT_EQ(col.sort, soAscending);
        EXPECT_EQ(col.band, 1);
        EXPECT_EQ(col.lineCount, 3);
        EXPECT_EQ(col.rowIndex, 2);
    }
}

// The same position class serves grid columns and pivot fields and finds out at run time which one
// it was given. Reading a pivot field takes the area values and leaves the band values as they
// were.
TEST(GridColumnPositionValues, PivotFieldRoundTripAndOtherObjectsIgnored)
{
    FakeField field;
    field.minWidth = 30;
    field.width = 90;
    field.groupIndex = 2;
    field.sort = soAscending;
    field.area = faData;
    // The allowed areas are a bit set with one bit per area, the enum value being the bit number.
    field.allowed = (1u << faRow) | (1u << faData);
    field.areaIndex = 1;
    TBIGridColumnPosition pos;
    pos.SetBandColIndex(5);
    pos.GetValuesFrom(&field);
    EXPECT_EQ(pos.PV_Area(), faData);
    EXPECT_EQ(pos.PV_AllowedAreas(), field.allowed);
    EXPECT_EQ(pos.PV_AreaIndex(), 1);
    EXPECT_EQ(pos.Width(), 90);
    EXPECT_EQ(pos.BandColIndex(), 5) << "band values are not a pivot field's";

    FakeField target;
    pos.SetValuesTo(&target);
    EXPECT_EQ(target.area, faData);
    EXPECT_EQ(target.allowed, field.allowed);
    EXPECT_EQ(target.areaIndex, 1);
    EXPECT_EQ(target.minWidth, 30);
    EXPECT_EQ(target.width, 90);
    EXPECT_EQ(target.groupIndex, 2);
    EXPECT_EQ(target.sort, soAscending);

    // Neither a grid column nor a pivot field: nothing happens either way.
    IBILayoutObject other;
    // A new position is used because its defaults are known: width 100 and group index -1 must
    // still be there after the calls.
    TBIGridColumnPosition untouched;
    untouched.GetValuesFrom(&other);
    // A null object is accepted on reading and leaves the position unchanged.
    untouched.GetValuesFrom(nullptr);
    untouched.SetValuesTo(&other);
    EXPECT_EQ(untouched.Width(), 100);
    EXPECT_EQ(untouched.GroupIndex(), -1);
}

// The slot number decides the meaning: 0 fills the Footer fields, 1 the GroupFooter ones and 2 the
// Group ones. Each slot gets its own kind and format, so two slots swapped while reading would
// fail the test.
TEST(GridColumnSummaryValues, IndexZeroFooterOneGroupFooterTwoGroup)
{
    FakeSummaries live;
    live.kinds[0] = skSum;
    live.formats[0] = "#,0.00";
    live.kinds[1] = skCount;
    live.formats[1] = "0";
    live.kinds[2] = skAverage;
    live.formats[2] = "avg 0";
    live.byGroup = true;
    TBIGridColumnSummary s;
    s.GetValuesFrom(live);
    EXPECT_EQ(s.FooterKind, skSum);
    EXPECT_EQ(s.FooterFormat, "#,0.00");
    EXPECT_EQ(s.GroupFooterKind, skCount);
    EXPECT_EQ(s.GroupFooterFormat, "0");
    EXPECT_EQ(s.GroupKind, skAverage);
    EXPECT_EQ(s.GroupFormat, "avg 0");
    EXPECT_FALSE(s.SortByGroupFooterSummary);
    EXPECT_TRUE(s.SortByGroupSummary);

    FakeSummaries out;
    s.SetValuesTo(out);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.kinds[i], live.kinds[i]) << i;
        EXPECT_EQ(out.formats[i], live.formats[i]) << i;
    }
    EXPECT_TRUE(out.byGroup);
    EXPECT_FALSE(out.byFooter);
}

// Totals replace the ones already there in both directions: reading drops the total added up
// front, and writing drops the target's old one. Without the clearing, each side would end with 3
// totals instead of 2.
TEST(PivotColumnSummaryValues, CustomTotalsAreReplacedNotAppended)
{
    TBIPivotColumnSummary s;
    EXPECT_EQ(s.SummaryType, stSum);
    EXPECT_EQ(s.TotalsVisibility, tvCustom);
    s.CustomTotals()->Add(); // a stale total that the field's must replace

    FakeField field;
    field.totals = {{stMax, "max 0"}, {stCount, ""}};
    field.summaryType = stAverage;
    field.variation = svPercentOfRow;
    field.totalsVisibility = tvNone;
    s.GetValuesFrom(field);
    ASSERT_EQ(s.CustomTotals()->Count(), 2);
    auto *first = static_cast<TBIPivotGridCustomTotal *>(s.CustomTotals()->Items(0));
    EXPECT_EQ(first->SummaryType, stMax);
    EXPECT_EQ(first->DisplayFormat, "max 0");
    EXPECT_EQ(s.SummaryType, stAverage);
    EXPECT_EQ(s.SummaryVariation, svPercentOfRow);
    EXPECT_EQ(s.TotalsVisibility, tvNone);

    FakeField target;
    target.totals = {{stMin, "old"}};
    s.SetValuesTo(target);
    ASSERT_EQ(target.totals.size(), 2u);
    EXPECT_EQ(target.totals[0].SummaryType, stMax);
    EXPECT_EQ(target.totals[0].DisplayFormat, "max 0");
    EXPECT_EQ(target.totals[1].SummaryType, stCount);
    EXPECT_EQ(target.summaryType, stAverage);
    EXPECT_EQ(target.variation, svPercentOfRow);
    EXPECT_EQ(target.totalsVisibility, tvNone);
}

// In one call the entry is created, gets its name and visibility from the arguments, and takes its
// layout from the live column.
TEST(ColunasValues, IncluiColunaTakesThePositionFromTheGridColumn)
{
    TBIColunasValues cols;
    FakeColumn col;
    col.width = 77;
    col.groupIndex = 0;
    // Differs from the column's index of 4: the position takes the place in the band, 2, not the
    // index.
    col.colIndex = 2;
    TBIColunasValue *c = cols.IncluiColuna("VALOR", true, &col);
    ASSERT_EQ(cols.Count(), 1);
    EXPECT_EQ(c->Nome, "VALOR");
    EXPECT_TRUE(c->Visivel);
    EXPECT_EQ(c->GridColumnPosition()->Width(), 77);
    EXPECT_EQ(c->GridColumnPosition()->GroupIndex(), 0);
    EXPECT_EQ(c->GridColumnPosition()->BandColIndex(), 2);
    // The pointer returned earlier is the stored entry itself, not a copy, so later changes
    // through it reach the collection.
    EXPECT_EQ(cols.GetColuna("VALOR"), c);
}

// The title mode passes between the config and both kinds of link, while native styles, scale
// factor and scale mode pass just when IsGridOrPivotLink() is true. Both directions are checked
// for both kinds.
TEST(PrintSystemConfigValues, GridLinksCarryEverythingOtherLinksOnlyTheTitleMode)
{
    for (const bool grid : {true, false}) {
        FakeLink link(grid);
        link.title = tmOnEveryTopPage;
        TBIPrintSystemConfig cfg;
        cfg.PrinterPage_FitToPagesByTall = 3;
        cfg.GetValuesFrom(link);
        EXPECT_EQ(cfg.ReportTitleMode, tmOnEveryTopPage) << grid;
        EXPECT_EQ(cfg.UseNativeStyles, grid ? false : true) << grid;
        EXPECT_EQ(cfg.PrinterPage_ScaleFactor, grid ? 80 : 100) << grid;
        EXPECT_EQ(cfg.PrinterPage_ScaleMode, grid ? smFit : smAdjust) << grid;
        EXPECT_EQ(cfg.PrinterPage_FitToPagesByTall, 3) << "fit-to-pages is never read";

        TBIPrintSystemConfig stored;
        stored.ReportTitleMode = tmNone;
        stored.UseNativeStyles = true;
        stored.PrinterPage_ScaleFactor = 150;
        stored.PrinterPage_ScaleMode = smAdjust;
        FakeLink target(grid);
        target.title = tmOnFirstPage;
        // Here the values travel from the config to the link, the opposite direction to
        // GetValuesFrom.
        stored.SetValuesFrom(target);
        EXPECT_EQ(target.title, tmNone) << grid;
        // The link starts with false and the config holds true, so the result is true just for a
        // grid link, which is the value of grid itself.
        EXPECT_EQ(target.native, grid) << grid;
        EXPECT_EQ(target.factor, grid ? 150 : 80) << grid;
        EXPECT_EQ(target.mode, grid ? smAdjust : smFit) << grid;
    }
}
