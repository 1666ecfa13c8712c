#pragma once

// The "Sign In" dialog: who is working, before an action recorded in a person's name. It signs
// in with e-mail and password or with Google through the program's account data module,
// remembers the account in the registry and offers the password reset.

#include "core/oauth/AuthDataModule.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrivo {

struct TUsuarioBI
{
    QString UserID; // empty: nobody signed in
    QString Email;
};

class TAuthenticationForm : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "Authentication.Form")
public:
    explicit TAuthenticationForm(QWidget *parent = nullptr);

    // Shows the dialog modally and answers the signed-in account (empty when the user left).
    static TUsuarioBI Acessar();

    QLineEdit *edtEmail;
    QLineEdit *edtSenha;
    QCheckBox *cnkLembrarSenha;
    QPushButton *btnConectar;
    QPushButton *btnGoogle;
    QPushButton *btnSair;
    QLabel *lblEsqueciMinhaSenha;
    QLabel *lblCriarConta;

    const TUsuarioBI &UsuarioBI() const { return FUsuarioBI; }

    void btnConectarClick();
    void btnGoogleClick();
    void btnSairClick();
    void lblEsqueciMinhaSenhaClick();
    void lblCriarContaClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    TUsuarioBI FUsuarioBI;
    oauth::TUserCredentials FUserCredentials;
    std::vector<oauth::TProvider> m_providers;
};

enum TTipoTrocaSenha { tcSenhaAntiga, tcCodigo };

// "Change Password": with the current password, or with the code mailed for a reset.
class TFormTrocarSenha : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "Authentication.Form")
public:
    explicit TFormTrocarSenha(QWidget *parent = nullptr, TTipoTrocaSenha tipo = tcSenhaAntiga);

    TTipoTrocaSenha FTipoTroca;
    QLabel *lblSenhaAtual;
    QLineEdit *edtSenhaAtual;
    QLineEdit *edtSenha;
    QLineEdit *edtConfirme;
    QPushButton *btnGravar;
    QPushButton *btnSair;

    void btnGravarClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// The account-registration dialog the sign-in dialog's link opens: e-mail and password, with
// the social providers the account service lists.
class TFormRegistro : public QDialog
{
    Q_OBJECT
public:
    TFormRegistro(const std::vector<oauth::TProvider> &providers, QWidget *parent = nullptr);

    QLineEdit *edtEmail;
    QLineEdit *edtSenha;
    QPushButton *btnCriar;
    QPushButton *btnSair;

    void btnCriarClick();
};

// The text shown for a registration result.
QString TextoRegistro(oauth::TRegistrationResult result);

} // namespace ostrivo
