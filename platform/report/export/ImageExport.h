#pragma once

#include "platform/report/export/Exporter.h"

class QImage;

namespace rpt {

// One image per page through PainterRenderer on a white background.
class ImageExporter : public Exporter
{
public:
    enum class Format { Png, Jpeg };
    struct Settings
    {
        Format format = Format::Png;
        int dpi = 150;
        int jpegQuality = 90;
    };

    ImageExporter() = default;
    explicit ImageExporter(Settings settings) : m_settings(settings) { }

    // One image: the first selected page (a report without pages: a blank page of the first
    // layout page's size).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;
    // path itself when one page is written, otherwise name_N.ext beside it, N the page number.
    // A failure removes the files this call wrote.
    int writeFile(const PreparedReport &report, const QString &path,
                  const PageSelection &pages = {}) const override;

    QImage render(const PreparedReport &report, int page) const; // page -1: blank first paper

    // The files writeFile writes for these page numbers (1-based).
    static QStringList fileNames(const QString &path, const std::vector<int> &pageNumbers);

private:
    void save(const QImage &image, QIODevice &out) const;

    Settings m_settings;
};

} // namespace rpt
