#include "platform/report/export/ImageExport.h"

#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include "platform/report/PainterRenderer.h"

namespace rpt {

QImage ImageExporter::render(const PreparedReport &report, int page) const
{
    const bool blank = page < 0;
    const double wMm = blank ? report.firstPaperWidthMm : report.pages[size_t(page)].paperWidthMm;
    const double hMm = blank ? report.firstPaperHeightMm : report.pages[size_t(page)].paperHeightMm;
    const double dpi = std::max(1, m_settings.dpi);
    QImage image(int(std::lround(wMm / 25.4 * dpi)), int(std::lround(hMm / 25.4 * dpi)),
                 QImage::Format_RGB32);
    if (image.isNull())
        throw ExportError(QStringLiteral("The page image is too large (%1 dpi)").arg(dpi));
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    if (!blank) {
        QPainter painter(&image);
        PainterRenderer(report).renderPage(painter, page, QRectF(image.rect()));
    }
    return image;
}

void ImageExporter::save(const QImage &image, QIODevice &out) const
{
    QImageWriter writer(&out, m_settings.format == Format::Png ? "png" : "jpeg");
    if (m_settings.format == Format::Jpeg)
        writer.setQuality(m_settings.jpegQuality);
    if (!writer.write(image))
        throw ExportError(
            QStringLiteral("The page image could not be written: %1").arg(writer.errorString()));
}

int ImageExporter::write(const PreparedReport &report, QIODevice &out,
                         const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    save(render(report, selected.empty() ? -1 : selected.front()), out);
    return 1;
}

QStringList ImageExporter::fileNames(const QString &path, const std::vector<int> &pageNumbers)
{
    if (pageNumbers.size() <= 1)
        return {path};
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    QString base = path;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    QStringList out;
    for (int n : pageNumbers)
        out << (suffix.isEmpty() ? QStringLiteral("%1_%2").arg(base).arg(n)
                                 : QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix));
    return out;
}

int ImageExporter::writeFile(const PreparedReport &report, const QString &path,
                             const PageSelection &pages) const
{
    std::vector<int> selected = pages.resolve(int(report.pages.size()));
    if (selected.empty())
        selected.push_back(-1);
    std::vector<int> numbers;
    for (int i : selected)
        numbers.push_back(i + 1);
    const QStringList names = fileNames(path, numbers);
    QStringList written;
    try {
        for (size_t i = 0; i < selected.size(); ++i) {
            const QString &name = names[qsizetype(i)];
            QSaveFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                throw ExportError(
                    QStringLiteral("Cannot write '%1': %2").arg(name, file.errorString()));
            save(render(report, selected[i]), file);
            if (!file.commit())
                throw ExportError(
                    QStringLiteral("Cannot write '%1': %2").arg(name, file.errorString()));
            written << name;
        }
    } catch (...) {
        for (const QString &name : written)
            QFile::remove(name);
        throw;
    }
    return int(selected.size());
}

} // namespace rpt
