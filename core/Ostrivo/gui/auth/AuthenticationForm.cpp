/*
 * Lets a user sign in, replace a password or register, with all account work done by one shared
 * data module. Acessar runs the sign-in dialog and returns its FUsuarioBI, which a successful
 * password or Google sign-in fills and Exit empties. Remembered credentials are read from the
 * registry when the dialog is shown and written back after a successful sign-in or password
 * change. The provider list arrives later from a pool thread and is passed to the main thread
 * before it touches the window. The data module must exist before the sign-in dialog is
 * constructed, because the constructor already asks it for that list.
 */
#include "core/Ostrivo/gui/auth/AuthenticationForm.h"

#include "core/oauth/AuthGlobal.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Session/KvExceptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrivo {

using framework::msgAviso;
using framework::msgErro;

namespace {

// Fetched anew for each call and not stored by the forms. A missing module becomes an exception
// here instead of a null pointer at the point of use.
oauth::TAuthDataModule &auth()
{
    oauth::TAuthDataModule *module = oauth::AuthDataModule();
    if (!module)
        throw framework::Exception(QStringLiteral("The account data module is not created"));
    return *module;
}

// Masked edits show "*" for each character, as the platform's password character.
void maskWithStars(QLineEdit *edit)
{
    // The echo mode is what hides the text; the style only picks the character, given by its code,
    // where 42 is the star.
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

QLabel *link(const QString &text, QWidget *parent, const char *name)
{
    // The target "#" leads nowhere: it only makes the label emit linkActivated, which the form
    // connects to its handler. The text is escaped because the label shows rich text.
    auto *label
        = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setObjectName(QString::fromLatin1(name));
    // The keyboard flag lets the link be reached and activated without a mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

// A failure to reach the service ends in the application's error display; the dialog stays.
template<typename F> void guarded(QObject *sender, F &&action)
{
    // Button handlers run inside Qt's event loop, and an exception must not pass through it. Only
    // types derived from std::exception are caught. A return inside the action leaves just the
    // action, not the caller.
    try {
        action();
    } catch (const std::exception &error) {
        framework::TKvApplication::HandleException(sender, error);
    }
}

// Restores the cursor whatever happens.
struct TCursorGuard
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying the pair
    // to an object's lifetime keeps them matched when a call throws.
    TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The window flags keep the title but leave out the close button, so the dialog is left through
// Exit, Escape or a successful sign-in.
TAuthenticationForm::TAuthenticationForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AuthenticationForm"));
    setWindowTitle(QStringLiteral("Sign In"));
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    outer->addWidget(pages);
    auto *page = new QWidget(pages);
    pages->addTab(page, QStringLiteral("Login"));
    auto *layout = new QVBoxLayout(page);

    auto *title = new QLabel(QStringLiteral("Login"), page);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    title->setFont(big);
    layout->addWidget(title);

    layout->addWidget(new QLabel(QStringLiteral("Email"), page));
    edtEmail = new QLineEdit(page);
    edtEmail->setObjectName(QStringLiteral("edtEmail"));
    layout->addWidget(edtEmail);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(new QLabel(QStringLiteral("Password"), page));
    passwordRow->addStretch();
    lblEsqueciMinhaSenha
        = link(QStringLiteral("Forgot your password?"), page, "lblEsqueciMinhaSenha");
    passwordRow->addWidget(lblEsqueciMinhaSenha);
    layout->addLayout(passwordRow);
    edtSenha = new QLineEdit(page);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    maskWithStars(edtSenha);
    layout->addWidget(edtSenha);
    cnkLembrarSenha = new QCheckBox(QStringLiteral("Remember password"), page);
    cnkLembrarSenha->setObjectName(QStringLiteral("cnkLembrarSenha"));
    layout->addWidget(cnkLembrarSenha);

    btnConectar = new QPushButton(QStringLiteral("Sign In"), page);
    btnConectar->setObjectName(QStringLiteral("btnConectar"));
    // Auto-default is off on all three buttons, so Enter presses none of them by itself; in the
    // password box eventFilter gives it a meaning.
    btnConectar->setAutoDefault(false);
    layout->addWidget(btnConectar);
    layout->addWidget(new QLabel(QStringLiteral("Continue with a social account"), page), 0,
                      Qt::AlignHCenter);
    btnGoogle = new QPushButton(QStringLiteral("Google"), page);
    btnGoogle->setObjectName(QStringLiteral("btnGoogle"));
    btnGoogle->setAutoDefault(false);
    layout->addWidget(btnGoogle);
    btnSair = new QPushButton(QStringLiteral("Exit"), page);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    layout->addWidget(btnSair);
    lblCriarConta
        = link(QStringLiteral("Don't have an account? Create your account"), page, "lblCriarConta");
    layout->addWidget(lblCriarConta, 0, Qt::AlignHCenter);
    setFixedWidth(360);

    connect(btnConectar, &QPushButton::clicked, this, &TAuthenticationForm::btnConectarClick);
    connect(btnGoogle, &QPushButton::clicked, this, &TAuthenticationForm::btnGoogleClick);
    connect(btnSair, &QPushButton::clicked, this, &TAuthenticationForm::btnSairClick);
    connect(lblEsqueciMinhaSenha, &QLabel::linkActivated, this,
            [this] { lblEsqueciMinhaSenhaClick(); });
    connect(lblCriarConta, &QLabel::linkActivated, this, [this] { lblCriarContaClick(); });
    // Only the password box is watched, so the Enter and Escape handling in eventFilter applies
    // there alone.
    edtSenha->installEventFilter(this);

    // Comes last because it uses btnGoogle, which must have been created by then.
    FormCreate();
}

// Google starts disabled and is enabled only if the service lists a provider with the id google.
// If no list arrives, it stays disabled and the password sign-in works as before.
void TAuthenticationForm::FormCreate()
{
    btnGoogle->setEnabled(false);
    // The reply may come after the dialog is gone. A QPointer turns null when its widget is
    // destroyed, which a plain captured pointer would not.
    QPointer<QPushButton> google(btnGoogle);
    QPointer<TAuthenticationForm> self(this);
    auth().ListProviders([google, self](const std::vector<oauth::TProvider> &providers) {
        // On a pool thread: the window changes go to the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [google, self, providers] {
                // Tested here and not on the pool thread: widgets are destroyed on the main
                // thread, so nothing can delete the form between the test and the use. The list is
                // kept for the registration form.
                if (self)
                    self->m_providers = providers;
                for (const auto &provider : providers)
                    if (provider.Id == QLatin1String("google") && google)
                        google->setEnabled(true);
            },
            Qt::QueuedConnection);
    });
}

// Runs at each showing, not once per dialog, so the boxes are refilled from the registry whenever
// the window appears.
void TAuthenticationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TAuthenticationForm::FormShow()
{
    FUserCredentials = auth().LoadCredentialsFromRegistry();
    edtEmail->setText(FUserCredentials.Email);
    edtSenha->setText(FUserCredentials.Password);
    cnkLembrarSenha->setChecked(FUserCredentials.RememberPassword);
    // The focus goes to the first box that still needs input: the password when an email is
    // remembered, otherwise the email.
    if (!FUserCredentials.Email.isEmpty())
        edtSenha->setFocus();
    else
        edtEmail->setFocus();
}

// Copies the boxes into FUserCredentials and lets the module judge them; no check is made here.
// Every result but success shows its message and leaves the dialog open with the typed text in
// place.
void TAuthenticationForm::btnConectarClick()
{
    guarded(this, [this] {
        FUserCredentials.Email = edtEmail->text();
        FUserCredentials.Password = edtSenha->text();
        FUserCredentials.RememberPassword = cnkLembrarSenha->isChecked();
        QString token;
        switch (auth().Login(FUserCredentials, token)) {
        case oauth::lrSuccess:
            // Filled before accept, since Acessar reads it as soon as exec returns. UserID has no
            // box in the form and is read from the credentials after Login has run.
            FUsuarioBI = {FUserCredentials.UserID, FUserCredentials.Email};
            // Saved only after success, so a mistyped password does not replace the remembered
            // one.
            auth().SaveCredentialsToRegistry(FUserCredentials);
            accept();
            break;
        case oauth::lrMissingEmail:
            msgErro(QStringLiteral("Enter your email address."));
            break;
        case oauth::lrMissingPassword:
            msgErro(QStringLiteral("Enter your password."));
            break;
        case oauth::lrInvalidEmailFormat:
            msgErro(QStringLiteral("Invalid email format."));
            break;
        case oauth::lrInvalidCredentials:
            msgErro(QStringLiteral("Incorrect username or password."));
            break;
        case oauth::lrServerError:
            msgErro(QStringLiteral("Internal server error."));
            break;
        case oauth::lrUnknownError:
            msgErro(QStringLiteral("Unknown error."));
            break;
        }
    });
}

// Enter signs in from the password box, and Escape takes the same way as the Exit button.
// Returning true ends the event here; otherwise Escape would go on to QDialog and reject a second
// time.
bool TAuthenticationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSenha && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnConectarClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            btnSairClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAuthenticationForm::btnSairClick()
{
    // Emptied so that Acessar returns an empty user, which is how its caller can tell that nobody
    // signed in.
    FUsuarioBI = {};
    reject();
}

// Only an exception thrown while OAuth itself runs is caught by guarded; a callback that comes
// later is outside it. The callback holds its own copy of the QPointer, because the dialog may
// have been closed in the meantime.
void TAuthenticationForm::btnGoogleClick()
{
    QPointer<TAuthenticationForm> self(this);
    guarded(this, [&] {
        auth().OAuth(oauth::TProvider::CreateGoogle(), [self](bool ok) {
            if (!self)
                return;
            if (!ok) {
                msgErro(QStringLiteral("Could not authenticate via Google"));
                return;
            }
            // The callback receives only a yes or no, so the user is read back from the registry.
            // This requires the module to have stored the credentials before it calls back.
            const oauth::TUserCredentials remembered = auth().LoadCredentialsFromRegistry();
            self->edtEmail->setText(remembered.Email);
            self->FUsuarioBI = {remembered.UserID, remembered.Email};
            self->accept();
        });
    });
}

void TAuthenticationForm::lblEsqueciMinhaSenhaClick()
{
    guarded(this, [this] {
        // Kept in an optional so that the wait cursor can be removed early, before the message and
        // the reset dialog open. If the request throws, the optional's destructor restores the
        // cursor.
        std::optional<TCursorGuard> cursor(std::in_place);
        edtSenha->clear();
        QString message;
        const bool sent = auth().RequestPasswordResetCode(edtEmail->text(), message);
        cursor.reset();
        if (sent) {
            msgAviso(message);
            // In this mode the dialog asks for the received code where it otherwise asks for the
            // current password.
            TFormTrocarSenha reset(this, tcCodigo);
            reset.exec();
        } else {
            msgErro(message);
        }
    });
    // Placed outside guarded, so the focus returns to the password box after a failure too.
    edtSenha->setFocus();
}

void TAuthenticationForm::lblCriarContaClick()
{
    hide();
    // m_providers is still empty if the list has not arrived; the registration form then leaves
    // out its line about social accounts.
    TFormRegistro registro(m_providers);
    registro.exec();
    show();
}

// The answer is taken from the field and not from exec's result, so a cancelled dialog simply
// gives an empty user.
TUsuarioBI TAuthenticationForm::Acessar()
{
    TAuthenticationForm form;
    form.exec();
    return form.FUsuarioBI;
}

// ---- Change password ----------------------------------------------------------------------

TFormTrocarSenha::TFormTrocarSenha(QWidget *parent, TTipoTrocaSenha tipo)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FTipoTroca(tipo)
{
    setObjectName(QStringLiteral("FormTrocarSenha"));
    setWindowTitle(QStringLiteral("Change Password"));
    setModal(true);
    auto *layout = new QGridLayout(this);
    // These captions suit a password change; showEvent adapts the first row when a code is wanted
    // instead.
    lblSenhaAtual = new QLabel(QStringLiteral("Current Password"), this);
    auto *lblNova = new QLabel(QStringLiteral("New Password"), this);
    auto *lblConfirme = new QLabel(QStringLiteral("Confirm"), this);
    for (QLabel *l : {lblSenhaAtual, lblNova, lblConfirme})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtSenhaAtual = new QLineEdit(this);
    edtSenhaAtual->setObjectName(QStringLiteral("edtSenhaAtual"));
    maskWithStars(edtSenhaAtual);
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    maskWithStars(edtSenha);
    edtConfirme = new QLineEdit(this);
    edtConfirme->setObjectName(QStringLiteral("edtConfirme"));
    maskWithStars(edtConfirme);
    layout->addWidget(lblSenhaAtual, 0, 0);
    layout->addWidget(edtSenhaAtual, 0, 1);
    layout->addWidget(lblNova, 1, 0);
    layout->addWidget(edtSenha, 1, 1);
    layout->addWidget(lblConfirme, 2, 0);
    layout->addWidget(edtConfirme, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnGravar = new QPushButton(QStringLiteral("&Save"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnSair = new QPushButton(QStringLiteral("&Cancel"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    // Only Save keeps auto-default, so Enter in one of the boxes saves and does not cancel.
    btnSair->setAutoDefault(false);
    buttons->addWidget(btnGravar);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(btnGravar, &QPushButton::clicked, this, &TFormTrocarSenha::btnGravarClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormTrocarSenha::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first box then takes a code, which is not secret in the way a password is, so it is
    // relabelled and shown in clear text.
    if (FTipoTroca == tcCodigo) {
        lblSenhaAtual->setText(QStringLiteral("Ingrese el código"));
        edtSenhaAtual->setEchoMode(QLineEdit::Normal);
    }
}

// Checks the confirmation first, so a mismatch never reaches the service. A refused change shows
// the service's message and keeps the dialog open for another try.
void TFormTrocarSenha::btnGravarClick()
{
    guarded(this, [this] {
        // Compared exactly: the confirmation is there to catch a mistyped password.
        if (edtSenha->text() != edtConfirme->text()) {
            msgErro(QStringLiteral("Las contraseñas no coinciden."));
            return;
        }
        QString message;
        // The same first box is sent either as the reset code or as the current password,
        // depending on the mode the dialog was opened in.
        const bool ok = FTipoTroca == tcCodigo
            ? auth().ResetPassword(edtSenhaAtual->text(), edtSenha->text(), message)
            : auth().ChangePassword(edtSenhaAtual->text(), edtSenha->text(), message);
        if (!ok) {
            msgErro(message);
            return;
        }
        msgAviso(message);
        // Loaded first and saved whole, so only the password changes while the email and the
        // remember choice stay as they were. The next sign-in dialog then offers the new password.
        oauth::TUserCredentials remembered = auth().LoadCredentialsFromRegistry();
        remembered.Password = edtSenha->text();
        auth().SaveCredentialsToRegistry(remembered);
        accept();
    });
}

// ---- Registration -------------------------------------------------------------------------

QString TextoRegistro(oauth::TRegistrationResult result)
{
    // There is no default case, which lets a compiler warn when a result is added without a text;
    // a value outside the list gives an empty string.
    switch (result) {
    case oauth::rrSucess:
        return QStringLiteral("Cuenta creada con éxito.");
    case oauth::rrCommunicationError:
        return QStringLiteral("Error de comunicación con el servidor.");
    case oauth::rrServerError:
        return QStringLiteral("Error del servidor.");
    case oauth::rrInvalidEmailFormat:
        return QStringLiteral("El correo electrónico no es válido.");
    case oauth::rrPasswordTooShort:
        return QStringLiteral("La contraseña es demasiado corta.");
    case oauth::rrPasswordTooCommon:
        return QStringLiteral("La contraseña es demasiado común.");
    case oauth::rrPasswordEntirelyNumeric:
        return QStringLiteral("La contraseña no puede ser solo números.");
    case oauth::rrUserAlreadyExists:
        return QStringLiteral("Ya existe una cuenta con este correo electrónico.");
    }
    return {};
}

TFormRegistro::TFormRegistro(const std::vector<oauth::TProvider> &providers, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormRegistro"));
    setWindowTitle(QStringLiteral("Create your account"));
    setModal(true);
    auto *layout = new QFormLayout(this);
    edtEmail = new QLineEdit(this);
    edtSenha = new QLineEdit(this);
    maskWithStars(edtSenha);
    layout->addRow(QStringLiteral("Email"), edtEmail);
    layout->addRow(QStringLiteral("Password"), edtSenha);
    // The providers are only named in a line of text, with no button to use them. The ids google
    // and other would be shown as "google, other"; with an empty list the line is left out.
    QStringList social;
    for (const auto &p : providers)
        social << p.Id;
    if (!social.isEmpty())
        layout->addRow(new QLabel(QStringLiteral("Continue with a social account: ")
                                      + social.join(QStringLiteral(", ")),
                                  this));
    auto *buttons = new QHBoxLayout;
    btnCriar = new QPushButton(QStringLiteral("Create"), this);
    btnSair = new QPushButton(QStringLiteral("Exit"), this);
    buttons->addWidget(btnCriar);
    buttons->addWidget(btnSair);
    layout->addRow(buttons);
    connect(btnCriar, &QPushButton::clicked, this, &TFormRegistro::btnCriarClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// Creates the account but does not sign the user in: the token is dropped when the method ends,
// and the new user goes on through the sign-in form. On failure the form stays open with its
// input, and TextoRegistro supplies the wording in both cases.
void TFormRegistro::btnCriarClick()
{
    QString token;
    const auto result = auth().Registration(edtEmail->text(), edtSenha->text(), token);
    if (result == oauth::rrSucess) {
        msgAviso(TextoRegistro(result));
        accept();
    } else {
        msgErro(TextoRegistro(result));
    }
}

} // namespace ostrivo
