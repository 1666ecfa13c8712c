/*
 * Sends the selected pages of a prepared report to a QPrinter, copy after copy, through one
 * QPainter and one PainterRenderer. A page layout has to be set before its page starts: ahead of
 * QPainter::begin for the first sheet, ahead of newPage for the later ones. An empty selection or
 * a copy count below 1 returns 0 before the printer is touched.
 */
#include "platform/report/widgets/Printing.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include "platform/report/PainterRenderer.h"

namespace rpt {

namespace {

QPageLayout layoutOf(const PreparedPage &page)
{
    // The stored paper is portrait-sized width x height as prepared; a landscape page already
    // carries its wide size, so the layout is given as a portrait sheet of that size.
    const QPageSize size(QSizeF(page.paperWidthMm, page.paperHeightMm), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

int print(const PreparedReport &report, QPrinter &printer, const PageSelection &pages, int copies)
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    if (selected.empty() || copies < 1)
        return 0;
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report.pages[size_t(selected.front())]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ExportError(QStringLiteral("The printer \"%1\" could not be opened.")
                              .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                                   : printer.printerName()));
    const PainterRenderer renderer(report);
    int sheets = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (int page : selected) {
            // begin() has already opened the first page, so newPage is called only from the second
            // sheet on; otherwise a blank sheet would lead the job.
            if (sheets > 0) {
                printer.setPageLayout(layoutOf(report.pages[size_t(page)]));
                if (!printer.newPage())
                    throw ExportError(
                        QStringLiteral("The printer stopped at page %1.").arg(page + 1));
            }
            // Taken anew for each sheet because paper sizes may differ; full-page mode puts the
            // origin at the paper's corner.
            const QRectF target(QPointF(0, 0),
                                printer.pageLayout().fullRectPixels(printer.resolution()).size());
            renderer.renderPage(painter, page, target);
            ++sheets;
        }
    }
    painter.end();
    return sheets;
}

} // namespace rpt
