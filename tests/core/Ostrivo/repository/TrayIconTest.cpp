// The reminder icon: the balloon's click and time-out reach the handler and remove the icon.

#include "core/Ostrivo/repository/gui/UTessamoTrayIcon.h"

#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

using namespace ostrivo;

namespace {

OSTRIVO_TEST_APP(QApplication, "ostrivo_repository_gui_tests");

TEST(TrayIcon, ClickOpensForAdministratorsAndRemovesTheIcon)
{
    int opened = 0;
    SetUpdateManagerOpener([&](auto *, auto &, auto &, auto &, bool) { ++opened; });
    BILibState().FAdministrador = true;
    TTessamoTrayIcon tray;
    tray.AddSysTrayIcon();
    ASSERT_NE(tray.icon(), nullptr);
    tray.ShowBalloonTips("Actualización", QString(300, u'x'));
    // Emitting the signal by hand needs no desktop and no real click, and the handler has run by
    // the time emit returns.
    emit tray.icon()->messageClicked();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tray.icon(), nullptr) << "removed after the click";
    // The state is global, and the opener refers to a local counter, so both are reset here.
    BILibState() = {};
    SetUpdateManagerOpener({});
}

TEST(TrayIcon, TheBalloonTimesOutAfterThreeSeconds)
{
    TTessamoTrayIcon tray;
    tray.AddSysTrayIcon();
    tray.ShowBalloonTips("t", "i");
    // qWait keeps the event loop running so timers can fire. The checks come at about 1000 and
    // 3500 ms, one on each side of the three seconds.
    QTest::qWait(1000);
    EXPECT_NE(tray.icon(), nullptr);
    QTest::qWait(2500);
    EXPECT_EQ(tray.icon(), nullptr);
}

} // namespace
