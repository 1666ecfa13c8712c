#include "platform/grid/data/GridState.h"

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"

#include <algorithm>

namespace platform::grid {

int GridState::find(const QString &fieldName) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

std::vector<int> GridState::groupedColumns() const
{
    std::vector<int> out;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].groupIndex >= 0)
            out.push_back(int(i));
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        return columns[size_t(a)].groupIndex < columns[size_t(b)].groupIndex;
    });
    return out;
}

void GridState::groupBy(int column, int level)
{
    std::vector<int> grouped = groupedColumns();
    grouped.erase(std::remove(grouped.begin(), grouped.end(), column), grouped.end());
    if (level < 0 || level > int(grouped.size()))
        level = int(grouped.size());
    grouped.insert(grouped.begin() + level, column);
    for (size_t i = 0; i < grouped.size(); ++i)
        columns[size_t(grouped[i])].groupIndex = int(i);
    GridColumn &c = columns.at(size_t(column));
    if (c.sortOrder == SortOrder::None)
        c.sortOrder = SortOrder::Ascending;
}

void GridState::ungroup(int column)
{
    columns.at(size_t(column)).groupIndex = -1;
    const std::vector<int> grouped = groupedColumns();
    for (size_t i = 0; i < grouped.size(); ++i)
        columns[size_t(grouped[i])].groupIndex = int(i);
}

void GridState::toggleSort(int column, bool add)
{
    GridColumn &c = columns.at(size_t(column));
    const SortOrder next
        = c.sortOrder == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
    if (!add)
        for (auto &other : columns)
            if (other.groupIndex < 0)
                other.sortOrder = SortOrder::None;
    c.sortOrder = next;
}

int GridState::itemOf(const DataModel &model, int column, SummaryPosition position) const
{
    int item = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (model.columnIndex(columns[i].fieldName) < 0)
            continue;
        for (int p = 0; p < 3; ++p) {
            if (columns[i].summaries[size_t(p)].kind == SummaryKind::None
                && columns[i].summaries[size_t(p)].format.isEmpty())
                continue;
            if (int(i) == column && p == int(position))
                return item;
            ++item;
        }
    }
    return -1;
}

GroupingSpec GridState::spec(const DataModel &model) const
{
    GroupingSpec s;
    s.dateTimeGroupingByDate = dateTimeGroupingByDate;
    for (int c : groupedColumns()) {
        const int mc = model.columnIndex(columns[size_t(c)].fieldName);
        if (mc >= 0)
            s.groups.push_back({mc, columns[size_t(c)].sortOrder});
    }
    for (const auto &c : columns) {
        const int mc = model.columnIndex(c.fieldName);
        if (mc >= 0 && c.groupIndex < 0 && c.sortOrder != SortOrder::None)
            s.sort.push_back({mc, c.sortOrder});
    }
    // A kind-None item with a format still gets a place: the after-summary hook fills it.
    for (const auto &c : columns) {
        const int mc = model.columnIndex(c.fieldName);
        if (mc < 0)
            continue;
        for (int p = 0; p < 3; ++p) {
            const GridColumnSummary &sum = c.summaries[size_t(p)];
            if (sum.kind == SummaryKind::None && sum.format.isEmpty())
                continue;
            GridSummaryItem item;
            item.column = mc;
            item.position = SummaryPosition(p);
            item.kind = sum.kind;
            item.format = sum.format;
            item.sortsGroups = (p == int(SummaryPosition::Group) && c.sortByGroupSummary)
                || (p == int(SummaryPosition::GroupFooter) && c.sortByGroupFooterSummary);
            s.summaries.push_back(item);
        }
    }
    return s;
}

QString GridState::cellText(const DataModel &model, int64_t record, int modelColumn,
                            const QString &displayFormat, const platform::rtl::FormatSettings &fs)
{
    const Column &c = model.column(modelColumn);
    if (c.isNull(record))
        return QString();
    switch (c.kind()) {
    case ColumnKind::Text: {
        const std::string_view t = c.textAt(record);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case ColumnKind::Integer:
        return displayFormat.isEmpty()
            ? QString::number(c.intAt(record))
            : platform::rtl::FormatFloat(displayFormat, double(c.intAt(record)), fs);
    case ColumnKind::Float:
        return platform::rtl::FormatFloat(displayFormat, c.realAt(record), fs);
    case ColumnKind::DateTime:
        return displayFormat.isEmpty()
            ? platform::rtl::DateTimeToStr(c.realAt(record), fs)
            : platform::rtl::FormatDateTime(displayFormat, c.realAt(record), fs);
    case ColumnKind::Boolean:
        return platform::rtl::BoolToStr(c.boolAt(record));
    }
    return QString();
}

QString GridState::columnText(const DataModel &model, int64_t record, int column,
                              const platform::rtl::FormatSettings &fs) const
{
    const GridColumn &c = columns.at(size_t(column));
    const int mc = model.columnIndex(c.fieldName);
    if (mc < 0)
        return QString();
    if (c.editor)
        return c.editor->displayText(model.value(record, mc), fs);
    return cellText(model, record, mc, c.displayFormat, fs);
}

Variant GridState::summaryValue(const GroupingResult &result, int node, int column,
                                SummaryPosition position, QString *format) const
{
    const int item = itemOf(result.model(), column, position);
    if (item < 0)
        return Variant::null();
    if (format)
        *format = result.spec().summaries[size_t(item)].format;
    return node < 0 ? result.footerSummary(item) : result.groupSummary(node, item);
}

QString GridState::summaryCell(const GroupingResult &result, int node, int column,
                               SummaryPosition position,
                               const platform::rtl::FormatSettings &fs) const
{
    QString format;
    const Variant v = summaryValue(result, node, column, position, &format);
    return summaryText(v, format, fs);
}

QString GridState::groupText(const GroupingResult &result, int node,
                             const platform::rtl::FormatSettings &fs) const
{
    const GroupNode &n = result.node(node);
    const int column = groupedColumns().at(size_t(n.level));
    const GridColumn &c = columns[size_t(column)];
    QString text = c.caption + QStringLiteral(" : ");
    if (!n.value.isNull()) {
        // The key through the column's own cell format, read from the group's first record;
        // a date-time grouped by date shows the date alone.
        const uint32_t record = result.records()[size_t(n.first)];
        text += n.value.isDateTime() && dateTimeGroupingByDate
            ? platform::rtl::DateToStr(n.value.dateTimeValue(), fs)
            : columnText(result.model(), record, column, fs);
    }
    if (groupSummaryLayout != GroupSummaryLayout::Standard)
        return text; // the summaries stand under their columns
    QStringList sums;
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString s = summaryCell(result, node, int(i), SummaryPosition::Group, fs);
        if (!s.isEmpty())
            sums << s;
    }
    if (!sums.isEmpty())
        text += QStringLiteral("  (") + sums.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

namespace {

// Whether two model rows hold the same value in a column (texts by their interned id).
bool sameValue(const Column &c, int64_t a, int64_t b)
{
    const bool nullA = c.isNull(a);
    if (nullA || c.isNull(b))
        return nullA && c.isNull(b);
    switch (c.kind()) {
    case ColumnKind::Integer:
        return c.intAt(a) == c.intAt(b);
    case ColumnKind::Float:
    case ColumnKind::DateTime:
        return c.realAt(a) == c.realAt(b);
    case ColumnKind::Boolean:
        return c.boolAt(a) == c.boolAt(b);
    case ColumnKind::Text:
        return c.textIdAt(a) == c.textIdAt(b);
    }
    return false;
}

} // namespace

std::vector<uint32_t> GridState::mergedSpans(const GroupingResult &result, int column) const
{
    const std::vector<uint32_t> &records = result.records();
    std::vector<uint32_t> spans(records.size(), 1);
    const GridColumn &c = columns.at(size_t(column));
    const int mc = result.model().columnIndex(c.fieldName);
    if (!c.cellMerging || mc < 0)
        return spans;
    const Column &values = result.model().column(mc);
    // A block of places whose rows stand one under the other: a whole ungrouped list, or the
    // rows of one innermost group.
    auto mergeBlock = [&](size_t first, size_t end) {
        size_t start = first;
        for (size_t p = first + 1; p <= end; ++p) {
            if (p < end && sameValue(values, records[start], records[p])) {
                spans[p] = 0;
                continue;
            }
            spans[start] = uint32_t(p - start);
            start = p;
        }
    };
    if (result.levelCount() == 0) {
        if (!records.empty())
            mergeBlock(0, records.size());
        return spans;
    }
    for (const GroupNode &n : result.nodes())
        if (n.children.empty() && n.count > 0)
            mergeBlock(size_t(n.first), size_t(n.first + n.count));
    return spans;
}

std::vector<int> GridState::shownColumns(const DataModel &model) const
{
    std::vector<int> out;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].visible && columns[i].groupIndex < 0
            && model.columnIndex(columns[i].fieldName) >= 0)
            out.push_back(int(i));
    return out;
}

std::optional<size_t> GridState::search(const DataModel &model,
                                        const std::vector<uint32_t> &records, int column,
                                        const QString &text, size_t from,
                                        const platform::rtl::FormatSettings &fs) const
{
    const int mc = model.columnIndex(columns.at(size_t(column)).fieldName);
    if (mc < 0 || records.empty() || text.isEmpty())
        return std::nullopt;
    for (size_t k = 0; k < records.size(); ++k) {
        const size_t i = (from + k) % records.size();
        if (columnText(model, records[i], column, fs).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return std::nullopt;
}

} // namespace platform::grid
