/*
 * Shows one frameless "please wait" window while the caller works, and blocks the program's other
 * windows meanwhile. ShowWaitWindow disables the visible windows, sets the wait cursor and records
 * both in globals; HideWaitWindow undoes exactly what was recorded. A timer in the window advances
 * a frame counter that the animation reads when it paints, so the ring turns only while events are
 * processed. The window also ends the wait itself once it loses activation.
 */
#include "platform/dialogs/WaitWindow.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace platform::dialogs {

// The "searching" animation: a ring of dots whose bright dot turns.
class TWaitAnimation : public QWidget
{
public:
    explicit TWaitAnimation(TFormWait *owner) : QWidget(owner), m_owner(owner)
    {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        constexpr int dots = 10;
        for (int i = 0; i < dots; ++i) {
            // Steps since dot i was the bright one; adding dots keeps the value from going
            // negative. At frame 3, dot 3 has age 0 and alpha 255, dot 2 has age 1 and alpha 233,
            // and dot 4 has age 9 and alpha 57, so the tail fades behind the turning dot.
            const int age = (m_owner->m_frame - i + dots) % dots;
            QColor c(0x1f, 0x5f, 0xa8);
            c.setAlpha(255 - age * 22);
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            p.save();
            p.rotate(i * 360.0 / dots);
            p.drawEllipse(QPointF(0, -17), 4, 4);
            p.restore();
        }
    }

private:
    TFormWait *m_owner;
};

namespace {

// Guarded pointers, because a window may be destroyed during the wait: its entry then reads as
// null instead of dangling.
QPointer<TFormWait> gWindow;
std::vector<QPointer<QWidget>> gDisabled;
// Qt keeps override cursors on a stack, so each one set must be restored exactly once.
bool gCursorSet = false;

} // namespace

TFormWait::TFormWait(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("FormWait"));
    setWindowTitle(QStringLiteral("Please Wait"));
    // HideWaitWindow deletes the window, so closing it must not.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(380, 120);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(this);
    outer->addWidget(group);
    auto *layout = new QVBoxLayout(group);
    m_caption = new QLabel(QStringLiteral("Integration Monitoring"), group);
    m_caption->setObjectName(QStringLiteral("PanelCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    layout->addWidget(m_caption);
    auto *row = new QHBoxLayout;
    m_animation = new TWaitAnimation(this);
    m_animation->setObjectName(QStringLiteral("Animate1"));
    row->addWidget(m_animation);
    m_waitText = new QLabel(QStringLiteral("Please wait..."), group);
    m_waitText->setObjectName(QStringLiteral("lbWaitText"));
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(27);
    m_waitText->setFont(big);
    m_waitText->setAlignment(Qt::AlignCenter);
    row->addWidget(m_waitText, 1);
    layout->addLayout(row);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer10fps"));
    // Ten frames a second, which turns the ring of ten dots about once a second.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_frame;
        m_animation->update();
    });
    m_timer->start();
}

QString TFormWait::WaitText() const
{
    return m_waitText->text();
}
void TFormWait::SetWaitText(const QString &text)
{
    m_waitText->setText(text);
}
QString TFormWait::Caption() const
{
    return m_caption->text();
}
void TFormWait::SetCaption(const QString &caption)
{
    m_caption->setText(caption);
}

void TFormWait::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // The window has to have been active once before losing activation counts; otherwise a change
    // arriving while it opens could end the wait at once.
    if (isActiveWindow()) {
        m_wasActive = true;
    } else if (m_wasActive && gWindow == this) {
        // Losing activation ends the wait, as a click elsewhere would on the original.
        QTimer::singleShot(0, [] { HideWaitWindow(); });
    }
}

void TFormWait::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    QWidget::paintEvent(event);
}

void ShowWaitWindow(const QString &caption)
{
    // Hiding the earlier window first enables its disabled windows again, so the loop below can
    // find and record them anew.
    if (gWindow)
        HideWaitWindow();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Windows that are already disabled are not recorded, so hiding does not enable something
        // that was disabled for another reason. The wait window is created after this loop and so
        // stays enabled.
        if (w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            gDisabled.emplace_back(w);
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    gCursorSet = true;
    auto *window = new TFormWait;
    window->SetWaitText(QStringLiteral("Aguarde..."));
    window->SetCaption(caption);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    // Set before show, so that activation changes during opening already find this window as the
    // current one.
    gWindow = window;
    window->show();
    // Lets the window appear and paint before the caller starts work that may keep the event loop
    // from running.
    QCoreApplication::processEvents();
}

void HideWaitWindow()
{
    if (!gWindow)
        return;
    TFormWait *window = gWindow;
    // Cleared before events are processed below: a second call arriving from there returns at
    // once, and the loss of activation caused by the deletion schedules no further hide.
    gWindow = nullptr;
    try {
        // The other windows are enabled while the wait window still exists, so they can take the
        // activation when it goes.
        for (auto &w : gDisabled)
            if (w)
                w->setEnabled(true);
        gDisabled.clear();
        QCoreApplication::processEvents();
        delete window;
        if (gCursorSet) {
            QApplication::restoreOverrideCursor();
            gCursorSet = false;
        }
    } catch (...) {
        // Hiding the wait window never fails.
    }
}

// Null when no wait is in progress. The window belongs to this module, and the next hide deletes
// it, so callers should not keep the pointer.
TFormWait *CurrentWaitWindow()
{
    return gWindow;
}

} // namespace platform::dialogs
