#include "platform/grid/view/BandedGridView.h"

#include "platform/grid/data/GridExport.h"
#include "platform/grid/view/GroupedGridModel.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

namespace platform::grid {

// A header whose sections can be dragged into the group-by box; a plain click sorts.
class GridHeader : public QHeaderView
{
public:
    GridHeader(BandedGridView *view) : QHeaderView(Qt::Horizontal), m_view(view)
    {
        setSectionsClickable(true);
        setSectionsMovable(false);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        m_pressPos = e->position().toPoint();
        m_pressSection = cursor().shape() == Qt::SplitHCursor ? -1 : logicalIndexAt(m_pressPos);
        QHeaderView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        const int section = m_pressSection;
        m_pressSection = -1;
        if (section >= 0
            && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()
            && !viewport()->rect().contains(pos)) {
            QHeaderView::mouseReleaseEvent(e);
            m_view->dropOnGroupBox(section, viewport()->mapToGlobal(pos));
            return;
        }
        QHeaderView::mouseReleaseEvent(e);
        if (section >= 0 && logicalIndexAt(pos) == section
            && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            m_view->toggleSort(m_view->m_model->stateColumn(section),
                               e->modifiers() & Qt::ShiftModifier);
    }

private:
    BandedGridView *m_view;
    QPoint m_pressPos;
    int m_pressSection = -1;
};

// The tree: paints the no-data text and turns typed characters into an incremental search.
class GridTree : public QTreeView
{
public:
    GridTree(BandedGridView *view) : QTreeView(view), m_view(view) { }
    QString noData = QStringLiteral("Ningún dato para exhibir");

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QTreeView::paintEvent(e);
        paintMergedCells();
        if (model() && model()->rowCount() == 0) {
            QPainter p(viewport());
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                       noData);
        }
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        const QString t = e->text();
        const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && !t.isEmpty() && t.at(0).isPrint()
            && !(t == QLatin1String(" ") && m_view->m_search.isEmpty())) {
            m_view->search(m_view->m_search + t, false);
            return;
        }
        if (!m_view->m_search.isEmpty()) {
            if (e->key() == Qt::Key_Backspace) {
                m_view->m_search.chop(1);
                return;
            }
            if (e->key() == Qt::Key_Escape) {
                m_view->m_search.clear();
                return;
            }
            if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::ControlModifier)) {
                m_view->search(m_view->m_search, true);
                return;
            }
        }
        m_view->m_search.clear();
        QTreeView::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_view->m_search.clear();
        QTreeView::mousePressEvent(e);
    }

private:
    // Each run of equal values of a merging column is painted over its rows as one cell: the
    // first row's background (a selected row keeps its highlight), a line at its top and bottom
    // and the text once, centred on the run.
    void paintMergedCells()
    {
        const GroupedGridModel *m = m_view->m_model;
        const QRect area = viewport()->rect();
        QModelIndex top = indexAt(QPoint(1, 1));
        if (!top.isValid())
            return;
        top = top.siblingAtColumn(0);
        QPainter p(viewport());
        for (int col = 0; col < m->columnCount(); ++col) {
            if (!m->mergesCells(col) || isColumnHidden(col))
                continue;
            int64_t drawn = -1; // the last run painted (runs come in display order)
            for (QModelIndex i = top; i.isValid(); i = indexBelow(i)) {
                if (visualRect(i).top() > area.bottom())
                    break;
                int64_t start = m->positionOf(i);
                if (start < 0 || m->mergeSpan(col, start) == 1)
                    continue;
                while (start > 0 && m->mergeSpan(col, start) == 0)
                    --start;
                if (start == drawn)
                    continue;
                drawn = start;
                const uint32_t span = m->mergeSpan(col, start);
                const QModelIndex first = m->indexOfPosition(uint32_t(start), col);
                const QRect cell = visualRect(first).united(
                    visualRect(m->indexOfPosition(uint32_t(start + span - 1), col)));
                p.fillRect(cell, first.data(Qt::BackgroundRole).value<QBrush>());
                for (uint32_t r = 0; r < span; ++r) {
                    const QModelIndex row = m->indexOfPosition(uint32_t(start + r), col);
                    if (selectionModel()->isSelected(row))
                        p.fillRect(visualRect(row), palette().brush(QPalette::Highlight));
                }
                // The run's edges, where rows of one background would hide them.
                p.setPen(QColor(0xC8, 0xD0, 0xDA));
                p.drawLine(cell.topLeft(), cell.topRight());
                p.drawLine(cell.bottomLeft(), cell.bottomRight());
                p.setPen(palette().color(QPalette::Text));
                const int align = first.data(Qt::TextAlignmentRole).toInt();
                p.drawText(cell.adjusted(4, 0, -4, 0),
                           (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                           first.data(Qt::DisplayRole).toString());
            }
        }
    }

    BandedGridView *m_view;
};

// The footer row: each visible column's footer summary under its header section.
class GridFooterBar : public QWidget
{
public:
    GridFooterBar(BandedGridView *view, QHeaderView *header)
        : QWidget(view), m_view(view), m_header(header)
    {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE0, 0xE6, 0xEE));
        p.setPen(QColor(0xA0, 0xA8, 0xB4));
        p.drawLine(0, 0, width(), 0);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        const int offset = m_header->parentWidget()
            ? m_header->parentWidget()->mapTo(m_view, m_header->pos()).x()
                - mapTo(m_view, QPoint(0, 0)).x()
            : 0;
        for (int s = 0; s < m_header->count(); ++s) {
            const QString text = m_view->footerText(m_view->gridModel()->stateColumn(s));
            if (text.isEmpty())
                continue;
            const QRect r(offset + m_header->sectionViewportPosition(s) + 4, 0,
                          m_header->sectionSize(s) - 8, height());
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    BandedGridView *m_view;
    QHeaderView *m_header;
};

BandedGridView::BandedGridView(QWidget *parent)
    : QWidget(parent), m_fs(platform::rtl::FormatSettings::defaults())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_groupBox = new QWidget(this);
    m_groupBox->setObjectName(QStringLiteral("groupByBox"));
    m_groupBox->setAutoFillBackground(true);
    QPalette pal = m_groupBox->palette();
    pal.setColor(QPalette::Window, QColor(0x9A, 0xA8, 0xBA));
    m_groupBox->setPalette(pal);
    m_groupBox->setMinimumHeight(34);
    m_groupLayout = new QHBoxLayout(m_groupBox);
    m_groupLayout->setContentsMargins(6, 4, 6, 4);
    m_groupHint = new QLabel(tr("Drag a column header here to group by that column"), m_groupBox);
    m_groupHint->setStyleSheet(QStringLiteral("color: #F4F6F8"));
    layout->addWidget(m_groupBox);

    m_model = new GroupedGridModel(this);
    m_tree = new GridTree(this);
    m_header = new GridHeader(this);
    m_tree->setHeader(m_header);
    m_tree->setModel(m_model);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_tree, 1);
    m_footer = new GridFooterBar(this, m_header);
    layout->addWidget(m_footer);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section < m_model->columnCount())
            m_state.columns[size_t(m_model->stateColumn(section))].width = size;
        m_footer->update();
    });
    connect(m_tree->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    rebuildGroupBox();
}

BandedGridView::~BandedGridView()
{
    // The child widgets outlive the state they read through the model: cut them off first.
    m_model->setSource(nullptr, nullptr, nullptr);
}

QTreeView *BandedGridView::treeView() const
{
    return m_tree;
}

void BandedGridView::setData(const DataModel *data, const GridState &state)
{
    m_data = data;
    m_state = state;
    refresh();
}

void BandedGridView::setState(const GridState &state)
{
    m_state = state;
    refresh();
}

void BandedGridView::setFormatSettings(const platform::rtl::FormatSettings &fs)
{
    m_fs = fs;
    refresh();
}

void BandedGridView::setNoDataText(const QString &text)
{
    m_tree->noData = text;
    m_tree->viewport()->update();
}

QString BandedGridView::noDataText() const
{
    return m_tree->noData;
}

void BandedGridView::setRowColors(const QColor &even, const QColor &odd)
{
    m_model->setRowColors(even, odd);
}

void BandedGridView::setGroupByBoxVisible(bool visible)
{
    m_groupBox->setVisible(visible);
}

void BandedGridView::setFooterVisible(bool visible)
{
    m_state.footerVisible = visible;
    m_footer->setVisible(visible);
}

void BandedGridView::refresh()
{
    // Groups the user closed stay closed across a new sort or grouping, by their key path.
    std::set<QStringList> closed;
    if (const GroupingResult *old = m_model->result()) {
        std::function<void(const QModelIndex &, const std::vector<int> &, QStringList)> collect
            = [&](const QModelIndex &parent, const std::vector<int> &groups, QStringList path) {
                  for (int r = 0; r < int(groups.size()); ++r) {
                      const GroupNode &n = old->node(groups[size_t(r)]);
                      QStringList here = path;
                      here << groupKey(*old, groups[size_t(r)]);
                      const QModelIndex i = m_model->indexOfNode(groups[size_t(r)]);
                      if (!m_tree->isExpanded(i))
                          closed.insert(here);
                      collect(i, n.children, here);
                  }
              };
        collect({}, old->roots(), {});
    }
    m_model->setSource(m_data, &m_state, &m_fs);
    syncWidths();
    m_tree->expandAll();
    // Group rows span the whole width; only group rows are visited, not the data rows.
    const GroupingResult *result = m_model->result();
    std::function<void(const QModelIndex &, const std::vector<int> &)> span
        = [&](const QModelIndex &parent, const std::vector<int> &groups) {
              for (int g : groups) {
                  const QModelIndex i = m_model->indexOfNode(g);
                  m_tree->setFirstColumnSpanned(i.row(), parent, true);
                  span(i, result->node(g).children);
              }
          };
    if (result && result->levelCount() > 0) {
        if (m_state.groupSummaryLayout == GroupSummaryLayout::Standard)
            span({}, result->roots());
        if (!closed.empty()) {
            std::function<void(const QModelIndex &, const std::vector<int> &, QStringList)> apply
                = [&](const QModelIndex &parent, const std::vector<int> &groups, QStringList path) {
                      for (int r = 0; r < int(groups.size()); ++r) {
                          QStringList here = path;
                          here << groupKey(*result, groups[size_t(r)]);
                          const QModelIndex i = m_model->indexOfNode(groups[size_t(r)]);
                          if (closed.count(here))
                              m_tree->collapse(i);
                          apply(i, result->node(groups[size_t(r)]).children, here);
                      }
                  };
            apply({}, result->roots(), {});
        }
    }
    m_footer->setVisible(m_state.footerVisible);
    m_footer->update();
    rebuildGroupBox();
    emit layoutChanged();
}

QString BandedGridView::groupKey(const GroupingResult &result, int node) const
{
    // The grouped field's name and the key, so a key of another grouping never matches.
    const GroupNode &n = result.node(node);
    const int column = result.spec().groups[size_t(n.level)].column;
    return m_data->column(column).name() + QLatin1Char('=')
        + (n.value.isNull() ? QStringLiteral("\x01null") : n.value.toString(m_fs));
}

void BandedGridView::syncWidths()
{
    m_header->setSectionResizeMode(m_state.columnAutoWidth ? QHeaderView::Stretch
                                                           : QHeaderView::Interactive);
    if (m_state.columnAutoWidth)
        return;
    for (int s = 0; s < m_model->columnCount(); ++s) {
        const GridColumn &c = m_state.columns[size_t(m_model->stateColumn(s))];
        m_header->resizeSection(s, std::max(c.width, c.minWidth));
    }
}

void BandedGridView::rebuildGroupBox()
{
    while (QLayoutItem *item = m_groupLayout->takeAt(0)) {
        if (item->widget() && item->widget() != m_groupHint) {
            // Later: the chip may be the one whose click got us here.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const std::vector<int> grouped = m_state.groupedColumns();
    m_groupHint->setVisible(grouped.empty());
    if (grouped.empty())
        m_groupLayout->addWidget(m_groupHint);
    for (int c : grouped) {
        const GridColumn &col = m_state.columns[size_t(c)];
        auto *chip = new QToolButton(m_groupBox);
        chip->setObjectName(QStringLiteral("group_") + col.fieldName);
        chip->setText(col.caption
                      + (col.sortOrder == SortOrder::Descending ? QStringLiteral(" \u25BC")
                                                                : QStringLiteral(" \u25B2")));
        chip->setToolTip(tr("Click to change the order; right-click to ungroup"));
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(chip, &QToolButton::clicked, this, [this, c] { toggleSort(c, true); });
        connect(chip, &QWidget::customContextMenuRequested, this, [this, c] { ungroup(c); });
        m_groupLayout->addWidget(chip);
        if (m_groupBox->isVisible())
            chip->show(); // a child added to a shown parent stays hidden until told
    }
    m_groupLayout->addStretch(1);
}

bool BandedGridView::dropOnGroupBox(int section, const QPoint &globalPos)
{
    if (!m_groupBox->isVisible())
        return false;
    const QPoint local = m_groupBox->mapFromGlobal(globalPos);
    if (!m_groupBox->rect().contains(local))
        return false;
    // The level is the number of chips left of the drop point.
    int level = 0;
    for (int i = 0; i < m_groupLayout->count(); ++i) {
        QWidget *w = m_groupLayout->itemAt(i)->widget();
        if (w && w != m_groupHint && w->isVisible() && w->geometry().center().x() < local.x())
            ++level;
    }
    groupBy(m_model->stateColumn(section), level);
    return true;
}

void BandedGridView::setRecordFilter(std::function<bool(int64_t record)> filter)
{
    m_model->setRecordFilter(std::move(filter));
    refresh();
}

void BandedGridView::setAfterSummary(std::function<void(GroupingResult &)> hook)
{
    m_model->setAfterSummary(std::move(hook));
    refresh();
}

void BandedGridView::setColumnVisible(int stateColumn, bool visible)
{
    m_state.columns.at(size_t(stateColumn)).visible = visible;
    refresh();
}

void BandedGridView::setColumnMerging(int stateColumn, bool merging)
{
    m_state.columns.at(size_t(stateColumn)).cellMerging = merging;
    refresh();
}

QWidget *BandedGridView::showCustomization()
{
    if (!m_customization) {
        auto *dialog = new QDialog(this, Qt::Tool);
        dialog->setObjectName(QStringLiteral("customization"));
        dialog->setWindowTitle(tr("Customize"));
        auto *layout = new QVBoxLayout(dialog);
        auto *list = new QListWidget(dialog);
        list->setObjectName(QStringLiteral("columns"));
        layout->addWidget(list);
        connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            setColumnVisible(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
        });
        m_customization = dialog;
    }
    auto *list = m_customization->findChild<QListWidget *>(QStringLiteral("columns"));
    const QSignalBlocker block(list);
    list->clear();
    for (size_t i = 0; i < m_state.columns.size(); ++i) {
        const GridColumn &c = m_state.columns[i];
        auto *item = new QListWidgetItem(c.caption, list);
        item->setData(Qt::UserRole, int(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
    }
    m_customization->show();
    m_customization->raise();
    return m_customization;
}

void BandedGridView::groupBy(int stateColumn, int level)
{
    m_state.groupBy(stateColumn, level);
    refresh();
}

void BandedGridView::ungroup(int stateColumn)
{
    m_state.ungroup(stateColumn);
    refresh();
}

void BandedGridView::toggleSort(int stateColumn, bool add)
{
    m_state.toggleSort(stateColumn, add);
    refresh();
}

void BandedGridView::expandAll(bool expanded)
{
    if (expanded)
        m_tree->expandAll();
    else
        m_tree->collapseAll();
}

void BandedGridView::bestFit(int stateColumn)
{
    const int section = m_model->modelColumnOf(stateColumn);
    if (section < 0)
        return;
    const QFontMetrics fm(m_tree->font());
    int width = QFontMetrics(m_header->font())
                    .horizontalAdvance(m_model->headerData(section, Qt::Horizontal).toString())
        + 24;
    const std::vector<uint32_t> positions = m_model->displayPositions();
    const size_t limit = std::min<size_t>(positions.size(), 5000); // enough rows to judge
    for (size_t i = 0; i < limit; ++i)
        width = std::max(
            width,
            fm.horizontalAdvance(
                m_model->data(m_model->indexOfPosition(positions[i], section)).toString())
                + 12);
    GridColumn &c = m_state.columns[size_t(stateColumn)];
    if (c.maxWidth > 0)
        width = std::min(width, c.maxWidth);
    c.width = std::max(width, c.minWidth);
    m_header->resizeSection(section, c.width);
}

std::vector<int64_t> BandedGridView::selectedRecords() const
{
    std::vector<int64_t> positions;
    for (const QModelIndex &i : m_tree->selectionModel()->selectedRows())
        if (m_model->positionOf(i) >= 0)
            positions.push_back(m_model->positionOf(i));
    // In display order: the order of the shown rows, not of the clicks.
    const std::vector<uint32_t> order = m_model->displayPositions();
    std::vector<uint32_t> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = uint32_t(i);
    std::sort(positions.begin(), positions.end(),
              [&](int64_t a, int64_t b) { return rank[size_t(a)] < rank[size_t(b)]; });
    std::vector<int64_t> out;
    for (int64_t p : positions)
        out.push_back(m_model->result()->records()[size_t(p)]);
    return out;
}

int64_t BandedGridView::focusedRecord() const
{
    const int64_t p = m_model->positionOf(m_tree->currentIndex());
    return p < 0 ? int64_t(-1) : int64_t(m_model->result()->records()[size_t(p)]);
}

QStringList BandedGridView::exportTo(const QString &path, ExportFormat format,
                                     const GridExportOptions &options, bool selectedOnly)
{
    if (!m_model->result())
        throw EGridError(QStringLiteral("The grid has no data to export"));
    GroupingResult result = *m_model->result();
    if (selectedOnly) {
        const std::vector<int64_t> records = selectedRecords();
        std::vector<uint8_t> keep(size_t(m_data->rowCount()), 0);
        for (int64_t r : records)
            keep[size_t(r)] = 1;
        GroupingSpec spec = m_state.spec(*m_data);
        spec.recordFilter = [&keep](int64_t r) {
            return keep[size_t(r)] != 0;
        };
        result = group(*m_data, spec);
        result.expandAll(true);
    } else {
        // The tree's expanded groups, for an export that is not expanded.
        const auto &nodes = result.nodes();
        std::function<void(const QModelIndex &, const std::vector<int> &)> read
            = [&](const QModelIndex &parent, const std::vector<int> &groups) {
                  for (int r = 0; r < int(groups.size()); ++r) {
                      const QModelIndex i = m_model->indexOfNode(groups[size_t(r)]);
                      result.setExpanded(groups[size_t(r)], m_tree->isExpanded(i));
                      read(i, nodes[size_t(groups[size_t(r)])].children);
                  }
              };
        read({}, result.roots());
    }
    QByteArray bytes;
    switch (format) {
    case ExportFormat::Csv:
        bytes = exportCsv(result, m_state, m_fs, options);
        break;
    case ExportFormat::Html:
        bytes = exportHtml(result, m_state, m_fs, options);
        break;
    case ExportFormat::Text:
        bytes = exportText(result, m_state, m_fs, options);
        break;
    case ExportFormat::Xls:
        return exportXls(result, m_state, m_fs, options, path);
    case ExportFormat::Xlsx:
        exportXlsx(result, m_state, m_fs, options, path);
        return {path};
    }
    writeExportFile(path, bytes);
    return {path};
}

QString BandedGridView::searchText() const
{
    return m_search;
}

QString BandedGridView::footerText(int stateColumn) const
{
    return m_model->footerText(stateColumn);
}

void BandedGridView::search(const QString &text, bool next)
{
    const QModelIndex current = m_tree->currentIndex();
    const int section = current.isValid() ? current.column() : 0;
    if (section < 0 || section >= m_model->columnCount() || !m_model->result())
        return;
    // From the focused data row (the one after it for "next").
    const std::vector<uint32_t> positions = m_model->displayPositions();
    std::vector<uint32_t> records(positions.size());
    size_t from = 0;
    const int64_t focused = m_model->positionOf(current);
    for (size_t i = 0; i < positions.size(); ++i) {
        records[i] = m_model->result()->records()[positions[i]];
        if (int64_t(positions[i]) == focused)
            from = next ? i + 1 : i;
    }
    const auto found
        = m_state.search(*m_data, records, m_model->stateColumn(section), text, from, m_fs);
    if (!found)
        return; // the text does not grow past what matches
    m_search = text;
    const QModelIndex target = m_model->indexOfPosition(positions[*found], section);
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        m_tree->expand(p);
    m_tree->setCurrentIndex(target);
    m_tree->scrollTo(target);
}

} // namespace platform::grid
