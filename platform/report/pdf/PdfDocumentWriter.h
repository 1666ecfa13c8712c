#pragma once

// Writes the display list straight into PDF objects: text as glyph ids of embedded TrueType
// subsets (Identity-H, with ToUnicode maps), lines, rectangles, shapes, barcodes and check marks
// as paths, pictures as image objects embedded once (JPEG as it is, others deflated). Pages are
// built and compressed on several threads; the bytes do not depend on how many. What only Qt
// draws right (right-to-left or combining text, characters the style's own font lacks, faces Qt
// must embolden or slant, translucent colours) is detected up front by canWrite.

#include <vector>

#include <QString>

class QIODevice;

namespace rpt {

struct PreparedReport;

namespace pdf {

class DocumentWriter
{
public:
    struct Info
    {
        QString title, creator;
    };

    DocumentWriter(const PreparedReport &report, Info info) : m_report(report), m_info(info) { }

    // Whether every selected page (0-based) holds only what this writer draws.
    bool canWrite(const std::vector<int> &pages) const;

    // Writes the pages (a blank page of the first layout page's size when there are none);
    // threads 0 = chosen from the page count and from the exports already running. Answers the
    // number of pages written; throws ExportError.
    int write(QIODevice &out, const std::vector<int> &pages, int threads = 0) const;

private:
    const PreparedReport &m_report;
    Info m_info;
};

} // namespace pdf

} // namespace rpt
