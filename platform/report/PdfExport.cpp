#include "platform/report/PdfExport.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/report/PainterRenderer.h"
#include "platform/report/pdf/PdfDocumentWriter.h"

namespace rpt {

static QPageLayout pageLayout(double widthMm, double heightMm)
{
    // The size is given as it is printed, so the orientation is already in it.
    return QPageLayout(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

int PdfExporter::write(const PreparedReport &report, QIODevice &out,
                       const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    PdfFinisher::Settings finish = m_settings.document;
    if (m_settings.outline)
        finish.outline = outlineForPages(report.outline, selected);
    if (!finish.needed())
        return writePlain(report, out, selected);
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    const int n = writePlain(report, plain, selected);
    writeAll(out, PdfFinisher::finish(plain.data(), finish));
    return n;
}

int PdfExporter::writePlain(const PreparedReport &report, QIODevice &out,
                            const std::vector<int> &selected) const
{
    if (!m_settings.qtWriter && !m_settings.pdfA) {
        const pdf::DocumentWriter direct(
            report,
            {m_settings.title.isEmpty() ? report.title : m_settings.title, m_settings.creator});
        if (direct.canWrite(selected))
            return direct.write(out, selected, m_settings.threads);
    }
    return writeWithQt(report, out, selected);
}

int PdfExporter::writeWithQt(const PreparedReport &report, QIODevice &out,
                             const std::vector<int> &selected) const
{
    QPdfWriter writer(&out);
    writer.setResolution(1200);
    writer.setTitle(m_settings.title.isEmpty() ? report.title : m_settings.title);
    writer.setCreator(m_settings.creator);
    if (m_settings.pdfA)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    if (selected.empty()) {
        writer.setPageLayout(pageLayout(report.firstPaperWidthMm, report.firstPaperHeightMm));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ExportError(QStringLiteral("The PDF output could not be started"));
        painter.end();
        return 1;
    }
    const PreparedPage &first = report.pages[size_t(selected.front())];
    writer.setPageLayout(pageLayout(first.paperWidthMm, first.paperHeightMm));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ExportError(QStringLiteral("The PDF output could not be started"));
    PainterRenderer renderer(report);
    bool firstPage = true;
    for (int index : selected) {
        const PreparedPage &p = report.pages[size_t(index)];
        if (!firstPage) {
            writer.setPageLayout(pageLayout(p.paperWidthMm, p.paperHeightMm));
            writer.newPage();
        }
        firstPage = false;
        const QRectF target(0, 0, writer.width(), writer.height());
        renderer.renderPage(painter, index, target);
    }
    painter.end();
    return int(selected.size());
}

} // namespace rpt
