// Grouping without widgets: keys with Nulls and dates, nested summaries checked against sums
// computed row by row, groups ordered by a summary, the after-summary hook and the shown rows.

#include "platform/grid/data/Grouping.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace platform::grid;
using platform::rtl::EncodeDate;
using platform::rtl::EncodeTime;

namespace {

struct Row
{
    const char *region; // nullptr = Null
    int day; // day of December 2026; 0 = Null
    int hour;
    std::optional<double> amount;
    int qty;
};

const Row kRows[] = {
    {"Norte", 1, 9, 10.5, 1}, {"Sur", 1, 10, 4.0, 2},  {nullptr, 2, 8, 7.0, 3},
    {"norte", 1, 18, 1.5, 4}, {"Este", 3, 12, {}, 5},  {"Sur", 2, 11, 20.0, 6},
    {nullptr, 0, 0, 2.0, 7},  {"Este", 3, 13, 3.0, 8}, {"Sur", 1, 23, 0.5, 9},
};

enum Col { Region, Day, Amount, Qty };

DataModel makeModel()
{
    DataModel m;
    m.addColumn(QStringLiteral("Region"), ColumnKind::Text);
    m.addColumn(QStringLiteral("Day"), ColumnKind::DateTime);
    m.addColumn(QStringLiteral("Amount"), ColumnKind::Float);
    m.addColumn(QStringLiteral("Qty"), ColumnKind::Integer);
    for (const Row &r : kRows) {
        r.region ? m.column(Region).appendText(r.region) : m.column(Region).appendNull();
        if (r.day)
            m.column(Day).appendReal(EncodeDate(2026, 12, r.day) + EncodeTime(r.hour, 0, 0, 0));
        else
            m.column(Day).appendNull();
        r.amount ? m.column(Amount).appendReal(*r.amount) : m.column(Amount).appendNull();
        m.column(Qty).appendInt(r.qty);
    }
    return m;
}

QString keyText(const Variant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    if (v.isDateTime())
        return QString::number(int(v.dateTimeValue()) - int(EncodeDate(2026, 11, 30)));
    return v.toString();
}

// The groups as "key(count)" lines, children indented, in display order.
QString outline(const GroupingResult &g)
{
    QString out;
    auto walk = [&](auto &&self, int n) -> void {
        const GroupNode &node = g.node(n);
        out += QString(node.level * 2, QLatin1Char(' ')) + keyText(node.value)
            + QStringLiteral("(%1)\n").arg(node.count);
        for (int c : node.children)
            self(self, c);
    };
    for (int r : g.roots())
        walk(walk, r);
    return out;
}

} // namespace

TEST(Grouping, GroupKeysWithNullsAndDates)
{
    const DataModel m = makeModel();
    struct Case
    {
        const char *name;
        std::vector<GroupLevel> levels;
        bool byDate;
        const char *outline;
    };
    const Case cases[] = {
        {"region: Null first, case-insensitive order, one group per spelling",
         {{Region, SortOrder::Ascending}},
         true,
         "<null>(2)\nEste(2)\nNorte(1)\nnorte(1)\nSur(3)\n"},
        {"region descending",
         {{Region, SortOrder::Descending}},
         true,
         "Sur(3)\nnorte(1)\nNorte(1)\nEste(2)\n<null>(2)\n"},
        {"date-time by date: times of one day fall together",
         {{Day, SortOrder::Ascending}},
         true,
         "<null>(1)\n1(4)\n2(2)\n3(2)\n"},
        {"date-time by value: every time is its own group",
         {{Day, SortOrder::Ascending}},
         false,
         "<null>(1)\n1(1)\n1(1)\n1(1)\n1(1)\n2(1)\n2(1)\n3(1)\n3(1)\n"},
        {"two levels",
         {{Day, SortOrder::Ascending}, {Region, SortOrder::Ascending}},
         true,
         "<null>(1)\n  <null>(1)\n1(4)\n  Norte(1)\n  norte(1)\n  Sur(2)\n2(2)\n  <null>(1)\n"
         "  Sur(1)\n3(2)\n  Este(2)\n"},
    };
    for (const Case &c : cases) {
        GroupingSpec spec;
        spec.groups = c.levels;
        spec.dateTimeGroupingByDate = c.byDate;
        const GroupingResult g = group(m, spec);
        EXPECT_EQ(outline(g), QString::fromUtf8(c.outline)) << c.name;
    }
}

TEST(Grouping, NestedSummariesMatchRowByRowTotals)
{
    const DataModel m = makeModel();
    GroupingSpec spec;
    spec.groups = {{Day, SortOrder::Ascending}, {Region, SortOrder::Ascending}};
    const SummaryKind kinds[] = {SummaryKind::Sum, SummaryKind::Min, SummaryKind::Max,
                                 SummaryKind::Count, SummaryKind::Average};
    for (SummaryKind k : kinds) {
        spec.summaries.push_back({Amount, SummaryPosition::Group, k, {}});
        spec.summaries.push_back({Qty, SummaryPosition::GroupFooter, k, {}});
        spec.summaries.push_back({Amount, SummaryPosition::Footer, k, {}});
    }
    const GroupingResult g = group(m, spec);

    // Another way: scan every row of the model for each group's key path.
    auto expected = [&](int node, int column, SummaryKind kind) -> Variant {
        std::vector<std::pair<int, Variant>> path;
        for (int n = node; n >= 0; n = g.node(n).parent)
            path.emplace_back(spec.groups[size_t(g.node(n).level)].column, g.node(n).value);
        double sum = 0, mn = INFINITY, mx = -INFINITY;
        int64_t records = 0, values = 0;
        for (int64_t r = 0; r < m.rowCount(); ++r) {
            bool in = true;
            for (const auto &[col, key] : path) {
                Variant v = m.value(r, col);
                if (col == Day && !v.isNull())
                    v = Variant::fromDateTime(std::floor(v.dateTimeValue()));
                in = in && compareValues(v, key) == 0 && (v.isNull() == key.isNull())
                    && (v.isNull() || v.toString() == key.toString());
            }
            if (node < 0 || in) {
                ++records;
                if (!m.column(column).isNull(r)) {
                    const double x = m.column(column).numberAt(r);
                    ++values;
                    sum += x;
                    mn = std::min(mn, x);
                    mx = std::max(mx, x);
                }
            }
        }
        if (kind == SummaryKind::Count)
            return Variant::fromInteger(records);
        if (values == 0)
            return Variant::null();
        switch (kind) {
        case SummaryKind::Sum:
            return Variant(sum);
        case SummaryKind::Min:
            return Variant(mn);
        case SummaryKind::Max:
            return Variant(mx);
        case SummaryKind::Average:
            return Variant(sum / double(values));
        default:
            return Variant::null();
        }
    };
    auto same = [](const Variant &a, const Variant &b) {
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return std::fabs(a.toDouble() - b.toDouble()) < 1e-9;
    };
    for (int n = 0; n < int(g.nodes().size()); ++n)
        for (int i = 0; i < int(spec.summaries.size()); ++i) {
            const auto &item = spec.summaries[size_t(i)];
            if (item.position == SummaryPosition::Footer) {
                EXPECT_TRUE(g.groupSummary(n, i).isNull());
                continue;
            }
            EXPECT_TRUE(same(g.groupSummary(n, i), expected(n, item.column, item.kind)))
                << "node " << n << " item " << i << ": "
                << g.groupSummary(n, i).toString().toStdString();
        }
    for (int i = 0; i < int(spec.summaries.size()); ++i) {
        const auto &item = spec.summaries[size_t(i)];
        if (item.position == SummaryPosition::Footer)
            EXPECT_TRUE(same(g.footerSummary(i), expected(-1, item.column, item.kind))) << i;
        else
            EXPECT_TRUE(g.footerSummary(i).isNull());
    }
    // An integer column sums to an Integer; a group of only Null amounts has a Null sum.
    EXPECT_TRUE(g.groupSummary(g.roots()[0], 1).isInteger());
    const int este = g.node(g.roots()[3]).children[0];
    EXPECT_EQ(g.node(este).value.toString(), QStringLiteral("Este"));
    EXPECT_EQ(g.groupSummary(este, 0).toDouble(), 3.0); // one Null amount skipped
    EXPECT_DOUBLE_EQ(g.groupSummary(este, 12).toDouble(), 3.0); // average over values only
}

TEST(Grouping, GroupsSortedBySummaryFollowTheGroupColumnsOrder)
{
    const DataModel m = makeModel();
    for (const SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
        GroupingSpec spec;
        spec.groups = {{Region, order}};
        spec.summaries = {{Qty, SummaryPosition::Group, SummaryKind::Sum, {}, true}};
        const GroupingResult g = group(m, spec);
        QStringList shown;
        for (int r : g.roots())
            shown << keyText(g.node(r).value) + QLatin1Char('=') + g.groupSummary(r, 0).toString();
        // Sums: Null 10, Este 13, norte 4, Norte 1, Sur 17.
        if (order == SortOrder::Ascending)
            EXPECT_EQ(shown.join(u' '), QStringLiteral("Norte=1 norte=4 <null>=10 Este=13 Sur=17"));
        else
            EXPECT_EQ(shown.join(u' '), QStringLiteral("Sur=17 Este=13 <null>=10 norte=4 Norte=1"));
    }
}

TEST(Grouping, AfterSummaryHookFillsKindNoneItemsBeforeSorting)
{
    const DataModel m = makeModel();
    GroupingSpec spec;
    spec.groups = {{Region, SortOrder::Ascending}};
    spec.summaries = {{Amount, SummaryPosition::Group, SummaryKind::Sum, {}},
                      {Qty, SummaryPosition::Group, SummaryKind::Sum, {}},
                      {Amount, SummaryPosition::Group, SummaryKind::None, {}, true},
                      {Amount, SummaryPosition::Footer, SummaryKind::None, {}}};
    int calls = 0;
    spec.afterSummary = [&](GroupingResult &g) {
        ++calls;
        for (int n = 0; n < int(g.nodes().size()); ++n) {
            EXPECT_TRUE(g.groupSummary(n, 2).isNull());
            g.setGroupSummary(n, 2, Variant(g.groupSummary(n, 1).toDouble() * -1));
        }
        g.setFooterSummary(3, Variant(42.0));
    };
    const GroupingResult g = group(m, spec);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g.footerSummary(3).toDouble(), 42.0);
    // Sorted ascending by -qty: the largest quantity first.
    EXPECT_EQ(g.node(g.roots().front()).value.toString(), QStringLiteral("Sur"));
    EXPECT_EQ(g.groupSummary(g.roots().front(), 2).toDouble(), -17.0);
}

TEST(Grouping, ShownRowsFollowExpansionAndFooterMode)
{
    const DataModel m = makeModel();
    GroupingSpec spec;
    spec.groups = {{Day, SortOrder::Ascending}, {Region, SortOrder::Ascending}};
    spec.sort = {{Qty, SortOrder::Descending}};
    GroupingResult g = group(m, spec);
    auto shape = [&](GroupFooterMode mode) {
        QString s;
        for (const ViewRow &r : g.viewRows(mode)) {
            switch (r.kind) {
            case ViewRowKind::Group:
                s += QStringLiteral("G%1 ").arg(r.level);
                break;
            case ViewRowKind::Data:
                s += QStringLiteral("q%1 ").arg(m.value(r.record, Qty).intValue());
                break;
            case ViewRowKind::GroupFooter:
                s += QStringLiteral("F%1 ").arg(r.level);
                break;
            }
        }
        return s.trimmed();
    };
    EXPECT_EQ(shape(GroupFooterMode::VisibleWhenExpanded), QStringLiteral("G0 G0 G0 G0"));
    EXPECT_EQ(shape(GroupFooterMode::AlwaysVisible), QStringLiteral("G0 F0 G0 F0 G0 F0 G0 F0"));
    g.setExpanded(g.roots()[1], true); // day 1: its regions, still collapsed
    EXPECT_EQ(shape(GroupFooterMode::Hidden), QStringLiteral("G0 G0 G1 G1 G1 G0 G0"));
    g.expandAll(true);
    // Inside each group rows follow the sort: quantity descending.
    EXPECT_EQ(
        shape(GroupFooterMode::VisibleWhenExpanded),
        QStringLiteral("G0 G1 q7 F1 F0 G0 G1 q1 F1 G1 q4 F1 G1 q9 q2 F1 F0 G0 G1 q3 F1 G1 q6 F1 "
                       "F0 G0 G1 q8 q5 F1 F0"));
    GroupingSpec flat;
    flat.sort = {{Amount, SortOrder::Ascending}, {Qty, SortOrder::Descending}};
    flat.recordFilter = [](int64_t r) {
        return r != 0;
    };
    const GroupingResult f = group(m, flat);
    QString order;
    for (const ViewRow &r : f.viewRows())
        order += QString::number(m.value(r.record, Qty).intValue());
    EXPECT_EQ(order, QStringLiteral("59478236")); // Null amount first; row 0 filtered out
}

TEST(Grouping, SummaryTextsUseTheStoredFormats)
{
    const auto &fs = platform::rtl::FormatSettings::defaults();
    struct Case
    {
        Variant value;
        const char *format;
        const char *text;
    };
    const Case cases[] = {
        {Variant(1234.5), ",0.00", "1.234,50"},
        {Variant(1234.5), "", "1234,5"},
        {Variant::fromInteger(7), "", "7"},
        {Variant::fromInteger(1234567), ",0.######", "1.234.567"},
        {Variant(0.25), "SUM=0.00", "SUM=0,25"},
        {Variant::fromDateTime(EncodeDate(2026, 12, 17)), "", "17/12/2026"},
        {Variant::fromDateTime(EncodeDate(2026, 12, 17)), "yyyy-mm", "2026-12"},
        {Variant::null(), ",0.00", ""},
        {Variant(QStringLiteral("Sur")), "", "Sur"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summaryText(c.value, QString::fromUtf8(c.format), fs), QString::fromUtf8(c.text))
            << c.format;
}

TEST(Grouping, ColumnOutOfRangeIsAnError)
{
    const DataModel m = makeModel();
    GroupingSpec spec;
    spec.groups = {{9, SortOrder::Ascending}};
    EXPECT_THROW(group(m, spec), EGridError);
}

// ---- the grid's column state ----

#include "platform/grid/data/GridState.h"

namespace {

GridState makeState()
{
    GridState s;
    for (const char *name : {"Region", "Day", "Amount", "Qty", "Missing"}) {
        GridColumn c;
        c.fieldName = QString::fromLatin1(name).toLower();
        c.caption = QString::fromLatin1(name);
        s.columns.push_back(c);
    }
    s.columns[2].summaries[int(SummaryPosition::Footer)]
        = {SummaryKind::Sum, QStringLiteral(",0.00")};
    s.columns[3].summaries[int(SummaryPosition::Group)] = {SummaryKind::Count, {}};
    s.columns[4].summaries[int(SummaryPosition::Footer)] = {SummaryKind::Sum, {}};
    return s;
}

} // namespace

TEST(GridState, GroupingSortingAndTheSpecTheyGive)
{
    const DataModel m = makeModel();
    GridState s = makeState();
    s.groupBy(1);
    s.groupBy(0, 0); // dropped in front of Day
    EXPECT_EQ(s.columns[0].groupIndex, 0);
    EXPECT_EQ(s.columns[1].groupIndex, 1);
    s.toggleSort(3);
    s.toggleSort(3);
    s.toggleSort(2, true);
    GroupingSpec spec = s.spec(m);
    ASSERT_EQ(spec.groups.size(), 2u);
    EXPECT_EQ(spec.groups[0].column, Region);
    EXPECT_EQ(spec.groups[1].column, Day);
    ASSERT_EQ(spec.sort.size(), 2u);
    EXPECT_EQ(spec.sort[0].column, Amount);
    EXPECT_EQ(spec.sort[1].column, Qty);
    EXPECT_EQ(spec.sort[1].order, SortOrder::Descending);
    // The missing field takes no part; items are numbered column by column.
    ASSERT_EQ(spec.summaries.size(), 2u);
    EXPECT_EQ(s.itemOf(m, 2, SummaryPosition::Footer), 0);
    EXPECT_EQ(s.itemOf(m, 3, SummaryPosition::Group), 1);
    EXPECT_EQ(s.itemOf(m, 3, SummaryPosition::Footer), -1);
    s.toggleSort(2); // a plain click clears the other ungrouped sorts, not the grouped ones
    EXPECT_EQ(s.columns[3].sortOrder, SortOrder::None);
    EXPECT_EQ(s.columns[0].sortOrder, SortOrder::Ascending);
    s.ungroup(0);
    EXPECT_EQ(s.columns[1].groupIndex, 0);
    EXPECT_EQ(s.groupedColumns(), std::vector<int> {1});
}

TEST(GridState, IncrementalSearchFindsTheNextShownDataRow)
{
    const DataModel m = makeModel();
    GridState s = makeState();
    GroupingResult g = group(m, s.spec(m));
    const auto &fs = platform::rtl::FormatSettings::defaults();
    std::vector<uint32_t> rows;
    for (const ViewRow &r : g.viewRows())
        rows.push_back(uint32_t(r.record));
    EXPECT_EQ(s.search(m, rows, 0, QStringLiteral("su"), 0, fs), std::optional<size_t>(1));
    EXPECT_EQ(s.search(m, rows, 0, QStringLiteral("su"), 2, fs), std::optional<size_t>(5));
    EXPECT_EQ(s.search(m, rows, 0, QStringLiteral("su"), 6, fs), std::optional<size_t>(8));
    EXPECT_EQ(s.search(m, rows, 0, QStringLiteral("su"), 9, fs), std::optional<size_t>(1));
    EXPECT_EQ(s.search(m, rows, 0, QStringLiteral("x"), 0, fs), std::nullopt);
    EXPECT_EQ(s.search(m, rows, 3, QStringLiteral("7"), 0, fs), std::optional<size_t>(6));
    s.columns[2].displayFormat = QStringLiteral("0.00");
    EXPECT_EQ(s.search(m, rows, 2, QStringLiteral("20,0"), 0, fs), std::optional<size_t>(5));
    EXPECT_EQ(GridState::cellText(m, 0, Day, QStringLiteral("dd/mm hh:nn"), fs),
              QStringLiteral("01/12 09:00"));
}

// ---- cell merging ----

namespace {

// Runs to merge: equal neighbours in each kind of column, Nulls, a time of day that differs.
DataModel mergeModel()
{
    struct R
    {
        const char *cat;
        std::optional<double> price;
        std::optional<int> n;
        int day, hour; // day 0 = Null
        bool ok;
    };
    const R rows[] = {
        {"A", 1.5, 1, 1, 9, true},   {"A", 1.5, 1, 1, 9, true},     {"B", {}, 2, 1, 10, false},
        {"B", {}, 2, 2, 9, false},   {"B", 2.0, {}, 2, 9, true},    {nullptr, 2.0, {}, 0, 0, true},
        {nullptr, 2.0, 3, 0, 0, true}, {"A", 1.5, 3, 2, 9, true},
    };
    DataModel m;
    m.addColumn(QStringLiteral("Cat"), ColumnKind::Text);
    m.addColumn(QStringLiteral("Price"), ColumnKind::Float);
    m.addColumn(QStringLiteral("N"), ColumnKind::Integer);
    m.addColumn(QStringLiteral("Day"), ColumnKind::DateTime);
    m.addColumn(QStringLiteral("Ok"), ColumnKind::Boolean);
    for (const R &r : rows) {
        r.cat ? m.column(0).appendText(r.cat) : m.column(0).appendNull();
        r.price ? m.column(1).appendReal(*r.price) : m.column(1).appendNull();
        r.n ? m.column(2).appendInt(*r.n) : m.column(2).appendNull();
        if (r.day)
            m.column(3).appendReal(EncodeDate(2026, 12, r.day) + EncodeTime(r.hour, 0, 0, 0));
        else
            m.column(3).appendNull();
        m.column(4).appendBool(r.ok);
    }
    return m;
}

GridState mergeState()
{
    GridState s;
    for (const char *name : {"Cat", "Price", "N", "Day", "Ok", "Missing"}) {
        GridColumn c;
        c.fieldName = QString::fromLatin1(name);
        c.cellMerging = true;
        s.columns.push_back(c);
    }
    return s;
}

} // namespace

TEST(GridState, MergedCellsSpanEqualNeighboursOfEachKind)
{
    const DataModel m = mergeModel();
    GridState s = mergeState();
    const GroupingResult g = group(m, s.spec(m));
    ASSERT_EQ(g.records(), (std::vector<uint32_t> {0, 1, 2, 3, 4, 5, 6, 7}));
    const struct
    {
        int column;
        std::vector<uint32_t> spans;
    } cases[] = {
        {0, {2, 0, 3, 0, 0, 2, 0, 1}}, // texts; Null merges only with Null
        {1, {2, 0, 2, 0, 3, 0, 0, 1}}, // numbers
        {2, {2, 0, 2, 0, 2, 0, 2, 0}}, // integers, Nulls between
        {3, {2, 0, 1, 2, 0, 2, 0, 1}}, // date-times: another hour is another value
        {4, {2, 0, 2, 0, 4, 0, 0, 0}}, // Booleans
        {5, {1, 1, 1, 1, 1, 1, 1, 1}}, // a field the model lacks
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.mergedSpans(g, c.column), c.spans) << "column " << c.column;
    s.columns[0].cellMerging = false;
    EXPECT_EQ(s.mergedSpans(g, 0), std::vector<uint32_t>(8, 1));
}

TEST(GridState, MergedCellsEndWithTheirGroup)
{
    const DataModel m = mergeModel();
    GridState s = mergeState();
    s.groupBy(1); // by price: Null, 1.5, 2.0
    const GroupingResult g = group(m, s.spec(m));
    ASSERT_EQ(g.records(), (std::vector<uint32_t> {2, 3, 0, 1, 7, 4, 5, 6}));
    // True closes the 1.5 group and opens the 2.0 group: two runs, not one.
    EXPECT_EQ(s.mergedSpans(g, 4), (std::vector<uint32_t> {2, 0, 3, 0, 0, 3, 0, 0}));
    EXPECT_EQ(s.mergedSpans(g, 0), (std::vector<uint32_t> {2, 0, 3, 0, 0, 1, 2, 0}));
    // Two levels: the runs end at the inner groups.
    s.groupBy(4);
    const GroupingResult g2 = group(m, s.spec(m));
    const std::vector<uint32_t> spans = s.mergedSpans(g2, 2);
    for (const GroupNode &n : g2.nodes()) {
        if (!n.children.empty())
            continue;
        uint32_t covered = 0;
        for (int64_t p = n.first; p < n.first + n.count; ++p)
            covered += spans[size_t(p)];
        EXPECT_EQ(covered, uint32_t(n.count)) << "a run leaves its group";
    }
}
