// The reminder icon: the balloon's click and time-out reach the handler and remove the icon.

#include "core/Ostrivo/repository/gui/UTessamoTrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

using namespace ostrivo;

namespace {

class Env : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "ostrivo_repository_gui_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

TEST(TrayIcon, ClickOpensForAdministratorsAndRemovesTheIcon)
{
    int opened = 0;
    SetUpdateManagerOpener([&](auto *, auto &, auto &, auto &, bool) { ++opened; });
    BILibState().FAdministrador = true;
    TTessamoTrayIcon tray;
    tray.AddSysTrayIcon();
    ASSERT_NE(tray.icon(), nullptr);
    tray.ShowBalloonTips("Actualización", QString(300, u'x'));
    emit tray.icon()->messageClicked();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tray.icon(), nullptr) << "removed after the click";
    BILibState() = {};
    SetUpdateManagerOpener({});
}

TEST(TrayIcon, TheBalloonTimesOutAfterThreeSeconds)
{
    TTessamoTrayIcon tray;
    tray.AddSysTrayIcon();
    tray.ShowBalloonTips("t", "i");
    QTest::qWait(1000);
    EXPECT_NE(tray.icon(), nullptr);
    QTest::qWait(2500);
    EXPECT_EQ(tray.icon(), nullptr);
}

} // namespace
