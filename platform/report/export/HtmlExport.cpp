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

// Metrics on the 96-dpi reference device the build measured with: a line box of exactly
// ascent + descent puts the baseline where the build put it.
QFontMetricsF metrics(const TextStyle &s)
{
    thread_local QImage device = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return QFontMetricsF(makeFont(s, s.pointSize), &device);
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

// The pictures shown on the selected pages, each stored once as a data: URI in an invisible
// SVG that the pages refer to.
QString pictureDefs(const PreparedReport &report, const std::vector<int> &pages)
{
    if (report.images.empty())
        return {};
    std::vector<bool> used(report.images.size());
    for (int index : pages) {
        for (const Item &it : report.pages[size_t(index)].items) {
            if (it.kind == ItemKind::Image && it.image >= 0 && size_t(it.image) < used.size())
                used[size_t(it.image)] = true;
        }
    }
    QString out;
    for (size_t i = 0; i < used.size(); ++i) {
        if (!used[i])
            continue;
        const QByteArray &data = report.images[i];
        const char *mime = data.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
        out += QStringLiteral("<image id=\"img%1\" width=\"1\" height=\"1\" "
                              "preserveAspectRatio=\"none\" href=\"data:%2;base64,%3\"/>")
                   .arg(i)
                   .arg(QLatin1String(mime), QString::fromLatin1(data.toBase64()));
    }
    if (out.isEmpty())
        return {};
    return QStringLiteral("<svg width=\"0\" height=\"0\" style=\"position:absolute\" "
                          "aria-hidden=\"true\"><defs>")
        + out + QStringLiteral("</defs></svg>\n");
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
        const QFontMetricsF fm = metrics(m_report.textStyles[size_t(it.style)]);
        const double ascent = fm.ascent(), height = fm.ascent() + fm.descent();
        for (const TextLine &l : it.lines) {
            // A browser's glyphs may be a little wider or narrower than ours: right-aligned
            // lines keep their right edge and centred ones their centre, so nothing is cut.
            QString x;
            if (it.hAlign == HAlign::Right && l.spacing == 0) {
                const double right
                    = fromStored(it.w) - fromStored(l.x) - fm.horizontalAdvance(l.text);
                x = QStringLiteral("right:%1px").arg(px(right));
            } else if (it.hAlign == HAlign::Center && l.spacing == 0) {
                const double centre = fromStored(l.x) + fm.horizontalAdvance(l.text) / 2;
                x = QStringLiteral("left:%1px;transform:translateX(-50%)").arg(px(centre));
            } else {
                x = QStringLiteral("left:%1px").arg(pxStored(l.x));
            }
            QString ls = QStringLiteral("%1;top:%2px;line-height:%3px")
                             .arg(x, px(fromStored(l.baseline) - ascent), px(height));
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

    void shape(const Item &it)
    {
        const PenStyle *pen = it.pen >= 0 ? &m_report.pens[size_t(it.pen)] : nullptr;
        const double pw = pen ? fromStored(pen->width) : 0;
        const double w = fromStored(it.w), h = fromStored(it.h);
        svgOpen(fromStored(it.x) - pw, fromStored(it.y) - pw, w + 2 * pw, h + 2 * pw);
        QString paint = QStringLiteral(" fill=\"%1\"")
                            .arg(it.fill.isValid() && it.fill.alpha() > 0 ? cssColor(it.fill)
                                                                          : QStringLiteral("none"));
        if (pen && pen->color.isValid() && pen->color.alpha() > 0)
            paint += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"%3")
                         .arg(cssColor(pen->color), px(pw), dashArray(pen->style, pw));
        const double l = pw, t = pw, r = pw + w, b = pw + h, cx = pw + w / 2, cy = pw + h / 2;
        switch (it.shape) {
        case ShapeKind::Rectangle:
        case ShapeKind::RoundRect: {
            const double radius = it.shape == ShapeKind::RoundRect ? fromStored(it.curve) : 0;
            m_out += QStringLiteral(
                         "<rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%3\" rx=\"%4\"%5/>")
                         .arg(px(pw), px(w), px(h), px(radius), paint);
            break;
        }
        case ShapeKind::Ellipse:
            m_out += QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"%5/>")
                         .arg(px(cx), px(cy), px(w / 2), px(h / 2), paint);
            break;
        case ShapeKind::Triangle:
            m_out += QStringLiteral("<polygon points=\"%1,%2 %3,%4 %5,%4\"%6/>")
                         .arg(px(cx), px(t), px(r), px(b), px(l), paint);
            break;
        case ShapeKind::Diamond:
            m_out += QStringLiteral("<polygon points=\"%1,%2 %3,%4 %1,%5 %6,%4\"%7/>")
                         .arg(px(cx), px(t), px(r), px(cy), px(b), px(l), paint);
            break;
        }
        m_out += QStringLiteral("</svg>\n");
    }

    // Each picture is one data: URI in the document (see pictureDefs); every place it shows is
    // a reference to it.
    void image(const Item &it)
    {
        if (it.image < 0 || it.image >= int(m_report.images.size()))
            return;
        m_out += QStringLiteral("<svg class=\"g\" style=\"left:%1px;top:%2px\" width=\"%3\" "
                                "height=\"%4\" viewBox=\"0 0 1 1\" preserveAspectRatio=\"none\">"
                                "<use href=\"#img%5\"/></svg>\n")
                     .arg(pxStored(it.x), pxStored(it.y), pxStored(it.w), pxStored(it.h))
                     .arg(it.image);
    }

    void bars(const Item &it)
    {
        const double w = fromStored(it.w), h = fromStored(it.h);
        svgOpen(fromStored(it.x), fromStored(it.y), w, h);
        // Laid out unrotated (h x w when turned a quarter), turned about the box's centre.
        const bool quarter = it.rotation == 90 || it.rotation == 270;
        if (it.rotation != 0)
            m_out
                += QStringLiteral("<g transform=\"translate(%1 %2) rotate(%3) translate(%4 %5)\">")
                       .arg(px(w / 2), px(h / 2))
                       .arg(-it.rotation)
                       .arg(px(-(quarter ? h : w) / 2), px(-(quarter ? w : h) / 2));
        const QString fill = cssColor(it.fill);
        for (const Bar &b : it.bars)
            m_out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                                    "fill=\"%5\"/>")
                         .arg(pxStored(b.x), pxStored(b.y), pxStored(b.w), pxStored(b.h), fill);
        for (const TextLine &l : it.lines)
            m_out += QStringLiteral("<text class=\"s%1\" x=\"%2\" y=\"%3\" fill=\"currentColor\" "
                                    "xml:space=\"preserve\">%4</text>")
                         .arg(it.style)
                         .arg(pxStored(l.x), pxStored(l.baseline), escaped(l.text));
        if (it.rotation != 0)
            m_out += QStringLiteral("</g>");
        m_out += QStringLiteral("</svg>\n");
    }

    // The same geometry as the painter's mark: a centred square, a fifth in from each edge.
    void checkMark(const Item &it)
    {
        const double w = fromStored(it.w), h = fromStored(it.h);
        const double side = std::min(w, h), in = side / 5;
        const double l = (w - side) / 2 + in, t = (h - side) / 2 + in;
        const double r = l + side - 2 * in, b = t + side - 2 * in;
        svgOpen(fromStored(it.x), fromStored(it.y), w, h);
        const QString stroke = QStringLiteral(" fill=\"none\" stroke=\"%1\" stroke-width=\"%2\" "
                                              "stroke-linecap=\"round\" stroke-linejoin=\"round\"")
                                   .arg(cssColor(it.fill), px(std::max(1.0, side / 10)));
        if (it.mark == CheckStyle::Cross)
            m_out += QStringLiteral("<path d=\"M%1 %2L%3 %4M%3 %2L%1 %4\"%5/>")
                         .arg(px(l), px(t), px(r), px(b), stroke);
        else
            m_out += QStringLiteral("<polyline points=\"%1,%2 %3,%4 %5,%6\"%7/>")
                         .arg(px(l), px(t + (b - t) * 0.55), px(l + (r - l) * 0.4), px(b), px(r),
                              px(t), stroke);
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
    // The print size of the first page; a browser uses one size for the whole document.
    const PreparedPage *first = selected.empty() ? nullptr : &report.pages[size_t(selected[0])];
    html += QStringLiteral("@page{size:%1mm %2mm;margin:0}\nbody{margin:0%3}\n")
                .arg(px(first ? first->paperWidthMm : report.firstPaperWidthMm),
                     px(first ? first->paperHeightMm : report.firstPaperHeightMm),
                     m_settings.background ? QStringLiteral(";background:#808080") : QString());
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
    html += pictureDefs(report, selected);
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
            case ItemKind::Shape:
                writer.shape(it);
                break;
            case ItemKind::Image:
                writer.image(it);
                break;
            case ItemKind::Bars:
                writer.bars(it);
                break;
            case ItemKind::CheckMark:
                writer.checkMark(it);
                break;
            case ItemKind::Command: // printer bytes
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
