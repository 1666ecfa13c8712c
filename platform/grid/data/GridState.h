#pragma once

// What a banded grid view shows, without widgets: its columns bound by field name (caption,
// width, visibility, grouping, sorting, summaries), the grouping they ask for, cell texts and
// incremental search over the shown rows. The view is a thin layer over this and GroupingResult.

#include "platform/grid/data/CellEditor.h"
#include "platform/grid/data/Grouping.h"
#include "platform/rtl/FormatSettings.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace platform::grid {

enum class GroupSummaryLayout { Standard, AlignWithColumns, AlignWithColumnsAndDistribute };

struct GridColumnSummary
{
    SummaryKind kind = SummaryKind::None;
    QString format;
};

struct GridColumn
{
    QString fieldName;
    QString caption;
    int width = 100;
    int minWidth = 20;
    int maxWidth = 0; // best-fit limit; 0: none
    bool visible = true;
    int groupIndex = -1;
    SortOrder sortOrder = SortOrder::None;
    QString displayFormat; // FormatFloat / FormatDateTime mask of the cells; empty: plain
    std::optional<CellEditor> editor; // when set, the cells show through it
    // By SummaryPosition: footer, group footer, group row.
    std::array<GridColumnSummary, 3> summaries;
    bool sortByGroupSummary = false;
    bool sortByGroupFooterSummary = false;
    // Place in the band, kept for the stored layouts (the view has one band of one row).
    int bandIndex = 0;
    int bandColIndex = -1;
    int bandLineCount = 1;
    int bandRowIndex = 0;
    // Adjacent data rows of one group with equal values in this column show as one cell.
    bool cellMerging = false;
};

class GridState
{
public:
    std::vector<GridColumn> columns;
    GroupFooterMode groupFooters = GroupFooterMode::VisibleWhenExpanded;
    bool footerVisible = true;
    bool dateTimeGroupingByDate = true;
    bool columnAutoWidth = false; // the columns share the view's width
    // Where group-row summaries show: in brackets after the group's text, or each under its
    // column in the group row.
    GroupSummaryLayout groupSummaryLayout = GroupSummaryLayout::Standard;

    // Index of the column bound to `fieldName` (ignoring case), -1 when none.
    int find(const QString &fieldName) const;
    // Grouped columns, outermost first.
    std::vector<int> groupedColumns() const;
    // Groups by the column at `level` of the grouping (appended when out of range); the other
    // grouped columns keep their order. A column that is grouped moves. A newly grouped column
    // without a sort order groups ascending.
    void groupBy(int column, int level = -1);
    void ungroup(int column);
    // A click on a header: ascending, then descending, then ascending again. Unless `add`, the
    // other ungrouped columns lose their sort order.
    void toggleSort(int column, bool add = false);

    // The grouping this state asks for over `model`; columns whose field the model lacks are left
    // out. Summary items are numbered column by column in SummaryPosition order: see itemOf.
    GroupingSpec spec(const DataModel &model) const;
    // The item of a column's summary in spec()'s list, -1 when the column has none there.
    int itemOf(const DataModel &model, int column, SummaryPosition position) const;

    // The text of a cell: the display format applied to numbers and dates, Booleans as
    // "True"/"False", Null as "".
    static QString cellText(const DataModel &model, int64_t record, int modelColumn,
                            const QString &displayFormat, const platform::rtl::FormatSettings &fs);

    // The text of a cell of a state column: through its editor when it has one, else cellText.
    QString columnText(const DataModel &model, int64_t record, int column,
                       const platform::rtl::FormatSettings &fs) const;

    // A group row's text: "Caption : value" and the group-row summaries in brackets.
    QString groupText(const GroupingResult &result, int node,
                      const platform::rtl::FormatSettings &fs) const;
    // A summary under a state column: the footer's (node -1) or a group's; "" when none.
    QString summaryCell(const GroupingResult &result, int node, int column,
                        SummaryPosition position, const platform::rtl::FormatSettings &fs) const;
    // The value behind summaryCell (Null when none) and its item's format.
    Variant summaryValue(const GroupingResult &result, int node, int column,
                         SummaryPosition position, QString *format = nullptr) const;
    // Cell merging of a column: per place in result.records(), the number of rows the cell
    // spans from there: 1 for a cell of its own, more for the first row of equal values, 0 for
    // a row the cell above covers. Runs end at a different value (Null equals only Null) and at
    // the end of a group. All 1 when the column does not merge or its field is absent.
    std::vector<uint32_t> mergedSpans(const GroupingResult &result, int column) const;

    // The state columns a view shows: visible, not grouped, bound to a field of the model.
    std::vector<int> shownColumns(const DataModel &model) const;

    // The first of `records` (model rows in display order) from `from` on, wrapping round,
    // whose text in `column` starts with `text`, ignoring case; nullopt when none.
    std::optional<size_t> search(const DataModel &model, const std::vector<uint32_t> &records,
                                 int column, const QString &text, size_t from,
                                 const platform::rtl::FormatSettings &fs) const;
};

} // namespace platform::grid
