#pragma once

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
    const PreparedReport &m_report;
};

} // namespace rpt
