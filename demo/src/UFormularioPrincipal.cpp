/*
 * Builds the demo window and drives the report API from it, one tab per step: request, status,
 * download and a concurrency test. The steps hand values on through members: the token click fills
 * FSessionToken, the request fills the id box, and the status query fills FUltimoResultUrl, which
 * the download needs. Those calls run on the GUI thread and block it until the answer comes. Only
 * the concurrency test uses pool threads, which get copies of their input and send their result
 * lines back through the event loop. Scenarios fill in the form but send nothing.
 */
#include "demo/src/UFormularioPrincipal.h"

#include "framework/Gui/UShellOpen.h"
#include "framework/Session/KvPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace pellandra {

namespace {

// Read-only concerns the user alone; the code still appends text.
QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
}

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QString statusLine(const TResposta &r)
{
    return QStringLiteral("Status Code: %1").arg(r.Status);
}

} // namespace

// Creates the widgets, fills the scenario menus, connects the buttons and sets the starting state.
// Each widget has a parent that deletes it, so the member pointers own nothing.
TFormularioPrincipal::TFormularioPrincipal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormularioPrincipal"));
    setWindowTitle(QStringLiteral("Demonstração API Ostrivo"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    resize(910, 651);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Base URL:"), this));
    edtBaseUrl = new QLineEdit(QStringLiteral("http://localhost:9000/v1/"), this);
    edtBaseUrl->setObjectName(QStringLiteral("edtBaseUrl"));
    edtBaseUrl->setMinimumWidth(170);
    top->addWidget(edtBaseUrl, 2);
    btnToken = button(this, QStringLiteral("Token"), "btnToken");
    top->addWidget(btnToken);
    top->addWidget(new QLabel(QStringLiteral("E-mail:"), this));
    edtEmail = new QLineEdit(this);
    edtEmail->setObjectName(QStringLiteral("edtEmail"));
    edtEmail->setMinimumWidth(150);
    top->addWidget(edtEmail, 1);
    top->addWidget(new QLabel(QStringLiteral("Senha:"), this));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setMinimumWidth(100);
    edtSenha->setEchoMode(QLineEdit::Password);
    top->addWidget(edtSenha, 1);
    auto *pnlCenarios = new QWidget(this);
    pnlCenarios->setObjectName(QStringLiteral("pnlCenarios"));
    auto *cenarios = new QHBoxLayout(pnlCenarios);
    auto *lblCenarios = new QLabel(QStringLiteral("Cenarios de Teste:"), pnlCenarios);
    // Taken from the label's font to keep family and size; the request button uses it again below.
    QFont bold = lblCenarios->font();
    bold.setBold(true);
    lblCenarios->setFont(bold);
    cenarios->addWidget(lblCenarios);
    btnTestarCenarioSucesso
        = button(pnlCenarios, QStringLiteral("Sucesso"), "btnTestarCenarioSucesso");
    btnTestarErroReportId = button(pnlCenarios, QStringLiteral("Erro"), "btnTestarErroReportId");
    btnConcorrencia = button(pnlCenarios, QString::fromUtf8("Concorrência"), "btnConcorrencia");
    cenarios->addWidget(btnTestarCenarioSucesso);
    cenarios->addWidget(btnTestarErroReportId);
    cenarios->addWidget(btnConcorrencia);
    top->addWidget(pnlCenarios);
    layout->addLayout(top);

    pgcPrincipal = new QTabWidget(this);
    pgcPrincipal->setObjectName(QStringLiteral("pgcPrincipal"));
    layout->addWidget(pgcPrincipal, 1);

    // 1. Request.
    auto *p1 = new QWidget(pgcPrincipal);
    auto *l1 = new QGridLayout(p1);
    l1->addWidget(new QLabel(QStringLiteral("Report ID:"), p1), 0, 0);
    edtReportId = new QLineEdit(p1);
    edtReportId->setObjectName(QStringLiteral("edtReportId"));
    l1->addWidget(edtReportId, 0, 1);
    l1->addWidget(new QLabel(QStringLiteral("Formato:"), p1), 0, 2);
    cmbFormato = new QComboBox(p1);
    cmbFormato->setObjectName(QStringLiteral("cmbFormato"));
    cmbFormato->addItems({QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("html"),
                          QStringLiteral("preview")});
    l1->addWidget(cmbFormato, 0, 3);
    auto *filtros = new QGroupBox(QStringLiteral(" Filtros "), p1);
    auto *lf = new QVBoxLayout(filtros);
    // The one starting row has no cell items yet, which is why Filtros checks for null.
    sgFiltros = new QTableWidget(1, 3, filtros);
    sgFiltros->setObjectName(QStringLiteral("sgFiltros"));
    sgFiltros->setHorizontalHeaderLabels(
        {QString::fromUtf8("Nº"), QStringLiteral("Nome"), QStringLiteral("Valor")});
    sgFiltros->setColumnWidth(0, 40);
    sgFiltros->setColumnWidth(1, 150);
    sgFiltros->setColumnWidth(2, 200);
    sgFiltros->verticalHeader()->setVisible(false);
    lf->addWidget(sgFiltros);
    auto *lb = new QHBoxLayout;
    btnAdicionar = button(filtros, QStringLiteral("Adicionar"), "btnAdicionar");
    btnRemover = button(filtros, QStringLiteral("Remover"), "btnRemover");
    lb->addWidget(btnAdicionar);
    lb->addWidget(btnRemover);
    lb->addStretch();
    lf->addLayout(lb);
    // Spans all four columns of the grid, as the answer box below does.
    l1->addWidget(filtros, 1, 0, 1, 4);
    btnSolicitarRelatorio
        = button(p1, QStringLiteral("Solicitar Relatorio"), "btnSolicitarRelatorio");
    btnSolicitarRelatorio->setFont(bold);
    l1->addWidget(btnSolicitarRelatorio, 2, 0, 1, 2);
    l1->addWidget(new QLabel(QStringLiteral("Resposta da API:"), p1), 3, 0);
    memoRespostaSolicitacao = memo(p1, "memoRespostaSolicitacao");
    l1->addWidget(memoRespostaSolicitacao, 4, 0, 1, 4);
    pgcPrincipal->addTab(p1, QStringLiteral("1. Solicitar Relatorio"));

    // 2. Status.
    auto *p2 = new QWidget(pgcPrincipal);
    auto *l2 = new QGridLayout(p2);
    l2->addWidget(new QLabel(QStringLiteral("Request ID:"), p2), 0, 0);
    edtRequestId = new QLineEdit(p2);
    edtRequestId->setObjectName(QStringLiteral("edtRequestId"));
    l2->addWidget(edtRequestId, 0, 1);
    btnConsultarStatus = button(p2, QStringLiteral("Consultar Status"), "btnConsultarStatus");
    l2->addWidget(btnConsultarStatus, 0, 2);
    l2->addWidget(new QLabel(QStringLiteral("Resposta da API:"), p2), 1, 0);
    memoRespostaStatus = memo(p2, "memoRespostaStatus");
    l2->addWidget(memoRespostaStatus, 2, 0, 1, 3);
    pgcPrincipal->addTab(p2, QStringLiteral("2. Consultar Status"));

    // 3. Download.
    auto *p3 = new QWidget(pgcPrincipal);
    auto *l3 = new QVBoxLayout(p3);
    btnBaixarRelatorio
        = button(p3, QStringLiteral("Baixar e Visualizar Relatorio"), "btnBaixarRelatorio");
    l3->addWidget(btnBaixarRelatorio, 0, Qt::AlignLeft);
    lblStatusVisualizacao = new QLabel(QStringLiteral("Pronto para visualizar o relatorio"), p3);
    lblStatusVisualizacao->setObjectName(QStringLiteral("lblStatusVisualizacao"));
    l3->addWidget(lblStatusVisualizacao);
    l3->addStretch();
    pgcPrincipal->addTab(p3, QStringLiteral("3. Visualizar Relatorio"));

    // 4. Concurrency.
    auto *p4 = new QWidget(pgcPrincipal);
    auto *l4 = new QGridLayout(p4);
    l4->addWidget(new QLabel(QStringLiteral("Quantidade de Thread:"), p4), 0, 0);
    cmbThreads = new QComboBox(p4);
    cmbThreads->setObjectName(QStringLiteral("cmbThreads"));
    // Other counts can be typed too, so btnConcorrenciaClick has to cope with text that is no
    // number.
    cmbThreads->setEditable(true);
    cmbThreads->addItems(
        {QStringLiteral("10"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")});
    cmbThreads->setCurrentText(QStringLiteral("10"));
    l4->addWidget(cmbThreads, 0, 1);
    memoThreadStatus = memo(p4, "memoThreadStatus");
    l4->addWidget(memoThreadStatus, 1, 0, 1, 3);
    pgcPrincipal->addTab(p4, QString::fromUtf8("4. Teste de Concorrência"));

    popSucesso = new QMenu(this);
    popErro = new QMenu(this);
    // The start of Mensagem picks the menu: the present list puts four scenarios under success and
    // two under error. Rewording that start moves a scenario to the other menu.
    for (const TCenario &c : Cenarios()) {
        const bool erro
            = QString::fromUtf8(c.Mensagem).startsWith(QStringLiteral("Cenário de erro"));
        QAction *a = (erro ? popErro : popSucesso)->addAction(QString::fromUtf8(c.Menu));
        // Captures the element of the static list by reference. The loop variable must stay a
        // reference: a copy would be gone by the time the action is triggered.
        connect(a, &QAction::triggered, this, [this, &c] { AplicarCenario(c); });
    }

    connect(btnToken, &QPushButton::clicked, this, &TFormularioPrincipal::btnTokenClick);
    connect(btnSolicitarRelatorio, &QPushButton::clicked, this,
            &TFormularioPrincipal::btnSolicitarRelatorioClick);
    connect(btnConsultarStatus, &QPushButton::clicked, this,
            &TFormularioPrincipal::btnConsultarStatusClick);
    connect(btnBaixarRelatorio, &QPushButton::clicked, this,
            &TFormularioPrincipal::btnBaixarRelatorioClick);
    connect(btnConcorrencia, &QPushButton::clicked, this,
            &TFormularioPrincipal::btnConcorrenciaClick);
    connect(btnAdicionar, &QPushButton::clicked, this, &TFormularioPrincipal::AdicionarFiltro);
    connect(btnRemover, &QPushButton::clicked, this, &TFormularioPrincipal::RemoverFiltro);
    // popup returns at once; the chosen action then calls AplicarCenario.
    connect(btnTestarCenarioSucesso, &QPushButton::clicked, this,
            [this] { popSucesso->popup(QCursor::pos()); });
    connect(btnTestarErroReportId, &QPushButton::clicked, this,
            [this] { popErro->popup(QCursor::pos()); });

    // Creation: the API's own default port is 9000; the demo starts quenlor on 9001.
    edtBaseUrl->setText(QStringLiteral("http://localhost:9001/v1/"));
    cmbFormato->setCurrentIndex(0);
    pgcPrincipal->setCurrentIndex(0);
    // Centres the window within the area free of panels: at 910 by 651 the corner lies 455 left of
    // and 325 above the centre. Without a screen the position is left alone.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Destroying m_visualizador also ends the report program if it is still running.
TFormularioPrincipal::~TFormularioPrincipal() = default;

// Every time the form is shown it goes back to the first tab.
void TFormularioPrincipal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    pgcPrincipal->setCurrentIndex(0);
}

// Writes the text to the answer boxes of both the request and the status tab, then shows a message
// box if a presenter is there. Callers clear those boxes before this call, or the message would be
// lost.
void TFormularioPrincipal::ExibirMensagem(const QString &text)
{
    memoRespostaSolicitacao->appendPlainText(text);
    memoRespostaStatus->appendPlainText(text);
    if (auto presenter = framework::KvPresenter())
        presenter->MessageBox(windowTitle(), text, framework::TKvMsgIcon::Information,
                              framework::TKvMsgButtons::Ok, false);
}

// Called before the token and report requests so that a local API is there to answer them. With
// IniciarVisualizador unset, nothing is started and the base URL has to lead to a server already
// running.
void TFormularioPrincipal::IniciarProcessoVisualizador()
{
    if (!IniciarVisualizador)
        return;
    // Read before Iniciar, after which the process is running in either case.
    const bool novo = !m_visualizador.Iniciado();
    const QString falha = m_visualizador.Iniciar();
    if (!falha.isEmpty()) {
        ExibirMensagem(falha);
        return;
    }
    // A just-started program needs a moment before its API answers.
    if (novo)
        m_visualizador.AguardarApi(ObterBaseUrl(edtBaseUrl->text()), 30000);
}

// Copies every row of the grid, blank ones included; MontarJsonSolicitacao drops those without
// number or name.
std::vector<TFiltroLinha> TFormularioPrincipal::Filtros() const
{
    std::vector<TFiltroLinha> out;
    const auto cell = [this](int r, int c) {
        const QTableWidgetItem *item = sgFiltros->item(r, c);
        // Cells never filled have no item, so null is read as empty text.
        return item ? item->text() : QString();
    };
    for (int r = 0; r < sgFiltros->rowCount(); ++r)
        out.push_back({cell(r, 0), cell(r, 1), cell(r, 2)});
    return out;
}

// Serves both the single request and the concurrency test, so both send what the form shows.
QString TFormularioPrincipal::MontarJson() const
{
    return MontarJsonSolicitacao(edtReportId->text(), cmbFormato->currentText(), Filtros(),
                                 platform::rtl::FormatSettings::defaults());
}

// Appends the status code and the body below a blank line that sets them apart from the request
// text.
void TFormularioPrincipal::escreve(QPlainTextEdit *m, const TResposta &r)
{
    m->appendPlainText(QString());
    m->appendPlainText(statusLine(r));
    m->appendPlainText(QStringLiteral("Resposta:"));
    m->appendPlainText(r.Texto());
}

void TFormularioPrincipal::btnTokenClick()
{
    IniciarProcessoVisualizador();
    // Dropped before the request, so a failed sign-in leaves no old token behind and later
    // requests go without the header.
    FSessionToken.clear();
    nlohmann::ordered_json body;
    body["email"] = edtEmail->text().toStdString();
    body["password"] = edtSenha->text().toStdString();
    // A copy for display with the password masked; the request below sends the real body.
    nlohmann::ordered_json shown = body;
    shown["password"] = "********";
    const QString url = ObterBaseUrl(edtBaseUrl->text()) + QStringLiteral("auth");
    memoRespostaSolicitacao->clear();
    memoRespostaSolicitacao->appendPlainText(QString::fromUtf8("Enviando solicitação de token..."));
    memoRespostaSolicitacao->appendPlainText(QStringLiteral("JSON: ")
                                             + QString::fromStdString(shown.dump()));
    memoRespostaSolicitacao->appendPlainText(QStringLiteral("URL...") + url);
    // Signing in needs no session, and the empty token keeps the header out.
    const TResposta r = FIdHTTP.Post(url, QString::fromStdString(body.dump()), QString());
    // Tested before the status, which is just 0 when no answer came.
    if (!r.Failure.isEmpty()) {
        memoRespostaSolicitacao->appendPlainText(QStringLiteral("Erro: ") + r.Failure);
        ExibirMensagem(QString::fromUtf8("Erro ao enviar solicitação: ") + r.Failure);
        return;
    }
    escreve(memoRespostaSolicitacao, r);
    if (r.Status == 200) {
        try {
            const auto j = nlohmann::json::parse(r.Body);
            // Anything but a string token leaves FSessionToken empty, as does a body that is not
            // JSON.
            if (j.is_object() && j.contains("token") && j["token"].is_string())
                FSessionToken = QString::fromStdString(j["token"].get<std::string>());
        } catch (const std::exception &) {
        }
        ExibirMensagem(QStringLiteral("Token obtido com sucesso!"));
    } else {
        ExibirMensagem(QString::fromUtf8("Erro na solicitação. Status: %1").arg(r.Status));
    }
}

// Sends the form as a report request and puts the returned id into the status tab's box, ready for
// the next step.
void TFormularioPrincipal::btnSolicitarRelatorioClick()
{
    IniciarProcessoVisualizador();
    const QString jsonText = MontarJson();
    memoRespostaSolicitacao->clear();
    memoRespostaSolicitacao->appendPlainText(QString::fromUtf8("Enviando solicitação..."));
    memoRespostaSolicitacao->appendPlainText(QStringLiteral("JSON: ") + jsonText);
    // Post blocks the event loop, so without this the lines above would appear only after the
    // answer.
    memoRespostaSolicitacao->repaint();
    // The endpoint and the "format" key both depend on EhPreview, so a preview goes to "preview"
    // without a format and the rest to "reports" with one.
    const QString url = ObterBaseUrl(edtBaseUrl->text())
        + (EhPreview(cmbFormato->currentText()) ? QStringLiteral("preview")
                                                : QStringLiteral("reports"));
    memoRespostaSolicitacao->appendPlainText(QStringLiteral("URL...") + url);
    const TResposta r = FIdHTTP.Post(url, jsonText, FSessionToken);
    if (!r.Failure.isEmpty()) {
        memoRespostaSolicitacao->appendPlainText(QStringLiteral("Erro: ") + r.Failure);
        ExibirMensagem(QString::fromUtf8("Erro ao enviar solicitação: ") + r.Failure);
        return;
    }
    escreve(memoRespostaSolicitacao, r);
    // 202 means the report was accepted for later processing; any other code, 200 included, is
    // shown as an error.
    if (r.Status != 202) {
        ExibirMensagem(QString::fromUtf8("Erro na solicitação. Status: %1").arg(r.Status));
        return;
    }
    try {
        const auto j = nlohmann::json::parse(r.Body);
        // A missing, non-string or empty id leaves the earlier one in place, and the status box is
        // not touched.
        if (j.contains("report_request_id") && j["report_request_id"].is_string()
            && !j["report_request_id"].get<std::string>().empty()) {
            FUltimoRequestId = QString::fromStdString(j["report_request_id"].get<std::string>());
            edtRequestId->setText(FUltimoRequestId);
        }
    } catch (const std::exception &e) {
        ExibirMensagem(QStringLiteral("Erro ao processar resposta: ")
                       + QString::fromUtf8(e.what()));
    }
    ExibirMensagem(QString::fromUtf8("Solicitação enviada com sucesso!"));
}

// Uses the id in the box rather than FUltimoRequestId, so an id typed by hand works too.
void TFormularioPrincipal::btnConsultarStatusClick()
{
    const QString id = edtRequestId->text().trimmed();
    if (id.isEmpty()) {
        ExibirMensagem(QStringLiteral("Informe o Request ID para consultar o status"));
        return;
    }
    memoRespostaStatus->clear();
    memoRespostaStatus->appendPlainText(QStringLiteral("Consultando status..."));
    memoRespostaStatus->repaint();
    const TResposta r = FIdHTTP.Get(
        ObterBaseUrl(edtBaseUrl->text()) + QStringLiteral("reports/") + id, FSessionToken);
    if (!r.Failure.isEmpty()) {
        memoRespostaStatus->appendPlainText(QStringLiteral("Erro: ") + r.Failure);
        ExibirMensagem(QStringLiteral("Erro ao consultar status: ") + r.Failure);
        return;
    }
    escreve(memoRespostaStatus, r);
    if (r.Status != 200) {
        ExibirMensagem(QStringLiteral("Erro na consulta. Status: %1").arg(r.Status));
        return;
    }
    const TStatusMensagens status = InterpretarStatus(r.Body);
    // Replaced only when the answer carries an address; this is what the download button reads.
    if (!status.ResultUrl.isEmpty())
        FUltimoResultUrl = status.ResultUrl;
    for (const QString &m : status.Mensagens)
        ExibirMensagem(m);
}

// Fetches the last result address, saves the body as a file and opens it with the system's program
// for that type. It needs an earlier status query that found the report completed.
void TFormularioPrincipal::btnBaixarRelatorioClick()
{
    // A preview has no file to fetch. The test looks at the format selected now, not at the one
    // that was requested.
    if (EhPreview(cmbFormato->currentText())) {
        ExibirMensagem(QString::fromUtf8("Relatório será exibido automáticamente."));
        return;
    }
    if (FUltimoResultUrl.isEmpty()) {
        ExibirMensagem(QString::fromUtf8("Nenhuma URL de resultado disponível"));
        return;
    }
    lblStatusVisualizacao->setText(QString::fromUtf8("Baixando relatório..."));
    const TResposta r = FIdHTTP.Get(FUltimoResultUrl, FSessionToken);
    if (!r.Failure.isEmpty()) {
        ExibirMensagem(r.Failure);
        return;
    }
    if (r.Status != 200) {
        lblStatusVisualizacao->setText(QString::fromUtf8("Erro ao baixar relatório"));
        ExibirMensagem(QString::fromUtf8("Erro ao baixar relatório. Status: %1").arg(r.Status));
        return;
    }
    // The server's name is used if the header has one; otherwise the selected format becomes the
    // file extension.
    const QString path = NomeArquivoDownload(
        r.Header("Content-Disposition"), cmbFormato->currentText(), QDateTime::currentDateTime());
    QFile file(path);
    // An existing file of that name is overwritten. Its folder has to exist, since QFile creates
    // none, and writing fewer bytes than the body holds counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(r.Body.data(), qint64(r.Body.size())) != qint64(r.Body.size())) {
        const QString message = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        lblStatusVisualizacao->setText(QStringLiteral("Erro: ") + message);
        ExibirMensagem(QString::fromUtf8("Erro ao baixar relatório: ") + message);
        return;
    }
    // Writes out buffered data before another program reads the file.
    file.close();
    m_ultimoArquivo = path;
    framework::ShellOpen(QUrl::fromLocalFile(path));
    lblStatusVisualizacao->setText(QString::fromUtf8("Relatório carregado: ")
                                   + QFileInfo(path).fileName());
    ExibirMensagem(QString::fromUtf8("Relatório baixado e exibido com sucesso!"));
}

// Numbers the new row by its position: with one row present, the new one has index 1 and gets "2".
// A filled number matters, because rows without one are not sent.
void TFormularioPrincipal::AdicionarFiltro()
{
    const int row = sgFiltros->rowCount();
    sgFiltros->insertRow(row);
    sgFiltros->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
}

// Takes away the last row whatever is selected, which keeps the automatic numbers without gaps.
void TFormularioPrincipal::RemoverFiltro()
{
    // The title row and one filter row always stay.
    if (sgFiltros->rowCount() > 1)
        sgFiltros->removeRow(sgFiltros->rowCount() - 1);
}

// Resets what a scenario depends on. The base URL, e-mail, password, session token and concurrency
// output stay, so a scenario can follow a sign-in.
void TFormularioPrincipal::LimparFormulario()
{
    edtReportId->clear();
    edtRequestId->clear();
    cmbFormato->setCurrentIndex(0);
    // Empties the cells first, since setRowCount alone would keep the text of the remaining row.
    sgFiltros->clearContents();
    sgFiltros->setRowCount(1);
    memoRespostaSolicitacao->clear();
    memoRespostaStatus->clear();
    FUltimoRequestId.clear();
    FUltimoResultUrl.clear();
    pgcPrincipal->setCurrentIndex(0);
}

// Loads a prepared case into the form; the user still has to press the request button.
void TFormularioPrincipal::AplicarCenario(const TCenario &c)
{
    LimparFormulario();
    edtReportId->setText(QString::fromLatin1(c.ReportId));
    // The box is not editable, so Formato has to match one of its entries or the selection stays
    // on "pdf".
    cmbFormato->setCurrentText(QString::fromLatin1(c.Formato));
    // No filters give max(1, 0) = 1 row, two give 2. The rows must exist before setItem, which
    // ignores cells outside the table.
    sgFiltros->setRowCount(std::max<int>(1, int(c.Filtros.size())));
    for (int r = 0; r < int(c.Filtros.size()); ++r) {
        sgFiltros->setItem(r, 0, new QTableWidgetItem(c.Filtros[r].Numero));
        sgFiltros->setItem(r, 1, new QTableWidgetItem(c.Filtros[r].Nome));
        sgFiltros->setItem(r, 2, new QTableWidgetItem(c.Filtros[r].Valor));
    }
    // Comes last because LimparFormulario empties the boxes this writes to. For report 33 the "%1"
    // becomes 33.
    ExibirMensagem(QString::fromUtf8(c.Mensagem).arg(QString::fromLatin1(c.ReportId)));
}

// Queues n identical requests for report 33 and returns without waiting; each result line appears
// as its request ends. Format and filters come from the form as it stands.
void TFormularioPrincipal::btnConcorrenciaClick()
{
    memoRespostaSolicitacao->clear();
    memoRespostaStatus->clear();
    memoThreadStatus->clear();
    edtReportId->setText(QStringLiteral("33"));
    // Tabs count from 0, so 3 is the concurrency tab.
    pgcPrincipal->setCurrentIndex(3);
    bool ok = false;
    int n = cmbThreads->currentText().toInt(&ok);
    // Text such as "abc" gives 0; the loop then sends nothing, as it does for a negative number.
    if (!ok)
        n = 0;
    // The inputs are read here once and copied into each task, since pool threads must not touch
    // widgets.
    const QString jsonText = MontarJson();
    const QString url = ObterBaseUrl(edtBaseUrl->text()) + QStringLiteral("reports");
    const QString token = FSessionToken;
    // Becomes null when the box is deleted, so a late result finds that out instead of using a
    // dead pointer.
    QPointer<QPlainTextEdit> out(memoThreadStatus);
    for (int i = 0; i < n; ++i) {
        // The pool runs only as many tasks at once as its thread limit, by default tied to the
        // processor cores. With 100 requests the others wait in line, and the same thread id can
        // show up on several lines.
        QThreadPool::globalInstance()->start([jsonText, url, token, out] {
            const QString id = QString::number(quintptr(QThread::currentThreadId()));
            QString line;
            try {
                // The last argument sends the token header even when no token is held. A
                // connection failure has status 0 and so counts as "falhou".
                const TResposta r = TApiClient().Post(url, jsonText, token, true);
                line = r.Status == 202
                    ? QStringLiteral("Thread: %1 executada com sucesso. Status Code 202").arg(id)
                    : QStringLiteral("Thread: %1 falhou.").arg(id);
            } catch (const std::exception &e) {
                line = QStringLiteral("Erro ao executar a Thread: %1\nErro: %2")
                           .arg(id, QString::fromUtf8(e.what()));
            }
            // Text may be added to the box only on the GUI thread, so the line is queued there.
            // Using qApp as the target rather than the form lets the null check decide whether the
            // box still exists.
            QMetaObject::invokeMethod(
                qApp,
                [out, line] {
                    if (out)
                        out->appendPlainText(line);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace pellandra
