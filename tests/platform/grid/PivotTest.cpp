// The pivot engine against values computed another way: every summary type and variation of
// every shown cell is recomputed here by scanning the rows that match the cell's header paths.

#include "platform/grid/data/Pivot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::grid;

namespace {

// Checks pivot results cell by cell against a plain scan of the same rows, then checks header
// order, totals, expansion and edge cases. makeModel builds the shared data and adds its columns
// in the order of this enum, so the enum values serve as column indexes. The tests build a spec,
// run pivot, and turn a line's node into column and value pairs with matchOf; direct summarises
// the matching rows and near compares that figure with the cell. Expected line counts depend on
// the generated data, so changing the generator can break tests that never mention it.
enum Col { Region, Seller, Category, Amount, Qty };

// 600 rows with Null keys and Null amounts, from a fixed linear congruential sequence.
DataModel makeModel()
{
    DataModel m;
    m.addColumn(QStringLiteral("Region"), ColumnKind::Text);
    m.addColumn(QStringLiteral("Seller"), ColumnKind::Text);
    m.addColumn(QStringLiteral("Category"), ColumnKind::Text);
    m.addColumn(QStringLiteral("Amount"), ColumnKind::Float);
    m.addColumn(QStringLiteral("Qty"), ColumnKind::Integer);
    // The seed and the order of the draws fix every row. An added, removed or reordered call to
    // next shifts all later values, and with them which key combinations occur.
    uint32_t x = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps at 32 bits, which keeps the sequence identical on every
        // platform. The shift then drops the low 16 bits, so a draw comes from 0 to 65535 before
        // the remainder is taken.
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    const char *regions[] = {"Norte", "Sur", "Este", "Oeste"};
    const char *cats[] = {"A", "B", "C"};
    for (int i = 0; i < 600; ++i) {
        // Five outcomes for four names: the fifth, 4, becomes the Null key. Category works the
        // same way with 3 out of four outcomes, so both fields get a Null header.
        const uint32_t r = next(5);
        r == 4 ? m.column(Region).appendNull() : m.column(Region).appendText(regions[r]);
        m.column(Seller).appendText("S" + std::to_string(next(6)));
        const uint32_t c = next(4);
        c == 3 ? m.column(Category).appendNull() : m.column(Category).appendText(cats[c]);
        // About one row in ten has no amount. The amount is drawn only in the other rows, so a
        // Null row uses one draw fewer. Amounts start at -200.00, which gives the summaries
        // negative values to handle.
        if (next(10) == 0)
            m.column(Amount).appendNull();
        else
            m.column(Amount).appendReal(double(next(100000)) / 100.0 - 200.0);
        m.column(Qty).appendInt(int64_t(next(50)));
    }
    return m;
}

// Null matches only Null, so a Null header selects the rows without a key and not those with an
// empty text. Other keys are compared by their text.
bool sameKey(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toString() == b.toString();
}

// The summary of `column` over the rows whose fields match both paths, computed directly.
Variant direct(const DataModel &m, const std::vector<std::pair<int, Variant>> &match, int column,
               PivotSummaryType type)
{
    std::vector<double> xs;
    int64_t records = 0;
    for (int64_t r = 0; r < m.rowCount(); ++r) {
        bool in = true;
        for (const auto &[col, v] : match)
            in = in && sameKey(m.value(r, col), v);
        if (!in)
            continue;
        ++records;
        if (!m.column(column).isNull(r))
            xs.push_back(m.column(column).numberAt(r));
    }
    // This has to come before the Count case: a combination without rows is expected to be Null,
    // not a count of 0.
    if (records == 0)
        return Variant::null();
    // Count takes rows whose amount is Null as well. Three rows with amounts 5, Null and 7 give
    // Count 3 but Average 6.
    if (type == PivotSummaryType::Count)
        return Variant::fromInteger(records);
    // Rows exist here but none has a value, so every remaining type is Null. The check also keeps
    // the division by the size and the minimum and maximum below from working on an empty vector.
    if (xs.empty())
        return Variant::null();
    double sum = 0;
    for (double v : xs)
        sum += v;
    const double mean = sum / double(xs.size());
    // A second pass sums squared distances from the finished mean. For 2, 4 and 6 the mean is 4
    // and ss is 8, so Variance is 8 / 2 = 4 and VarianceP is 8 / 3.
    double ss = 0;
    for (double v : xs)
        ss += (v - mean) * (v - mean);
    const double n = double(xs.size());
    switch (type) {
    case PivotSummaryType::Sum:
        return Variant(sum);
    case PivotSummaryType::Min:
        return Variant(*std::min_element(xs.begin(), xs.end()));
    case PivotSummaryType::Max:
        return Variant(*std::max_element(xs.begin(), xs.end()));
    case PivotSummaryType::Average:
        return Variant(mean);
    case PivotSummaryType::Variance:
        // The sample forms divide by n - 1 and need two values. With a single value they are Null,
        // while the population forms below give 0.
        return xs.size() < 2 ? Variant::null() : Variant(ss / (n - 1));
    case PivotSummaryType::StdDev:
        return xs.size() < 2 ? Variant::null() : Variant(std::sqrt(ss / (n - 1)));
    case PivotSummaryType::VarianceP:
        return Variant(ss / n);
    case PivotSummaryType::StdDevP:
        return Variant(std::sqrt(ss / n));
    default:
        return Variant::null();
    }
}

// Null equals only Null, so a cell showing 0 where nothing is expected fails. The tolerance scales
// with the second argument, which should be the expected value, and never drops below 1e-9: for an
// expected 5000 it is 5e-6. It absorbs rounding when the same numbers are added in a different
// order.
bool near(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const double x = a.toDouble(), y = b.toDouble();
    return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(y));
}

// Translates a header node into conditions for direct. The path runs from the outermost field
// inwards, so its entry i belongs to the axis field i, and that entry is an index into the spec's
// fields, which holds the model column. A seller line under Sur yields two pairs, Region and
// Seller; the region's total line yields only Region.
std::vector<std::pair<int, Variant>> matchOf(const PivotResult &p, PivotAxis axis, int node)
{
    const auto &fieldsOfAxis = axis == PivotAxis::Rows ? p.rowFields() : p.columnFields();
    const std::vector<Variant> path = p.path(axis, node);
    std::vector<std::pair<int, Variant>> out;
    for (size_t i = 0; i < path.size(); ++i)
        out.emplace_back(p.spec().fields[size_t(fieldsOfAxis[i])].column, path[i]);
    return out;
}

PivotField field(int column, PivotArea area, int index = 0,
                 PivotSummaryType type = PivotSummaryType::Sum,
                 SummaryVariation variation = SummaryVariation::None)
{
    PivotField f = pivotField(column, area, index, type);
    f.variation = variation;
    return f;
}

// Tests change single fields by position after calling this, with fields[0] being Region, so the
// order of the list is part of the contract. Amount is the only data field and is therefore data
// index 0 in every cell call.
PivotSpec baseSpec(PivotSummaryType type, SummaryVariation variation = SummaryVariation::None)
{
    PivotSpec s;
    s.fields = {
        field(Region, PivotArea::Row, 0),
        field(Seller, PivotArea::Row, 1),
        field(Category, PivotArea::Column, 0),
        field(Amount, PivotArea::Data, 0, type, variation),
    };
    return s;
}

} // namespace

TEST(Pivot, EverySummaryTypeInEveryCellMatchesADirectScan)
{
    const DataModel m = makeModel();
    const PivotSummaryType types[]
        = {PivotSummaryType::Count,   PivotSummaryType::Sum,      PivotSummaryType::Min,
           PivotSummaryType::Max,     PivotSummaryType::Average,  PivotSummaryType::StdDev,
           PivotSummaryType::StdDevP, PivotSummaryType::Variance, PivotSummaryType::VarianceP};
    for (PivotSummaryType t : types) {
        const PivotResult p = pivot(m, baseSpec(t));
        // The line counts are asserted before any cell is read, because the loops below take their
        // bounds from the same lines. Both counts assume that each region, Null included, meets
        // all six sellers in the data.
        ASSERT_EQ(p.recordCount(), 600);
        // 5 regions x (6 sellers + total) + grand total; 4 categories + grand total.
        ASSERT_EQ(p.lines(PivotAxis::Rows).size(), 5u * 7 + 1);
        ASSERT_EQ(p.lines(PivotAxis::Columns).size(), 5u);
        for (size_t r = 0; r < p.lines(PivotAxis::Rows).size(); ++r)
            for (size_t c = 0; c < p.lines(PivotAxis::Columns).size(); ++c) {
                auto match = matchOf(p, PivotAxis::Rows, p.lines(PivotAxis::Rows)[r].node);
                const auto cm = matchOf(p, PivotAxis::Columns, p.lines(PivotAxis::Columns)[c].node);
                // Row and column conditions are joined, since a cell covers the rows that satisfy
                // both. Where both lines are grand totals the list is empty and the scan covers
                // the whole model.
                match.insert(match.end(), cm.begin(), cm.end());
                const Variant want = direct(m, match, Amount, t);
                const Variant got = p.cell(int(r), int(c), 0);
                EXPECT_TRUE(near(got, want))
                    << "type " << int(t) << " line " << r << "," << c << " got "
                    << (got.isNull() ? "Null" : got.toString().toStdString()) << " want "
                    << (want.isNull() ? "Null" : want.toString().toStdString());
            }
    }
}

TEST(Pivot, HeadersAreSortedWithNullFirstAndDescendingOnRequest)
{
    const DataModel m = makeModel();
    PivotSpec s = baseSpec(PivotSummaryType::Sum);
    // Descending order applies to Region only; Category keeps the default order, so one pivot
    // covers both directions.
    s.fields[0].sortOrder = SortOrder::Descending;
    const PivotResult p = pivot(m, s);
    QStringList regions;
    // Node 0 is the root, and its children are indexes into the same node vector, already in
    // display order.
    for (int n : p.nodes(PivotAxis::Rows)[0].children)
        regions << (p.nodes(PivotAxis::Rows)[size_t(n)].value.isNull()
                        ? QStringLiteral("<null>")
                        : p.nodes(PivotAxis::Rows)[size_t(n)].value.toString());
    // Null ranks below every text, so it comes last when descending and first in the ascending
    // categories checked further down.
    EXPECT_EQ(regions.join(u','), QStringLiteral("Sur,Oeste,Norte,Este,<null>"));
    QStringList cats;
    // This walks the lines rather than the nodes, so the position of the grand total after the
    // last category is checked too.
    for (const PivotLine &l : p.lines(PivotAxis::Columns))
        cats << (l.kind == PivotLineKind::GrandTotal ? QStringLiteral("Total")
                     : p.nodes(PivotAxis::Columns)[size_t(l.node)].value.isNull()
                     ? QStringLiteral("<null>")
                     : p.nodes(PivotAxis::Columns)[size_t(l.node)].value.toString());
    EXPECT_EQ(cats.join(u','), QStringLiteral("<null>,A,B,C,Total"));
}

TEST(Pivot, VariationsMatchTheirDefinitions)
{
    const DataModel m = makeModel();
    // The unvaried sums are the base for every expectation. A variation changes figures but not
    // layout, so one row and column index addresses the same cell in both results.
    const PivotResult plain = pivot(m, baseSpec(PivotSummaryType::Sum));
    const SummaryVariation variations[]
        = {SummaryVariation::Absolute, SummaryVariation::Percent, SummaryVariation::PercentOfColumn,
           SummaryVariation::PercentOfRow};
    const auto &rows = plain.lines(PivotAxis::Rows);
    const auto &cols = plain.lines(PivotAxis::Columns);
    // The grand total is the last line on each axis, which makes these two indexes the
    // denominators for the percentages.
    const int grandRow = int(rows.size()) - 1, grandCol = int(cols.size()) - 1;
    for (SummaryVariation v : variations) {
        const PivotResult p = pivot(m, baseSpec(PivotSummaryType::Sum, v));
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < int(cols.size()); ++c) {
                const Variant x = plain.cell(r, c, 0);
                Variant want;
                auto pct = [&](const Variant &a, const Variant &whole) -> Variant {
                    // A missing or zero whole gives Null instead of a division by zero.
                    if (a.isNull() || whole.isNull() || whole.toDouble() == 0)
                        return Variant::null();
                    return Variant(a.toDouble() / whole.toDouble() * 100);
                };
                switch (v) {
                case SummaryVariation::PercentOfColumn:
                    // The denominator is the bottom cell of the same column; PercentOfRow takes
                    // the rightmost cell of the same row instead.
                    want = pct(x, plain.cell(grandRow, c, 0));
                    break;
                case SummaryVariation::PercentOfRow:
                    want = pct(x, plain.cell(r, grandCol, 0));
                    break;
                default: {
                    // The previous category in the same row; none before the first or on totals.
                    const Variant prev
                        = c > 0 && c < grandCol ? plain.cell(r, c - 1, 0) : Variant::null();
                    // A gap on either side gives Null, so a missing category does not count as 0.
                    // Percent divides by the absolute previous value to keep the sign of the
                    // change: from -50 to 25 is 75 / 50 * 100 = 150, where dividing by -50 would
                    // give -150.
                    if (x.isNull() || prev.isNull())
                        want = Variant::null();
                    else if (v == SummaryVariation::Absolute)
                        want = Variant(x.toDouble() - prev.toDouble());
                    else
                        want = prev.toDouble() == 0 ? Variant::null()
                                                    : Variant((x.toDouble() - prev.toDouble())
                                                              / std::fabs(prev.toDouble()) * 100);
                }
                }
                EXPECT_TRUE(near(p.cell(r, c, 0), want)) << int(v) << " at " << r << "," << c;
            }
    }
    // Percent of column: each category's grand-total row holds 100.
    const PivotResult pc
        = pivot(m, baseSpec(PivotSummaryType::Sum, SummaryVariation::PercentOfColumn));
    // Column 0 is the Null category. Dividing its total by itself must give 100, a check that does
    // not go through the expectation code above.
    EXPECT_DOUBLE_EQ(pc.cell(grandRow, 0, 0).toDouble(), 100.0);
}

TEST(Pivot, TotalsAutomaticCustomAndNoneWithGrandTotalsOnAndOff)
{
    const DataModel m = makeModel();
    // One row of the table below: the settings for Region's totals and both grand totals, with the
    // number of lines each axis must then have.
    struct Case
    {
        const char *name;
        TotalsVisibility totals;
        std::vector<PivotSummaryType> custom;
        bool rowGrand, colGrand;
        size_t rowLines, colLines;
    };
    // Each region has six seller lines plus its totals: one when automatic, none when off, one for
    // each custom entry. Two custom entries give 5 * 8 + 1 = 41 lines, while a custom list without
    // entries gives 5 * 6, the same as no totals. Columns are four categories plus the optional
    // grand total.
    const Case cases[] = {
        {"automatic", TotalsVisibility::Automatic, {}, true, true, 5 * 7 + 1, 5},
        {"none", TotalsVisibility::None, {}, true, true, 5 * 6 + 1, 5},
        {"custom list of two",
         TotalsVisibility::Custom,
         {PivotSummaryType::Max, PivotSummaryType::Count},
         true,
         false,
         5 * 8 + 1,
         4},
        {"custom without entries", TotalsVisibility::Custom, {}, false, true, 5 * 6, 5},
        {"no grand totals", TotalsVisibility::Automatic, {}, false, false, 5 * 7, 4},
    };
    for (const Case &c : cases) {
        PivotSpec s = baseSpec(PivotSummaryType::Sum);
        s.fields[0].totals = c.totals;
        s.fields[0].customTotals = c.custom;
        s.rowGrandTotals = c.rowGrand;
        s.columnGrandTotals = c.colGrand;
        const PivotResult p = pivot(m, s);
        ASSERT_EQ(p.lines(PivotAxis::Rows).size(), c.rowLines) << c.name;
        ASSERT_EQ(p.lines(PivotAxis::Columns).size(), c.colLines) << c.name;
        // Comparing the two booleans checks both directions: the last line is a grand total when
        // it was asked for and something else when it was not.
        EXPECT_EQ(p.lines(PivotAxis::Rows).back().kind == PivotLineKind::GrandTotal, c.rowGrand)
            << c.name;
        // Total lines carry their own summary type over the region's rows.
        for (size_t r = 0; r < p.lines(PivotAxis::Rows).size(); ++r) {
            const PivotLine &line = p.lines(PivotAxis::Rows)[r];
            if (line.kind != PivotLineKind::Total)
                continue;
            // An automatic total follows the data field, here Sum. Custom totals of one region
            // share its path and differ only by the type on the line, so reading that type is what
            // tells Max from Count.
            const PivotSummaryType t = line.automaticTotal ? PivotSummaryType::Sum : line.totalType;
            for (size_t col = 0; col < p.lines(PivotAxis::Columns).size(); ++col) {
                auto match = matchOf(p, PivotAxis::Rows, line.node);
                const auto cm
                    = matchOf(p, PivotAxis::Columns, p.lines(PivotAxis::Columns)[col].node);
                match.insert(match.end(), cm.begin(), cm.end());
                EXPECT_TRUE(near(p.cell(int(r), int(col), 0), direct(m, match, Amount, t)))
                    << c.name << " line " << r;
            }
        }
    }
}

TEST(Pivot, FilterValuesExpandCollapseAndCustomSummary)
{
    const DataModel m = makeModel();
    PivotSpec s = baseSpec(PivotSummaryType::Sum);
    // A second data field, reached as data index 1, whose figure comes from the callback below.
    s.fields.push_back(field(Qty, PivotArea::Data, 1, PivotSummaryType::Custom));
    // Only two regions, the Null one included, through a field in the filter area.
    PivotField filter = field(Region, PivotArea::Filter);
    // Region is now both a row field and a filter. The Null entry has to be listed explicitly for
    // rows without a region to stay in.
    filter.shownValues = std::vector<Variant> {Variant(QStringLiteral("Sur")), Variant::null()};
    s.fields.push_back(filter);
    // The sums arrive in data field order: 0 is Amount and 1 is Qty. The ratio is therefore taken
    // from the sums of each cell and is not a sum of row ratios. Null amounts or a zero quantity
    // yield Null.
    s.customSummary = [](const std::vector<Variant> &sums, int) -> Variant {
        if (sums[0].isNull() || sums[1].isNull() || sums[1].toDouble() == 0)
            return Variant::null();
        return Variant(sums[0].toDouble() / sums[1].toDouble());
    };
    PivotResult p = pivot(m, s);
    ASSERT_EQ(p.nodes(PivotAxis::Rows)[0].children.size(), 2u);
    int64_t expectedRecords = 0;
    // The comparison yields 0 or 1, so adding it counts the rows the filter should keep.
    for (int64_t r = 0; r < m.rowCount(); ++r)
        expectedRecords += m.column(Region).isNull(r) || m.value(r, Region).toString() == u"Sur";
    EXPECT_EQ(p.recordCount(), expectedRecords);

    const int grandRow = int(p.lines(PivotAxis::Rows).size()) - 1;
    const int grandCol = int(p.lines(PivotAxis::Columns).size()) - 1;
    const Variant amount = p.cell(grandRow, grandCol, 0);
    const Variant ratio = p.cell(grandRow, grandCol, 1);
    double a = 0, q = 0;
    for (int64_t r = 0; r < m.rowCount(); ++r)
        if (m.column(Region).isNull(r) || m.value(r, Region).toString() == u"Sur") {
            // A Null amount adds nothing, but its row still adds its quantity to the divisor, as
            // the separate sums do in the pivot.
            a += m.column(Amount).isNull(r) ? 0 : m.column(Amount).realAt(r);
            q += double(m.column(Qty).intAt(r));
        }
    EXPECT_NEAR(amount.toDouble(), a, 1e-6);
    EXPECT_NEAR(ratio.toDouble(), a / q, 1e-9);

    // Collapsing a region shows one line for it holding the region's total, no total line.
    const int sur = p.nodes(PivotAxis::Rows)[0].children[1];
    const size_t before = p.lines(PivotAxis::Rows).size();
    p.setExpanded(PivotAxis::Rows, sur, false);
    // Expanded, Sur takes seven lines, six sellers and a total. Collapsed it takes one, so six
    // disappear: 15 become 9.
    EXPECT_EQ(p.lines(PivotAxis::Rows).size(), before - 6);
    int surLine = -1;
    // Line positions have shifted after the collapse, so the line is found again through its node.
    for (size_t i = 0; i < p.lines(PivotAxis::Rows).size(); ++i)
        if (p.lines(PivotAxis::Rows)[i].node == sur)
            surLine = int(i);
    ASSERT_GE(surLine, 0);
    EXPECT_EQ(p.lines(PivotAxis::Rows)[size_t(surLine)].kind, PivotLineKind::Value);
    // The direct scan ignores the filter, which makes no difference because Sur is one of the
    // values kept.
    EXPECT_TRUE(
        near(p.cell(surLine, grandCol, 0),
             direct(m, {{Region, Variant(QStringLiteral("Sur"))}}, Amount, PivotSummaryType::Sum)));
    p.expandAll(false);
    EXPECT_EQ(p.lines(PivotAxis::Rows).size(), 3u); // two regions and the grand total
    p.expandAll(true);
    EXPECT_EQ(p.lines(PivotAxis::Rows).size(), before);
}

TEST(Pivot, NoFieldsOnAnAxisGivesOneGrandTotalLine)
{
    const DataModel m = makeModel();
    PivotSpec s;
    s.fields = {field(Amount, PivotArea::Data, 0, PivotSummaryType::Count)};
    // Both grand totals are switched off, yet each axis must keep one line, or there would be no
    // cell to hold the figure.
    s.rowGrandTotals = s.columnGrandTotals = false;
    const PivotResult p = pivot(m, s);
    ASSERT_EQ(p.lines(PivotAxis::Rows).size(), 1u);
    ASSERT_EQ(p.lines(PivotAxis::Columns).size(), 1u);
    // All 600 rows are counted, including those with a Null amount.
    EXPECT_EQ(p.cell(0, 0, 0).intValue(), 600);
    PivotSpec bad;
    // Column 42 lies outside the five-column model, and pivot must reject it with an exception.
    bad.fields = {field(42, PivotArea::Row)};
    EXPECT_THROW(pivot(m, bad), EGridError);
}

TEST(Pivot, EmptyModelGivesOnlyEmptyGrandTotals)
{
    DataModel m;
    m.addColumn(QStringLiteral("Region"), ColumnKind::Text);
    m.addColumn(QStringLiteral("Amount"), ColumnKind::Float);
    PivotSpec s;
    // The same column may serve both axes. With no rows neither axis has any values, so only the
    // grand total lines are left.
    s.fields = {field(0, PivotArea::Row), field(0, PivotArea::Column), field(1, PivotArea::Data)};
    const PivotResult p = pivot(m, s);
    ASSERT_EQ(p.lines(PivotAxis::Rows).size(), 1u);
    ASSERT_EQ(p.lines(PivotAxis::Columns).size(), 1u);
    // A sum over nothing is Null, whereas the grouping footer checked below counts nothing as 0.
    EXPECT_TRUE(p.cell(0, 0, 0).isNull());
    GroupingSpec g;
    g.groups = {{0, SortOrder::Ascending}};
    g.summaries = {{1, SummaryPosition::Footer, SummaryKind::Count, {}}};
    const GroupingResult r = group(m, g);
    EXPECT_TRUE(r.roots().empty());
    EXPECT_EQ(r.footerSummary(0).intValue(), 0);
    EXPECT_TRUE(r.viewRows().empty());
}

TEST(Pivot, ManyKeyCombinationsGiveTheSameFiguresAsFewOnes)
{
    // 3,000 x 3,001 key combinations are too many for arrays indexed by the keys: the leaves are
    // numbered as they occur. The same rows pivoted by a coarse key must agree on the totals.
    DataModel m;
    m.addColumn(QStringLiteral("A"), ColumnKind::Integer);
    m.addColumn(QStringLiteral("B"), ColumnKind::Integer);
    m.addColumn(QStringLiteral("V"), ColumnKind::Float);
    m.addColumn(QStringLiteral("Coarse"), ColumnKind::Integer);
    for (int i = 0; i < 9000; ++i) {
        // The two divisors share no factor, so no pair of keys repeats within 9000 rows and each
        // filled cell holds exactly one row.
        m.column(0).appendInt(i % 3000);
        m.column(1).appendInt(i % 3001);
        // Multiples of 0.25 are exact in binary at this size, so the sums can be compared as
        // doubles whatever the order of addition.
        m.column(2).appendReal(i * 0.25);
        m.column(3).appendInt(i % 3);
    }
    PivotSpec wide;
    wide.fields = {field(0, PivotArea::Row), field(1, PivotArea::Column),
                   field(2, PivotArea::Data, 0, PivotSummaryType::Sum),
                   field(2, PivotArea::Data, 1, PivotSummaryType::Max)};
    const PivotResult p = pivot(m, wide);
    ASSERT_EQ(p.lines(PivotAxis::Rows).size(), 3001u);
    ASSERT_EQ(p.lines(PivotAxis::Columns).size(), 3002u);
    // Keys start at 0 and sort ascending, so a line index equals its key and the grand totals
    // follow at 3000 and 3001.
    const int gr = 3000, gc = 3001;
    // The numbers 0 to 8999 add up to 40,495,500, and a quarter of that is 10,123,875.
    EXPECT_DOUBLE_EQ(p.cell(gr, gc, 0).toDouble(), 0.25 * 8999 * 9000 / 2);
    EXPECT_DOUBLE_EQ(p.cell(gr, gc, 1).toDouble(), 8999 * 0.25);
    // Row value 7 holds the rows 7, 3007 and 6007; they sit in columns 7, 6 and 5.
    EXPECT_DOUBLE_EQ(p.cell(7, gc, 0).toDouble(), (7 + 3007 + 6007) * 0.25);
    EXPECT_DOUBLE_EQ(p.cell(7, 7, 0).toDouble(), 7 * 0.25);
    EXPECT_DOUBLE_EQ(p.cell(7, 6, 0).toDouble(), 3007 * 0.25);
    EXPECT_DOUBLE_EQ(p.cell(7, 5, 0).toDouble(), 6007 * 0.25);
    // None of the three rows with key 7 falls in column 8, so the cell must be Null and not 0.
    EXPECT_TRUE(p.cell(7, 8, 0).isNull());

    PivotSpec coarse;
    coarse.fields = {field(3, PivotArea::Row), field(2, PivotArea::Data)};
    const PivotResult q = pivot(m, coarse);
    EXPECT_DOUBLE_EQ(q.cell(3, 0, 0).toDouble(), p.cell(gr, gc, 0).toDouble());
}
