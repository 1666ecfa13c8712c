#include "platform/grid/view/GroupedGridModel.h"

#include <QBrush>
#include <QFont>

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
    m_items.clear();
    m_top.clear();
    m_visible.clear();
    m_modelColumn.clear();
    m_dataRows.clear();
    m_dataItems.clear();
    m_result.reset();
    if (m_data && m_state) {
        for (const GridColumn &c : m_state->columns)
            m_modelColumn.push_back(m_data->columnIndex(c.fieldName));
        m_visible = m_state->shownColumns(*m_data);
        m_result = std::make_unique<GroupingResult>(group(*m_data, m_state->spec(*m_data)));
        m_result->expandAll(true);
        const std::vector<ViewRow> rows = m_result->viewRows(m_state->groupFooters);
        // Rows come in display order; a stack of open group items gives each row its parent.
        std::vector<int> open;
        for (const ViewRow &r : rows) {
            // A group footer closes its group as its last child.
            const int depth = r.kind == ViewRowKind::GroupFooter ? r.level + 1 : r.level;
            while (int(open.size()) > depth)
                open.pop_back();
            Item item {r.kind, r.node, r.record, open.empty() ? -1 : open.back(), 0, {}};
            const int index = int(m_items.size());
            auto &siblings = item.parent < 0 ? m_top : m_items[size_t(item.parent)].children;
            item.row = int(siblings.size());
            siblings.push_back(index);
            m_items.push_back(std::move(item));
            if (r.kind == ViewRowKind::Group)
                open.push_back(index);
            else if (r.kind == ViewRowKind::Data) {
                m_dataRows.push_back(r);
                m_dataItems.push_back(index);
            }
        }
    }
    endResetModel();
}

QModelIndex GroupedGridModel::indexOfDataRow(size_t dataRow, int column) const
{
    const Item &item = m_items.at(size_t(m_dataItems.at(dataRow)));
    return createIndex(item.row, column, quintptr(m_dataItems[dataRow]));
}

QModelIndex GroupedGridModel::index(int row, int column, const QModelIndex &parent) const
{
    const auto &siblings = parent.isValid() ? m_items[size_t(parent.internalId())].children : m_top;
    if (row < 0 || row >= int(siblings.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, quintptr(siblings[size_t(row)]));
}

QModelIndex GroupedGridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int p = m_items[size_t(child.internalId())].parent;
    if (p < 0)
        return {};
    return createIndex(m_items[size_t(p)].row, 0, quintptr(p));
}

int GroupedGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? m_items[size_t(parent.internalId())].children.size()
                                : m_top.size());
}

int GroupedGridModel::columnCount(const QModelIndex &) const
{
    return int(m_visible.size());
}

QString GroupedGridModel::footerText(int stateColumn) const
{
    return m_result
        ? m_state->summaryCell(*m_result, -1, stateColumn, SummaryPosition::Footer, *m_fs)
        : QString();
}

QVariant GroupedGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Item &item = m_items[size_t(index.internalId())];
    const int stateColumn = m_visible[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        switch (item.kind) {
        case ViewRowKind::Group:
            return index.column() == 0 ? m_state->groupText(*m_result, item.node, *m_fs)
                                       : QString();
        case ViewRowKind::GroupFooter:
            return m_state->summaryCell(*m_result, item.node, stateColumn,
                                        SummaryPosition::GroupFooter, *m_fs);
        case ViewRowKind::Data: {
            const int mc = m_modelColumn[size_t(stateColumn)];
            return mc < 0
                ? QString()
                : GridState::cellText(*m_data, item.record, mc,
                                      m_state->columns[size_t(stateColumn)].displayFormat, *m_fs);
        }
        }
        break;
    case Qt::TextAlignmentRole: {
        const int mc = m_modelColumn[size_t(stateColumn)];
        if (item.kind != ViewRowKind::Group && mc >= 0
            && (m_data->column(mc).kind() == ColumnKind::Integer
                || m_data->column(mc).kind() == ColumnKind::Float))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        if (item.kind == ViewRowKind::Group)
            return QBrush(QColor(0xEE, 0xEE, 0xEE));
        if (item.kind == ViewRowKind::GroupFooter)
            return QBrush(QColor(0xE0, 0xE6, 0xEE));
        return QBrush(item.row % 2 == 0 ? m_even : m_odd);
    case Qt::FontRole:
        if (item.kind != ViewRowKind::Data) {
            QFont f;
            f.setBold(true);
            return f;
        }
        break;
    case RecordRole:
        return qlonglong(item.record);
    case KindRole:
        return int(item.kind);
    case NodeRole:
        return item.node;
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
