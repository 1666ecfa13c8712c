// The sign-in and change-password dialogs driven with keys and clicks, against the account
// service fake; message boxes go to a scripted presenter.

#include "core/Ostrivo/gui/auth/AuthenticationForm.h"
#include "core/oauth/AuthGlobal.h"
#include "core/oauth/FakeAccountService.h"
#include "core/oauth/FakeGoogle.h"
#include "framework/Session/KvScriptedPresenter.h"

#include "support/QtApp.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrivo;
using testsupport::whenModal;

namespace {

OSTRIVO_QT_TEST_APP();

// Gives each test its own account service, registry folder and message recorder. The service fake
// is declared before the data module and so outlives it, as the module works against the fake's
// address.
class AuthFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Points the registry at the temporary folder, so an account remembered by one test is
        // unknown to the next and the user's own settings stay out of it. Both variables are set
        // before the data module is built.
        qputenv("OSTRIVO_REGISTRY_HKCU", tmp.filePath("hkcu").toUtf8());
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", "frase de prueba");
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        // The fixture keeps its own reference besides the installed one, so the tests can read
        // what was shown.
        framework::SetKvPresenter(presenter);
        auth = std::make_unique<oauth::TAuthDataModule>(fake.BaseUrl());
        oauth::SetAuthDataModule(auth.get());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the module it points to is destroyed; the other
        // order would leave it dangling for a moment.
        oauth::SetAuthDataModule(nullptr);
        auth.reset();
        framework::SetKvPresenter(nullptr);
    }

    // Gives each box as "caption: text" in the order shown. Notices are included as well as
    // errors, so an exact comparison also proves that no other box appeared.
    QStringList errors() const
    {
        QStringList texts;
        for (const auto &s : presenter->shown())
            texts << s.caption + QStringLiteral(": ") + s.text;
        return texts;
    }

    QTemporaryDir tmp;
    FakeAccountService fake;
    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    std::unique_ptr<oauth::TAuthDataModule> auth;
};

} // namespace

TEST_F(AuthFormTest, RememberedPasswordSignsInWithEnter)
{
    // The last value is the remember flag. With it set, the dialog opens with both fields filled
    // and the box ticked.
    auth->SaveCredentialsToRegistry({QStringLiteral("1"), QStringLiteral("ana@example.com"),
                                     QStringLiteral("Ana-Secreta-1"), true});
    // Has to be set up before Acessar, which does not return until the dialog closes; the steps
    // run while it is open.
    whenModal([](QWidget *modal) {
        auto *form = qobject_cast<TAuthenticationForm *>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Sign In"));
        EXPECT_EQ(form->edtEmail->text(), QStringLiteral("ana@example.com"));
        EXPECT_EQ(form->edtSenha->text(), QStringLiteral("Ana-Secreta-1"));
        EXPECT_EQ(form->edtSenha->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(form->cnkLembrarSenha->isChecked());
        // With the e-mail already filled in, focus goes to the password, so Enter alone is enough
        // to sign in.
        EXPECT_EQ(form->focusWidget(), form->edtSenha);
        QTest::keyClick(form->edtSenha, Qt::Key_Return);
    });
    const TUsuarioBI user = TAuthenticationForm::Acessar();
    EXPECT_EQ(user.UserID, QStringLiteral("1"));
    EXPECT_EQ(user.Email, QStringLiteral("ana@example.com"));
    EXPECT_TRUE(presenter->shown().empty());
    // Signing in with the box still ticked leaves the stored password in place.
    EXPECT_EQ(auth->LoadCredentialsFromRegistry().Password, QStringLiteral("Ana-Secreta-1"));
}

TEST_F(AuthFormTest, UncheckedRememberKeepsOnlyTheEmailForNextTime)
{
    whenModal([](QWidget *modal) {
        auto *form = qobject_cast<TAuthenticationForm *>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->focusWidget(), form->edtEmail); // nothing remembered yet
        QTest::keyClicks(form->edtEmail, QStringLiteral("ana@example.com"));
        QTest::keyClicks(form->edtSenha, QStringLiteral("Ana-Secreta-1"));
        // The remember box was never ticked, so this sign-in may store the e-mail but not the
        // password.
        QTest::mouseClick(form->btnConectar, Qt::LeftButton);
    });
    EXPECT_EQ(TAuthenticationForm::Acessar().UserID, QStringLiteral("1"));

    // The second dialog shows what the first one left behind: a filled e-mail, an empty password
    // and the focus on the field still to be typed.
    whenModal([](QWidget *modal) {
        auto *form = qobject_cast<TAuthenticationForm *>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->edtEmail->text(), QStringLiteral("ana@example.com"));
        EXPECT_TRUE(form->edtSenha->text().isEmpty());
        EXPECT_EQ(form->focusWidget(), form->edtSenha);
        QTest::keyClick(form->edtSenha, Qt::Key_Escape);
    });
    // Escape gives a user with neither id nor e-mail, although the dialog had an e-mail in its
    // field. Callers can tell a cancelled sign-in by the empty UserID.
    const TUsuarioBI left = TAuthenticationForm::Acessar();
    EXPECT_TRUE(left.UserID.isEmpty());
    EXPECT_TRUE(left.Email.isEmpty());
}

TEST_F(AuthFormTest, FailedSignInShowsTheErrorAndStaysOpen)
{
    // Shown without a modal loop, so the test keeps control and can try several inputs on one open
    // form.
    TAuthenticationForm form;
    form.show();
    struct Case
    {
        const char *email;
        const char *password;
        const char *error;
    };
    // Each row fails for a different reason: no e-mail, no password, a malformed address, and at
    // last a well-formed pair that the account service refuses.
    const Case cases[] = {
        {"", "x", "ERROR!: Enter your email address."},
        {"ana@example.com", "", "ERROR!: Enter your password."},
        {"not-an-email", "x", "ERROR!: Invalid email format."},
        {"ana@example.com", "wrong", "ERROR!: Incorrect username or password."},
    };
    for (const Case &c : cases) {
        // Drops the box of the previous case, so the comparison below sees exactly one message.
        presenter->clear();
        form.edtEmail->setText(QString::fromLatin1(c.email));
        form.edtSenha->setText(QString::fromLatin1(c.password));
        QTest::mouseClick(form.btnConectar, Qt::LeftButton);
        EXPECT_EQ(errors(), QStringList {QString::fromLatin1(c.error)}) << c.email;
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.UsuarioBI().UserID.isEmpty());
    }
}

TEST_F(AuthFormTest, GoogleButtonWaitsForTheProviderList)
{
    TAuthenticationForm form;
    // The button starts disabled and is enabled only while events are processed, so a form without
    // a running event loop would never offer it.
    EXPECT_FALSE(form.btnGoogle->isEnabled());
    QDeadlineTimer deadline(5000);
    // Events must be processed for the answer to arrive. The deadline of five seconds turns a lost
    // answer into a failed check instead of an endless wait.
    while (!form.btnGoogle->isEnabled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(form.btnGoogle->isEnabled());
}

TEST_F(AuthFormTest, ChangePasswordErrorsKeepTheDialogOpen)
{
    // Signed in as bruno: the change needs the session.
    oauth::TUserCredentials bruno {QString(), QStringLiteral("bruno@example.com"),
                                   QStringLiteral("Bruno-Clave-2"), false};
    QString token;
    ASSERT_EQ(auth->Login(bruno, token), oauth::lrSuccess);

    // This mode asks for the current password, where the reset test below meets the same dialog
    // asking for a code.
    TFormTrocarSenha form(nullptr, tcSenhaAntiga);
    form.show();
    struct Case
    {
        const char *current;
        const char *next;
        const char *confirm;
        const char *error;
    };
    // The first row differs only in the case of one letter, so the two new passwords are compared
    // case-sensitively. In the last row they match and the current password is right, which leaves
    // the length as the only fault.
    const Case cases[] = {
        {"Bruno-Clave-2", "Nueva-Clave-9", "nueva-clave-9",
         "ERROR!: Las contraseñas no coinciden."},
        {"", "Nueva-Clave-9", "Nueva-Clave-9", "ERROR!: La contraseña actual es obligatoria."},
        {"otra", "Nueva-Clave-9", "Nueva-Clave-9", "ERROR!: La contraseña actual es incorrecta."},
        {"Bruno-Clave-2", "123", "123", "ERROR!: La nueva contraseña es demasiado corta."},
    };
    for (const Case &c : cases) {
        presenter->clear();
        form.edtSenhaAtual->setText(QString::fromUtf8(c.current));
        form.edtSenha->setText(QString::fromUtf8(c.next));
        form.edtConfirme->setText(QString::fromUtf8(c.confirm));
        QTest::mouseClick(form.btnGravar, Qt::LeftButton);
        EXPECT_EQ(errors(), QStringList {QString::fromUtf8(c.error)}) << c.next;
        EXPECT_TRUE(form.isVisible());
    }
}

TEST_F(AuthFormTest, ResetWithAWrongCodeAndThenTheRightOne)
{
    // Stores the old password so that the last check can see it replaced by the new one.
    auth->SaveCredentialsToRegistry({QStringLiteral("3"), QStringLiteral("carla@example.com"),
                                     QStringLiteral("Carla-Clave-3"), true});
    TAuthenticationForm signIn;
    signIn.show();
    signIn.edtEmail->setText(QStringLiteral("carla@example.com"));
    // An ASSERT inside the callback leaves only the callback. The flag shows that the steps ran to
    // their end.
    bool checked = false;
    whenModal([&](QWidget *modal) {
        auto *change = qobject_cast<TFormTrocarSenha *>(modal);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->windowTitle(), QStringLiteral("Change Password"));
        // The reset uses the change-password dialog with its first field taking the mailed code,
        // which is shown as typed and not masked.
        EXPECT_EQ(change->lblSenhaAtual->text(), QStringLiteral("Ingrese el código"));
        EXPECT_EQ(change->edtSenhaAtual->echoMode(), QLineEdit::Normal);
        change->edtSenhaAtual->setText(QStringLiteral("WRONG"));
        change->edtSenha->setText(QStringLiteral("Carla-Nueva-4"));
        change->edtConfirme->setText(QStringLiteral("Carla-Nueva-4"));
        QTest::mouseClick(change->btnGravar, Qt::LeftButton);
        // After the refused code the dialog stays open with the new passwords still in place, so
        // only the code is entered again.
        EXPECT_TRUE(change->isVisible());
        change->edtSenhaAtual->setText(QStringLiteral("ABCD1234"));
        QTest::mouseClick(change->btnGravar, Qt::LeftButton);
        EXPECT_FALSE(change->isVisible());
        checked = true;
    });
    // Returns once the dialog has closed, with all the steps above done.
    signIn.lblEsqueciMinhaSenhaClick();
    ASSERT_TRUE(checked);
    // The order matters: the notice about the mail comes before the dialog, then the error for the
    // wrong code, then the success.
    EXPECT_EQ(
        errors(),
        (QStringList {QStringLiteral("AVISO!: Vas a recibir un código por correo. Verificá "
                                     "tu bandeja de entrada."),
                      QStringLiteral("ERROR!: El código ingresado es inválido o ha expirado."),
                      QStringLiteral("AVISO!: Contraseña restablecida con éxito.")}));
    EXPECT_TRUE(signIn.edtSenha->text().isEmpty());
    // The remembered account keeps its new password.
    EXPECT_EQ(auth->LoadCredentialsFromRegistry().Password, QStringLiteral("Carla-Nueva-4"));
}

TEST_F(AuthFormTest, GoogleButtonSignsInOrSaysItCouldNot)
{
    struct Case
    {
        FakeBrowser::Answer answer;
        bool signedIn;
    };
    for (const Case &c : {Case {FakeBrowser::Accept, true}, Case {FakeBrowser::Deny, false}}) {
        presenter->clear();
        FakeGoogle google;
        // Built after google, which it uses, and therefore destroyed before it.
        FakeBrowser browser(google, c.answer);
        auto web = std::make_unique<oauth::TOAuthWeb>(google.settings(), browser.Navigate());
        web->Provider().FRedirectPort = 0; // a free port
        // The module takes ownership, so the port is set on the flow before this line. Each case
        // installs a new flow tied to its own fakes.
        auth->SetOAuthFlow(std::move(web));

        TAuthenticationForm form;
        form.show();
        QDeadlineTimer ready(5000);
        while (!form.btnGoogle->isEnabled() && !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::mouseClick(form.btnGoogle, Qt::LeftButton);
        QDeadlineTimer done(10000);
        // The click returns before the sign-in is finished. Success closes the form and failure
        // shows a box, so the loop ends on either one, or after ten seconds.
        while (form.isVisible() && presenter->shown().empty() && !done.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The fake browser has to finish before the checks and before it and google go out of
        // scope.
        browser.Join();
        if (c.signedIn) {
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.UsuarioBI().Email, QStringLiteral("gina@example.com"));
            EXPECT_FALSE(form.UsuarioBI().UserID.isEmpty());
            EXPECT_EQ(form.edtEmail->text(), QStringLiteral("gina@example.com"));
            EXPECT_TRUE(presenter->shown().empty());
        } else {
            // A refusal leaves the form open with an empty user, so another way of signing in can
            // still be tried.
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(errors(),
                      QStringList {QStringLiteral("ERROR!: Could not authenticate via Google")});
            EXPECT_TRUE(form.UsuarioBI().UserID.isEmpty());
        }
    }
}
