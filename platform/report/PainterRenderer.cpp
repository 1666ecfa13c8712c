#include "platform/report/PainterRenderer.h"

#include <QGlyphRun>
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

    // Pens and fonts are set only when they change: every change is a state update in the
    // paint engine.
    LineShaper &shaper = LineShaper::forThread();
    int currentPen = -1;
    QColor currentTextColor;
    bool textPen = false;
    for (const Item &it : page.items) {
        const QRectF r(fromStored(it.x), fromStored(it.y), fromStored(it.w), fromStored(it.h));
        if (it.kind != ItemKind::Text && it.kind != ItemKind::Line && it.kind != ItemKind::Rect) {
            // Other kinds are drawn by their own functions, which set pens of their own.
            currentPen = -1;
            textPen = false;
        }
        switch (it.kind) {
        case ItemKind::Rect: {
            if (it.fill.isValid())
                painter.fillRect(r, it.fill);
            if (it.frameLines && it.pen >= 0) {
                if (textPen || currentPen != it.pen) {
                    painter.setPen(makePen(m_report.pens[size_t(it.pen)]));
                    currentPen = it.pen;
                    textPen = false;
                }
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
            if (textPen || currentPen != it.pen) {
                painter.setPen(makePen(m_report.pens[size_t(it.pen)]));
                currentPen = it.pen;
                textPen = false;
            }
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
            shaper.setStyle(style, style.pointSize * 96.0 / dpiY, painter.device());
            const QColor color = style.color.isValid() ? style.color : QColor(Qt::black);
            if (!textPen || color != currentTextColor) {
                painter.setPen(color);
                currentTextColor = color;
                textPen = true;
            }
            const bool transformed = it.clipped || it.rotation != 0;
            QPointF origin = r.topLeft();
            if (transformed) {
                painter.save();
                if (it.clipped)
                    painter.setClipRect(r, Qt::IntersectClip);
                painter.translate(r.topLeft());
                origin = QPointF(0, 0);
                if (it.rotation != 0) {
                    // Rotation turns the box about its centre; lines keep their stored positions.
                    painter.translate(r.width() / 2, r.height() / 2);
                    painter.rotate(-it.rotation);
                    painter.translate(-r.width() / 2, -r.height() / 2);
                }
            }
            for (const TextLine &l : it.lines) {
                const QPointF at = origin + QPointF(fromStored(l.x), fromStored(l.baseline));
                if (const QList<QGlyphRun> *runs = shaper.glyphRuns(l.text)) {
                    for (const QGlyphRun &run : *runs)
                        painter.drawGlyphRun(at, run);
                } else {
                    painter.setFont(shaper.font());
                    painter.drawText(at, l.text);
                }
            }
            if (transformed)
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
