#include "platform/report/PdfExport.h"

#include <set>
#include <stdexcept>

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "platform/report/PainterRenderer.h"

namespace rpt {

std::vector<int> parsePageSelection(const QString &selection, int pageCount)
{
    std::set<int> pages;
    if (selection.trimmed().isEmpty()) {
        for (int i = 0; i < pageCount; ++i)
            pages.insert(i);
        return {pages.begin(), pages.end()};
    }
    for (const QString &part : selection.split(u',')) {
        const QString p = part.trimmed();
        bool ok1 = false, ok2 = false;
        int from, to;
        const qsizetype dash = p.indexOf(u'-');
        if (dash > 0) {
            from = p.left(dash).trimmed().toInt(&ok1);
            to = p.mid(dash + 1).trimmed().toInt(&ok2);
        } else {
            from = to = p.toInt(&ok1);
            ok2 = ok1;
        }
        if (!ok1 || !ok2)
            continue;
        for (int n = std::max(1, from); n <= std::min(to, pageCount); ++n)
            pages.insert(n - 1);
    }
    return {pages.begin(), pages.end()};
}

static QPageLayout pageLayout(double widthMm, double heightMm, Orientation o)
{
    // The size is given as it is printed, so the orientation is already in it.
    (void)o;
    return QPageLayout(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

int PdfExporter::write(const PreparedReport &report, QIODevice &out, const QString &pages) const
{
    const std::vector<int> selected = parsePageSelection(pages, int(report.pages.size()));
    QPdfWriter writer(&out);
    writer.setResolution(1200);
    writer.setTitle(m_settings.title.isEmpty() ? report.title : m_settings.title);
    writer.setCreator(m_settings.creator);
    if (m_settings.pdfA)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    if (selected.empty()) {
        writer.setPageLayout(pageLayout(report.firstPaperWidthMm, report.firstPaperHeightMm,
                                        report.firstOrientation));
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("The PDF output could not be started");
        painter.end();
        return 1;
    }
    const PreparedPage &first = report.pages[size_t(selected.front())];
    writer.setPageLayout(pageLayout(first.paperWidthMm, first.paperHeightMm, first.orientation));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("The PDF output could not be started");
    PainterRenderer renderer(report);
    bool firstPage = true;
    for (int index : selected) {
        const PreparedPage &p = report.pages[size_t(index)];
        if (!firstPage) {
            writer.setPageLayout(pageLayout(p.paperWidthMm, p.paperHeightMm, p.orientation));
            writer.newPage();
        }
        firstPage = false;
        const QRectF target(0, 0, writer.width(), writer.height());
        renderer.renderPage(painter, index, target);
    }
    painter.end();
    return int(selected.size());
}

int PdfExporter::writeFile(const PreparedReport &report, const QString &path,
                           const QString &pages) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()).toStdString());
    const int n = write(report, file, pages);
    if (!file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()).toStdString());
    return n;
}

} // namespace rpt
