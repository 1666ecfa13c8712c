#include "platform/grid/view/PivotGridView.h"

#include "platform/grid/data/PivotText.h"

#include <QBrush>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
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
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pivotAreas"));
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(0xDD, 0xE3, 0xEA));
    strip->setPalette(pal);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 4, 4, 4);
    // In the stored order of the areas: column, row, filter, data; shown filter, data, columns,
    // rows.
    static const char *const captions[] = {"Columns", "Rows", "Filter", "Data"};
    for (PivotArea area : {PivotArea::Filter, PivotArea::Data, PivotArea::Column, PivotArea::Row}) {
        auto *box = new QFrame(strip);
        box->setFrameShape(QFrame::StyledPanel);
        box->setObjectName(QStringLiteral("area_") + QString::fromLatin1(captions[int(area)]));
        auto *boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(4, 2, 4, 2);
        boxLayout->setSpacing(4);
        m_areaBox[int(area)] = box;
        m_areaLayout[int(area)] = boxLayout;
        stripLayout->addWidget(box, area == PivotArea::Row || area == PivotArea::Column ? 2 : 1);
    }
    layout->addWidget(strip);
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

std::vector<int> PivotGridView::fieldsOf(PivotArea area) const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_spec.fields.size(); ++i)
        if (m_spec.fields[i].visible && m_spec.fields[i].area == area)
            out.push_back(int(i));
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        const int x = m_spec.fields[size_t(a)].areaIndex, y = m_spec.fields[size_t(b)].areaIndex;
        return (x < 0 ? INT32_MAX : x) < (y < 0 ? INT32_MAX : y);
    });
    return out;
}

void PivotGridView::updateAreas()
{
    static const char *const captions[] = {"Columns", "Rows", "Filter", "Data"};
    for (int a = 0; a < 4; ++a) {
        QHBoxLayout *l = m_areaLayout[a];
        while (QLayoutItem *item = l->takeAt(0)) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater(); // a chip may be the one being released
            }
            delete item;
        }
        auto *title = new QLabel(QStringLiteral("<b>%1:</b>").arg(QString::fromLatin1(captions[a])),
                                 m_areaBox[a]);
        l->addWidget(title);
        for (int f : fieldsOf(PivotArea(a))) {
            const PivotField &field = m_spec.fields[size_t(f)];
            QString text = field.caption;
            if (field.area == PivotArea::Data)
                text += QStringLiteral(" (") + pivotSummaryTypeName(field.summaryType)
                    + QLatin1Char(')');
            if (field.shownValues)
                text += QStringLiteral(" \u25BE");
            auto *chip = new QLabel(text, m_areaBox[a]);
            chip->setObjectName(QStringLiteral("field_%1").arg(f));
            chip->setProperty("pivotField", f);
            chip->setFrameShape(QFrame::Box);
            chip->setStyleSheet(QStringLiteral("background:#FFFFFF;padding:1px 4px"));
            chip->setCursor(Qt::OpenHandCursor);
            chip->installEventFilter(this);
            l->addWidget(chip);
            if (m_areaBox[a]->isVisible())
                chip->show();
        }
        l->addStretch(1);
        if (m_areaBox[a]->isVisible())
            title->show();
    }
}

bool PivotGridView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        m_dragField = watched->property("pivotField").toInt();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_dragField >= 0) {
        const int field = m_dragField;
        m_dragField = -1;
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        auto *chip = qobject_cast<QWidget *>(watched);
        if (chip && chip->rect().contains(chip->mapFromGlobal(global))) {
            showFieldFilter(field); // a click, not a drag
            return true;
        }
        for (int a = 0; a < 4; ++a) {
            const QPoint local = m_areaBox[a]->mapFromGlobal(global);
            if (!m_areaBox[a]->rect().contains(local))
                continue;
            // The place is the number of other chips left of the drop point.
            int index = 0;
            for (int f : fieldsOf(PivotArea(a))) {
                if (f == field)
                    continue;
                auto *chip = m_areaBox[a]->findChild<QWidget *>(QStringLiteral("field_%1").arg(f));
                if (chip && chip->geometry().center().x() < local.x())
                    ++index;
            }
            moveField(field, PivotArea(a), index);
            break;
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PivotGridView::moveField(int field, PivotArea area, int index)
{
    PivotField &moved = m_spec.fields.at(size_t(field));
    if (!(moved.allowedAreas & (1u << unsigned(area))))
        return; // the field may not go there
    const PivotArea from = moved.area;
    std::vector<int> target = fieldsOf(area);
    target.erase(std::remove(target.begin(), target.end(), field), target.end());
    if (index < 0 || index > int(target.size()))
        index = int(target.size());
    target.insert(target.begin() + index, field);
    moved.area = area;
    for (size_t i = 0; i < target.size(); ++i)
        m_spec.fields[size_t(target[i])].areaIndex = int(i);
    if (from != area) {
        const std::vector<int> source = fieldsOf(from);
        for (size_t i = 0; i < source.size(); ++i)
            m_spec.fields[size_t(source[i])].areaIndex = int(i);
    }
    recompute();
}

QWidget *PivotGridView::showFieldFilter(int field)
{
    if (!m_data)
        return nullptr;
    delete m_filterPopup;
    auto *popup = new QFrame(this, Qt::Tool);
    popup->setObjectName(QStringLiteral("fieldFilter"));
    popup->setWindowTitle(m_spec.fields.at(size_t(field)).caption);
    auto *layout = new QVBoxLayout(popup);
    auto *list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("values"));
    layout->addWidget(list);
    const KeyIndex &keys = m_data->column(m_spec.fields[size_t(field)].column).keys();
    const auto &shown = m_spec.fields[size_t(field)].shownValues;
    for (uint32_t k = 0; k < keys.size(); ++k) {
        const Variant &v = keys.values[k];
        auto *item
            = new QListWidgetItem(v.isNull() ? tr("(blank)") : pivotValueText(v, m_fs), list);
        item->setData(Qt::UserRole, k);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        bool on = !shown;
        if (shown)
            for (const Variant &s : *shown)
                on = on
                    || (s.isNull() ? v.isNull()
                                   : !v.isNull() && compareValues(s, v) == 0
                                && s.toString() == v.toString());
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    connect(list, &QListWidget::itemChanged, this, [this, field, list, keyValues = keys.values] {
        std::vector<Variant> values;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                values.push_back(keyValues[list->item(i)->data(Qt::UserRole).toUInt()]);
        if (int(values.size()) == list->count())
            setShownValues(field, std::nullopt);
        else
            setShownValues(field, std::move(values));
    });
    m_filterPopup = popup;
    popup->show();
    return popup;
}

QWidget *PivotGridView::showCustomization()
{
    if (!m_customization) {
        auto *window = new QFrame(this, Qt::Tool);
        window->setObjectName(QStringLiteral("customization"));
        window->setWindowTitle(tr("Customize"));
        auto *layout = new QVBoxLayout(window);
        auto *list = new QListWidget(window);
        list->setObjectName(QStringLiteral("fields"));
        layout->addWidget(list);
        connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            m_spec.fields.at(size_t(item->data(Qt::UserRole).toInt())).visible
                = item->checkState() == Qt::Checked;
            recompute();
        });
        m_customization = window;
    }
    auto *list = m_customization->findChild<QListWidget *>(QStringLiteral("fields"));
    const QSignalBlocker block(list);
    list->clear();
    for (size_t i = 0; i < m_spec.fields.size(); ++i) {
        auto *item = new QListWidgetItem(m_spec.fields[i].caption, list);
        item->setData(Qt::UserRole, int(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_spec.fields[i].visible ? Qt::Checked : Qt::Unchecked);
    }
    m_customization->show();
    return m_customization;
}

void PivotGridView::setShownValues(int field, std::optional<std::vector<Variant>> values)
{
    m_spec.fields.at(size_t(field)).shownValues = std::move(values);
    recompute();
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
