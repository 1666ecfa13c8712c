#include "platform/report/widgets/PreviewWidget.h"

#include <algorithm>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QWheelEvent>

#include "platform/report/PainterRenderer.h"
#include "platform/report/widgets/Printing.h"

namespace rpt {

namespace {

constexpr int kMargin = 10; // grey border around the page, in pixels

} // namespace

// The page itself: paints the current page at the zoom and forwards clicks in page units.
class PreviewPageView : public QWidget
{
public:
    explicit PreviewPageView(PreviewWidget &owner) : QWidget(nullptr), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    double scale() const { return m_owner.m_zoom * logicalDpiX() / 96.0; }

    QRectF pageRect() const
    {
        const auto &r = m_owner.m_report;
        if (!r || r->pages.empty())
            return {};
        const QSizeF units = pageSizeUnits(r->pages[size_t(m_owner.m_page)]);
        return {QPointF(kMargin, kMargin), units * scale()};
    }

    void relayout()
    {
        const QRectF page = pageRect();
        resize(std::max(1, int(page.right()) + kMargin), std::max(1, int(page.bottom()) + kMargin));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const auto &r = m_owner.m_report;
        if (!r || r->pages.empty())
            return;
        const QRectF page = pageRect();
        painter.fillRect(page.translated(3, 3), QColor(0, 0, 0, 60));
        painter.fillRect(page, Qt::white);
        PainterRenderer(*r).renderPage(painter, m_owner.m_page, page);
        if (m_owner.m_match && m_owner.m_match->page == m_owner.m_page) {
            const Item &it = r->pages[size_t(m_owner.m_page)].items[size_t(m_owner.m_match->item)];
            const double s = scale();
            const QRectF hit(page.left() + fromStored(it.x) * s, page.top() + fromStored(it.y) * s,
                             fromStored(it.w) * s, fromStored(it.h) * s);
            painter.setPen(QPen(QColor(220, 0, 0), 2));
            painter.fillRect(hit, QColor(255, 220, 0, 90));
            painter.drawRect(hit);
        }
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_owner.clicked(toUnits(e->position()), false);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_owner.clicked(toUnits(e->position()), true);
    }

private:
    QPointF toUnits(const QPointF &p) const
    {
        const QRectF page = pageRect();
        return (p - page.topLeft()) / scale();
    }

    PreviewWidget &m_owner;
};

PreviewWidget::PreviewWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_outline = new QTreeWidget(m_splitter);
    m_outline->setObjectName(QStringLiteral("OutlineTree"));
    m_outline->setHeaderHidden(true);
    m_outline->hide();
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPageView(*this);
    m_view->setObjectName(QStringLiteral("PreviewPage"));
    m_scroll->setWidget(m_view);
    m_scroll->viewport()->installEventFilter(this);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({200, 800});
    layout->addWidget(m_splitter);
    connect(m_outline, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item, int) { outlineActivated(item); });
    connect(m_outline, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { outlineActivated(item); });
}

PreviewWidget::~PreviewWidget() = default;

void PreviewWidget::setReport(std::shared_ptr<const PreparedReport> report)
{
    m_report = std::move(report);
    m_match.reset();
    m_page = std::clamp(m_page, 0, std::max(0, pageCount() - 1));
    rebuildOutline();
    updateView();
}

int PreviewWidget::pageCount() const
{
    return m_report ? int(m_report->pages.size()) : 0;
}

void PreviewWidget::setPageNo(int pageNo)
{
    const int page = std::clamp(pageNo - 1, 0, std::max(0, pageCount() - 1));
    if (page == m_page)
        return;
    m_page = page;
    updateView();
    m_scroll->verticalScrollBar()->setValue(0);
}

void PreviewWidget::first()
{
    setPageNo(1);
}
void PreviewWidget::prior()
{
    setPageNo(pageNo() - 1);
}
void PreviewWidget::next()
{
    setPageNo(pageNo() + 1);
}
void PreviewWidget::last()
{
    setPageNo(pageCount());
}

void PreviewWidget::setZoom(double zoom)
{
    m_zoomMode = ZoomMode::Zoom;
    m_zoom = std::clamp(zoom, 0.1, 10.0);
    updateView();
}

void PreviewWidget::setZoomMode(ZoomMode mode)
{
    m_zoomMode = mode;
    updateView();
}

void PreviewWidget::zoomIn(double step)
{
    setZoom(m_zoom + step);
}
void PreviewWidget::zoomOut(double step)
{
    setZoom(m_zoom - step);
}

bool PreviewWidget::find(const QString &text, bool caseSensitive)
{
    if (text != m_findText || caseSensitive != m_findCase)
        m_match.reset();
    m_findText = text;
    m_findCase = caseSensitive;
    return findNext();
}

bool PreviewWidget::findNext()
{
    if (!m_report)
        return false;
    // The search starts on the page shown unless it continues from a match.
    std::optional<TextHit> from = m_match;
    if (!from && m_page > 0)
        from = TextHit {m_page - 1, int(m_report->pages[size_t(m_page - 1)].items.size()) - 1};
    const auto hit = findText(*m_report, m_findText, from, m_findCase);
    m_match = hit;
    if (!hit) {
        m_view->update();
        return false;
    }
    m_page = hit->page;
    updateView();
    const Item &it = m_report->pages[size_t(hit->page)].items[size_t(hit->item)];
    const double s = m_view->scale();
    m_scroll->ensureVisible(int(kMargin + fromStored(it.x) * s),
                            int(kMargin + fromStored(it.y) * s), 50, 50);
    return true;
}

void PreviewWidget::setOutlineVisible(bool visible)
{
    m_outline->setVisible(visible);
    updateView();
}

bool PreviewWidget::outlineVisible() const
{
    return !m_outline->isHidden();
}

int PreviewWidget::print(QPrinter &printer, const PageSelection &pages, int copies)
{
    if (!m_report)
        return 0;
    return rpt::print(*m_report, printer, pages, copies);
}

QMenu *PreviewWidget::exportMenu()
{
    if (m_exportMenu)
        return m_exportMenu;
    m_exportMenu = new QMenu(this);
    m_exportMenu->setObjectName(QStringLiteral("ExportPopup"));
    for (const ExportFormat &f : exportFormats()) {
        QAction *a = m_exportMenu->addAction(f.description + QStringLiteral("..."));
        a->setObjectName(QStringLiteral("export_") + f.id);
        const QString id = f.id;
        connect(a, &QAction::triggered, this, [this, id] { exportTo(id); });
    }
    return m_exportMenu;
}

bool PreviewWidget::exportTo(const QString &formatId)
{
    const ExportFormat *format = findExportFormat(formatId);
    if (!format || !m_report)
        return false;
    if (exportHandler)
        return exportHandler(*format);
    return exportWithPrompt(*format);
}

bool PreviewWidget::exportWithPrompt(const ExportFormat &fmt)
{
    if (!m_report)
        return false;
    const ExportFormat *format = &fmt;
    const QString proposed
        = (m_report->title.isEmpty() ? QStringLiteral("report") : m_report->title)
        + QLatin1Char('.') + format->extension;
    QString path;
    if (fileNameProvider) {
        path = fileNameProvider(*format, proposed);
    } else {
        path = QFileDialog::getSaveFileName(
            this, format->description, proposed,
            QStringLiteral("%1 (*.%2)").arg(format->description, format->extension));
    }
    if (path.isEmpty())
        return false;
    try {
        format->factory()->writeFile(*m_report, path);
    } catch (const ExportError &e) {
        emit exportFailed(e.message());
        if (!fileNameProvider)
            QMessageBox::warning(this, format->description, e.message());
        return false;
    }
    m_lastExported = path;
    return true;
}

void PreviewWidget::reportProgress(int pass, int pages, bool twoPass)
{
    m_progressText = twoPass && pass == 1 ? QStringLiteral("First pass: %1").arg(pages) : QString();
    emitStatus();
}

std::function<void(int, int)> PreviewWidget::progressCallback(bool twoPass)
{
    return [this, twoPass](int pass, int pages) {
        // Queued with this widget as the context: Qt discards the call if the widget is deleted
        // before it runs.
        QMetaObject::invokeMethod(
            this, [this, pass, pages, twoPass] { reportProgress(pass, pages, twoPass); },
            Qt::QueuedConnection);
    };
}

QString PreviewWidget::statusText() const
{
    if (!m_progressText.isEmpty())
        return m_progressText;
    return QStringLiteral("Page %1 of %2").arg(pageNo()).arg(pageCount());
}

void PreviewWidget::emitStatus()
{
    emit statusTextChanged(statusText());
}

void PreviewWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_zoomMode != ZoomMode::Zoom)
        updateView();
}

// Ctrl + wheel zooms; the plain wheel scrolls.
bool PreviewWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                zoomIn();
            else if (wheel->angleDelta().y() < 0)
                zoomOut();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWidget::updateView()
{
    if (m_zoomMode != ZoomMode::Zoom && m_report && !m_report->pages.empty()) {
        QSizeF viewport = m_scroll->viewport()->size();
        // Leave room for the vertical scroll bar that a page-width page needs.
        if (m_zoomMode == ZoomMode::PageWidth)
            viewport.rwidth() -= m_scroll->verticalScrollBar()->sizeHint().width();
        m_zoom = fitZoom(m_zoomMode, pageSizeUnits(m_report->pages[size_t(m_page)]), viewport,
                         m_view->logicalDpiX(), kMargin);
    }
    m_view->relayout();
    emit zoomChanged(m_zoom);
    emit pageChanged(pageNo(), pageCount());
    emitStatus();
}

void PreviewWidget::rebuildOutline()
{
    m_outline->clear();
    if (!m_report)
        return;
    std::vector<QTreeWidgetItem *> parents; // by level
    for (const OutlineEntry &e : m_report->outline) {
        const int level = std::clamp(e.level, 0, int(parents.size()));
        QTreeWidgetItem *item = level == 0 ? new QTreeWidgetItem(m_outline)
                                           : new QTreeWidgetItem(parents[size_t(level - 1)]);
        item->setText(0, e.text);
        item->setData(0, Qt::UserRole, e.page);
        item->setData(0, Qt::UserRole + 1, e.y);
        parents.resize(size_t(level));
        parents.push_back(item);
    }
    m_outline->expandToDepth(0);
}

void PreviewWidget::outlineActivated(QTreeWidgetItem *item)
{
    if (!item)
        return;
    setPageNo(item->data(0, Qt::UserRole).toInt() + 1);
    const double y = fromStored(item->data(0, Qt::UserRole + 1).toInt());
    m_scroll->verticalScrollBar()->setValue(int(kMargin + y * m_view->scale()));
}

void PreviewWidget::clicked(const QPointF &units, bool doubleClick)
{
    if (!m_report)
        return;
    const auto &hook = doubleClick ? onPreviewDblClick : onPreviewClick;
    if (!hook)
        return;
    const int i = itemAt(*m_report, m_page, units);
    if (i < 0)
        return;
    const Item &item = m_report->pages[size_t(m_page)].items[size_t(i)];
    if (item.source >= 0 && item.source < int(m_report->objects.size()))
        hook(m_report->objects[size_t(item.source)], item);
}

} // namespace rpt
