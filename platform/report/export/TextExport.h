#pragma once

#include "platform/report/export/Exporter.h"

namespace rpt {

// Plain text: each stored text line placed on a 9.6 x 17 unit character grid; lines end in
// CR LF, trailing blanks dropped. UTF-8.
class TextExporter : public Exporter
{
public:
    struct Settings
    {
        bool frames = false; // lines and frames drawn with - | +
        bool emptyLines = false; // keep the grid's empty rows
        bool pageBreaks = false; // a form feed between pages
    };

    TextExporter() = default;
    explicit TextExporter(Settings settings) : m_settings(settings) { }

    // A report without pages gives an empty file.
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

    // One page as grid rows (trailing blanks dropped, empty rows kept).
    QStringList pageRows(const PreparedReport &report, int page) const;

private:
    Settings m_settings;
};

} // namespace rpt
