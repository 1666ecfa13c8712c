#pragma once

#include <QString>

#include "platform/report/export/Exporter.h"
#include "platform/report/export/PdfFinisher.h"

namespace rpt {

// The display list written straight as PDF (pdf::DocumentWriter: TrueType subsets, compressed
// streams, built on several threads); documents it cannot draw exactly (right-to-left or
// combining text, characters the style's font lacks, translucent colours: see
// pdf::DocumentWriter::canWrite) and PDF/A go through PainterRenderer on
// QPdfWriter at 1200 dpi with zero device margins. Document information beyond title and
// creator, the outline, viewer preferences and encryption go through PdfFinisher, which runs
// only when one of them is set.
class PdfExporter : public Exporter
{
public:
    struct Settings
    {
        QString title; // empty = the report's title
        QString creator;
        bool outline = false; // the report's outline as PDF bookmarks
        bool background = false;
        bool pdfA = false;
        int jpegQuality = 95;
        bool qtWriter = false; // every document through QPdfWriter
        int threads = 0; // direct writer threads; 0 = chosen from the page count
        PdfFinisher::Settings document; // author, subject, keywords, producer, viewer, security
    };

    PdfExporter() = default;
    explicit PdfExporter(Settings settings) : m_settings(std::move(settings)) { }
    const Settings &settings() const { return m_settings; }

    // A report without pages gives one blank page of the first layout page's size (answers 1).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;
    using Exporter::writeFile;

private:
    // The output before finishing.
    int writePlain(const PreparedReport &report, QIODevice &out,
                   const std::vector<int> &selected) const;
    int writeWithQt(const PreparedReport &report, QIODevice &out,
                    const std::vector<int> &selected) const;

    Settings m_settings;
};

} // namespace rpt
