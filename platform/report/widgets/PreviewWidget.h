#pragma once

// The preview control: shows the pages of a prepared report through PainterRenderer, one page
// at a time in a scroll area, with an outline panel beside it. It is a client of the engine:
// it holds a shared_ptr<const PreparedReport>, so exports and printing may run on the same
// report while it paints. Hosts (the preview window) add the toolbar and status bar.

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "platform/report/export/Exporter.h"
#include "platform/report/widgets/PreviewLogic.h"

class QMenu;
class QPrinter;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace rpt {

class PreviewPageView;

class PreviewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWidget(QWidget *parent = nullptr);
    ~PreviewWidget() override;

    // Shows a report (null clears). Keeps the current page when it still exists, so a host may
    // hand over a growing report page by page.
    void setReport(std::shared_ptr<const PreparedReport> report);
    const std::shared_ptr<const PreparedReport> &report() const { return m_report; }

    int pageCount() const;
    int pageNo() const { return m_page + 1; } // 1-based; 0 without pages
    void setPageNo(int pageNo); // clamped to the pages
    void first();
    void prior();
    void next();
    void last();

    ZoomMode zoomMode() const { return m_zoomMode; }
    double zoom() const { return m_zoom; } // 1 = 100%; the effective zoom in the fit modes
    void setZoom(double zoom); // mode Zoom
    void setZoomMode(ZoomMode mode);
    void zoomIn(double step = 0.25);
    void zoomOut(double step = 0.25);

    // Finds the next Text item holding the text (after the current match), shows its page and
    // marks it; false when nothing matches.
    bool find(const QString &text, bool caseSensitive = false);
    bool findNext();
    std::optional<TextHit> currentMatch() const { return m_match; }

    void setOutlineVisible(bool visible);
    bool outlineVisible() const;
    QTreeWidget *outlineTree() const { return m_outline; }

    // Prints the pages (empty = all) through the printer; answers the sheets printed.
    int print(QPrinter &printer, const PageSelection &pages = {}, int copies = 1);

    // The export menu: one entry per registered format, "<description>...".
    QMenu *exportMenu();
    // Runs an export of the shown report: the handler (when set) may take a format over (the
    // host's PDF dialog); otherwise the file name comes from the file-name provider (a save
    // dialog unless set) and the format's exporter writes it. Answers whether a file was written.
    bool exportTo(const QString &formatId);
    // The plain road: file name from the provider or a save dialog, then the format's exporter.
    bool exportWithPrompt(const ExportFormat &format);
    std::function<bool(const ExportFormat &)> exportHandler;
    std::function<QString(const ExportFormat &, const QString &proposed)> fileNameProvider;
    QString lastExportedFile() const { return m_lastExported; }

    // Preview hooks: the item under the mouse and the object it came from.
    std::function<void(const SourceObject &, const Item &)> onPreviewClick;
    std::function<void(const SourceObject &, const Item &)> onPreviewDblClick;

    // Build progress from the engine, re-emitted as statusText: pass 1 of a two-pass report
    // shows "First pass" and the pages so far.
    void reportProgress(int pass, int pages, bool twoPass);
    // The engine's progress callback (ReportEvents::progress) for this preview: called on the
    // building thread, it queues reportProgress onto this widget's thread. The widget must
    // outlive the build; calls still queued when it goes are dropped.
    std::function<void(int pass, int pages)> progressCallback(bool twoPass);
    QString statusText() const;

signals:
    void pageChanged(int pageNo, int pageCount);
    void zoomChanged(double zoom);
    void statusTextChanged(const QString &text);
    void exportFailed(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PreviewPageView;
    void updateView();
    void rebuildOutline();
    void outlineActivated(QTreeWidgetItem *item);
    void clicked(const QPointF &units, bool doubleClick);
    void emitStatus();

    std::shared_ptr<const PreparedReport> m_report;
    int m_page = 0;
    ZoomMode m_zoomMode = ZoomMode::PageWidth;
    double m_zoom = 1;
    QString m_findText;
    bool m_findCase = false;
    std::optional<TextHit> m_match;
    QString m_lastExported;
    QString m_progressText;

    QSplitter *m_splitter = nullptr;
    QTreeWidget *m_outline = nullptr;
    QScrollArea *m_scroll = nullptr;
    PreviewPageView *m_view = nullptr;
    QMenu *m_exportMenu = nullptr;
};

} // namespace rpt
