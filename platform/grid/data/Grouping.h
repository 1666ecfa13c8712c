#pragma once

// The banded grid's data without widgets: rows filtered, sorted, grouped on several levels, with
// the summaries of the footer, the group footers and the group rows, and the list of rows a view
// shows for the groups' expanded state. Everything works on the model's keys, never on the
// database.

#include "platform/grid/data/DataModel.h"
#include "platform/rtl/FormatSettings.h"

#include <QString>

#include <functional>
#include <vector>

namespace platform::grid {

enum class SortOrder { None, Ascending, Descending };
enum class SummaryKind { None, Sum, Min, Max, Count, Average };
enum class SummaryPosition { Footer, GroupFooter, Group };
// When a group's footer row shows: never, after an expanded group's rows, or always.
enum class GroupFooterMode { Hidden, VisibleWhenExpanded, AlwaysVisible };

struct GridSummaryItem
{
    int column = -1;
    SummaryPosition position = SummaryPosition::Footer;
    SummaryKind kind = SummaryKind::None;
    QString format; // FormatFloat / FormatDateTime mask; empty: the value's plain text
    bool sortsGroups = false; // groups of every level are ordered by this item's value
};

struct GroupLevel
{
    int column = -1;
    SortOrder order = SortOrder::Ascending; // None counts as ascending
};

struct SortKey
{
    int column = -1;
    SortOrder order = SortOrder::Ascending;
};

class GroupingResult;

struct GroupingSpec
{
    std::vector<GroupLevel> groups; // outermost first (the columns' GroupIndex order)
    std::vector<SortKey> sort; // row order inside the innermost groups, first key first
    std::vector<GridSummaryItem> summaries;
    bool dateTimeGroupingByDate = true; // date-time group keys drop the time of day
    // Rows for which it answers false are left out (the chunked export's window).
    std::function<bool(int64_t record)> recordFilter;
    // Runs after the summaries, before groups are sorted by them: fills kind-None items.
    std::function<void(GroupingResult &)> afterSummary;
};

struct GroupNode
{
    int level = 0;
    int parent = -1;
    Variant value; // the group's key value (Null for the Null group)
    int64_t first = 0; // its records: records()[first, first + count)
    int64_t count = 0;
    std::vector<int> children; // subgroups in display order
    bool expanded = false;
};

enum class ViewRowKind { Group, Data, GroupFooter };

struct ViewRow
{
    ViewRowKind kind = ViewRowKind::Data;
    int level = 0; // nesting depth (data rows: the number of group levels)
    int node = -1; // the group of a group or footer row; the innermost group of a data row
    int64_t record = -1; // the model row of a data row
};

class GroupingResult
{
public:
    const DataModel &model() const { return *m_model; }
    const GroupingSpec &spec() const { return m_spec; }
    int levelCount() const { return int(m_spec.groups.size()); }

    // Model rows left by the filter, in sorted and grouped order (before summary sorting).
    const std::vector<uint32_t> &records() const { return m_records; }
    const std::vector<GroupNode> &nodes() const { return m_nodes; }
    const GroupNode &node(int index) const { return m_nodes.at(size_t(index)); }
    const std::vector<int> &roots() const { return m_roots; }

    // Summary values: Null where the kind is None (until the after-summary hook sets them), where
    // no value was there to summarise, and for items of another position.
    Variant groupSummary(int node, int item) const;
    void setGroupSummary(int node, int item, const Variant &value);
    Variant footerSummary(int item) const;
    void setFooterSummary(int item, const Variant &value);

    void setExpanded(int node, bool expanded);
    void expandAll(bool expanded);

    // The rows a view shows, top to bottom.
    std::vector<ViewRow> viewRows(GroupFooterMode footers = GroupFooterMode::Hidden) const;

private:
    friend GroupingResult group(const DataModel &, GroupingSpec);
    void computeSummaries();
    void sortGroupsBySummary();
    Variant summaryValue(const GridSummaryItem &item, const struct Accumulator &acc) const;

    const DataModel *m_model = nullptr;
    GroupingSpec m_spec;
    std::vector<uint32_t> m_records;
    std::vector<GroupNode> m_nodes;
    std::vector<int> m_roots;
    std::vector<Variant> m_groupValues; // node * items + item
    std::vector<Variant> m_footerValues; // by item
};

// Sorts and groups the model's rows. Throws EGridError for a column index out of range.
GroupingResult group(const DataModel &model, GroupingSpec spec);

// A summary as the grid shows it: numbers through FormatFloat with the format (empty: plain
// text), date-times through FormatDateTime, texts as they are, Null as "".
QString summaryText(const Variant &value, const QString &format,
                    const platform::rtl::FormatSettings &fs);

// Ordering of two key or summary values: Null first, numbers by value, texts ignoring case.
int compareValues(const Variant &a, const Variant &b);

class EGridError : public std::runtime_error
{
public:
    explicit EGridError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace platform::grid
