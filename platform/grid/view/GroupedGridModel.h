#pragma once

// The item model of the banded grid view: group rows as parents of their subgroups or data rows,
// each expanded group ending in its group-footer row. It only lays out a GroupingResult; texts
// come from GridState.

// moc cannot read the C++20 library headers below; it needs none of their names.
#ifndef Q_MOC_RUN
#include "platform/grid/data/GridState.h"
#endif

#include <QAbstractItemModel>
#include <QColor>

#include <functional>
#include <memory>

namespace platform::grid {

class GroupedGridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
        // MergeSpanRole: of a data cell, the rows its merged cell spans from there (1 alone, 0 when
    // covered by the cell above; see GridState::mergedSpans).
    enum Role { RecordRole = Qt::UserRole + 1, KindRole, NodeRole, MergeSpanRole };

    explicit GroupedGridModel(QObject *parent = nullptr);

    // Borrows the data and the state; rebuild() after either changes.
    void setSource(const DataModel *data, const GridState *state,
                   const platform::rtl::FormatSettings *fs);
    void rebuild();
    // Hooks of the grouping (see GroupingSpec): rows left out, and the after-summary step that
    // fills kind-None summaries (the viewer's calculated columns). Take effect at rebuild().
    void setRecordFilter(std::function<bool(int64_t record)> filter)
    {
        m_recordFilter = std::move(filter);
    }
    void setAfterSummary(std::function<void(GroupingResult &)> hook)
    {
        m_afterSummary = std::move(hook);
    }
    void setRowColors(const QColor &even, const QColor &odd);

    const GroupingResult *result() const { return m_result.get(); }
    // The state's column shown at a model column.
    int stateColumn(int modelColumn) const { return m_visible.at(size_t(modelColumn)); }
    int modelColumnOf(int stateColumn) const;
    // Places in result()->records() of every data row in display order (all groups expanded).
    std::vector<uint32_t> displayPositions() const;
    QModelIndex indexOfPosition(uint32_t position, int column = 0) const;
    // The group row of a node of result().
    QModelIndex indexOfNode(int node, int column = 0) const;
    // The place in result()->records() of a data row's index; -1 for group and footer rows.
    int64_t positionOf(const QModelIndex &index) const;
    // Whether a model column's cells merge; the span of the data row at a place (1 when not).
    bool mergesCells(int modelColumn) const;
    uint32_t mergeSpan(int modelColumn, int64_t position) const;
    // The summary text of a footer item under a state column ("" when none).
    QString footerText(int stateColumn) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // internalId: a group row is its node; a footer row its node with kFooter; a data row its
    // place in the result's records with kData. No item is stored per data row.
    static constexpr quintptr kFooter = quintptr(1) << 62;
    static constexpr quintptr kData = quintptr(1) << 63;
    bool grouped() const { return m_result && m_result->levelCount() > 0; }
    // A group's footer row is its last child while it is expanded, or, when footers always
    // show, the row right after the group (so a closed group keeps it).
    bool footerInside() const
    {
        return m_state->groupFooters == GroupFooterMode::VisibleWhenExpanded;
    }
    bool footerAfter() const { return m_state->groupFooters == GroupFooterMode::AlwaysVisible; }
    int groupStride() const { return footerAfter() ? 2 : 1; }
    QModelIndex groupListIndex(const std::vector<int> &groups, int row, int column) const;
    int childCount(int node) const;
    int leafOf(uint32_t position) const;

    const DataModel *m_data = nullptr;
    const GridState *m_state = nullptr;
    const platform::rtl::FormatSettings *m_fs = nullptr;
    std::unique_ptr<GroupingResult> m_result;
    std::vector<int> m_rowOf; // per node: its row among its siblings
    std::vector<std::pair<int64_t, int>> m_leaves; // (first record place, node), by place
    std::vector<int> m_visible; // state columns shown, in order
    std::vector<int> m_modelColumn; // per state column: model column, -1 when the field is absent
    std::vector<std::vector<uint32_t>> m_spans; // per shown column: empty unless it merges
    QColor m_even, m_odd;
    std::function<bool(int64_t)> m_recordFilter;
    std::function<void(GroupingResult &)> m_afterSummary;
};

} // namespace platform::grid
