#pragma once

// The error dialog: the user text in a read-only memo, the error code in bold, an optional
// details grid filled by a statement, and buttons to close, show details, copy, mail the
// original text to the support mailbox and print it on the text printer.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace framework {

// The mail link: "mailto:" support "?Subject=Erro Tessamo: " company " / " branch " - "
// date-time "&Body=" original text, subject and body percent-encoded.
QString MontaLinkEmailErro(const QString &support, const QString &company, const QString &branch,
                           const QString &dateTime, const QString &body);
// The support mailbox: the setting OSTRIVO_SUPPORT_EMAIL (empty when not set: the mail program
// asks for the address).
QString EnderecoSuporte();
// The text printer's device: the setting OSTRIVO_TEXT_PRINTER, default "/dev/lp0".
QString PortaImpressoraTexto();

class TFormErro : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UErros")
public:
    TFormErro(QWidget *AOwner, const QString &pMensErro, const QString &pMensCaption,
              const QString &pMensOrig, const QString &pCodiErro, const QString &pSQL);

    // Creates the dialog, shows it modally and frees it.
    static void ShowError(QWidget *AOwner, const QString &pMensErro, const QString &pMensCaption,
                          const QString &pMensOrig, const QString &pCodiErro, const QString &pSQL);

    QString MensErro;
    QString MensCaption;
    QString MensOrig;
    QString CodiErro;
    bool Exibindo = false;

    QPlainTextEdit *MeErros;
    QLabel *LCodErro;
    QTableView *DBGrid;
    QPushButton *BConfirma;
    QPushButton *BDetalhe;
    QPushButton *BCopiar;
    QPushButton *BMail;
    QPushButton *BPrint;

    void BDetalheClick();
    void BCopiarClick();
    void BMailClick();
    void BPrintClick();

    static constexpr int kAlturaDetalhes = 288;
    static constexpr int kAlturaNormal = 143;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void abreDetalhes();
    QString cabecalho() const;

    QString m_sql;
    QStandardItemModel *m_detalhes;
};

} // namespace framework
