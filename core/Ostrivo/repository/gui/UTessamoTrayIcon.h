#pragma once

// The update reminder: a notification-area icon that shows one balloon. A click on the balloon
// or its time-out reaches TTrayReminderHandler, which opens the update manager (click) and then
// removes the icon.

#include "core/Ostrivo/repository/UBILibUpdate.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;
class QTimer;

namespace ostrivo {

class TTessamoTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTessamoTrayIcon(QObject *parent = nullptr);
    ~TTessamoTrayIcon() override;

    void AddSysTrayIcon();
    // Title cut to 63 characters, text to 255; hidden after 3000 ms.
    void ShowBalloonTips(const QString &TipTitle, const QString &TipInfo);
    void DeleteSysTrayIcon();
    // The balloon's notifications (1028 timed out, 1029 clicked).
    void SysTrayIconMsgHandler(int lParam) { m_handler.SysTrayIconMsgHandler(lParam); }

    QSystemTrayIcon *icon() const { return m_icon.get(); }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QTimer *m_timeout = nullptr;
    TTrayReminderHandler m_handler;
};

} // namespace ostrivo
