/*
 * Shows the update reminder as a tray icon with one balloon and turns its click or time-out into
 * calls on the shared handler. AddSysTrayIcon must come before ShowBalloonTips, which otherwise
 * does nothing; the handler then calls back DeleteSysTrayIcon.
 */
#include "core/Ostrivo/repository/gui/UTessamoTrayIcon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ostrivo {

TTessamoTrayIcon::TTessamoTrayIcon(QObject *parent)
    : QObject(parent), m_timeout(new QTimer(this)), m_handler([this] { DeleteSysTrayIcon(); })
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this,
            [this] { SysTrayIconMsgHandler(TTrayReminderHandler::kBalloonTimeout); });
}

// Defined here because unique_ptr needs the complete QSystemTrayIcon type, which the header only
// declares.
TTessamoTrayIcon::~TTessamoTrayIcon() = default;

void TTessamoTrayIcon::AddSysTrayIcon()
{
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this,
            [this] { SysTrayIconMsgHandler(TTrayReminderHandler::kBalloonClicked); });
    m_icon->show();
}

void TTessamoTrayIcon::ShowBalloonTips(const QString &TipTitle, const QString &TipInfo)
{
    if (!m_icon)
        return;
    m_icon->showMessage(TTrayReminderHandler::TipTitle(TipTitle),
                        TTrayReminderHandler::TipInfo(TipInfo), QSystemTrayIcon::NoIcon,
                        TTrayReminderHandler::kTimeoutMs);
    m_timeout->start(TTrayReminderHandler::kTimeoutMs);
}

void TTessamoTrayIcon::DeleteSysTrayIcon()
{
    // Stops a pending time-out from firing after a click has removed the icon.
    m_timeout->stop();
    if (m_icon) {
        m_icon->hide();
        m_icon.release()->deleteLater(); // may be called from the icon's own signal
    }
}

} // namespace ostrivo
