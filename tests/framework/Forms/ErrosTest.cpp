// The error dialog and the desktop presenter, driven with QTest under the offscreen platform.

#include "framework/Forms/KvGuiPresenter.h"
#include "framework/Forms/UErros.h"
#include "framework/Gui/UShellOpen.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/HostForm/UMenu.h"
#include "platform/dialogs/TaskDialog.h"
#include "platform/dialogs/WaitWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace framework;

namespace {

OSTRIVO_QT_TEST_APP();
using testsupport::whenModal;

} // namespace

// ShowError does not return until the dialog closes, so the checks are registered beforehand and
// run from inside its modal loop.
TEST(FormErroTest, ShowsTheTextsAndClosesOnEnter)
{
    // A failed ASSERT leaves just the callback, not the test. This flag proves that the callback
    // ran past its checks.
    bool checked = false;
    whenModal([&](QWidget *modal) {
        auto *form = qobject_cast<TFormErro *>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Erro"));
        EXPECT_EQ(form->MeErros->toPlainText(), QStringLiteral("¡El campo debe ser informado!"));
        EXPECT_TRUE(form->MeErros->isReadOnly());
        EXPECT_EQ(form->LCodErro->text(), QStringLiteral("ORA-01400"));
        EXPECT_TRUE(form->LCodErro->font().bold());
        EXPECT_EQ(form->BConfirma->text(), QStringLiteral("&Confirmar"));
        EXPECT_EQ(form->BConfirma->toolTip(), QStringLiteral("Continuar"));
        EXPECT_EQ(form->BDetalhe->toolTip(), QStringLiteral("No hay información a exhibir!"));
        EXPECT_EQ(form->BMail->focusPolicy(), Qt::NoFocus);
        checked = true;
        // Return closes the dialog; without it ShowError would keep waiting.
        QTest::keyClick(form, Qt::Key_Return);
    });
    TFormErro::ShowError(nullptr, QStringLiteral("¡El campo debe ser informado!"),
                         QStringLiteral("Erro"), QStringLiteral("ORA-01400: cannot insert NULL"),
                         QStringLiteral("ORA-01400"), QString());
    EXPECT_TRUE(checked);
}

// The shown text comes first, then a carriage return and the original message. When both are
// equal, the text is copied once.
TEST(FormErroTest, CopyWritesBothTextsOnlyWhenTheyDiffer)
{
    TFormErro differ(nullptr, QStringLiteral("texto"), QStringLiteral("Erro"),
                     QStringLiteral("ORA-1: original"), QStringLiteral("ORA-1"), QString());
    QTest::mouseClick(differ.BCopiar, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("texto\rORA-1: original"));

    TFormErro same(nullptr, QStringLiteral("igual"), QStringLiteral("Erro"),
                   QStringLiteral("igual"), QStringLiteral("igual"), QString());
    QTest::mouseClick(same.BCopiar, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("igual"));
}

// An empty statement leaves nothing to show, so the click must change neither the flag, the grid
// nor the height.
TEST(FormErroTest, DetailsDoNothingWithoutAStatement)
{
    TFormErro form(nullptr, QStringLiteral("t"), QStringLiteral("Erro"), QStringLiteral("t"),
                   QStringLiteral("t"), QString());
    form.show();
    const int height = form.height();
    QTest::mouseClick(form.BDetalhe, Qt::LeftButton);
    EXPECT_FALSE(form.Exibindo);
    EXPECT_FALSE(form.DBGrid->isEnabled());
    EXPECT_EQ(form.height(), height);
}

TEST(FormErroTest, MailLinkIsPercentEncoded)
{
    QUrl opened;
    // The replacement opener keeps the link for inspection instead of starting a mail program, and
    // answers true as if it had been opened.
    SetShellOpener([&](const QUrl &url) {
        opened = url;
        return true;
    });
    qputenv("OSTRIVO_SUPPORT_EMAIL", "soporte@example.com");
    // The ampersand, question mark, line break, equals sign and hash would split or cut the link
    // if they were not encoded, so the body must come back from decoding unchanged.
    const QString original = QStringLiteral("ORA-00001: a & b?\nlínea=2 #");
    TFormErro form(nullptr, QStringLiteral("t"), QStringLiteral("Erro"), original,
                   QStringLiteral("ORA-00001"), QString());
    QTest::mouseClick(form.BMail, Qt::LeftButton);
    // The opener refers to a local variable and the address is process-wide, so both are reset
    // before the checks, where a failed ASSERT could leave the test early.
    SetShellOpener({});
    qunsetenv("OSTRIVO_SUPPORT_EMAIL");

    ASSERT_TRUE(opened.isValid());
    EXPECT_EQ(opened.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened.path(), QStringLiteral("soporte@example.com"));
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded), original);
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("Erro Tessamo:  /  - ")));
    // Nothing of the body leaks into further parameters.
    EXPECT_EQ(query.queryItems().size(), 2);
}

TEST(FormErroTest, PrintWritesHeaderOriginalAndFormFeed)
{
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("lp0"));
    // The printer is named by this variable, and a plain file path works as the port, which lets
    // the test read back what was printed.
    qputenv("OSTRIVO_TEXT_PRINTER", port.toUtf8());
    TFormErro form(nullptr, QStringLiteral("t"), QStringLiteral("Erro"), QStringLiteral("original"),
                   QStringLiteral("c"), QString());
    form.BPrintClick();
    QFile file(port);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("\r\n"));
    // At least three parts are needed before indexing: the heading, the original message and the
    // form feed (character 12) that ends the page. A closing line break would add a fourth, empty
    // part.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro Tessamo:  /  - ")));
    EXPECT_EQ(lines[1], QStringLiteral("original"));
    EXPECT_EQ(lines[2], QString(QChar(12)));

    // The folder in this path does not exist, so the port cannot be opened, and printing must
    // report that by throwing.
    qputenv("OSTRIVO_TEXT_PRINTER", dir.filePath(QStringLiteral("no/such/port")).toUtf8());
    EXPECT_ANY_THROW(form.BPrintClick());
    qunsetenv("OSTRIVO_TEXT_PRINTER");
}

// The worker blocks inside MessageBox until the main thread has shown the box and got an answer,
// so the main thread has to keep processing events meanwhile.
TEST(GuiPresenterTest, WorkerThreadQuestionIsAskedOnTheMainThread)
{
    TKvGuiPresenter presenter;
    // Written by the worker and polled by the main thread, hence atomic; -1 means not answered
    // yet.
    std::atomic<int> answer {-1};
    std::thread worker([&] {
        answer = presenter.MessageBox(QStringLiteral("CONFIRMACIÓN"), QStringLiteral("¿Seguir?"),
                                      TKvMsgIcon::Question, TKvMsgButtons::YesNo, false);
    });
    // The box runs its own loop on the main thread; a timer answers it from inside that loop.
    bool clicked = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer keeps firing while the box is opening and closing. Ticks without a box are
        // skipped, and the flag prevents a second click.
        if (!box || clicked)
            return;
        // The button is found by its caption, which includes the mnemonic mark.
        for (auto *b : box->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Si")) {
                clicked = true;
                QTest::mouseClick(b, Qt::LeftButton);
            }
    });
    timer.start();
    while (answer < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining is possible once the answer has arrived. Joining before the loop would deadlock,
    // because the question could never be shown.
    worker.join();
    EXPECT_EQ(answer, mrYes);
}

// Takes the three kinds of window through the presenter: the error form and the task dialog wait
// for a click, while the wait window stays open until it is hidden.
TEST(GuiPresenterTest, ErrorFormAndTaskDialogThroughThePresenter)
{
    TKvGuiPresenter presenter;
    whenModal([](QWidget *modal) {
        ASSERT_NE(qobject_cast<TFormErro *>(modal), nullptr);
        QTest::mouseClick(qobject_cast<TFormErro *>(modal)->BConfirma, Qt::LeftButton);
    });
    presenter.ShowErrorForm({QStringLiteral("t"), QStringLiteral("Erro"), QStringLiteral("t"),
                             QStringLiteral("c"), QString()});

    platform::dialogs::TTaskDialogSpec spec;
    spec.Buttons = {{QStringLiteral("Si"), true, mrYes}, {QStringLiteral("No"), false, mrCancel}};
    whenModal([](QWidget *modal) {
        auto *dialog = qobject_cast<platform::dialogs::TTaskDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // Button 1 is the second entry of the specification, "No", so the dialog must return that
        // entry's result, mrCancel.
        QTest::mouseClick(dialog->Button(1), Qt::LeftButton);
    });
    EXPECT_EQ(presenter.TaskDialog(spec), mrCancel);

    // ShowWait returns at once, so the window can be examined here without a callback.
    presenter.ShowWait(QStringLiteral("Updating report..."));
    ASSERT_NE(platform::dialogs::CurrentWaitWindow(), nullptr);
    EXPECT_EQ(platform::dialogs::CurrentWaitWindow()->Caption(),
              QStringLiteral("Updating report..."));
    presenter.HideWait();
    EXPECT_EQ(platform::dialogs::CurrentWaitWindow(), nullptr);
}

TEST(GuiPresenterTest, ExceptionReachingTheLoopEndsInTheErrorDialog)
{
    // The host form binds the exception event; the installed pipeline shows the dialog.
    InstallGuiDialogs();
    // The menu form has to exist before the exception is handled and stay alive during it, because
    // it binds the event that leads to the dialog.
    TFormMenu menu(QStringList {}, TFormMenu::TCreateOptions {false});
    QStringList shown;
    // One exception opens two dialogs in a row, so a repeating timer notes the text of each and
    // closes it, which lets the next one appear.
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<TFormErro *>(QApplication::activeModalWidget())) {
            shown << form->MeErros->toPlainText();
            form->accept();
        }
    });
    timer.start();
    // No "BI" definition here: the custom-text lookup fails and shows the original text first,
    // then the pipeline shows the known text.
    TKvApplication::HandleException(nullptr, std::runtime_error("ORA-00942: no table"));
    // The presenter and the message procedure are global, so both are cleared for the tests that
    // follow.
    SetKvPresenter(nullptr);
    SetMensagemErroProc({});
    EXPECT_EQ(shown,
              (QStringList {QStringLiteral("ORA-00942: no table"),
                            QStringLiteral("La Tabla o Vista fue eliminada y/o no existe.")}));
}
