// Text measurement and PDF output need a QGuiApplication (offscreen in tests).

#include <memory>

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class QtApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "platform_report_tests";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QGuiApplication> app;
};

[[maybe_unused]] ::testing::Environment *const qtApp
    = ::testing::AddGlobalTestEnvironment(new QtApp);

} // namespace
