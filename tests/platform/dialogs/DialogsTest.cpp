/*
 * Drives the message box, task dialog, wait window and main-thread calls with real widgets and
 * simulated input. The blocking dialogs are answered by a handler armed with whenModal before the
 * dialog is run, since the test itself is held up until the dialog closes. The wait window does
 * not block, so it is inspected directly between showing and hiding. The thread tests start a
 * worker and keep the main event loop turning until it reports that it is done.
 */
#include "platform/dialogs/MainThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/TaskDialog.h"
#include "platform/dialogs/WaitWindow.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace platform::dialogs;

namespace {

OSTRIVO_QT_TEST_APP();
using testsupport::whenModal;

// The text must match exactly, including the "&" of the shortcut. Returns the first match, or null
// if there is none.
QPushButton *buttonWithText(QWidget *w, const QString &text)
{
    for (auto *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(MessageBoxTest, QuestionHasSpanishButtonsAndAnswersByClickOrEscape)
{
    struct Case
    {
        const char *press;
        int expected;
    };
    // Escape gives the same answer as the No button, so leaving the question never counts as
    // consent.
    for (const Case &c : {Case {"&Si", mrYes}, Case {"&No", mrNo}, Case {"escape", mrNo}}) {
        const QString press = QString::fromLatin1(c.press);
        // The text is captured by value because the handler runs later, from inside
        // ExecMessageBox.
        whenModal([press](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("CONFIRMACIÓN"));
            // The caller passes "uno\rdos", so this checks that a lone carriage return is shown as
            // a line break.
            EXPECT_EQ(box->text(), QStringLiteral("uno\ndos"));
            ASSERT_NE(buttonWithText(box, QStringLiteral("&Si")), nullptr);
            ASSERT_NE(buttonWithText(box, QStringLiteral("&No")), nullptr);
            if (press == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(buttonWithText(box, press), Qt::LeftButton);
        });
        const int answer
            = ExecMessageBox({QStringLiteral("CONFIRMACIÓN"), QStringLiteral("uno\rdos"),
                              TMsgIcon::Question, TMsgButtons::YesNo, false});
        EXPECT_EQ(answer, c.expected) << c.press;
    }
}

// Return presses the only button, so a notice can be dismissed from the keyboard.
TEST(MessageBoxTest, NoticeAnswersOkOnEnter)
{
    whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(ExecMessageBox({QStringLiteral("AVISO!"), QStringLiteral("hola"),
                              TMsgIcon::Information, TMsgButtons::Ok, false}),
              mrOk);
}

TEST(TaskDialogTest, ButtonsAnswerTheirResultAndCancellingAnswersTwo)
{
    TTaskDialogSpec spec;
    spec.Caption = QStringLiteral("Confirmación");
    spec.Title = QStringLiteral("Update available for: Ventas");
    spec.Text = QStringLiteral("Do you want to update the file?");
    spec.ExpandedText = QStringLiteral("File: 7");
    // Each button holds its text, whether it is the default, and the result it answers. "No"
    // answers mrCancel, so a click on it and Escape cannot be told apart by the caller.
    spec.Buttons = {{QStringLiteral("Si"), true, mrYes}, {QStringLiteral("No"), false, mrCancel}};

    struct Case
    {
        int button; // -1: Escape
        int expected;
    };
    for (const Case &c : {Case {0, mrYes}, Case {1, mrCancel}, Case {-1, mrCancel}}) {
        const int button = c.button;
        whenModal([button](QWidget *modal) {
            auto *dialog = qobject_cast<TTaskDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
            // The first button is the default because its flag is true in the spec.
            EXPECT_TRUE(dialog->Button(0)->isDefault());
            EXPECT_TRUE(dialog->ExpandedLabel()->isVisible()); // expanded by default
            if (button < 0)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->Button(button), Qt::LeftButton);
        });
        EXPECT_EQ(ExecTaskDialog(spec), c.expected) << c.button;
    }
}

// Shown without running it modally, so the clicks can be made directly. One click hides the detail
// text, and the button then offers to bring it back.
TEST(TaskDialogTest, ExpandedTextFoldsAway)
{
    TTaskDialogSpec spec;
    spec.Title = QStringLiteral("t");
    spec.ExpandedText = QStringLiteral("detalle");
    TTaskDialog dialog(spec);
    dialog.show();
    ASSERT_TRUE(dialog.ExpandedLabel()->isVisible());
    QTest::mouseClick(dialog.ExpandButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.ExpandedLabel()->isVisible());
    EXPECT_EQ(dialog.ExpandButton()->text(), QStringLiteral("Ver detalles"));
}

TEST(WaitWindowTest, OneWindowAtATimeAndOtherWindowsDisabledWhileShown)
{
    QWidget main;
    main.show();
    HideWaitWindow(); // nothing shown: nothing happens
    EXPECT_EQ(CurrentWaitWindow(), nullptr);

    ShowWaitWindow(QStringLiteral("Primero"));
    // The second call takes the place of the first instead of stacking a window on top. Counting
    // the top-level widgets proves that the first one is really gone.
    ShowWaitWindow(QStringLiteral("Segundo"));
    int shown = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormWait *>(w))
            ++shown;
    EXPECT_EQ(shown, 1);
    ASSERT_NE(CurrentWaitWindow(), nullptr);
    EXPECT_EQ(CurrentWaitWindow()->Caption(), QStringLiteral("Segundo"));
    EXPECT_EQ(CurrentWaitWindow()->WaitText(), QStringLiteral("Aguarde..."));
    // The other windows are disabled while waiting, so the user cannot start something else in the
    // meantime.
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    const int frame = CurrentWaitWindow()->Frame();
    // The event loop has to run here, or the animation could not advance.
    QTest::qWait(250);
    EXPECT_GT(CurrentWaitWindow()->Frame(), frame); // the animation runs

    HideWaitWindow();
    EXPECT_EQ(CurrentWaitWindow(), nullptr);
    EXPECT_TRUE(main.isEnabled());
    // Override cursors form a stack in Qt, so null here shows that two calls to show left nothing
    // behind after one call to hide.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The worker stays blocked until the main thread has run the function and handed back its result,
// 42.
TEST(MainThreadTest, WorkerCallRunsOnTheMainThreadAndWaits)
{
    std::atomic<bool> onMain {false};
    std::atomic<bool> done {false};
    std::thread worker([&] {
        const int answer = CallOnMainThread<int>([&] {
            onMain = QThread::currentThread() == qApp->thread();
            return 42;
        });
        EXPECT_EQ(answer, 42);
        done = true;
    });
    // The main thread must process events here. Joining straight away would deadlock, because the
    // worker waits for a call that only this loop can run.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(onMain);
}

// The exception is thrown on the main thread and caught on the worker, so the caller handles
// errors as in a direct call.
TEST(MainThreadTest, ExceptionComesBackToTheCaller)
{
    std::atomic<bool> done {false};
    // Need not be atomic: the worker writes it, and the test reads it only after join.
    bool caught = false;
    std::thread worker([&] {
        try {
            RunOnMainThread([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
        // Set outside the try block, so the loop below ends whether or not the exception arrived.
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(caught);
}
