#include "platform/report/PainterRenderer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include "platform/report/Fonts.h"
#include "platform/report/PainterItems.h"

namespace rpt {

void PainterRenderer::renderPage(QPainter &painter, int pageIndex, const QRectF &target) const
{
    if (pageIndex < 0 || pageIndex >= int(m_report.pages.size()))
        return;
    const PreparedPage &page = m_report.pages[size_t(pageIndex)];
    const double pageW = mmToUnits(page.paperWidthMm);
    const double pageH = mmToUnits(page.paperHeightMm);
    const double dpiY = painter.device() ? painter.device()->logicalDpiY() : 96;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(target.topLeft());
    painter.scale(target.width() / pageW, target.height() / pageH);

    for (const Item &it : page.items) {
        const QRectF r(fromStored(it.x), fromStored(it.y), fromStored(it.w), fromStored(it.h));
        switch (it.kind) {
        case ItemKind::Rect: {
            if (it.fill.isValid())
                painter.fillRect(r, it.fill);
            if (it.frameLines && it.pen >= 0) {
                painter.setPen(makePen(m_report.pens[size_t(it.pen)]));
                if (it.frameLines & framelines::Left)
                    painter.drawLine(r.topLeft(), r.bottomLeft());
                if (it.frameLines & framelines::Top)
                    painter.drawLine(r.topLeft(), r.topRight());
                if (it.frameLines & framelines::Right)
                    painter.drawLine(r.topRight(), r.bottomRight());
                if (it.frameLines & framelines::Bottom)
                    painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case ItemKind::Line:
            painter.setPen(makePen(m_report.pens[size_t(it.pen)]));
            painter.drawLine(r.topLeft(), QPointF(r.x() + r.width(), r.y() + r.height()));
            break;
        case ItemKind::Shape:
        case ItemKind::Image:
        case ItemKind::Bars:
        case ItemKind::CheckMark:
            paintObjectItem(painter, m_report, it,
                            it.kind == ItemKind::Image ? image(it.image) : QImage(), dpiY);
            break;
        case ItemKind::Command: // printer bytes: nothing to draw
            break;
        case ItemKind::Text: {
            if (it.lines.empty())
                break;
            const TextStyle &style = m_report.textStyles[size_t(it.style)];
            // The world transform already scales by dpi / 96: undo the device's own point
            // scaling so text is not scaled twice.
            painter.setFont(makeFont(style, style.pointSize * 96.0 / dpiY));
            painter.setPen(style.color.isValid() ? style.color : QColor(Qt::black));
            painter.save();
            if (it.clipped)
                painter.setClipRect(r, Qt::IntersectClip);
            painter.translate(r.topLeft());
            if (it.rotation != 0) {
                // Rotation turns the box about its centre; lines keep their stored positions.
                painter.translate(r.width() / 2, r.height() / 2);
                painter.rotate(-it.rotation);
                painter.translate(-r.width() / 2, -r.height() / 2);
            }
            for (const TextLine &l : it.lines)
                painter.drawText(QPointF(fromStored(l.x), fromStored(l.baseline)), l.text);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

const QImage &PainterRenderer::image(int index) const
{
    static const QImage none;
    if (index < 0 || index >= int(m_report.images.size()))
        return none;
    if (m_images.size() != m_report.images.size())
        m_images.resize(m_report.images.size());
    // Decoded once per renderer: the PDF writer then embeds a picture shown on many pages once.
    QImage &img = m_images[size_t(index)];
    if (img.isNull())
        img = QImage::fromData(m_report.images[size_t(index)]);
    return img;
}

} // namespace rpt
