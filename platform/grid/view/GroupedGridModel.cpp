#include "platform/grid/view/GroupedGridModel.h"

#include <QBrush>
#include <QFont>

#include <algorithm>

namespace platform::grid {

GroupedGridModel::GroupedGridModel(QObject *parent)
    : QAbstractItemModel(parent), m_even(Qt::white), m_odd(QColor(0xE9, 0xFF, 0xEC))
{
}

void GroupedGridModel::setSource(const DataModel *data, const GridState *state,
                                 const platform::rtl::FormatSettings *fs)
{
    m_data = data;
    m_state = state;
    m_fs = fs;
    rebuild();
}

void GroupedGridModel::setRowColors(const QColor &even, const QColor &odd)
{
    m_even = even;
    m_odd = odd;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int GroupedGridModel::modelColumnOf(int stateColumn) const
{
    for (size_t i = 0; i < m_visible.size(); ++i)
        if (m_visible[i] == stateColumn)
            return int(i);
    return -1;
}

void GroupedGridModel::rebuild()
{
    beginResetModel();
    m_rowOf.clear();
    m_leaves.clear();
    m_visible.clear();
    m_modelColumn.clear();
    m_spans.clear();
    m_result.reset();
    if (m_data && m_state) {
        for (const GridColumn &c : m_state->columns)
            m_modelColumn.push_back(m_data->columnIndex(c.fieldName));
        m_visible = m_state->shownColumns(*m_data);
        GroupingSpec spec = m_state->spec(*m_data);
        spec.recordFilter = m_recordFilter;
        spec.afterSummary = m_afterSummary;
        m_result = std::make_unique<GroupingResult>(group(*m_data, std::move(spec)));
        m_result->expandAll(true);
        const auto &nodes = m_result->nodes();
        m_rowOf.assign(nodes.size(), 0);
        const int stride = groupStride();
        for (size_t i = 0; i < m_result->roots().size(); ++i)
            m_rowOf[size_t(m_result->roots()[i])] = int(i) * stride;
        for (size_t n = 0; n < nodes.size(); ++n) {
            for (size_t i = 0; i < nodes[n].children.size(); ++i)
                m_rowOf[size_t(nodes[n].children[i])] = int(i) * stride;
            if (nodes[n].children.empty())
                m_leaves.emplace_back(nodes[n].first, int(n));
        }
        std::sort(m_leaves.begin(), m_leaves.end());
        m_spans.resize(m_visible.size());
        for (size_t i = 0; i < m_visible.size(); ++i)
            if (m_state->columns[size_t(m_visible[i])].cellMerging)
                m_spans[i] = m_state->mergedSpans(*m_result, m_visible[i]);
    }
    endResetModel();
}

int GroupedGridModel::childCount(int node) const
{
    const GroupNode &n = m_result->node(node);
    return int(n.children.empty() ? n.count : int64_t(n.children.size()) * groupStride())
        + (footerInside() ? 1 : 0);
}

QModelIndex GroupedGridModel::groupListIndex(const std::vector<int> &groups, int row,
                                             int column) const
{
    const int g = row / groupStride();
    if (g >= int(groups.size()))
        return {};
    const quintptr node = quintptr(groups[size_t(g)]);
    return createIndex(row, column, footerAfter() && row % 2 == 1 ? kFooter | node : node);
}

QModelIndex GroupedGridModel::indexOfNode(int node, int column) const
{
    return createIndex(m_rowOf.at(size_t(node)), column, quintptr(node));
}

int GroupedGridModel::leafOf(uint32_t position) const
{
    auto it = std::upper_bound(m_leaves.begin(), m_leaves.end(),
                               std::pair<int64_t, int>(int64_t(position), INT32_MAX));
    return std::prev(it)->second;
}

std::vector<uint32_t> GroupedGridModel::displayPositions() const
{
    std::vector<uint32_t> out;
    if (!m_result)
        return out;
    out.reserve(m_result->records().size());
    if (!grouped()) {
        for (uint32_t p = 0; p < m_result->records().size(); ++p)
            out.push_back(p);
        return out;
    }
    auto walk = [&](auto &&self, int node) -> void {
        const GroupNode &n = m_result->node(node);
        if (n.children.empty())
            for (int64_t p = n.first; p < n.first + n.count; ++p)
                out.push_back(uint32_t(p));
        for (int c : n.children)
            self(self, c);
    };
    for (int r : m_result->roots())
        walk(walk, r);
    return out;
}

QModelIndex GroupedGridModel::indexOfPosition(uint32_t position, int column) const
{
    const int row = grouped() ? int(int64_t(position) - m_result->node(leafOf(position)).first)
                              : int(position);
    return createIndex(row, column, kData | quintptr(position));
}

int64_t GroupedGridModel::positionOf(const QModelIndex &index) const
{
    if (!index.isValid() || !(index.internalId() & kData))
        return -1;
    return int64_t(index.internalId() & ~kData);
}

QModelIndex GroupedGridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!m_result || row < 0 || column < 0 || column >= columnCount() || parent.column() > 0)
        return {};
    if (!parent.isValid()) {
        if (!grouped())
            return row < int(m_result->records().size())
                ? createIndex(row, column, kData | quintptr(row))
                : QModelIndex();
        return groupListIndex(m_result->roots(), row, column);
    }
    const quintptr id = parent.internalId();
    if (id & (kData | kFooter))
        return {};
    const int node = int(id);
    const GroupNode &n = m_result->node(node);
    const int own = int(n.children.empty() ? n.count : int64_t(n.children.size()) * groupStride());
    if (row < own)
        return n.children.empty() ? createIndex(row, column, kData | quintptr(n.first + row))
                                  : groupListIndex(n.children, row, column);
    if (row == own && footerInside())
        return createIndex(row, column, kFooter | quintptr(node));
    return {};
}

QModelIndex GroupedGridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !grouped())
        return {};
    const quintptr id = child.internalId();
    int parentNode;
    if (id & kData)
        parentNode = leafOf(uint32_t(id & ~kData));
    else if (id & kFooter)
        parentNode = footerAfter() ? m_result->node(int(id & ~kFooter)).parent : int(id & ~kFooter);
    else
        parentNode = m_result->node(int(id)).parent;
    if (parentNode < 0)
        return {};
    return createIndex(m_rowOf[size_t(parentNode)], 0, quintptr(parentNode));
}

int GroupedGridModel::rowCount(const QModelIndex &parent) const
{
    if (!m_result || parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(grouped() ? m_result->roots().size() * size_t(groupStride())
                             : m_result->records().size());
    const quintptr id = parent.internalId();
    return id & (kData | kFooter) ? 0 : childCount(int(id));
}

int GroupedGridModel::columnCount(const QModelIndex &) const
{
    return int(m_visible.size());
}

bool GroupedGridModel::mergesCells(int modelColumn) const
{
    return modelColumn >= 0 && size_t(modelColumn) < m_spans.size()
        && !m_spans[size_t(modelColumn)].empty();
}

uint32_t GroupedGridModel::mergeSpan(int modelColumn, int64_t position) const
{
    if (!mergesCells(modelColumn) || position < 0)
        return 1;
    return m_spans[size_t(modelColumn)].at(size_t(position));
}

QString GroupedGridModel::footerText(int stateColumn) const
{
    return m_result
        ? m_state->summaryCell(*m_result, -1, stateColumn, SummaryPosition::Footer, *m_fs)
        : QString();
}

QVariant GroupedGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_result)
        return {};
    const quintptr id = index.internalId();
    const ViewRowKind kind = id & kData ? ViewRowKind::Data
        : id & kFooter                  ? ViewRowKind::GroupFooter
                                        : ViewRowKind::Group;
    const int node = int(id & ~(kData | kFooter));
    const int stateColumn = m_visible[size_t(index.column())];
    const int mc = m_modelColumn[size_t(stateColumn)];
    switch (role) {
    case Qt::DisplayRole:
        switch (kind) {
        case ViewRowKind::Group:
            if (index.column() == 0)
                return m_state->groupText(*m_result, node, *m_fs);
            return m_state->groupSummaryLayout == GroupSummaryLayout::Standard
                ? QString()
                : m_state->summaryCell(*m_result, node, stateColumn, SummaryPosition::Group, *m_fs);
        case ViewRowKind::GroupFooter:
            return m_state->summaryCell(*m_result, node, stateColumn, SummaryPosition::GroupFooter,
                                        *m_fs);
        case ViewRowKind::Data:
            return m_state->columnText(*m_data, m_result->records()[size_t(node)], stateColumn,
                                       *m_fs);
        }
        break;
    case Qt::TextAlignmentRole:
        if (kind != ViewRowKind::Group
            && (m_data->column(mc).kind() == ColumnKind::Integer
                || m_data->column(mc).kind() == ColumnKind::Float))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (kind == ViewRowKind::Group)
            return QBrush(QColor(0xEE, 0xEE, 0xEE));
        if (kind == ViewRowKind::GroupFooter)
            return QBrush(QColor(0xE0, 0xE6, 0xEE));
        return QBrush(index.row() % 2 == 0 ? m_even : m_odd);
    case Qt::FontRole:
        if (kind != ViewRowKind::Data) {
            QFont f;
            f.setBold(true);
            return f;
        }
        break;
    case RecordRole:
        return kind == ViewRowKind::Data ? qlonglong(m_result->records()[size_t(node)])
                                         : qlonglong(-1);
    case KindRole:
        return int(kind);
    case MergeSpanRole:
        return kind == ViewRowKind::Data ? int(mergeSpan(index.column(), node)) : 1;
    case NodeRole:
        return kind == ViewRowKind::Data ? -1 : node;
    default:
        break;
    }
    return {};
}

QVariant GroupedGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < columnCount()) {
        const GridColumn &c = m_state->columns[size_t(m_visible[size_t(section)])];
        const QString arrow = c.sortOrder == SortOrder::Ascending ? QStringLiteral(" \u25B2")
            : c.sortOrder == SortOrder::Descending                ? QStringLiteral(" \u25BC")
                                                                  : QString();
        return c.caption + arrow;
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags GroupedGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace platform::grid
