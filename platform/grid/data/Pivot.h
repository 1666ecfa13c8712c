#pragma once

// The pivot grid's data without widgets: fields placed in the row, column, filter and data
// areas, the model's rows filtered by the allowed values of each field, summed once into the
// cells of the innermost row and column values, and rolled up into every subtotal and grand
// total. The header lines a view shows follow the fields' totals settings and the values'
// expanded state, which change without summing again.

#include "platform/grid/data/DataModel.h"
#include "platform/grid/data/Grouping.h"
#include "platform/grid/data/Summary.h"

#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::grid {

// In the stored order of the areas.
enum class PivotArea { Column, Row, Filter, Data };
enum class SummaryVariation { None, Absolute, Percent, PercentOfColumn, PercentOfRow };
enum class TotalsVisibility { Automatic, Custom, None };

struct PivotField
{
    int column = -1;
    PivotArea area = PivotArea::Filter;
    int areaIndex = -1; // place inside the area; ties keep the list order
    bool visible = true; // a hidden field takes no part, its filter neither
    SortOrder sortOrder = SortOrder::Ascending; // None counts as ascending
    // Data fields:
    PivotSummaryType summaryType = PivotSummaryType::Sum;
    SummaryVariation variation = SummaryVariation::None;
    // Row and column fields: the totals after each value's children.
    TotalsVisibility totals = TotalsVisibility::Automatic;
    std::vector<PivotSummaryType> customTotals; // with TotalsVisibility::Custom
    // Value filter: only rows whose value is one of these take part (any area).
    std::optional<std::vector<Variant>> shownValues;
    QString caption;
    QString format; // FormatFloat mask of the data cells; empty: plain
    // Kept for the stored layouts.
    int width = 100;
    int minWidth = 20;
    int groupIndex = -1;
    unsigned allowedAreas = 0xF; // bit per PivotArea
    std::vector<QString> customTotalFormats; // display format per custom total
};

// A field in an area at a place, summarised by `type` when it is a data field.
inline PivotField pivotField(int column, PivotArea area, int areaIndex = -1,
                             PivotSummaryType type = PivotSummaryType::Sum)
{
    PivotField f;
    f.column = column;
    f.area = area;
    f.areaIndex = areaIndex;
    f.summaryType = type;
    return f;
}

// A custom summary: the sums of every data field in the cell, by data field, and the field asked.
using PivotCustomSummary = std::function<Variant(const std::vector<Variant> &sums, int dataField)>;

struct PivotSpec
{
    std::vector<PivotField> fields;
    bool rowGrandTotals = true;
    bool columnGrandTotals = true;
    PivotCustomSummary customSummary;
};

enum class PivotLineKind { Value, Total, GrandTotal };

// One row (or column) of the pivot's body as shown.
struct PivotLine
{
    PivotLineKind kind = PivotLineKind::Value;
    int node = 0; // the header value it belongs to (0: the grand total)
    int level = -1; // the field level of that value (-1 for the grand total)
    PivotSummaryType totalType = PivotSummaryType::Sum; // custom total lines
    bool automaticTotal = true; // totals computed with each data field's own type
};

struct PivotNode
{
    int parent = -1;
    int level = -1; // index into the axis' fields; -1 for the root
    Variant value;
    std::vector<int> children;
    bool expanded = true;
};

enum class PivotAxis { Rows, Columns };

class PivotResult
{
public:
    const PivotSpec &spec() const { return m_spec; }
    // Indexes into spec().fields of the fields of each area, in area order.
    const std::vector<int> &rowFields() const { return m_axis[0].fields; }
    const std::vector<int> &columnFields() const { return m_axis[1].fields; }
    const std::vector<int> &dataFields() const { return m_data; }

    const std::vector<PivotNode> &nodes(PivotAxis axis) const { return m_axis[int(axis)].nodes; }
    const std::vector<PivotLine> &lines(PivotAxis axis) const { return m_axis[int(axis)].lines; }
    // The header values from the outermost field down to the line's node.
    std::vector<Variant> path(PivotAxis axis, int node) const;

    // The cell of a row line, a column line and a data field (index into dataFields()), with
    // the data field's variation applied; Null for an empty cell.
    Variant cell(int rowLine, int columnLine, int dataField) const;
    // The cell's summary before the variation.
    Variant summary(int rowNode, int columnNode, int dataField, PivotSummaryType type) const;

    void setExpanded(PivotAxis axis, int node, bool expanded);
    void expandAll(bool expanded);
    // Number of records that passed the filters.
    int64_t recordCount() const { return m_records; }

private:
    friend PivotResult pivot(const DataModel &, PivotSpec);
    struct Axis
    {
        std::vector<int> fields;
        std::vector<PivotNode> nodes;
        std::vector<PivotLine> lines;
    };
    void buildLines(int axis);
    const Accumulator *cellAccumulators(int rowNode, int columnNode) const;
    Variant lineSummary(int rowLine, int columnLine, int dataField) const;
    PivotSummaryType lineType(const PivotLine &row, const PivotLine &column, int dataField) const;

    const DataModel *m_model = nullptr;
    PivotSpec m_spec;
    Axis m_axis[2];
    std::vector<int> m_data;
    int64_t m_records = 0;
    // Accumulators per (row node, column node) pair, each a run of dataFields().size().
    bool m_dense = true;
    std::vector<Accumulator> m_cells;
    std::vector<int64_t> m_cellIndex; // dense: pair -> run start or -1; sparse: unused
    std::unordered_map<uint64_t, size_t> m_sparse; // sparse: pair -> run start
};

// Throws EGridError for a field whose column is out of range.
PivotResult pivot(const DataModel &model, PivotSpec spec);

} // namespace platform::grid
