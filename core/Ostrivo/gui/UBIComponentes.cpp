#include "core/Ostrivo/gui/UBIComponentes.h"

#include <QPainter>

#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"

namespace ostrivo::gui::componentes {

TDateInterval::TDateInterval(QWidget *owner, int percent)
    : QFrame(owner), m_inicial(new TBIDateEdit(false, this)), m_final(new TBIDateEdit(false, this)),
      m_percent(percent)
{
    // No bevels; Qt editors do not beep on Enter, so nothing is needed for that.
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(m_inicial->sizeHint().height());
    setMinimumWidth(0);
    arrange();
}

void TDateInterval::arrange()
{
    // Kept on every resize: the panel's width is only known once a layout has placed it.
    const int w = EditorWidth(width(), m_percent);
    const int h = height();
    m_inicial->setGeometry(0, 0, w, h);
    m_final->setGeometry(width() - w, 0, w, h);
}

void TDateInterval::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    arrange();
}

void TDateInterval::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace ostrivo::gui::componentes
