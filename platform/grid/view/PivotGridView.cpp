#include "platform/grid/view/PivotGridView.h"

#include "platform/grid/data/PivotText.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace platform::grid {

// ---- PivotTableModel ----

void PivotTableModel::setResult(PivotResult *result, const platform::rtl::FormatSettings *fs)
{
    beginResetModel();
    m_result = result;
    m_fs = fs;
    endResetModel();
}

void PivotTableModel::reset()
{
    beginResetModel();
    endResetModel();
}

int PivotTableModel::headerColumns() const
{
    return m_result ? std::max<int>(1, int(m_result->rowFields().size())) : 0;
}

int PivotTableModel::columnLine(int column) const
{
    const int d = std::max<int>(1, int(m_result->dataFields().size()));
    return (column - headerColumns()) / d;
}

int PivotTableModel::dataFieldOf(int column) const
{
    const int d = std::max<int>(1, int(m_result->dataFields().size()));
    return (column - headerColumns()) % d;
}

int PivotTableModel::rowCount(const QModelIndex &parent) const
{
    return m_result && !parent.isValid() ? int(m_result->lines(PivotAxis::Rows).size()) : 0;
}

int PivotTableModel::columnCount(const QModelIndex &parent) const
{
    if (!m_result || parent.isValid())
        return 0;
    return headerColumns()
        + int(m_result->lines(PivotAxis::Columns).size())
        * std::max<int>(1, int(m_result->dataFields().size()));
}

QString PivotTableModel::lineText(PivotAxis axis, int line) const
{
    return pivotLineText(*m_result, axis, line, *m_fs);
}

QVariant PivotTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_result || !index.isValid())
        return {};
    const PivotLine &row = m_result->lines(PivotAxis::Rows)[size_t(index.row())];
    const int hc = headerColumns();
    if (role == Qt::FontRole && row.kind != PivotLineKind::Value) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (index.column() < hc) {
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(0xEE, 0xF1, 0xF5));
        if (role != Qt::DisplayRole)
            return {};
        QString text = pivotRowHeader(*m_result, index.row(), index.column(), false, *m_fs);
        // The innermost value a line shows carries the expand or collapse mark.
        if (row.kind == PivotLineKind::Value && !text.isEmpty()
            && index.column() == m_result->nodes(PivotAxis::Rows)[size_t(row.node)].level
            && !m_result->nodes(PivotAxis::Rows)[size_t(row.node)].children.empty())
            text = (m_result->nodes(PivotAxis::Rows)[size_t(row.node)].expanded
                        ? QStringLiteral("\u2212 ")
                        : QStringLiteral("+ "))
                + text;
        return text;
    }
    if (m_result->dataFields().empty())
        return {};
    const int line = columnLine(index.column());
    const int d = dataFieldOf(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return pivotCellText(*m_result, index.row(), line, d, *m_fs);
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (row.kind != PivotLineKind::Value
            || m_result->lines(PivotAxis::Columns)[size_t(line)].kind != PivotLineKind::Value)
            return QBrush(QColor(0xF4, 0xF6, 0xE8));
        return {};
    case Qt::FontRole:
        if (m_result->lines(PivotAxis::Columns)[size_t(line)].kind != PivotLineKind::Value) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

QVariant PivotTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_result || role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return {};
    const int hc = headerColumns();
    if (section < hc) {
        if (m_result->rowFields().empty())
            return QString();
        const PivotField &f
            = m_result->spec().fields[size_t(m_result->rowFields()[size_t(section)])];
        return f.caption;
    }
    const int line = columnLine(section);
    QString text = pivotLineText(*m_result, PivotAxis::Columns, line, *m_fs);
    const PivotLine &l = m_result->lines(PivotAxis::Columns)[size_t(line)];
    if (l.kind == PivotLineKind::Value) {
        const PivotNode &n = m_result->nodes(PivotAxis::Columns)[size_t(l.node)];
        if (!n.children.empty())
            text = (n.expanded ? QStringLiteral("\u2212 ") : QStringLiteral("+ ")) + text;
    }
    if (m_result->dataFields().size() > 1) {
        const PivotField &f
            = m_result->spec().fields[size_t(m_result->dataFields()[size_t(dataFieldOf(section))])];
        text += QLatin1Char('\n') + f.caption;
    }
    return text;
}

// ---- PivotGridView ----

PivotGridView::PivotGridView(QWidget *parent)
    : QWidget(parent), m_fs(platform::rtl::FormatSettings::defaults())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_areas = new QLabel(this);
    m_areas->setObjectName(QStringLiteral("pivotAreas"));
    m_areas->setTextFormat(Qt::RichText);
    m_areas->setContentsMargins(6, 4, 6, 4);
    m_areas->setAutoFillBackground(true);
    QPalette pal = m_areas->palette();
    pal.setColor(QPalette::Window, QColor(0xDD, 0xE3, 0xEA));
    m_areas->setPalette(pal);
    layout->addWidget(m_areas);
    m_table = new QTableView(this);
    m_model = new PivotTableModel(this);
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    layout->addWidget(m_table, 1);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.column() < m_model->headerColumns())
            toggleRow(i.row(), i.column());
    });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int section) {
                if (section >= m_model->headerColumns())
                    toggleColumn(m_model->columnLine(section));
            });
}

PivotGridView::~PivotGridView()
{
    // The table outlives the result it reads through the model: cut it off first.
    m_model->setResult(nullptr, &m_fs);
}

void PivotGridView::setData(const DataModel *data, const PivotSpec &spec)
{
    m_data = data;
    m_spec = spec;
    recompute();
}

void PivotGridView::setFormatSettings(const platform::rtl::FormatSettings &fs)
{
    m_fs = fs;
    m_model->reset();
}

void PivotGridView::recompute()
{
    m_model->setResult(nullptr, &m_fs);
    m_result.reset();
    if (m_data)
        m_result = std::make_unique<PivotResult>(pivot(*m_data, m_spec));
    m_model->setResult(m_result.get(), &m_fs);
    m_table->resizeColumnsToContents();
    updateAreas();
}

void PivotGridView::updateAreas()
{
    auto names = [&](PivotArea area) {
        std::vector<const PivotField *> fs;
        for (const auto &f : m_spec.fields)
            if (f.visible && f.area == area)
                fs.push_back(&f);
        std::stable_sort(fs.begin(), fs.end(), [](const PivotField *a, const PivotField *b) {
            return (a->areaIndex < 0 ? INT32_MAX : a->areaIndex)
                < (b->areaIndex < 0 ? INT32_MAX : b->areaIndex);
        });
        QStringList out;
        for (const PivotField *f : fs)
            out << QStringLiteral(
                       "<span style='background:#FFFFFF;border:1px solid #8090A0'>&nbsp;")
                    + f->caption.toHtmlEscaped()
                    + (area == PivotArea::Data ? QStringLiteral(" (")
                               + pivotSummaryTypeName(f->summaryType) + QLatin1Char(')')
                                               : QString())
                    + QStringLiteral("&nbsp;</span>");
        return out.join(QStringLiteral("&nbsp;"));
    };
    m_areas->setText(QStringLiteral("<b>Filter:</b> %1 &nbsp;&nbsp; <b>Data:</b> %2 &nbsp;&nbsp; "
                                    "<b>Columns:</b> %3 &nbsp;&nbsp; <b>Rows:</b> %4")
                         .arg(names(PivotArea::Filter), names(PivotArea::Data),
                              names(PivotArea::Column), names(PivotArea::Row)));
}

void PivotGridView::expandAll(bool expanded)
{
    if (!m_result)
        return;
    m_result->expandAll(expanded);
    m_model->reset();
}

void PivotGridView::toggleRow(int line, int level)
{
    if (!m_result || line < 0 || line >= int(m_result->lines(PivotAxis::Rows).size()))
        return;
    const PivotLine &l = m_result->lines(PivotAxis::Rows)[size_t(line)];
    if (l.kind == PivotLineKind::GrandTotal)
        return;
    const auto &nodes = m_result->nodes(PivotAxis::Rows);
    int node = l.node;
    while (level >= 0 && node > 0 && nodes[size_t(node)].level > level)
        node = nodes[size_t(node)].parent;
    const PivotNode &n = nodes[size_t(node)];
    if (node == 0 || n.children.empty())
        return;
    m_result->setExpanded(PivotAxis::Rows, node, !n.expanded);
    m_model->reset();
}

void PivotGridView::toggleColumn(int line)
{
    if (!m_result || line < 0 || line >= int(m_result->lines(PivotAxis::Columns).size()))
        return;
    const PivotLine &l = m_result->lines(PivotAxis::Columns)[size_t(line)];
    const PivotNode &n = m_result->nodes(PivotAxis::Columns)[size_t(l.node)];
    if (l.kind == PivotLineKind::GrandTotal || n.children.empty())
        return;
    m_result->setExpanded(PivotAxis::Columns, l.node, !n.expanded);
    m_model->reset();
}

} // namespace platform::grid
