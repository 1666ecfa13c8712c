#pragma once

// One Qt application object for a whole test binary, of the class the binary needs
// (QCoreApplication, QGuiApplication, QApplication or a subclass), made before the first test
// and destroyed after the last. Header only; the test includes its application class's header.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace testsupport {

template<typename App> class TestAppEnvironment : public ::testing::Environment
{
public:
    // `name` is the program name the application sees; `started` runs once it exists.
    explicit TestAppEnvironment(std::string name, std::function<void()> started = {})
        : m_name(std::move(name)), m_started(std::move(started))
    {
    }

    void SetUp() override
    {
        // The application keeps references to argc and argv: both live as long as it does.
        m_argv[0] = m_name.data();
        m_argv[1] = nullptr;
        app = std::make_unique<App>(m_argc, m_argv);
        if (m_started)
            m_started();
    }
    void TearDown() override { app.reset(); }

    std::unique_ptr<App> app;

private:
    std::string m_name;
    std::function<void()> m_started;
    int m_argc = 1;
    char *m_argv[2] = {nullptr, nullptr};
};

} // namespace testsupport

// Registers the application for the binary, at namespace scope:
// `OSTRIVO_TEST_APP(QCoreApplication, "my_tests");`, optionally with a function run once the
// application exists.
#define OSTRIVO_TEST_APP(AppClass, ...)                                                            \
    [[maybe_unused]] static ::testing::Environment *const ostrivoTestApp                           \
        = ::testing::AddGlobalTestEnvironment(                                                     \
            new ::testsupport::TestAppEnvironment<AppClass>(__VA_ARGS__))
