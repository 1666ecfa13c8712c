#pragma once

// The modeless wait window: a borderless box centred on the screen with a bold caption, the
// wait text and a small animation. While it is shown every other window of the application is
// disabled and the cursor is the hourglass. At most one exists; it hides itself when it loses
// activation. Main thread only.

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace platform::dialogs {

class TFormWait : public QWidget
{
    Q_OBJECT
public:
    explicit TFormWait(QWidget *parent = nullptr);

    QString WaitText() const;
    void SetWaitText(const QString &text);
    QString Caption() const;
    void SetCaption(const QString &caption);
    // The animation's step (advances every 100 ms while the window exists).
    int Frame() const { return m_frame; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_caption;
    QLabel *m_waitText;
    QWidget *m_animation;
    QTimer *m_timer;
    int m_frame = 0;
    bool m_wasActive = false;

    friend class TWaitAnimation;
};

// Hides a shown wait window first; disables the other windows, sets the hourglass, shows a new
// window with the wait text "Aguarde..." and this caption, and processes pending events once.
void ShowWaitWindow(const QString &caption);
// Enables the disabled windows again, frees the window and restores the cursor; nothing when
// none is shown. Never fails.
void HideWaitWindow();
// The window shown, or null.
TFormWait *CurrentWaitWindow();

} // namespace platform::dialogs
