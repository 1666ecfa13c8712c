#pragma once

// The preview's rules without a widget: zoom texts and fitting, finding text in the display
// list, hit-testing a point on a page. Widget-free so they are tested as plain functions.

#include <optional>

#include <QSizeF>
#include <QString>

#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"

namespace rpt {

enum class ZoomMode { Zoom, PageWidth, WholePage };

// "80 %" or "80%" -> 0.8; blanks and the percent sign are ignored. nullopt for no number or a
// zoom outside 1%..1000%.
std::optional<double> parseZoomText(const QString &text);
// 0.8 -> "80%" (rounded).
QString zoomText(double zoom);

// The zoom at which a page of pageUnits (1/96 inch) fits the viewport (device pixels at
// dpi): its width for PageWidth, the whole page for WholePage; margin in pixels each side.
double fitZoom(ZoomMode mode, const QSizeF &pageUnits, const QSizeF &viewport, double dpi,
               int margin);

// Paper of a page in units (1/96 inch).
QSizeF pageSizeUnits(const PreparedPage &page);

struct TextHit
{
    int page = 0;
    int item = 0;
    friend bool operator==(const TextHit &, const TextHit &) = default;
};

// The next Text item after `after` (or from the start when nullopt) containing `text`, in page
// and item order; wraps around once to the beginning. nullopt when nothing matches.
std::optional<TextHit> findText(const PreparedReport &report, const QString &text,
                                std::optional<TextHit> after, bool caseSensitive = false);

// The topmost item on `page` under the point (units from the page's top left) that came from an
// object, or -1.
int itemAt(const PreparedReport &report, int page, const QPointF &units);

// Whether a page of the layout has a group header with drill-down (the preview then offers
// Collapse All and Expand All).
bool hasDrillDown(const Layout &layout);
// Collapse All / Expand All: the expanded flag of every drill-down group header, and the
// groups opened one by one in the preview forgotten. The pages change on the next prepare.
void setAllDrillDown(Report &report, bool expanded);

} // namespace rpt
