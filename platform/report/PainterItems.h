#pragma once

// Painting of the display list's graphic items (shapes, images, barcodes, check marks), shared by
// PainterRenderer; coordinates are in units (1/96 inch) under the renderer's world transform.

#include <QImage>
#include <QPen>

#include "platform/report/PreparedReport.h"

class QPainter;

namespace rpt {

QPen makePen(const PenStyle &p);

// Draws a Shape, Image, Bars or CheckMark item; image is the decoded picture of an Image item.
void paintObjectItem(QPainter &painter, const PreparedReport &report, const Item &item,
                     const QImage &image, double dpiY);

} // namespace rpt
