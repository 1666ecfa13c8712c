#include "platform/grid/data/Grouping.h"

#include "platform/grid/data/Summary.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"

#include <algorithm>
#include <numeric>

namespace platform::grid {

namespace {

void checkColumn(const DataModel &model, int column)
{
    if (column < 0 || column >= model.columnCount())
        throw EGridError(QStringLiteral("Column index %1 out of range").arg(column));
}

// Stable counting sort of `rows` by their key at one level (keys 0..size-1).
void countingSort(std::vector<uint32_t> &rows, const KeyIndex &keys, bool descending)
{
    const uint32_t n = keys.size();
    std::vector<uint32_t> starts(size_t(n) + 1, 0);
    auto keyOf = [&](uint32_t row) {
        const uint32_t k = keys.rowKeys[row];
        return descending ? n - 1 - k : k;
    };
    for (uint32_t row : rows)
        ++starts[keyOf(row) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<uint32_t> out(rows.size());
    for (uint32_t row : rows)
        out[starts[keyOf(row)]++] = row;
    rows = std::move(out);
}

bool isNumberKind(const Variant &v)
{
    return v.isNumeric() || v.isDateTime() || v.isBoolean();
}

double numberOf(const Variant &v)
{
    if (v.isBoolean())
        return v.boolValue() ? 1 : 0;
    if (v.isDateTime())
        return v.dateTimeValue();
    return v.toDouble();
}

} // namespace

int compareValues(const Variant &a, const Variant &b)
{
    if (a.isNull() || a.isUnassigned())
        return (b.isNull() || b.isUnassigned()) ? 0 : -1;
    if (b.isNull() || b.isUnassigned())
        return 1;
    if (isNumberKind(a) && isNumberKind(b)) {
        const double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = a.toString(), y = b.toString();
    const int c = x.compare(y, Qt::CaseInsensitive);
    return c != 0 ? (c < 0 ? -1 : 1) : (x < y ? -1 : (y < x ? 1 : 0));
}

QString summaryText(const Variant &value, const QString &format,
                    const platform::rtl::FormatSettings &fs)
{
    if (value.isNull() || value.isUnassigned())
        return QString();
    if (value.isDateTime())
        return format.isEmpty() ? platform::rtl::DateTimeToStr(value.dateTimeValue(), fs)
                                : platform::rtl::FormatDateTime(format, value.dateTimeValue(), fs);
    if (value.isInteger() && format.isEmpty())
        return QString::number(value.intValue());
    if (value.isNumeric())
        return platform::rtl::FormatFloat(format, value.toDouble(), fs);
    return value.toString(fs);
}

// ---- GroupingResult ----

Variant GroupingResult::groupSummary(int node, int item) const
{
    return m_groupValues.at(size_t(node) * m_spec.summaries.size() + size_t(item));
}

void GroupingResult::setGroupSummary(int node, int item, const Variant &value)
{
    m_groupValues.at(size_t(node) * m_spec.summaries.size() + size_t(item)) = value;
}

Variant GroupingResult::footerSummary(int item) const
{
    return m_footerValues.at(size_t(item));
}

void GroupingResult::setFooterSummary(int item, const Variant &value)
{
    m_footerValues.at(size_t(item)) = value;
}

void GroupingResult::setExpanded(int node, bool expanded)
{
    m_nodes.at(size_t(node)).expanded = expanded;
}

void GroupingResult::expandAll(bool expanded)
{
    for (auto &n : m_nodes)
        n.expanded = expanded;
}

std::vector<ViewRow> GroupingResult::viewRows(GroupFooterMode footers) const
{
    std::vector<ViewRow> rows;
    const int levels = levelCount();
    if (levels == 0) {
        rows.reserve(m_records.size());
        for (uint32_t r : m_records)
            rows.push_back({ViewRowKind::Data, 0, -1, r});
        return rows;
    }
    auto walk = [&](auto &&self, int index) -> void {
        const GroupNode &n = m_nodes[size_t(index)];
        rows.push_back({ViewRowKind::Group, n.level, index, -1});
        if (n.expanded) {
            if (n.children.empty()) {
                for (int64_t i = n.first; i < n.first + n.count; ++i)
                    rows.push_back({ViewRowKind::Data, levels, index, m_records[size_t(i)]});
            } else {
                for (int child : n.children)
                    self(self, child);
            }
        }
        if (footers == GroupFooterMode::AlwaysVisible
            || (footers == GroupFooterMode::VisibleWhenExpanded && n.expanded))
            rows.push_back({ViewRowKind::GroupFooter, n.level, index, -1});
    };
    for (int root : m_roots)
        walk(walk, root);
    return rows;
}

Variant GroupingResult::summaryValue(const GridSummaryItem &item, const Accumulator &acc) const
{
    static constexpr PivotSummaryType kTypes[]
        = {PivotSummaryType::Custom, PivotSummaryType::Sum,   PivotSummaryType::Min,
           PivotSummaryType::Max,    PivotSummaryType::Count, PivotSummaryType::Average};
    if (item.kind == SummaryKind::None)
        return Variant::null();
    if (item.kind == SummaryKind::Count)
        return Variant::fromInteger(acc.records); // an empty selection counts 0
    return summarize(acc, kTypes[int(item.kind)], m_model->column(item.column));
}

void GroupingResult::computeSummaries()
{
    const auto &items = m_spec.summaries;
    const size_t itemCount = items.size();
    m_groupValues.assign(m_nodes.size() * itemCount, Variant::null());
    m_footerValues.assign(itemCount, Variant::null());
    if (itemCount == 0)
        return;

    // Per item: how a row's value reads (text min/max go through the ascending keys).
    auto addRow = [&](Accumulator &acc, const GridSummaryItem &item, uint32_t row) {
        const Column &c = m_model->column(item.column);
        if (c.isNull(row)) {
            acc.addNull();
        } else if (c.kind() == ColumnKind::Text) {
            acc.add(double(c.keys(false).rowKeys[row]), false);
        } else {
            acc.add(c.numberAt(row), false);
        }
    };

    // Innermost groups from their rows, outer groups by merging (children come after parents in
    // m_nodes, so a backward walk sees every child before its parent).
    std::vector<Accumulator> accs(m_nodes.size() * itemCount);
    for (size_t n = m_nodes.size(); n-- > 0;) {
        const GroupNode &node = m_nodes[n];
        Accumulator *own = &accs[n * itemCount];
        if (node.children.empty()) {
            for (size_t i = 0; i < itemCount; ++i) {
                if (items[i].position == SummaryPosition::Footer)
                    continue;
                for (int64_t r = node.first; r < node.first + node.count; ++r)
                    addRow(own[i], items[i], m_records[size_t(r)]);
            }
        }
        if (node.parent >= 0) {
            Accumulator *up = &accs[size_t(node.parent) * itemCount];
            for (size_t i = 0; i < itemCount; ++i)
                up[i].merge(own[i]);
        }
    }
    for (size_t n = 0; n < m_nodes.size(); ++n)
        for (size_t i = 0; i < itemCount; ++i)
            if (items[i].position != SummaryPosition::Footer)
                m_groupValues[n * itemCount + i] = summaryValue(items[i], accs[n * itemCount + i]);

    for (size_t i = 0; i < itemCount; ++i) {
        if (items[i].position != SummaryPosition::Footer)
            continue;
        Accumulator acc;
        for (uint32_t row : m_records)
            addRow(acc, items[i], row);
        m_footerValues[i] = summaryValue(items[i], acc);
    }
}

void GroupingResult::sortGroupsBySummary()
{
    const auto &items = m_spec.summaries;
    int by = -1;
    for (size_t i = 0; i < items.size() && by < 0; ++i)
        if (items[i].sortsGroups && items[i].position != SummaryPosition::Footer)
            by = int(i);
    if (by < 0)
        return;
    auto sortSiblings = [&](std::vector<int> &siblings) {
        if (siblings.empty())
            return;
        const bool descending = m_spec.groups[size_t(m_nodes[size_t(siblings.front())].level)].order
            == SortOrder::Descending;
        std::stable_sort(siblings.begin(), siblings.end(), [&](int a, int b) {
            const int c = compareValues(groupSummary(a, by), groupSummary(b, by));
            return descending ? c > 0 : c < 0;
        });
    };
    sortSiblings(m_roots);
    for (auto &n : m_nodes)
        sortSiblings(n.children);
}

// ---- grouping ----

GroupingResult group(const DataModel &model, GroupingSpec spec)
{
    for (const auto &g : spec.groups)
        checkColumn(model, g.column);
    for (const auto &s : spec.sort)
        checkColumn(model, s.column);
    for (const auto &s : spec.summaries)
        checkColumn(model, s.column);

    GroupingResult result;
    result.m_model = &model;
    result.m_spec = std::move(spec);
    const GroupingSpec &sp = result.m_spec;

    std::vector<uint32_t> &rows = result.m_records;
    rows.reserve(size_t(model.rowCount()));
    for (int64_t r = 0; r < model.rowCount(); ++r)
        if (!sp.recordFilter || sp.recordFilter(r))
            rows.push_back(uint32_t(r));

    // Row order inside groups, then stable passes by each group level from the innermost out.
    if (!sp.sort.empty()) {
        std::vector<std::pair<const KeyIndex *, bool>> keys;
        for (const auto &s : sp.sort)
            if (s.order != SortOrder::None)
                keys.emplace_back(&model.column(s.column).keys(false),
                                  s.order == SortOrder::Descending);
        if (keys.size() == 1) {
            countingSort(rows, *keys.front().first, keys.front().second);
        } else if (!keys.empty()) {
            std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
                for (const auto &[k, desc] : keys) {
                    const uint32_t x = k->rowKeys[a], y = k->rowKeys[b];
                    if (x != y)
                        return desc ? x > y : x < y;
                }
                return false;
            });
        }
    }
    std::vector<const KeyIndex *> levelKeys;
    for (const auto &g : sp.groups) {
        const Column &c = model.column(g.column);
        levelKeys.push_back(&c.keys(sp.dateTimeGroupingByDate && c.kind() == ColumnKind::DateTime));
    }
    for (size_t l = levelKeys.size(); l-- > 0;)
        countingSort(rows, *levelKeys[l], sp.groups[l].order == SortOrder::Descending);

    // One pass builds the tree: a new group at level l starts where any key up to l changes.
    const int levels = int(levelKeys.size());
    if (levels > 0) {
        std::vector<int> open(size_t(levels), -1);
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint32_t row = rows[i];
            int changed = levels;
            for (int l = 0; l < levels; ++l) {
                if (i == 0
                    || levelKeys[size_t(l)]->rowKeys[row]
                        != levelKeys[size_t(l)]->rowKeys[rows[i - 1]]) {
                    changed = l;
                    break;
                }
            }
            for (int l = changed; l < levels; ++l) {
                GroupNode n;
                n.level = l;
                n.parent = l == 0 ? -1 : open[size_t(l - 1)];
                n.value = levelKeys[size_t(l)]->values[levelKeys[size_t(l)]->rowKeys[row]];
                n.first = int64_t(i);
                const int index = int(result.m_nodes.size());
                result.m_nodes.push_back(std::move(n));
                if (l == 0)
                    result.m_roots.push_back(index);
                else
                    result.m_nodes[size_t(open[size_t(l - 1)])].children.push_back(index);
                open[size_t(l)] = index;
            }
            for (int l = 0; l < levels; ++l)
                ++result.m_nodes[size_t(open[size_t(l)])].count;
        }
    }

    result.computeSummaries();
    if (sp.afterSummary)
        sp.afterSummary(result);
    result.sortGroupsBySummary();
    return result;
}

} // namespace platform::grid
