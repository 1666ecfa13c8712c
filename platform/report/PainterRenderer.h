#pragma once

#include <vector>

#include <QImage>
#include <QRectF>

#include "platform/report/PreparedReport.h"

class QPainter;

namespace rpt {

// Draws prepared pages; serves preview, printing, images and PDF. Text is drawn line by line as
// the build broke it, never re-wrapped.
class PainterRenderer
{
public:
    explicit PainterRenderer(const PreparedReport &report) : m_report(report) { }

    // Draws page (0-based) into target, given in the painter's device coordinates; the page's
    // paper fills the target.
    void renderPage(QPainter &painter, int page, const QRectF &target) const;

private:
    const QImage &image(int index) const;

    const PreparedReport &m_report;
    mutable std::vector<QImage> m_images; // decoded pictures; a renderer serves one thread
};

} // namespace rpt
