// POST /v1/preview as the tray program serves it: the request is answered at once and the
// viewer opens on the main thread through the factory the desktop program registers (a stub
// here), then the job is finished as the preview it was.

#include "framework/Utils/ConfigManager.h"
#include "platform/http/Server.h"
#include "platform/messages/WindowMessages.h"
#include "platform/sql/ConnectionDefinition.h"
#include "service/Controllers/ReportsController.h"
#include "service/Server/Server.h"
#include "service/Utils/NotificationManager.h"

#include "support/ClusterDb.h"

#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using json = nlohmann::ordered_json;

namespace {

constexpr int kDemoCode = 10; // "Ventas por región" of the demo data, on connection 1

OSTRIVO_TEST_APP(QCoreApplication, "service_preview_db_tests");

// Written by the factory and by the viewer it makes, then read by the test. It lives in the test
// body because the viewer belongs to whoever called the factory and may be gone by the time the
// checks run.
struct Shown
{
    QString auid, connection;
    // -1 marks a factory that was never called, so it cannot pass for the expected connection
    // number 1.
    int id = -1;
    int shows = 0;
};

class StubViewer : public service::IPreviewViewer
{
public:
    // Keeps a reference, so the Shown must outlive the viewer.
    explicit StubViewer(Shown &shown) : m_shown(shown) { }
    void ShowModal() override
    {
        // The main thread, as a window needs it.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        // Counted rather than flagged, so that opening the viewer twice for one request fails the
        // test too.
        ++m_shown.shows;
    }

private:
    Shown &m_shown;
};

class PreviewDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is a process-wide singleton; definitions left by an earlier test are
        // dropped before the cluster's own is registered.
        platform::sql::DefinitionRegistry::instance().clear();
        testsupport::registerClusterDefinition();
        // The account service runs as its own process and prints the port it listens on as its
        // first line. That line has to be read before the authentication URL can be built.
        account.start(QStringLiteral(FAKE_ACCOUNT_SERVICE), {QStringLiteral("0")});
        ASSERT_TRUE(account.waitForReadyRead(10000));
        const QString accountPort = QString::fromUtf8(account.readLine()).trimmed();
        // The path is set before the other configuration calls so that they work on a file in the
        // temporary directory.
        framework::TConfigManager::SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
        framework::TConfigManager::EnsureConfigExists();
        framework::TConfigManager::SetAuthUrl(
            QStringLiteral("http://127.0.0.1:%1/").arg(accountPort));

        // Port 0 lets the system pick a free port, which is why the client asks the server for the
        // real one.
        server = service::StartHttp(0, "127.0.0.1", true);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }
    void TearDown() override
    {
        // The registered lambdas hold references to locals of the test body, which no longer exist
        // here. The empty factory takes their place before anything else is torn down.
        service::TReportsController::RegisterPreviewViewerFactory({});
        client.reset();
        server.reset();
        account.kill();
        account.waitForFinished(5000);
    }

    // The result is false when no HTTP answer came at all, so callers assert it before reading the
    // status or the body.
    httplib::Result preview(const std::string &body)
    {
        return client->Post("/v1/preview", {{"X-Session-Token", "session-ana"}}, body,
                            "application/json");
    }

    // Runs the main thread's queue until `done` or the time limit.
    static void processEventsUntil(const std::function<bool()> &done)
    {
        // Running out of time is not reported here; the checks that follow the call fail instead.
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            // processEvents returns at once when the queue is empty, so the pause keeps the loop
            // from spinning and from querying the database without a break.
            QThread::msleep(10);
        }
    }

    // The column name becomes part of the SQL text, since an identifier cannot be bound, and so
    // must be a literal from the tests; the id is bound. A NULL column reads as an empty string.
    static QString jobField(const std::string &id, const char *column)
    {
        return testsupport::scalar(
                   QStringLiteral(
                       "SELECT COALESCE(%1, '') FROM QVRJOBRELATORIO WHERE CREQIDJOB = :ID")
                       .arg(QLatin1String(column)),
                   {{QStringLiteral("ID"), QString::fromStdString(id)}})
            .toString();
    }

    QTemporaryDir dir;
    QProcess account;
    std::unique_ptr<platform::http::Server> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(PreviewDb, TheViewerOpensOnTheMainThreadAndTheJobEndsAsAPreview)
{
    Shown shown;
    service::TReportsController::RegisterPreviewViewerFactory(
        [&](const QString &auid, const QString &connection, int id) {
            shown.auid = auid;
            shown.connection = connection;
            shown.id = id;
            return std::make_unique<StubViewer>(shown);
        });
    // The main thread is blocked inside this call, so the viewer cannot have opened yet when the
    // answer arrives.
    auto answer = preview(json {{"report_id", kDemoCode}}.dump());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 202) << answer->body;
    const std::string id = json::parse(answer->body).at("report_request_id");
    // ordered_json keeps the keys in the order written, so comparing the dumped text checks their
    // order as well as their values.
    EXPECT_EQ(answer->body,
              json({{"report_request_id", id},
                    {"status", "completed"},
                    {"message", "The report will be opened automatically."}})
                  .dump());

    // The viewer gets its turn on this thread only inside this loop.
    processEventsUntil([&] { return jobField(id, "CSTATUSJOB") == QLatin1String("completed"); });
    EXPECT_EQ(shown.shows, 1);
    EXPECT_EQ(shown.auid, QStringLiteral("5E1A7C3B9D2F4E6A8B0C1D2E3F4A5B6C"));
    EXPECT_EQ(shown.connection, QStringLiteral("REMOTO1"));
    // The third argument is the connection number, 1, and not the requested report code, 10.
    EXPECT_EQ(shown.id, 1);
    EXPECT_EQ(jobField(id, "CNOMEARQUIVO"), QStringLiteral("preview"));

    // A preview leaves no file to download.
    auto file = client->Get("/v1/reports/download/" + id, {{"X-Session-Token", "session-ana"}});
    EXPECT_EQ(file->status, 404);
    EXPECT_EQ(file->body, R"({"error":"Report file not found."})");
}

TEST_F(PreviewDb, AViewerThatCannotOpenEndsTheJobAsError)
{
    // Filled by the second callback, which receives the failure text; a non-empty value is what
    // ends the wait below.
    QString displayed;
    service::TReportsController::RegisterPreviewViewerFactory(
        [](const QString &, const QString &, int) -> std::unique_ptr<service::IPreviewViewer> {
            throw std::runtime_error("the layout is damaged");
        },
        [&](const QString &message) { displayed = message; });
    auto answer = preview(json {{"report_id", kDemoCode}}.dump());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 202);
    const std::string id = json::parse(answer->body).at("report_request_id");
    processEventsUntil([&] { return !displayed.isEmpty(); });
    EXPECT_EQ(displayed, QStringLiteral("Error: the layout is damaged"));
    // Read with no further wait: the row must be finished by the time the pass over the queue that
    // displayed the message returns.
    EXPECT_EQ(jobField(id, "CSTATUSJOB"), QStringLiteral("error"));
}

TEST_F(PreviewDb, ARefusedRequestIsAnswered500WithItsMessage)
{
    auto answer = preview(R"({"report_id": 0})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body,
              R"({"error":"ID do relatório deve ser maior que zero. Valor recebido: 0"})");
    // The empty body lacks a report_id too, yet the missing token decides the answer: 401 and not
    // 500.
    auto noToken = client->Post("/v1/preview", "{}", "application/json");
    EXPECT_EQ(noToken->status, 401);
}

// With the tray window registered, a cancellation naming a negative report code is still a
// cancellation: the code cannot be posted (wParam is unsigned), so nothing is posted.
TEST_F(PreviewDb, ACancellationWithANegativeReportCodeStandsAndPostsNothing)
{
    platform::messages::TMessageReceiver window;
    std::vector<std::pair<quint32, quintptr>> got;
    QObject::connect(&window, &platform::messages::TMessageReceiver::Received,
                     [&](quint32 msg, quintptr w, qintptr) { got.emplace_back(msg, w); });
    service::TNotificationManager::RegisterMainHandle(window.Handle());

    // The rows are inserted directly as 'processing', which gives each request a job to cancel
    // without running a report.
    for (const char *id : {"E2ENEG", "E2EPOS"})
        testsupport::exec(
            QStringLiteral("INSERT INTO QVRJOBRELATORIO (NIDJOB, CREQIDJOB, CSTATUSJOB, "
                           "DTHRSOLICITACAO, CUSUARIOSOLICITANTE) VALUES "
                           "(nextval('GEN_QVRJOBRELATORIO'), :ID, 'processing', now(), '1')"),
            {{QStringLiteral("ID"), QString::fromLatin1(id)}});
    const httplib::Headers ana {{"X-Session-Token", "session-ana"}};
    auto negative
        = client->Delete("/v1/reports/E2ENEG", ana, R"({"report_id": -5})", "application/json");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->status, 200);
    EXPECT_EQ(negative->body, R"({"message":"Report generation cancellation requested."})");
    EXPECT_EQ(jobField("E2ENEG", "CSTATUSJOB"), QStringLiteral("cancelled"));

    // The positive code serves as a marker. Anything posted for -5 would have been queued earlier
    // and would show up in front of its messages.
    auto positive
        = client->Delete("/v1/reports/E2EPOS", ana, R"({"report_id": 12})", "application/json");
    ASSERT_TRUE(positive);
    EXPECT_EQ(positive->status, 200);
    processEventsUntil([&] { return got.size() >= 2; });
    using service::TNotificationManager;
    // Only the second request shows: the cancellation carrying code 12, then the idle message
    // carrying 0.
    const std::vector<std::pair<quint32, quintptr>> expected {
        {TNotificationManager::MsgCancelled(), 12}, {TNotificationManager::MsgIdle(), 0}};
    EXPECT_EQ(got, expected);
    testsupport::exec(QStringLiteral("DELETE FROM QVRJOBRELATORIO WHERE CREQIDJOB IN "
                                     "('E2ENEG', 'E2EPOS')"));
}

} // namespace
