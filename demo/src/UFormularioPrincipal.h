#pragma once

// The demo client's one window: token, report request (or preview), status, download and open,
// prepared scenarios and the concurrency test, everything sent and received shown in read-only
// text areas and every outcome in a message box.

#include "demo/src/PellandraClient.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace pellandra {

class TFormularioPrincipal : public QWidget
{
    Q_OBJECT
public:
    explicit TFormularioPrincipal(QWidget *parent = nullptr);
    ~TFormularioPrincipal() override;

    QLineEdit *edtBaseUrl;
    QLineEdit *edtEmail;
    QLineEdit *edtSenha;
    QPushButton *btnToken;
    QPushButton *btnTestarCenarioSucesso;
    QPushButton *btnTestarErroReportId;
    QPushButton *btnConcorrencia;
    QTabWidget *pgcPrincipal;
    QLineEdit *edtReportId;
    QComboBox *cmbFormato;
    QTableWidget *sgFiltros;
    QPushButton *btnAdicionar;
    QPushButton *btnRemover;
    QPushButton *btnSolicitarRelatorio;
    QPlainTextEdit *memoRespostaSolicitacao;
    QLineEdit *edtRequestId;
    QPushButton *btnConsultarStatus;
    QPlainTextEdit *memoRespostaStatus;
    QPushButton *btnBaixarRelatorio;
    QLabel *lblStatusVisualizacao;
    QComboBox *cmbThreads;
    QPlainTextEdit *memoThreadStatus;
    QMenu *popSucesso;
    QMenu *popErro;

    void btnTokenClick();
    void btnSolicitarRelatorioClick();
    void btnConsultarStatusClick();
    void btnBaixarRelatorioClick();
    void btnConcorrenciaClick();
    void AdicionarFiltro();
    void RemoverFiltro();
    void AplicarCenario(const TCenario &cenario);
    void LimparFormulario();

    const QString &SessionToken() const { return FSessionToken; }
    const QString &UltimoRequestId() const { return FUltimoRequestId; }
    const QString &UltimoResultUrl() const { return FUltimoResultUrl; }
    // The file the last download wrote.
    const QString &UltimoArquivo() const { return m_ultimoArquivo; }
    // Starting quenlor (tests of the window switch it off and run the API themselves).
    bool IniciarVisualizador = true;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void IniciarProcessoVisualizador();
    void ExibirMensagem(const QString &text);
    QString MontarJson() const;
    std::vector<TFiltroLinha> Filtros() const;
    void escreve(QPlainTextEdit *memo, const TResposta &r);

    TApiClient FIdHTTP;
    QString FSessionToken;
    QString FUltimoRequestId;
    QString FUltimoResultUrl;
    QString m_ultimoArquivo;
    TVisualizador m_visualizador;
};

} // namespace pellandra
