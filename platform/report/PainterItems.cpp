#include "platform/report/PainterItems.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "platform/report/Fonts.h"

namespace rpt {

namespace {

Qt::PenStyle penStyle(FrameStyle s)
{
    switch (s) {
    case FrameStyle::Dash:
        return Qt::DashLine;
    case FrameStyle::Dot:
        return Qt::DotLine;
    case FrameStyle::DashDot:
        return Qt::DashDotLine;
    default:
        return Qt::SolidLine;
    }
}

void paintShape(QPainter &painter, const PreparedReport &report, const Item &it, const QRectF &r)
{
    painter.setPen(it.pen >= 0 ? makePen(report.pens[size_t(it.pen)]) : QPen(Qt::NoPen));
    painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
    switch (it.shape) {
    case ShapeKind::Rectangle:
        painter.drawRect(r);
        break;
    case ShapeKind::RoundRect: {
        const double radius = fromStored(it.curve);
        painter.drawRoundedRect(r, radius, radius);
        break;
    }
    case ShapeKind::Ellipse:
        painter.drawEllipse(r);
        break;
    case ShapeKind::Triangle:
        painter.drawPolygon(
            QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case ShapeKind::Diamond:
        painter.drawPolygon(
            QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                       QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    }
    painter.setBrush(Qt::NoBrush);
}

void paintBars(QPainter &painter, const PreparedReport &report, const Item &it, const QRectF &r,
               double dpiY)
{
    painter.save();
    const bool quarter = it.rotation == 90 || it.rotation == 270;
    const QSizeF laid = quarter ? r.size().transposed() : r.size();
    painter.translate(r.center());
    painter.rotate(-it.rotation);
    painter.translate(-laid.width() / 2, -laid.height() / 2);
    // Bars are exact module multiples: no antialiasing seams between neighbours.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Bar &b : it.bars)
        painter.fillRect(QRectF(fromStored(b.x), fromStored(b.y), fromStored(b.w), fromStored(b.h)),
                         it.fill.isValid() ? it.fill : QColor(Qt::black));
    if (!it.lines.empty() && it.style >= 0) {
        const TextStyle &style = report.textStyles[size_t(it.style)];
        painter.setFont(makeFont(style, style.pointSize * 96.0 / dpiY));
        painter.setPen(style.color.isValid() ? style.color : QColor(Qt::black));
        for (const TextLine &l : it.lines)
            painter.drawText(QPointF(fromStored(l.x), fromStored(l.baseline)), l.text);
    }
    painter.restore();
}

void paintCheckMark(QPainter &painter, const Item &it, const QRectF &r)
{
    // The mark fills a centred square, a fifth of its side in from each edge.
    const double side = std::min(r.width(), r.height());
    const QRectF sq(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    const double in = side / 5;
    const QRectF m = sq.adjusted(in, in, -in, -in);
    QPen pen(it.fill.isValid() ? it.fill : QColor(Qt::black));
    pen.setWidthF(std::max(1.0, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    if (it.mark == CheckStyle::Cross) {
        painter.drawLine(m.topLeft(), m.bottomRight());
        painter.drawLine(m.topRight(), m.bottomLeft());
    } else {
        painter.drawPolyline(
            QPolygonF({QPointF(m.left(), m.top() + m.height() * 0.55),
                       QPointF(m.left() + m.width() * 0.4, m.bottom()), m.topRight()}));
    }
}

} // namespace

QPen makePen(const PenStyle &p)
{
    QPen pen(p.color.isValid() ? p.color : QColor(Qt::transparent));
    pen.setWidthF(fromStored(p.width));
    pen.setStyle(penStyle(p.style));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void paintObjectItem(QPainter &painter, const PreparedReport &report, const Item &it,
                     const QImage &image, double dpiY)
{
    const QRectF r(fromStored(it.x), fromStored(it.y), fromStored(it.w), fromStored(it.h));
    switch (it.kind) {
    case ItemKind::Shape:
        paintShape(painter, report, it, r);
        break;
    case ItemKind::Image:
        if (!image.isNull())
            painter.drawImage(r, image);
        break;
    case ItemKind::Bars:
        paintBars(painter, report, it, r, dpiY);
        break;
    case ItemKind::CheckMark:
        paintCheckMark(painter, it, r);
        break;
    default:
        break;
    }
}

} // namespace rpt
