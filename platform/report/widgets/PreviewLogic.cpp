#include "platform/report/widgets/PreviewLogic.h"

#include <algorithm>
#include <cmath>

#include <QPointF>
#include <QRectF>

#include "platform/report/Classes.h"

namespace rpt {

std::optional<double> parseZoomText(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double percent = t.toDouble(&ok);
    if (!ok || percent < 1 || percent > 1000)
        return std::nullopt;
    return percent / 100.0;
}

QString zoomText(double zoom)
{
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}

QSizeF pageSizeUnits(const PreparedPage &page)
{
    return {mmToUnits(page.paperWidthMm), mmToUnits(page.paperHeightMm)};
}

double fitZoom(ZoomMode mode, const QSizeF &pageUnits, const QSizeF &viewport, double dpi,
               int margin)
{
    if (pageUnits.isEmpty() || dpi <= 0)
        return 1;
    const double scale = dpi / 96.0; // device pixels per unit at 100%
    const double w = std::max(1.0, viewport.width() - 2.0 * margin);
    const double h = std::max(1.0, viewport.height() - 2.0 * margin);
    const double byWidth = w / (pageUnits.width() * scale);
    if (mode == ZoomMode::PageWidth)
        return byWidth;
    if (mode == ZoomMode::WholePage)
        return std::min(byWidth, h / (pageUnits.height() * scale));
    return 1;
}

namespace {

bool itemHas(const Item &item, const QString &text, Qt::CaseSensitivity cs)
{
    if (item.kind != ItemKind::Text)
        return false;
    for (const TextLine &line : item.lines) {
        if (line.text.contains(text, cs))
            return true;
    }
    return false;
}

} // namespace

std::optional<TextHit> findText(const PreparedReport &report, const QString &text,
                                std::optional<TextHit> after, bool caseSensitive)
{
    if (text.isEmpty() || report.pages.empty())
        return std::nullopt;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A flat walk over (page, item) starting right after `after`, wrapping once.
    std::vector<std::pair<int, int>> starts;
    const int pages = int(report.pages.size());
    int startPage = after ? after->page : 0;
    int startItem = after ? after->item + 1 : 0;
    if (startPage < 0 || startPage >= pages) {
        startPage = 0;
        startItem = 0;
    }
    for (int step = 0; step <= pages; ++step) {
        const int p = (startPage + step) % pages;
        const auto &items = report.pages[size_t(p)].items;
        const int from = step == 0 ? startItem : 0;
        // On the wrap back to the starting page only the items before the start remain.
        const int to = (step == pages) ? std::min(startItem, int(items.size())) : int(items.size());
        for (int i = from; i < to; ++i) {
            if (itemHas(items[size_t(i)], text, cs))
                return TextHit {p, i};
        }
    }
    return std::nullopt;
}

int itemAt(const PreparedReport &report, int page, const QPointF &units)
{
    if (page < 0 || page >= int(report.pages.size()))
        return -1;
    const auto &items = report.pages[size_t(page)].items;
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const Item &it = items[size_t(i)];
        if (it.source < 0 || it.kind == ItemKind::Line)
            continue;
        const QRectF r(fromStored(it.x), fromStored(it.y), fromStored(it.w), fromStored(it.h));
        if (r.contains(units))
            return i;
    }
    return -1;
}

namespace {

template <typename F>
void forEachDrillDownHeader(Object &object, const F &f)
{
    if (object.is(GroupHeader::staticClass())) {
        auto &header = static_cast<GroupHeader &>(object);
        if (header.drillDown)
            f(header);
    }
    for (const auto &child : object.children())
        forEachDrillDownHeader(*child, f);
}

} // namespace

bool hasDrillDown(const Layout &layout)
{
    bool found = false;
    for (Page *page : layout.pages())
        forEachDrillDownHeader(*page, [&](GroupHeader &) { found = true; });
    return found;
}

void setAllDrillDown(Report &report, bool expanded)
{
    for (Page *page : report.layout().pages())
        forEachDrillDownHeader(*page, [&](GroupHeader &header) { header.expanded = expanded; });
    report.drillState().clear();
}

} // namespace rpt
