#include "platform/report/PreparedReport.h"

#include <QCryptographicHash>

#include "platform/report/Object.h"

namespace rpt {

int PreparedReport::internStyle(const TextStyle &s)
{
    for (size_t i = 0; i < textStyles.size(); ++i) {
        if (textStyles[i] == s)
            return int(i);
    }
    textStyles.push_back(s);
    return int(textStyles.size() - 1);
}

int PreparedReport::internPen(const PenStyle &p)
{
    for (size_t i = 0; i < pens.size(); ++i) {
        if (pens[i] == p)
            return int(i);
    }
    pens.push_back(p);
    return int(pens.size() - 1);
}

int PreparedReport::internImage(const QByteArray &encoded)
{
    const QByteArray key = QCryptographicHash::hash(encoded, QCryptographicHash::Sha256);
    if (auto it = m_imageIndex.constFind(key); it != m_imageIndex.constEnd())
        return *it;
    images.push_back(encoded);
    const int index = int(images.size() - 1);
    m_imageIndex.insert(key, index);
    return index;
}

namespace {

QString num(int32_t v)
{
    return QString::number(v / 100.0, 'f', 2);
}

QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out + u'"';
}

QString setNames(int bits, std::initializer_list<const char *> names)
{
    QStringList parts;
    int i = 0;
    for (const char *n : names) {
        if (bits & (1 << i))
            parts << QString::fromLatin1(n);
        ++i;
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(u',');
}

const char *alignCode(HAlign h)
{
    switch (h) {
    case HAlign::Left:
        return "L";
    case HAlign::Center:
        return "C";
    case HAlign::Right:
        return "R";
    case HAlign::Justify:
        return "J";
    }
    return "L";
}

const char *frameStyleName(FrameStyle s)
{
    static const char *names[] = {"Solid", "Dash", "Dot", "DashDot", "Double"};
    return names[int(s)];
}

QString quotedLines(const Item &it)
{
    QStringList lines;
    for (const TextLine &l : it.lines)
        lines << l.text;
    return quoted(lines.join(u'\n'));
}

} // namespace

QString dump(const PreparedReport &r)
{
    QString out;
    for (size_t i = 0; i < r.textStyles.size(); ++i) {
        const TextStyle &s = r.textStyles[i];
        out += QStringLiteral("style s%1 %2 -> %3 %4pt %5 %6\n")
                   .arg(i)
                   .arg(quoted(s.requestedFamily), quoted(s.family), numberToText(s.pointSize),
                        setNames(s.style, {"Bold", "Italic", "Underline", "StrikeOut"}),
                        colorToText(s.color));
    }
    for (size_t i = 0; i < r.pens.size(); ++i) {
        const PenStyle &p = r.pens[i];
        out += QStringLiteral("pen p%1 %2 %3 %4\n")
                   .arg(i)
                   .arg(num(p.width), colorToText(p.color), QLatin1String(frameStyleName(p.style)));
    }
    for (size_t pi = 0; pi < r.pages.size(); ++pi) {
        const PreparedPage &page = r.pages[pi];
        out += QStringLiteral("page %1 %2x%3mm %4\n")
                   .arg(pi + 1)
                   .arg(numberToText(page.paperWidthMm), numberToText(page.paperHeightMm),
                        page.orientation == Orientation::Portrait ? QStringLiteral("Portrait")
                                                                  : QStringLiteral("Landscape"));
        for (const Item &it : page.items) {
            QString src;
            if (it.source >= 0) {
                const SourceObject &o = r.objects[size_t(it.source)];
                src = QStringLiteral(" src=%1/%2#%3").arg(o.object, o.band).arg(o.instance);
            }
            switch (it.kind) {
            case ItemKind::Text:
                out += QStringLiteral("T %1 %2 %3 %4 s%5 %6 %7%8\n")
                           .arg(num(it.x), num(it.y), num(it.w), num(it.h))
                           .arg(it.style)
                           .arg(QLatin1String(alignCode(it.hAlign)), quotedLines(it), src);
                break;
            case ItemKind::Line:
                out += QStringLiteral("L %1 %2 %3 %4 p%5%6\n")
                           .arg(num(it.x), num(it.y), num(it.x + it.w), num(it.y + it.h))
                           .arg(it.pen)
                           .arg(src);
                break;
            case ItemKind::Rect:
                out += QStringLiteral("R %1 %2 %3 %4 fill=%5 frame=%6 p%7%8\n")
                           .arg(num(it.x), num(it.y), num(it.w), num(it.h), colorToText(it.fill),
                                setNames(it.frameLines, {"Left", "Top", "Right", "Bottom"}))
                           .arg(it.pen)
                           .arg(src);
                break;
            case ItemKind::Shape: {
                static const char *const kinds[]
                    = {"Rectangle", "RoundRect", "Ellipse", "Triangle", "Diamond"};
                out += QStringLiteral("S %1 %2 %3 %4 %5 curve=%6 fill=%7 p%8%9\n")
                           .arg(num(it.x), num(it.y), num(it.w), num(it.h),
                                QLatin1String(kinds[int(it.shape)]), num(it.curve),
                                colorToText(it.fill))
                           .arg(it.pen)
                           .arg(src);
                break;
            }
            case ItemKind::Image:
                out += QStringLiteral("I %1 %2 %3 %4 img%5%6\n")
                           .arg(num(it.x), num(it.y), num(it.w), num(it.h))
                           .arg(it.image)
                           .arg(src);
                break;
            case ItemKind::Bars:
                out += QStringLiteral("B %1 %2 %3 %4 bars=%5 s%6 %7%8\n")
                           .arg(num(it.x), num(it.y), num(it.w), num(it.h))
                           .arg(it.bars.size())
                           .arg(it.style)
                           .arg(quotedLines(it), src);
                break;
            case ItemKind::Command: {
                QStringList bytes;
                for (char c : it.value.toByteArray())
                    bytes << QString::number(uchar(c));
                out += QStringLiteral("X %1 %2 #%3%4\n")
                           .arg(num(it.x), num(it.y), bytes.join(u'#'), src);
                break;
            }
            case ItemKind::CheckMark:
                out += QStringLiteral("C %1 %2 %3 %4 %5 %6%7\n")
                           .arg(num(it.x), num(it.y), num(it.w), num(it.h),
                                it.mark == CheckStyle::Check ? QStringLiteral("Check")
                                                             : QStringLiteral("Cross"),
                                colorToText(it.fill), src);
                break;
            }
        }
    }
    for (size_t i = 0; i < r.outline.size(); ++i) {
        const OutlineEntry &e = r.outline[i];
        out += QStringLiteral("outline %1 level=%2 parent=%3 page=%4 y=%5 %6\n")
                   .arg(i)
                   .arg(e.level)
                   .arg(e.parent)
                   .arg(e.page + 1)
                   .arg(num(e.y), quoted(e.text));
    }
    return out;
}

} // namespace rpt
