#pragma once

#include "platform/report/export/Exporter.h"

namespace rpt {

// One self-contained, absolutely positioned file (1 unit = 1 CSS px): each page a div of paper
// size with a print page break, texts as positioned divs with the stored line breaks, fonts as
// CSS classes with fallbacks, lines and frames as inline SVG, images as data: URIs. Nothing is
// fetched from outside.
class HtmlExporter : public Exporter
{
public:
    struct Settings
    {
        bool fixedWidth = true; // false: pages stretch to the window's width
        bool centred = false; // pages centred in the window
        bool background = false; // a grey desk behind the pages on screen
    };

    HtmlExporter() = default;
    explicit HtmlExporter(Settings settings) : m_settings(settings) { }

    // A report without pages gives an empty document (answers 0).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

private:
    Settings m_settings;
};

} // namespace rpt
