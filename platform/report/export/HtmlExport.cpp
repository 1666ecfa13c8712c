#include "platform/report/export/HtmlExport.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QImage>

#include "platform/report/Fonts.h"

namespace rpt {

namespace {

QString px(double v)
{
    QString s = QString::number(v, 'f', 2);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

QString pxStored(int32_t v)
{
    return px(fromStored(v));
}

QString escaped(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            if (c.unicode() >= 0x20 || c == u'\t')
                out += c;
        }
    }
    return out;
}

QString cssColor(const QColor &c)
{
    if (!c.isValid())
        return QStringLiteral("#000000");
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(px(c.alphaF()));
}

QString genericFamily(const QString &family)
{
    if (family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive)
        || family.contains(QStringLiteral("Courier"), Qt::CaseInsensitive))
        return QStringLiteral("monospace");
    if (family.contains(QStringLiteral("Serif"), Qt::CaseInsensitive)
        && !family.contains(QStringLiteral("Sans"), Qt::CaseInsensitive))
        return QStringLiteral("serif");
    return QStringLiteral("sans-serif");
}

QString styleRule(int index, const TextStyle &s)
{
    QStringList families {u'"' + s.family + u'"'};
    if (!s.requestedFamily.isEmpty() && s.requestedFamily != s.family)
        families << u'"' + s.requestedFamily + u'"';
    families << genericFamily(s.family);
    QString rule = QStringLiteral(".s%1{font-family:%2;font-size:%3pt;color:%4")
                       .arg(index)
                       .arg(families.join(u','), px(s.pointSize), cssColor(s.color));
    if (s.style & fontstyle::Bold)
        rule += QStringLiteral(";font-weight:bold");
    if (s.style & fontstyle::Italic)
        rule += QStringLiteral(";font-style:italic");
    QStringList deco;
    if (s.style & fontstyle::Underline)
        deco << QStringLiteral("underline");
    if (s.style & fontstyle::StrikeOut)
        deco << QStringLiteral("line-through");
    if (!deco.isEmpty())
        rule += QStringLiteral(";text-decoration:") + deco.join(u' ');
    return rule + u'}';
}

// Ascent and descent on the 96-dpi reference device the build measured with: a line box of
// exactly that height puts the baseline where the build put it.
std::pair<double, double> metrics(const TextStyle &s)
{
    thread_local QImage device = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    const QFontMetricsF fm(makeFont(s, s.pointSize), &device);
    return {fm.ascent(), fm.descent()};
}

QString dashArray(FrameStyle style, double width)
{
    const double w = std::max(width, 1.0);
    switch (style) {
    case FrameStyle::Dash:
        return QStringLiteral(" stroke-dasharray=\"%1 %2\"").arg(px(4 * w), px(2 * w));
    case FrameStyle::Dot:
        return QStringLiteral(" stroke-dasharray=\"%1 %1\"").arg(px(w));
    case FrameStyle::DashDot:
        return QStringLiteral(" stroke-dasharray=\"%1 %2 %2 %2\"").arg(px(4 * w), px(w));
    default:
        return {};
    }
}

class PageWriter
{
public:
    PageWriter(const PreparedReport &report, QString &out) : m_report(report), m_out(out) { }

    void text(const Item &it)
    {
        QString style = QStringLiteral("left:%1px;top:%2px;width:%3px;height:%4px")
                            .arg(pxStored(it.x), pxStored(it.y), pxStored(it.w), pxStored(it.h));
        if (!it.clipped)
            style += QStringLiteral(";overflow:visible");
        if (it.rotation != 0)
            style += QStringLiteral(";transform:rotate(%1deg)").arg(-it.rotation);
        m_out += QStringLiteral("<div class=\"t s%1\" style=\"%2\">").arg(it.style).arg(style);
        const TextStyle &ts = m_report.textStyles[size_t(it.style)];
        const auto [ascent, descent] = metrics(ts);
        for (const TextLine &l : it.lines) {
            QString ls = QStringLiteral("left:%1px;top:%2px;line-height:%3px")
                             .arg(pxStored(l.x), px(fromStored(l.baseline) - ascent),
                                  px(ascent + descent));
            if (l.spacing != 0)
                ls += QStringLiteral(";word-spacing:%1px").arg(pxStored(l.spacing));
            m_out += QStringLiteral("<div style=\"%1\">%2</div>").arg(ls, escaped(l.text));
        }
        m_out += QStringLiteral("</div>\n");
    }

    void line(const Item &it)
    {
        if (it.pen < 0)
            return;
        const PenStyle &pen = m_report.pens[size_t(it.pen)];
        const double w = fromStored(pen.width);
        const double x1 = fromStored(it.x), y1 = fromStored(it.y);
        const double x2 = fromStored(it.x + it.w), y2 = fromStored(it.y + it.h);
        const double left = std::min(x1, x2) - w, top = std::min(y1, y2) - w;
        svgOpen(left, top, std::abs(x2 - x1) + 2 * w, std::abs(y2 - y1) + 2 * w);
        segment(pen, x1 - left, y1 - top, x2 - left, y2 - top);
        m_out += QStringLiteral("</svg>\n");
    }

    void rect(const Item &it)
    {
        const double x = fromStored(it.x), y = fromStored(it.y);
        const double w = fromStored(it.w), h = fromStored(it.h);
        if (it.fill.isValid() && it.fill.alpha() > 0) {
            m_out += QStringLiteral("<div class=\"f\" style=\"left:%1px;top:%2px;width:%3px;"
                                    "height:%4px;background:%5\"></div>\n")
                         .arg(px(x), px(y), px(w), px(h), cssColor(it.fill));
        }
        if (!it.frameLines || it.pen < 0)
            return;
        const PenStyle &pen = m_report.pens[size_t(it.pen)];
        const double pw = fromStored(pen.width);
        svgOpen(x - pw, y - pw, w + 2 * pw, h + 2 * pw);
        const double l = pw, t = pw, r = pw + w, b = pw + h;
        if (it.frameLines & framelines::Left)
            segment(pen, l, t, l, b);
        if (it.frameLines & framelines::Top)
            segment(pen, l, t, r, t);
        if (it.frameLines & framelines::Right)
            segment(pen, r, t, r, b);
        if (it.frameLines & framelines::Bottom)
            segment(pen, l, b, r, b);
        m_out += QStringLiteral("</svg>\n");
    }

private:
    void svgOpen(double left, double top, double w, double h)
    {
        m_out += QStringLiteral("<svg class=\"g\" style=\"left:%1px;top:%2px\" width=\"%3\" "
                                "height=\"%4\">")
                     .arg(px(left), px(top), px(w), px(h));
    }

    void segment(const PenStyle &pen, double x1, double y1, double x2, double y2)
    {
        const double w = fromStored(pen.width);
        m_out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                                "stroke-width=\"%6\"%7/>")
                     .arg(px(x1), px(y1), px(x2), px(y2), cssColor(pen.color), px(w),
                          dashArray(pen.style, w));
    }

    const PreparedReport &m_report;
    QString &m_out;
};

} // namespace

int HtmlExporter::write(const PreparedReport &report, QIODevice &out,
                        const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>%1</title>\n<style>\n")
                       .arg(escaped(report.title));
    html += QStringLiteral("@page{margin:0}\nbody{margin:0%1}\n")
                .arg(m_settings.background ? QStringLiteral(";background:#808080") : QString());
    html += QStringLiteral(".p{position:relative;overflow:hidden;background:#ffffff;"
                           "break-after:page;page-break-after:always%1}\n")
                .arg(m_settings.centred ? QStringLiteral(";margin:0 auto") : QString());
    html += QStringLiteral(".p:last-child{break-after:auto;page-break-after:auto}\n"
                           ".t{position:absolute;overflow:hidden}\n"
                           ".t div{position:absolute;white-space:pre}\n"
                           ".f,.g{position:absolute}\n"
                           ".g{overflow:visible}\n"
                           "@media screen{.p{margin-bottom:8px}}\n");
    for (size_t i = 0; i < report.textStyles.size(); ++i)
        html += styleRule(int(i), report.textStyles[i]) + u'\n';
    html += QStringLiteral("</style>\n</head>\n<body>\n");
    for (int index : selected) {
        const PreparedPage &page = report.pages[size_t(index)];
        const QString width = px(mmToUnits(page.paperWidthMm));
        html += QStringLiteral("<div class=\"p\" id=\"page%1\" style=\"%2:%3px;height:%4px\">\n")
                    .arg(index + 1)
                    .arg(m_settings.fixedWidth ? QStringLiteral("width")
                                               : QStringLiteral("min-width"),
                         width, px(mmToUnits(page.paperHeightMm)));
        PageWriter writer(report, html);
        for (const Item &it : page.items) {
            switch (it.kind) {
            case ItemKind::Text:
                writer.text(it);
                break;
            case ItemKind::Line:
                writer.line(it);
                break;
            case ItemKind::Rect:
                writer.rect(it);
                break;
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    writeAll(out, html.toUtf8());
    return int(selected.size());
}

} // namespace rpt
