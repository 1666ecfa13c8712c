#pragma once

// GUI test helpers (header only; the test links Qt6::Widgets): one QApplication for the whole
// binary, and a way to act on the modal window a call is about to open.

#include "support/TestApp.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace testsupport {

class QtAppEnvironment : public TestAppEnvironment<QApplication>
{
public:
    QtAppEnvironment() : TestAppEnvironment("gui_tests") { }
};

// Registers the application for the binary: `OSTRIVO_QT_TEST_APP();` at namespace scope.
#define OSTRIVO_QT_TEST_APP()                                                                      \
    [[maybe_unused]] static ::testing::Environment *const ostrivoQtApp                             \
        = ::testing::AddGlobalTestEnvironment(new ::testsupport::QtAppEnvironment)

// Runs `act` on the modal window that the next call opens, as soon as its loop runs.
template<typename Act> void whenModal(Act act)
{
    QTimer::singleShot(0, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

} // namespace testsupport
