// quenlor's window with the report service as the program wires them, in the test process under
// the offscreen platform: the test cluster, the account-service fake, a real HTTP client on
// loopback. A report request is followed to its file and the tray window's job list reloads on
// the request's notifications; a preview request opens the registered viewer modally on the main
// thread (a stub viewer class in the registry).

#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "core/oauth/AuthDataModule.h"
#include "core/oauth/AuthGlobal.h"
#include "core/oauth/FakeAccountService.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "hosts/desktop/src/DesktopProgram.h"
#include "hosts/desktop/src/PreviewMainForm.h"
#include "platform/http/Server.h"
#include "platform/sql/ConnectionDefinition.h"
#include "service/Server/Server.h"
#include "service/Services/JobInstancia.h"

#include "hosts/desktop/DemoReportCatalogue.h"
#include "support/QtApp.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

OSTRIVO_QT_TEST_APP();

const QString kPassphrase = QStringLiteral("quenlor service test");
constexpr int kCode = 1900000202;
const QString kUid = QStringLiteral("9B3D5F7A1C2E4A6B8D0F1E3C5A7B9D02");

template<typename Pred> bool waitFor(Pred pred, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// The row of the window's job list for a request id, or -1.
int rowOf(desktop::TFrmPrincipal &window, const std::string &id)
{
    for (int row = 0; row < window.Modelo()->rowCount(); ++row)
        if (window.Modelo()->Text(row, QStringLiteral("CREQIDJOB")).toStdString() == id)
            return row;
    return -1;
}

class QuenlorService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cluster = testsupport::requireCluster();
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", kPassphrase.toUtf8());
        qputenv("OSTRIVO_REGISTRY_HKCU", dir.filePath(QStringLiteral("hkcu")).toUtf8());
        qputenv("OSTRIVO_REGISTRY_HKLM", dir.filePath(QStringLiteral("hklm")).toUtf8());
        platform::sql::DefinitionRegistry::instance().clear();
        testsupport::registerClusterDefinition();
        demo = desktoptest::CatalogueDemoReport(cluster, kPassphrase,
                                                QStringLiteral("quenlor service test"), kCode,
                                                kUid);
        desktoptest::WriteServiceConfig(dir.path(), cluster, accounts.BaseUrl());

        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        // The account remembered on this machine is the one that requests: its jobs are listed.
        auth = std::make_unique<oauth::TAuthDataModule>(accounts.BaseUrl());
        oauth::SetAuthDataModule(auth.get());
        auth->SaveCredentialsToRegistry(
            {QStringLiteral("1"), QStringLiteral("ana@example.com"), QString(), false});
        ostrivo::TFBIBaseViewer::ClearViewerImpl();
        ostrivo::TFBIBaseViewer::SetViewerImpl(ostrivo::rtFRRelatorio,
                                               viewertest::viewerClass("preview"));
    }
    void TearDown() override
    {
        ostrivo::TFBIBaseViewer::ClearViewerImpl();
        oauth::SetAuthDataModule(nullptr);
        framework::SetKvPresenter(nullptr);
        demo.Drop();
    }

    std::string signIn(httplib::Client &client)
    {
        auto answer = client.Post(
            "/v1/auth", json {{"email", "ana@example.com"}, {"password", "Ana-Secreta-1"}}.dump(),
            "application/json");
        if (!answer || answer->status != 200)
            return {};
        return json::parse(answer->body).at("token").get<std::string>();
    }

    testsupport::Cluster cluster;
    desktoptest::DemoCatalogue demo;
    FakeAccountService accounts;
    QTemporaryDir dir;
    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    std::unique_ptr<oauth::TAuthDataModule> auth;
};

} // namespace

// One test: the process-wide server starts once.
TEST_F(QuenlorService, ReportToItsFileWithTheJobListFollowingAndPreviewOnTheMainThread)
{
    // A job a dead quenlor left "processing" on this machine.
    const QString orphan = QStringLiteral("0DEAD0000000000000000000000000%1").arg(kCode % 100);
    testsupport::exec(QStringLiteral("INSERT INTO QVRJOBRELATORIO (NIDJOB, CREQIDJOB, "
                                     "CRELATORIOAUID, CSTATUSJOB, DTHRSOLICITACAO, "
                                     "CUSUARIOSOLICITANTE) VALUES (nextval('GEN_QVRJOBRELATORIO'), "
                                     ":ID, :U, 'processing', CURRENT_TIMESTAMP, '1')"),
                      {{QStringLiteral("ID"), orphan}, {QStringLiteral("U"), kUid}});
    QString deadInstance = service::InstanciaAtual();
    deadInstance = deadInstance.section(u':', 0, 0) + QStringLiteral(":999999999:1");
    testsupport::exec(QStringLiteral("INSERT INTO QVRJOBINSTANCIA (CREQIDJOB, CINSTANCIAJOB) "
                                     "VALUES (:ID, :I)"),
                      {{QStringLiteral("ID"), orphan}, {QStringLiteral("I"), deadInstance}});

    desktop::ConfigurarServicoRelatorios();
    desktop::TFrmPrincipal window({QStringLiteral("0")},
                                  desktop::TFrmPrincipal::TOptions {{}, &desktop::IniciarServico});
    ASSERT_TRUE(presenter->shown().empty()) << presenter->shown().front().text.toStdString();
    ASSERT_NE(service::RunningServer(), nullptr);
    const int port = service::RunningServer()->Port();
    window.show();
    // Finished at start-up with its clear text.
    EXPECT_EQ(testsupport::scalar(QStringLiteral("SELECT CSTATUSJOB || ' ' || CMENSAGEMERRO FROM "
                                                 "QVRJOBRELATORIO WHERE CREQIDJOB = :ID"),
                                  {{QStringLiteral("ID"), orphan}})
                  .toString(),
              QStringLiteral("error ") + QString::fromUtf8(service::MensagemJobInterrompido));

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    const std::string token = signIn(client);
    ASSERT_FALSE(token.empty());
    const httplib::Headers as {{"X-Session-Token", token}};

    // The report: accepted, followed to "completed", downloaded.
    const int reloads = window.Recargas();
    auto accepted = client.Post(
        "/v1/reports/", as,
        json {{"report_id", kCode},
              {"format", "pdf"},
              {"filters", json::array({{{"name", "Ejercicio"}, {"value", 2025}}})}}
            .dump(),
        "application/json");
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->status, 202) << accepted->body;
    const std::string id = json::parse(accepted->body).at("report_request_id");
    json status;
    ASSERT_TRUE(waitFor([&] {
        auto answer = client.Get("/v1/reports/" + id, as);
        status = answer ? json::parse(answer->body) : json();
        return status.value("status", "") != "processing";
    }));
    ASSERT_EQ(status.value("status", ""), "completed") << status.dump();
    EXPECT_EQ(status.value("result_url", ""),
              "http://localhost:" + std::to_string(port) + "/v1/reports/download/" + id);
    auto file = client.Get("/v1/reports/download/" + id, as);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(file->body.rfind("%PDF-", 0), 0u);

    // The notifications of the request reloaded the list: the job is there, finished.
    ASSERT_TRUE(waitFor([&] {
        const int row = rowOf(window, id);
        return row >= 0
            && window.Modelo()->Text(row, QStringLiteral("CSTATUSJOB")) == QLatin1String("completed");
    })) << window.Recargas();
    EXPECT_GT(window.Recargas(), reloads);
    EXPECT_EQ(window.Modelo()->Text(rowOf(window, id), QStringLiteral("CNOMEARQUIVO")),
              QString::fromStdString(id) + QStringLiteral(".pdf"));
    EXPECT_EQ(window.TrayHint(), QStringLiteral("Listening to your requests..."));

    // The preview: answered at once, the viewer shown modally on the main thread.
    auto preview = client.Post("/v1/preview", as, json {{"report_id", kCode}}.dump(),
                               "application/json");
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->status, 202) << preview->body;
    const std::string previewId = json::parse(preview->body).at("report_request_id");
    // The viewer's modal loop runs inside the event processing of the wait: a timer of that loop
    // looks at it and closes it.
    struct Seen
    {
        bool onMainThread = false;
        QString kind, uid, name;
        int id = -1;
        std::string statusWhileShown;
    } seen;
    bool closed = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *viewer = dynamic_cast<viewertest::FakeViewer *>(QApplication::activeModalWidget());
        if (!viewer || closed)
            return;
        closed = true;
        seen = {QThread::currentThread() == qApp->thread() && viewer->thread() == qApp->thread(),
                viewer->Kind, viewer->GetUIDRELAT(), viewer->LoadedName, viewer->LoadedId, {}};
        // Until the user closes it the job is still running.
        if (auto answer = client.Get("/v1/reports/" + previewId, as))
            seen.statusWhileShown = json::parse(answer->body).value("status", "");
        viewer->accept();
    });
    closer.start();
    ASSERT_TRUE(waitFor([&] {
        const int row = rowOf(window, previewId);
        return row >= 0
            && window.Modelo()->Text(row, QStringLiteral("CSTATUSJOB")) == QLatin1String("completed");
    }));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_EQ(seen.kind, QStringLiteral("preview"));
    EXPECT_EQ(seen.uid, kUid);
    EXPECT_EQ(seen.id, demo.Connection);
    EXPECT_EQ(seen.name, QStringLiteral("REMOTO%1").arg(demo.Connection));
    EXPECT_EQ(seen.statusWhileShown, "processing");
    EXPECT_EQ(window.Modelo()->Text(rowOf(window, previewId), QStringLiteral("CNOMEARQUIVO")),
              QStringLiteral("preview"));
    EXPECT_TRUE(presenter->shown().empty());

    // Under Xvfb, the window listing these real jobs is drawn for docs/screenshots.
    const QString pictures = qEnvironmentVariable("OSTRIVO_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        window.resize(900, 420);
        window.Grid()->horizontalHeader()->resizeSection(2, 300);
        window.Grid()->horizontalHeader()->resizeSection(3, 160);
        QTest::qWait(400);
        EXPECT_TRUE(window.grab().save(pictures + QStringLiteral("/quenlor-tray-window-demo-jobs.png")));
    }
}
