// The demo client: its request JSON and texts, and a scripted run (token, request, status,
// download and open, concurrency) against a fake report API.

#include "demo/src/PellandraClient.h"
#include "demo/src/UFormularioPrincipal.h"
#include "framework/Gui/UShellOpen.h"
#include "framework/Session/KvScriptedPresenter.h"

#include "support/QtApp.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

#include <sys/socket.h>

using namespace pellandra;

namespace {

OSTRIVO_QT_TEST_APP();

// The report API as the demo meets it: one account, one job that is complete at once.
class FakeApi
{
public:
    FakeApi()
    {
        server.Post("/v1/auth", [](const httplib::Request &req, httplib::Response &res) {
            const auto body = nlohmann::json::parse(req.body);
            if (body.value("password", "") != "Ana-Secreta-1") {
                res.status = 401;
                res.set_content("Error: Invalid username or password.", "application/json");
                return;
            }
            res.set_content(R"({"token":"session-ana"})", "application/json");
        });
        server.Post("/v1/reports", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
            tokens.push_back(req.has_header("X-Session-Token") ? std::optional<std::string>(
                                 req.get_header_value("X-Session-Token"))
                                                               : std::nullopt);
            res.status = 202;
            res.set_content(R"({"report_request_id":"REQ-1"})", "application/json");
        });
        server.Get("/v1/reports/REQ-1", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":"completed","result_url":"http://127.0.0.1:)"
                                + std::to_string(port) + R"(/v1/reports/download/REQ-1"})",
                            "application/json");
        });
        server.Get(
            "/v1/reports/download/REQ-1", [](const httplib::Request &, httplib::Response &res) {
                res.set_header("Content-Disposition", "attachment; filename=\"../../ventas.pdf\"");
                res.set_content("%PDF-1.4 demo", "application/pdf");
            });
        // The library listens with a queue of five pending connections, and the concurrency test
        // connects ten clients at once: connections beyond the queue failed now and then.
        int listening = -1;
        server.set_socket_options([&listening](socket_t sock) {
            listening = sock;
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (listening >= 0)
            ::listen(listening, 64);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~FakeApi()
    {
        server.stop();
        thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(port); }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::vector<std::optional<std::string>> tokens;
};

class PellandraWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        framework::SetShellOpener([this](const QUrl &url) {
            opened.push_back(url);
            return true;
        });
        form.IniciarVisualizador = false;
        form.edtBaseUrl->setText(api.base());
    }
    void TearDown() override
    {
        framework::SetShellOpener({});
        framework::SetKvPresenter(nullptr);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &s : presenter->shown())
            out << s.text;
        return out;
    }

    FakeApi api;
    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    std::vector<QUrl> opened;
    TFormularioPrincipal form;
};

} // namespace

TEST(PellandraJson, RequestBodyRules)
{
    const auto &fs = platform::rtl::FormatSettings::defaults(); // decimal comma
    struct Case
    {
        const char *reportId;
        const char *format;
        std::vector<TFiltroLinha> filters;
        const char *json;
    };
    const Case cases[] = {
        {"33", "pdf", {}, R"({"report_id":33,"format":"pdf"})"},
        {"32", "PREVIEW", {}, R"({"report_id":32})"},
        {"", "pdf", {}, R"({"format":"pdf"})"},
        {"abc", "csv", {}, R"({"report_id":0,"format":"csv"})"},
        {"34",
         "pdf",
         {{"1", "cliente", "12"},
          {"", "sin numero", "1"},
          {"3", "", "x"},
          {"4", "tasa", "1,5"},
          {"5", "nombre", "abc"}},
         R"({"report_id":34,"format":"pdf","filters":[{"name":"cliente","value":12},)"
         R"({"name":"tasa","value":1.5},{"name":"nombre","value":"abc"}]})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MontarJsonSolicitacao(QString::fromLatin1(c.reportId),
                                        QString::fromLatin1(c.format), c.filters, fs)
                      .toStdString(),
                  c.json);
    EXPECT_EQ(ObterBaseUrl(QStringLiteral("  ")), QStringLiteral("http://localhost:9000/v1/"));
}

TEST(PellandraTexts, StatusAnswersAndFileNames)
{
    const auto cancelled = InterpretarStatus(R"({"status":"cancelled"})");
    EXPECT_EQ(cancelled.Mensagens, QStringList {QStringLiteral("Status consultado com sucesso!")});
    const auto processing = InterpretarStatus(R"({"status":"processing"})");
    EXPECT_EQ(processing.Mensagens.size(), 2);
    const auto broken = InterpretarStatus("not json");
    EXPECT_TRUE(broken.Mensagens.front().startsWith(
        QStringLiteral("Erro ao processar resposta de status: ")));

    qputenv("PELLANDRA_EXPORT_ROOT", "/srv/out");
    const QDateTime at(QDate(2026, 12, 17), QTime(9, 5, 7));
    EXPECT_EQ(NomeArquivoDownload(QStringLiteral("attachment; filename=\"../x/a.pdf\""),
                                  QStringLiteral("pdf"), at),
              QStringLiteral("/srv/out/exports/pdf/a.pdf"));
    EXPECT_EQ(NomeArquivoDownload(QString(), QStringLiteral("csv"), at),
              QStringLiteral("/srv/out/pdf/relatorio_20261217_090507.csv"));
    qunsetenv("PELLANDRA_EXPORT_ROOT");
}

TEST_F(PellandraWindow, FilterGridAndScenarios)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Demonstração API Ostrivo"));
    EXPECT_EQ(form.sgFiltros->rowCount(), 1);
    form.RemoverFiltro(); // title and one row: nothing
    EXPECT_EQ(form.sgFiltros->rowCount(), 1);
    form.AdicionarFiltro();
    EXPECT_EQ(form.sgFiltros->item(1, 0)->text(), QStringLiteral("2"));

    const auto &heavy = Cenarios()[3];
    form.AplicarCenario(heavy);
    EXPECT_EQ(form.edtReportId->text(), QStringLiteral("40"));
    EXPECT_EQ(form.sgFiltros->rowCount(), 2);
    EXPECT_EQ(form.sgFiltros->item(1, 1)->text(), QStringLiteral("periodo final"));
    EXPECT_EQ(
        messages().last(),
        QStringLiteral("Cenário de sucesso configurado. Report ID: 40 com parâmetros válidos."));
}

TEST_F(PellandraWindow, TokenRequestStatusDownloadAndOpen)
{
    QTemporaryDir out;
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("exports/pdf")));
    qputenv("PELLANDRA_EXPORT_ROOT", out.path().toUtf8());

    form.edtEmail->setText(QStringLiteral("ana@example.com"));
    form.edtSenha->setText(QStringLiteral("Ana-Secreta-1"));
    form.btnTokenClick();
    EXPECT_EQ(form.SessionToken(), QStringLiteral("session-ana"));
    // The password never appears in the memo.
    EXPECT_FALSE(
        form.memoRespostaSolicitacao->toPlainText().contains(QStringLiteral("Ana-Secreta")));

    form.AplicarCenario(Cenarios()[1]); // report 33, pdf
    form.btnSolicitarRelatorioClick();
    EXPECT_EQ(form.edtRequestId->text(), QStringLiteral("REQ-1"));
    ASSERT_EQ(api.tokens.size(), 1u);
    EXPECT_EQ(api.tokens[0], std::optional<std::string>("session-ana"));
    EXPECT_EQ(api.bodies[0], R"({"report_id":33,"format":"pdf"})");

    form.btnConsultarStatusClick();
    EXPECT_TRUE(form.UltimoResultUrl().endsWith(QStringLiteral("/v1/reports/download/REQ-1")));

    form.btnBaixarRelatorioClick();
    const QString file = out.filePath(QStringLiteral("exports/pdf/ventas.pdf"));
    EXPECT_EQ(form.UltimoArquivo(), file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 demo"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));
    EXPECT_EQ(form.lblStatusVisualizacao->text(),
              QStringLiteral("Relatório carregado: ventas.pdf"));
    EXPECT_EQ(messages(),
              (QStringList {"Token obtido com sucesso!",
                            "Cenário de sucesso configurado. Report ID: 33 com parâmetros válidos.",
                            "Solicitação enviada com sucesso!",
                            "Relatório concluído! Clique em \"Baixar e Visualizar Relatório\"",
                            "Status consultado com sucesso!",
                            "Relatório baixado e exibido com sucesso!"}));
    qunsetenv("PELLANDRA_EXPORT_ROOT");
}

TEST_F(PellandraWindow, PreviewPostsToPreviewAndDownloadOnlyTellsSo)
{
    form.cmbFormato->setCurrentText(QStringLiteral("preview"));
    form.btnBaixarRelatorioClick();
    EXPECT_EQ(messages(),
              QStringList {QString::fromUtf8("Relatório será exibido automáticamente.")});
    form.btnSolicitarRelatorioClick(); // the fake has no preview route: 404
    EXPECT_TRUE(form.memoRespostaSolicitacao->toPlainText().contains(
        QStringLiteral("URL...") + api.base() + QStringLiteral("preview")));
    EXPECT_EQ(messages().last(), QString::fromUtf8("Erro na solicitação. Status: 404"));
}

TEST_F(PellandraWindow, ConcurrencySendsNRequestsWithoutAToken)
{
    form.btnConcorrenciaClick();
    EXPECT_EQ(form.pgcPrincipal->currentIndex(), 3);
    QDeadlineTimer deadline(20000);
    while (form.memoThreadStatus->blockCount() < 10 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QStringList lines = form.memoThreadStatus->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 10);
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("executada com sucesso. Status Code 202")))
            << line.toStdString();
    std::lock_guard lock(api.mutex);
    ASSERT_EQ(api.tokens.size(), 10u);
    // The header goes out empty; the server's parser drops a header without a value.
    for (const auto &t : api.tokens)
        EXPECT_EQ(t.value_or(""), "");
}

TEST_F(PellandraWindow, UnreachableApiIsReportedAndTheWindowStaysUsable)
{
    form.edtBaseUrl->setText(QStringLiteral("http://127.0.0.1:1/v1/"));
    form.btnSolicitarRelatorioClick();
    EXPECT_TRUE(messages().last().startsWith(
        QString::fromUtf8("Erro ao enviar solicitação: Erro de conexão: ")));
    form.edtRequestId->clear();
    form.btnConsultarStatusClick();
    EXPECT_EQ(messages().last(), QStringLiteral("Informe o Request ID para consultar o status"));
}
