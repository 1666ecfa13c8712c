// The stored layout values taken from and applied to the banded grid's and the pivot grid's
// state: every value survives save -> "BICONFIG" XML -> load, through the real widgets.

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/gui/viewer/UBIGridLayoutAdapters.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/PivotGridView.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace ostrivo;
namespace g = platform::grid;

namespace {

OSTRIVO_QT_TEST_APP();

g::DataModel sampleModel()
{
    g::DataModel m;
    const int region = m.addColumn("REGION", g::ColumnKind::Text);
    const int vendedor = m.addColumn("VENDEDOR", g::ColumnKind::Text);
    const int total = m.addColumn("TOTAL", g::ColumnKind::Float);
    const int cant = m.addColumn("CANTIDAD", g::ColumnKind::Integer);
    const char *regions[] = {"NORTE", "SUR", "ESTE"};
    const char *sellers[] = {"Ana", "Bruno"};
    for (int i = 0; i < 12; ++i) {
        m.column(region).appendText(regions[i % 3]);
        m.column(vendedor).appendText(sellers[i % 2]);
        m.column(total).appendReal(10.5 * i);
        m.column(cant).appendInt(i);
    }
    return m;
}

// The stored configuration of the given state, written and read back as XML.
std::unique_ptr<TBIConfigUsuario> storeGrid(g::GridState state)
{
    TBIConfigUsuario cfg;
    TBIGridStateView view(state);
    for (int i = 0; i < view.ColumnCount(); ++i)
        cfg.Colunas()->IncluiColuna(view.Column(i)->FieldName(), view.Column(i)->Visible(),
                                    view.Column(i));
    cfg.Colunas()->OrdenaColunas(true);
    return GetConfigUsuarioFromXml(GetXmlFromConfigUsuario(cfg));
}

// Applies a stored configuration the way the viewer does: every column hidden and reset, then
// each stored column by name at the next place.
g::GridState applyGrid(g::GridState state, const TBIConfigUsuario &cfg)
{
    const TBIGridColumnPosition defaults;
    {
        TBIGridStateView view(state);
        for (int i = 0; i < view.ColumnCount(); ++i) {
            view.Column(i)->SetVisible(false);
            defaults.SetValuesTo(view.Column(i));
        }
    }
    int place = 0;
    for (int i = 0; i < cfg.Colunas()->Count(); ++i) {
        const TBIColunasValue *c = cfg.Colunas()->Coluna(i);
        const int index = state.find(c->Nome);
        if (index < 0)
            continue;
        TBIGridStateView view(state);
        view.Column(index)->SetVisible(c->Visivel);
        c->GridColumnPosition()->SetValuesTo(view.Column(index));
        MoveToIndex(state.columns, index, place++);
    }
    return state;
}

g::GridState baseGrid()
{
    g::GridState s;
    for (const char *f : {"REGION", "VENDEDOR", "TOTAL", "CANTIDAD"}) {
        g::GridColumn c;
        c.fieldName = QString::fromLatin1(f);
        c.caption = c.fieldName.toLower();
        s.columns.push_back(c);
    }
    return s;
}

} // namespace

TEST(GridLayoutAdapters, GridLayoutArrangedInTheViewReadsBackTheSame)
{
    const g::DataModel model = sampleModel();
    g::BandedGridView view;
    view.setData(&model, baseGrid());
    // Arranged the way a user does it: grouping, sorting, hiding, widths.
    view.groupBy(1);
    view.toggleSort(2);
    view.toggleSort(2);
    view.setColumnVisible(3, false);
    g::GridState arranged = view.state();
    arranged.columns[0].width = 230;
    arranged.columns[0].minWidth = 40;
    arranged.columns[0].maxWidth = 400;
    arranged.columns[3].bandLineCount = 2;
    arranged.columns[3].bandRowIndex = 1;
    std::swap(arranged.columns[0], arranged.columns[2]);
    view.setState(arranged);

    const auto stored = storeGrid(view.state());
    g::BandedGridView fresh;
    fresh.setData(&model, baseGrid());
    fresh.setState(applyGrid(fresh.state(), *stored));

    const g::GridState &a = view.state();
    const g::GridState &b = fresh.state();
    auto shown = [&](const g::GridState &st) {
        QStringList names;
        for (int c : st.shownColumns(model))
            names << st.columns[size_t(c)].fieldName;
        return names.join(',').toStdString();
    };
    EXPECT_EQ(shown(fresh.state()), shown(view.state()));
    EXPECT_EQ(shown(fresh.state()), "TOTAL,REGION");
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (const g::GridColumn &x : a.columns) {
        SCOPED_TRACE(x.fieldName.toStdString());
        const g::GridColumn &y = b.columns[size_t(b.find(x.fieldName))];
        EXPECT_EQ(y.visible, x.visible);
        EXPECT_EQ(y.width, x.width);
        EXPECT_EQ(y.minWidth, x.minWidth);
        EXPECT_EQ(y.maxWidth, x.maxWidth);
        EXPECT_EQ(y.groupIndex, x.groupIndex);
        EXPECT_EQ(y.sortOrder, x.sortOrder);
        EXPECT_EQ(y.bandLineCount, x.bandLineCount);
        EXPECT_EQ(y.bandRowIndex, x.bandRowIndex);
    }
    EXPECT_EQ(b.columns[size_t(b.find("VENDEDOR"))].groupIndex, 0);
    EXPECT_EQ(b.columns[size_t(b.find("TOTAL"))].sortOrder, g::SortOrder::Descending);
    EXPECT_FALSE(b.columns[size_t(b.find("CANTIDAD"))].visible);
    // The shown order: TOTAL moved before REGION.
    EXPECT_LT(b.find("TOTAL"), b.find("REGION"));
}

TEST(GridLayoutAdapters, ColumnSummariesRoundTripEveryKindAndPosition)
{
    g::GridState s = baseGrid();
    const g::SummaryKind kinds[] = {g::SummaryKind::Sum, g::SummaryKind::Min, g::SummaryKind::Max,
                                    g::SummaryKind::Count, g::SummaryKind::Average,
                                    g::SummaryKind::None};
    for (int p = 0; p < 3; ++p)
        s.columns[2].summaries[size_t(p)] = {kinds[p + 2], QStringLiteral(",0.%1").arg(p)};
    s.columns[2].sortByGroupSummary = true;
    s.columns[3].sortByGroupFooterSummary = true;
    TBIGridStateView view(s);
    for (int i = 0; i < view.ColumnCount(); ++i) {
        TBIGridColumnSummary stored;
        stored.GetValuesFrom(view.Column(i)->Summary());
        g::GridState target = baseGrid();
        TBIGridStateView tv(target);
        stored.SetValuesTo(tv.Column(i)->Summary());
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(target.columns[size_t(i)].summaries[size_t(p)].kind,
                      s.columns[size_t(i)].summaries[size_t(p)].kind);
            EXPECT_EQ(target.columns[size_t(i)].summaries[size_t(p)].format,
                      s.columns[size_t(i)].summaries[size_t(p)].format);
        }
        EXPECT_EQ(target.columns[size_t(i)].sortByGroupSummary,
                  s.columns[size_t(i)].sortByGroupSummary);
        EXPECT_EQ(target.columns[size_t(i)].sortByGroupFooterSummary,
                  s.columns[size_t(i)].sortByGroupFooterSummary);
    }
    EXPECT_EQ(view.Column(2)->Summary().Kind(0), skMax);
    EXPECT_EQ(view.Column(2)->Summary().Kind(2), skAverage);
}

TEST(GridLayoutAdapters, AStoredColumnTheReportNoLongerHasIsSkipped)
{
    g::GridState s = baseGrid();
    TBIConfigUsuario cfg;
    TBIGridColumnPosition pos;
    pos.SetWidth(150);
    cfg.Colunas()->IncluiColuna("GONE", true, pos);
    cfg.Colunas()->IncluiColuna("total", true, pos);
    const g::GridState out = applyGrid(s, cfg);
    EXPECT_EQ(out.columns[0].fieldName, "TOTAL");
    EXPECT_TRUE(out.columns[0].visible);
    EXPECT_EQ(out.columns[0].width, 150);
    for (size_t i = 1; i < out.columns.size(); ++i)
        EXPECT_FALSE(out.columns[i].visible) << out.columns[i].fieldName.toStdString();
}

TEST(GridLayoutAdapters, PivotFieldsRoundTripThroughTheWidget)
{
    const g::DataModel model = sampleModel();
    const std::vector<QString> names = {"REGION", "VENDEDOR", "TOTAL", "CANTIDAD"};
    g::PivotSpec spec;
    spec.fields = {g::pivotField(0, g::PivotArea::Row, 0), g::pivotField(1, g::PivotArea::Column, 0),
                   g::pivotField(2, g::PivotArea::Data, 0, g::PivotSummaryType::Average),
                   g::pivotField(3, g::PivotArea::Filter, 0)};
    spec.fields[0].totals = g::TotalsVisibility::Custom;
    spec.fields[0].customTotals = {g::PivotSummaryType::Max, g::PivotSummaryType::StdDevP};
    spec.fields[0].customTotalFormats = {",0.0", ""};
    spec.fields[0].allowedAreas = 0b0011;
    spec.fields[0].sortOrder = g::SortOrder::Descending;
    spec.fields[1].width = 180;
    spec.fields[1].minWidth = 30;
    spec.fields[2].variation = g::SummaryVariation::PercentOfColumn;
    spec.fields[3].visible = false;
    g::PivotGridView view;
    view.setData(&model, spec);
    view.moveField(1, g::PivotArea::Row, 1);

    g::PivotSpec live = view.spec();
    TBIConfigUsuario cfg;
    std::vector<std::unique_ptr<TBIPivotColumnSummary>> summaries;
    TBIPivotSpecView pv(live, names);
    for (int i = 0; i < pv.FieldCount(); ++i) {
        cfg.Colunas()->IncluiColuna(pv.Field(i)->FieldName(), pv.Field(i)->Visible(), pv.Field(i));
        summaries.push_back(std::make_unique<TBIPivotColumnSummary>());
        summaries.back()->GetValuesFrom(*pv.Field(i));
    }
    const auto stored = GetConfigUsuarioFromXml(GetXmlFromConfigUsuario(cfg));

    g::PivotSpec fresh;
    for (int c = 0; c < 4; ++c)
        fresh.fields.push_back(g::pivotField(c, g::PivotArea::Filter));
    TBIPivotSpecView fv(fresh, names);
    for (int i = 0; i < stored->Colunas()->Count(); ++i) {
        const TBIColunasValue *c = stored->Colunas()->Coluna(i);
        IBIPivotField *f = fv.FieldByName(c->Nome.toLower());
        ASSERT_NE(f, nullptr);
        f->SetVisible(c->Visivel);
        c->GridColumnPosition()->SetValuesTo(f);
        summaries[size_t(i)]->SetValuesTo(*f);
    }
    g::PivotGridView again;
    again.setData(&model, fresh);
    const g::PivotSpec &a = view.spec();
    const g::PivotSpec &b = again.spec();
    for (size_t i = 0; i < a.fields.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(b.fields[i].area, a.fields[i].area);
        EXPECT_EQ(b.fields[i].areaIndex, a.fields[i].areaIndex);
        EXPECT_EQ(b.fields[i].visible, a.fields[i].visible);
        EXPECT_EQ(b.fields[i].allowedAreas, a.fields[i].allowedAreas);
        EXPECT_EQ(b.fields[i].sortOrder, a.fields[i].sortOrder);
        EXPECT_EQ(b.fields[i].width, a.fields[i].width);
        EXPECT_EQ(b.fields[i].minWidth, a.fields[i].minWidth);
        EXPECT_EQ(b.fields[i].summaryType, a.fields[i].summaryType);
        EXPECT_EQ(b.fields[i].variation, a.fields[i].variation);
        EXPECT_EQ(b.fields[i].totals, a.fields[i].totals);
        EXPECT_EQ(b.fields[i].customTotals, a.fields[i].customTotals);
        EXPECT_EQ(b.fields[i].customTotalFormats, a.fields[i].customTotalFormats);
    }
    EXPECT_EQ(b.fields[1].area, g::PivotArea::Row);
    // Same layout, same figures.
    ASSERT_TRUE(view.result() && again.result());
    EXPECT_EQ(again.tableModel()->rowCount(), view.tableModel()->rowCount());
    EXPECT_EQ(again.tableModel()->columnCount(), view.tableModel()->columnCount());
}
