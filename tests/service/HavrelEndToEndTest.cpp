// The report service as an ERP client meets it: the real havrel program in a folder of its own,
// the test cluster, the stand-in account service, and a real HTTP client on loopback. Every
// answer is checked byte for byte where the body is fixed.

#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/URotinasTessamo.h"
#include "platform/sql/ConnectionDefinition.h"
#include "service/Services/JobInstancia.h"

#include "support/ClusterDb.h"
#include "support/ProcessOutput.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using framework::TConfigManager;
using json = nlohmann::ordered_json;

namespace {

// Runs the report service as a separate process and follows report jobs over HTTP: sign-in,
// request, polling, download, cancelling and the finishing of abandoned jobs at start-up. The
// suite set-up writes one connection row and two catalogue rows that the tests share. Each test
// calls startServices, which starts the account service first, because its port goes into the
// report service's configuration, and then signs in two users whose tokens go with the requests.
// Test rows are recognised by a fixed range of codes, the connection's name and the E2E prefix of
// job ids, and are removed before and after the suite.
const QString kPassphrase = QStringLiteral("havrel end to end");
// Both catalogue rows carry this value in CUIDART. Job rows point at it through CRELATORIOAUID,
// which is how the clean-up and the count of recorded jobs find them.
const QString kDemoUid = QStringLiteral("5E1A7C3B9D2F4E6A8B0C1D2E3F4A5B6C");
// The codes must stay within 1900000101 to 1900000109, the range that cleanUp deletes; a row with
// a code outside it would outlive the suite. The missing code lies in the range too, so it has no
// row once cleanUp has run.
constexpr int kCode = 1900000101; // the demo report on this suite's connection row
constexpr int kGridCode = 1900000102; // a catalogue row that is no printed report
constexpr int kMissingCode = 1900000109; // no catalogue row
// Job rows that a test inserts itself carry this id as their requester; under another user's id
// ana would get 404 for them.
const char *const kAnaUser = "1"; // ana@example.com's user id at the account service

OSTRIVO_TEST_APP(QCoreApplication, "service_e2e_tests");

using testsupport::waitForLine;

// A process that never started is skipped, so this also works after a start that failed half way.
// kill only sends the signal; the wait, 10 seconds at most, lets the process really end before its
// folder is removed.
void stopProcess(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// The two dashes make pdftotext read standard input and write standard output, so no file is
// needed. Closing the write channel marks the end of the input, without which the tool would go on
// waiting. If the tool can't be started the result is empty, and the caller's text checks fail.
QString pdfText(const QByteArray &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")});
    p.waitForStarted();
    p.write(pdf);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The static members last for the whole suite. The rest is new for each test, since googletest
// builds a fresh fixture object every time, so no test sees another's processes, folder or tokens.
class HavrelEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cluster = testsupport::requireCluster();
        // The same passphrase encrypts the connection's password below and is handed to havrel in
        // startServices; if the two differed, havrel could not decrypt the stored password.
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", kPassphrase.toUtf8());
        // Clearing has to come before registering, or the cluster's definition would be wiped with
        // the others, and both have to come before BI is opened below.
        platform::sql::DefinitionRegistry::instance().clear();
        testsupport::registerClusterDefinition();
        // Removes what an earlier run left behind if it was stopped before its own clean-up.
        cleanUp();
        auto c = platform::sql::Connection::open(QStringLiteral("BI"));
        // The insert runs as a query because RETURNING hands back the generated ID as a row; next
        // must step onto that row before the field is read. The catalogue rows below need this ID.
        auto cursor = c.query(
            QStringLiteral("INSERT INTO CONEXOES_BI (NOMECONEXAO, TIPOBANCO, HOST, PORTA, "
                           "BANCOSCHEMA, USUARIO, SENHA, PADRAO) VALUES ('havrel end to end', "
                           "'PostgreSQL', '127.0.0.1', :P, 'bi', :U, :S, 0) RETURNING ID"),
            {{QStringLiteral("P"), cluster.port},
             {QStringLiteral("U"), cluster.user},
             {QStringLiteral("S"), framework::Encrypt(cluster.password, kPassphrase)}});
        cursor.next();
        connection = cursor.field(0).asInteger();
        // The two rows differ in code and type only. Requests for the first are accepted, while
        // the second exists to be refused for its type, rtDinamico.
        for (const auto &[code, type] :
             {std::pair {kCode, "rtFRRelatorio"}, std::pair {kGridCode, "rtDinamico"}}) {
            testsupport::exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, CTIPOART, "
                                             "CDESCART, NIDCONEXAO) VALUES (:C, :U, :T, "
                                             "'Ventas por región', :N)"),
                              {{QStringLiteral("C"), code},
                               {QStringLiteral("U"), kDemoUid},
                               {QStringLiteral("T"), QString::fromLatin1(type)},
                               {QStringLiteral("N"), connection}});
        }
    }
    static void TearDownTestSuite() { cleanUp(); }

    static void cleanUp()
    {
        // Jobs go first, because they are found by joining to the catalogue rows; once those were
        // deleted the join would match nothing and the jobs would stay. The E2E prefix catches
        // jobs inserted without a report uid.
        testsupport::exec(QStringLiteral(
            "DELETE FROM QVRJOBRELATORIO WHERE CREQIDJOB IN (SELECT J.CREQIDJOB FROM "
            "QVRJOBRELATORIO J JOIN QVRART A ON A.CUIDART = J.CRELATORIOAUID WHERE A.NCODART "
            "BETWEEN 1900000101 AND 1900000109) OR CREQIDJOB LIKE 'E2E%'"));
        testsupport::exec(
            QStringLiteral("DELETE FROM QVRART WHERE NCODART BETWEEN 1900000101 AND 1900000109"));
        // Goes last, so that no catalogue row is left holding the ID of a deleted connection.
        testsupport::exec(
            QStringLiteral("DELETE FROM CONEXOES_BI WHERE NOMECONEXAO = 'havrel end to end'"));
    }

    void TearDown() override
    {
        // The client lets go of its connection before the server is killed, and havrel stops
        // before the account service it depends on. googletest also calls TearDown when a fatal
        // assertion has ended the test early.
        client.reset();
        stopProcess(havrel);
        stopProcess(account);
    }

    // The account service, then havrel in its own folder with config.ini beside it.
    void startServices()
    {
        // The port isn't known beforehand: it is taken from a line of the service's output that
        // holds digits only.
        account.start(QStringLiteral(FAKE_ACCOUNT_SERVICE), {QStringLiteral("0")});
        QString accountOutput;
        const QString accountPort
            = waitForLine(account, QRegularExpression(QStringLiteral("^\\d+$")), accountOutput);
        ASSERT_FALSE(accountPort.isEmpty());
        authUrl = QStringLiteral("http://127.0.0.1:%1/").arg(accountPort);

        // Program, library, configuration and output folders all live in the temporary folder, so
        // each test starts with a fresh configuration and no earlier reports.
        const QString binary = dir.filePath(QStringLiteral("havrel"));
        const QString library = QFileInfo(QStringLiteral(BRASSIK_LIBRARY)).fileName();
        ASSERT_TRUE(QFile::copy(QStringLiteral(HAVREL_BINARY), binary));
        ASSERT_TRUE(QFile::copy(QStringLiteral(BRASSIK_LIBRARY), dir.filePath(library)));
        // TConfigManager keeps the path for the whole process, so it must be set anew before the
        // setters below, or they would write to the file of the previous test. All settings must
        // be written before havrel starts.
        TConfigManager::SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
        TConfigManager::EnsureConfigExists();
        // Port 0 lets the system choose a free port, so a port already in use can't break the
        // test. The real one is read from the start-up line.
        TConfigManager::SetApiPort(0);
        TConfigManager::SetDbServer(cluster.host);
        TConfigManager::SetDbPort(cluster.port);
        TConfigManager::SetAuthUrl(authUrl);
        TConfigManager::SetPdfOutputPath(dir.filePath(QStringLiteral("out/pdf")));
        TConfigManager::SetHtmlOutputPath(dir.filePath(QStringLiteral("out/html")));
        TConfigManager::SetCsvOutputPath(dir.filePath(QStringLiteral("out/csv")));

        // Starting from the system's environment keeps PATH and the like. The two registry
        // variables point into the test's folder, so nothing kept there passes from one test to
        // the next.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OSTRIVO_CIPHER_PASSPHRASE"), kPassphrase);
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKLM"), dir.filePath(QStringLiteral("hklm")));
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKCU"), dir.filePath(QStringLiteral("hkcu")));
        // QProcess applies the environment and the working directory when it starts, so both must
        // be set before start.
        havrel.setProcessEnvironment(env);
        havrel.setWorkingDirectory(dir.path());
        havrel.start(binary, {});
        // The pattern follows the program's own spelling, "runing", and must change together with
        // it. No request is sent until this line has appeared.
        const QString line = waitForLine(
            havrel, QRegularExpression(QStringLiteral("^Server is runing on port")), output);
        ASSERT_FALSE(line.isEmpty())
            << output.toStdString() << havrel.readAllStandardError().toStdString();
        // Takes the last word of the line: "Server is runing on port 41234" gives 41234.
        port = line.section(u' ', -1).toInt();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(60, 0);
        anaToken = signIn("ana@example.com", "Ana-Secreta-1");
        brunoToken = signIn("bruno@example.com", "Bruno-Clave-2");
    }

    std::string signIn(const char *email, const char *password)
    {
        auto answer = client->Post(
            "/v1/auth", json {{"email", email}, {"password", password}}.dump(), "application/json");
        // No answer and a refusal both give an empty token, which the tests can check. An answer
        // of 200 without a token makes at throw instead.
        if (!answer || answer->status != 200)
            return {};
        return json::parse(answer->body).at("token").get<std::string>();
    }

    httplib::Headers as(const std::string &token) const { return {{"X-Session-Token", token}}; }

    httplib::Result request(const std::string &token, const json &body)
    {
        return client->Post("/v1/reports/", as(token), body.dump(), "application/json");
    }

    static json demoRequest(const char *format)
    {
        // The names differ in letter case from those in the report's description, Ejercicio and
        // MONTOMINIMO, so each accepted run also shows that case doesn't matter. The values 2025
        // and 200000 are repeated in the query that counts the expected CSV rows; change them
        // together.
        return json {{"report_id", kCode},
                     {"format", format},
                     {"filters", json::array({{{"name", "ejercicio"}, {"value", 2025}}})},
                     {"params", json::array({{{"name", "MontoMinimo"}, {"value", 200000}}})}};
    }

    // Polls the job until it leaves "processing"; the last status answer.
    json poll(const std::string &token, const std::string &id)
    {
        // When the 60 seconds run out, the last body still says "processing" and the caller's
        // check fails on it. An error body has no status, so value gives an empty text and the
        // loop ends at once. If not even the first request is answered, the result is a null JSON
        // value.
        QDeadlineTimer deadline(60000);
        json body;
        while (!deadline.hasExpired()) {
            auto answer = client->Get("/v1/reports/" + id, as(token));
            if (!answer)
                break;
            body = json::parse(answer->body);
            if (body.value("status", "") != "processing")
                break;
            QThread::msleep(50);
        }
        return body;
    }

    static inline testsupport::Cluster cluster;
    static inline int connection = 0;
    // Declared ahead of the processes: members are destroyed in reverse order, so the folder is
    // removed after them.
    QTemporaryDir dir;
    QProcess account;
    QProcess havrel;
    // Collects havrel's output over several waits, so that lines printed while a test was busy
    // with requests can still be counted at the end.
    QString output;
    QString authUrl;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
    std::string anaToken;
    std::string brunoToken;
};

TEST_F(HavrelEndToEnd, ReportsInEveryFormatAreFollowedToCompletedAndDownloaded)
{
    startServices();
    // A fatal assertion inside startServices leaves that method but not the test. An empty token
    // reveals this, as well as a refused sign-in.
    ASSERT_FALSE(anaToken.empty());
    struct Case
    {
        const char *format;
        const char *contentType;
    };
    // HTML is in capitals to show that the format is read in any letter case; the file name below
    // still ends in ".html".
    for (const Case &c :
         {Case {"pdf", "application/pdf"}, Case {"HTML", "text/html"}, Case {"csv", "text/csv"}}) {
        SCOPED_TRACE(c.format);
        auto accepted = request(anaToken, demoRequest(c.format));
        ASSERT_TRUE(accepted);
        ASSERT_EQ(accepted->status, 202) << accepted->body;
        const json body = json::parse(accepted->body);
        const std::string id = body.at("report_request_id");
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                        .match(QString::fromStdString(id))
                        .hasMatch());
        // ordered_json keeps the keys in the order they are written, so comparing the dumped text
        // checks the order of the fields as well as their values.
        EXPECT_EQ(accepted->body,
                  json({{"report_request_id", id},
                        {"status", "processing"},
                        {"message", "Report request accepted and is being processed."}})
                      .dump());

        const json done = poll(anaToken, id);
        ASSERT_EQ(done.value("status", ""), "completed") << done.dump();
        // The time of generation can't be known beforehand, so the whole body can't be compared;
        // the keys and their order are checked instead, then the values one by one.
        std::vector<std::string> keys;
        for (const auto &item : done.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys,
                  (std::vector<std::string> {"report_request_id", "status", "message",
                                             "generated_at", "result_url"}));
        const std::string url = done.at("result_url");
        const std::string path = "/v1/reports/download/" + id;
        EXPECT_EQ(url, "http://localhost:" + std::to_string(port) + path);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                .match(QString::fromStdString(done.at("generated_at")))
                .hasMatch());

        auto file = client->Get(path, as(anaToken));
        ASSERT_TRUE(file);
        ASSERT_EQ(file->status, 200) << file->body;
        EXPECT_EQ(file->get_header_value("Content-Type"), c.contentType);
        const std::string extension = QString::fromLatin1(c.format).toLower().toStdString();
        EXPECT_EQ(file->get_header_value("Content-Disposition"),
                  "inline; filename=\"" + id + "." + extension + "\"");
        const QString text = extension == "pdf"
            ? pdfText(QByteArray::fromStdString(file->body))
            : QString::fromUtf8(QByteArray::fromStdString(file->body));
        EXPECT_TRUE(text.contains(QStringLiteral("Total general: ")));
        EXPECT_TRUE(text.contains(QStringLiteral("Total regi")));
        EXPECT_TRUE(text.contains(QStringLiteral("NORTE")));
        if (extension == "csv") {
            // The expected number comes from the database, with the year and minimum of
            // demoRequest, so it holds when the demo data changes. In the file, a row is
            // recognised by a 2025 date followed by the separator, such as "15/03/2025;".
            const qint64 rows
                = testsupport::scalar(
                      QStringLiteral(
                          "SELECT COUNT(*) FROM DEMO_VENTAS WHERE EXTRACT(YEAR FROM FECHA) "
                          "= 2025 AND TOTAL >= 200000"))
                      .toInt64();
            EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/2025;"))), rows);
        }
    }
    // The console program's two lines for each run; the last may follow the status answer.
    const QString finished = QStringLiteral("Finalizado o relatório: %1. Tempo de processamento "
                                            "(em segundos): ")
                                 .arg(kCode);
    // The body is empty because waitForLine itself adds to output. The loop ends at three lines,
    // or when 10 seconds bring no further one.
    while (output.count(finished) < 3
           && !waitForLine(havrel, QRegularExpression(QStringLiteral("^Finalizado")), output, 10000)
                   .isEmpty()) { }
    EXPECT_EQ(output.count(QRegularExpression(
                  QStringLiteral("Processando o relatório: %1\\. Início em: \\d\\d/\\d\\d/\\d{4} ")
                      .arg(kCode))),
              3)
        << output.toStdString();
    // One line for each of the three formats; a job that ran twice would make it four.
    EXPECT_EQ(output.count(finished), 3);
}

TEST_F(HavrelEndToEnd, ErrorStatusesCarryTheirExactBodies)
{
    startServices();
    struct Case
    {
        const char *name;
        std::string method, path, token, body;
        int status;
        std::string answer;
    };
    const std::string ana = anaToken;
    const std::string missing = std::to_string(kMissingCode);
    // The token is checked before anything else: X is no job, yet the second and third cases get
    // 401 and not 404. Among the bad report requests, the unknown format is the one answered with
    // 500 instead of 400.
    const Case cases[] = {
        {"no token", "GET", "/v1/reports/", "", "", 401,
         R"({"code":401,"message":"Session token not provided"})"},
        {"blank token", "GET", "/v1/reports/X", "   ", "", 401,
         R"({"code":401,"message":"Session token not provided"})"},
        {"refused token", "DELETE", "/v1/reports/X", "no-such-session", "", 401,
         R"({"code":401,"message":"Invalid token"})"},
        {"code 0", "POST", "/v1/reports/", ana, R"({"report_id": 0})", 400,
         R"({"error":"ID do relatório deve ser maior que zero. Valor recebido: 0"})"},
        {"not json", "POST", "/v1/reports/", ana, "report please", 400,
         R"({"error":"Invalid JSON format in the request."})"},
        {"no report_id", "POST", "/v1/reports/", ana, R"({"format": "pdf"})", 400,
         R"({"error":"Missing required parameter: report_id."})"},
        {"no catalogue row", "POST", "/v1/reports/", ana, R"({"report_id": )" + missing + "}", 400,
         R"({"error":"Report not found for the article code )" + missing + R"("})"},
        {"grid report", "POST", "/v1/reports/", ana,
         R"({"report_id": )" + std::to_string(kGridCode) + "}", 400,
         R"({"error":"The report type is not valid. Type found: rtDinamico"})"},
        {"unknown format", "POST", "/v1/reports/", ana,
         R"({"report_id": )" + std::to_string(kCode) + R"(, "format": "xls"})", 500,
         R"({"error":"Internal server error: Invalid export format: xls"})"},
        {"unknown job", "GET", "/v1/reports/E2E0", ana, "", 404,
         R"({"error":"Report job not found."})"},
        {"unknown download", "GET", "/v1/reports/download/E2E0", ana, "", 404,
         R"({"error":"Report job not found."})"},
        {"unknown cancel", "DELETE", "/v1/reports/E2E0", ana, "", 404,
         R"({"error":"Unable to cancel report with ID E2E0."})"},
        {"info letters", "GET", "/v1/reports/info/abc", ana, "", 400,
         R"({"error":"Invalid report code provided."})"},
        {"info unknown", "GET", "/v1/reports/info/" + missing, ana, "", 404,
         R"({"error":"Report not found."})"},
        {"no preview route", "POST", "/v1/preview", ana, "{}", 404, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers;
        // An empty token leaves the header out altogether, so "no token" tests a missing header
        // and "blank token" one that holds only spaces.
        if (!c.token.empty())
            headers.emplace("X-Session-Token", c.token);
        // Whatever is neither GET nor POST is sent as DELETE, so a case with another method needs
        // a branch of its own.
        httplib::Result answer = c.method == "GET" ? client->Get(c.path, headers)
            : c.method == "POST" ? client->Post(c.path, headers, c.body, "application/json")
                                 : client->Delete(c.path, headers, c.body, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (!c.answer.empty())
            EXPECT_EQ(answer->body, c.answer);
    }
    // Nothing refused was recorded.
    EXPECT_EQ(testsupport::scalar(QStringLiteral("SELECT COUNT(*) FROM QVRJOBRELATORIO WHERE "
                                                 "CRELATORIOAUID = :U AND DTHRSOLICITACAO > "
                                                 "now() - interval '1 minute' AND "
                                                 "CPARAMETROSJSON = '[]' AND CFILTROSJSON = '[]'"),
                                  {{QStringLiteral("U"), kDemoUid}})
                  .toInt64(),
              0);
}

TEST_F(HavrelEndToEnd, AFailedRunIsReportedByItsStatus)
{
    startServices();
    // Parameters are checked when the job runs, not when it is accepted: this request lacks a
    // required one and still gets 202. The failure shows only in the job's status.
    auto accepted = request(anaToken, json {{"report_id", kCode}, {"format", "pdf"}});
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->status, 202);
    const json done = poll(anaToken, json::parse(accepted->body).at("report_request_id"));
    // The id is copied from the answer itself, so everything else can be compared exactly,
    // including that a failed job offers no result_url.
    EXPECT_EQ(done.dump(),
              json({{"report_request_id", done.at("report_request_id")},
                    {"status", "error"},
                    {"message", "There was an error processing the report."},
                    {"error_details",
                     "EXCEPTION - Step: Validando parâmetros, Class: EParametroRelatorioInvalido, "
                     "Message: Required parameters not provided: montominimo"}})
                  .dump());
}

TEST_F(HavrelEndToEnd, AnotherAccountsJobIsNotFound)
{
    startServices();
    ASSERT_FALSE(brunoToken.empty());
    auto accepted = request(anaToken, demoRequest("pdf"));
    ASSERT_TRUE(accepted);
    const std::string id = json::parse(accepted->body).at("report_request_id");
    // The job must be complete first; otherwise the 404 for the download could simply mean that
    // there is no file yet.
    ASSERT_EQ(poll(anaToken, id).value("status", ""), "completed");

    // The three answers equal those for an id that doesn't exist, so bruno can't learn from them
    // that the job is there.
    auto status = client->Get("/v1/reports/" + id, as(brunoToken));
    EXPECT_EQ(status->status, 404);
    EXPECT_EQ(status->body, R"({"error":"Report job not found."})");
    auto file = client->Get("/v1/reports/download/" + id, as(brunoToken));
    EXPECT_EQ(file->status, 404);
    EXPECT_EQ(file->body, R"({"error":"Report job not found."})");
    auto cancel = client->Delete("/v1/reports/" + id, as(brunoToken));
    EXPECT_EQ(cancel->status, 404);
    EXPECT_EQ(cancel->body, R"({"error":"Unable to cancel report with ID )" + id + R"(."})");
}

TEST_F(HavrelEndToEnd, CancellingAProcessingJobWithANegativeReportCode)
{
    startServices();
    // Nothing works on a row inserted by hand, so it stays "processing" until the test cancels it;
    // a real job could finish before the DELETE arrives.
    testsupport::exec(
        QStringLiteral("INSERT INTO QVRJOBRELATORIO (NIDJOB, CREQIDJOB, CRELATORIOAUID, "
                       "CSTATUSJOB, DTHRSOLICITACAO, CUSUARIOSOLICITANTE) VALUES "
                       "(nextval('GEN_QVRJOBRELATORIO'), 'E2ECANCEL', :U, 'processing', now(), "
                       ":USER)"),
        {{QStringLiteral("U"), kDemoUid}, {QStringLiteral("USER"), QString::fromLatin1(kAnaUser)}});
    // The job is chosen by the path alone. The -5 in the body, which is no valid report code, must
    // not stand in the way.
    auto cancel = client->Delete("/v1/reports/E2ECANCEL", as(anaToken), R"({"report_id": -5})",
                                 "application/json");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->status, 200);
    EXPECT_EQ(cancel->body, R"({"message":"Report generation cancellation requested."})");
    auto status = client->Get("/v1/reports/E2ECANCEL", as(anaToken));
    EXPECT_EQ(status->body,
              R"({"report_request_id":"E2ECANCEL","status":"cancelled",)"
              R"("message":"The report generation was cancelled."})");
    // A cancelled job can't be cancelled again, and the answer is the one for an unknown id.
    auto again = client->Delete("/v1/reports/E2ECANCEL", as(anaToken));
    EXPECT_EQ(again->status, 404);
    EXPECT_EQ(again->body, R"({"error":"Unable to cancel report with ID E2ECANCEL."})");
}

TEST_F(HavrelEndToEnd, CatalogueListAndReportDescription)
{
    startServices();
    // Counted in the database because the catalogue may hold other reports. The type condition
    // leaves out this suite's own grid row.
    const qint64 total
        = testsupport::scalar(
              QStringLiteral("SELECT COUNT(*) FROM QVRART WHERE CTIPOART = 'rtFRRelatorio'"))
              .toInt64();
    // With one report to a page, hasNextPage can be true only if there are at least two.
    ASSERT_GE(total, 2);
    auto first = client->Get("/v1/reports/?page=0&limit=1", as(anaToken));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "application/json; charset=UTF-8");
    const json page = json::parse(first->body);
    EXPECT_EQ(page.at("data").size(), 1u);
    // Page 0 was asked for and is answered as page 1, with no previous page. At one item a page,
    // the number of pages equals the number of items.
    EXPECT_EQ(page.at("pagination").dump(),
              json({{"currentPage", 1},
                    {"perPage", 1},
                    {"totalItems", total},
                    {"totalPages", total},
                    {"hasNextPage", true},
                    {"hasPreviousPage", false}})
                  .dump());
    // Far beyond the last page, with an offset no 32-bit number holds: an empty page.
    auto far = client->Get("/v1/reports/?page=2147483647&limit=2147483647", as(anaToken));
    // An offset of (page - 1) * limit comes to about 4.6e18 here, which a signed 64-bit number
    // still holds. A page past the end is no error: the answer is 200 with an empty list.
    EXPECT_EQ(far->status, 200);
    EXPECT_EQ(json::parse(far->body).at("data").size(), 0u);

    auto info = client->Get("/v1/reports/info/" + std::to_string(kCode), as(anaToken));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    // The name is the CDESCART written in the set-up. A missing default is sent as null, not left
    // out, and accented letters go out as plain UTF-8, which is also how dump writes them.
    EXPECT_EQ(
        info->body,
        json({{"code", kCode},
              {"name", "Ventas por región"},
              {"filters",
               json::array({{{"name", "Ejercicio"},
                             {"description", "Año de las ventas"},
                             {"required", true},
                             {"default_value", nullptr}},
                            {{"name", "Region"},
                             {"description", "Región (CENTRO, ESTE, NORTE, OESTE o SUR)"},
                             {"required", false},
                             {"default_value", nullptr}}})},
              {"parameters", json::array({{{"name", "MONTOMINIMO"}, {"default_value", nullptr}}})}})
            .dump());
}

TEST_F(HavrelEndToEnd, TheAccountServiceDownRefusesTokensAndHidesItsAddress)
{
    startServices();
    stopProcess(account);
    auto signIn = client->Post("/v1/auth", R"({"email":"ana@example.com","password":"x"})",
                               "application/json");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->status, 500);
    // Both forms are looked for, since a text that names the host without the rest of the URL
    // would pass the first check alone.
    EXPECT_EQ(signIn->body.find(authUrl.toStdString()), std::string::npos) << signIn->body;
    EXPECT_EQ(signIn->body.find("127.0.0.1"), std::string::npos) << signIn->body;

    // This token was issued while the account service was running. It is refused now because it
    // can't be checked, and the client sees an ordinary 401, not a server error.
    auto list = client->Get("/v1/reports/", as(anaToken));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 401);
    EXPECT_EQ(list->body, R"({"code":401,"message":"Invalid token"})");
}

TEST_F(HavrelEndToEnd, JobsADeadProcessLeftProcessingAreFinishedAtStartUp)
{
    // Keeps the part before the first colon of this process's own id and replaces the rest:
    // "X:4321:77" would become "X:999999:1".
    const QString dead
        = service::InstanciaAtual().section(u':', 0, 0) + QStringLiteral(":999999:1");
    // The rows must be there before startServices, since abandoned jobs are dealt with as havrel
    // starts. They name no report, so cleanUp finds them by their prefix alone.
    for (const auto &[id, instance] :
         {std::pair {QStringLiteral("E2EDEAD"), dead},
          std::pair {QStringLiteral("E2ELIVE"), service::InstanciaAtual()}}) {
        testsupport::exec(
            QStringLiteral("INSERT INTO QVRJOBRELATORIO (NIDJOB, CREQIDJOB, CSTATUSJOB, "
                           "DTHRSOLICITACAO, CUSUARIOSOLICITANTE) VALUES "
                           "(nextval('GEN_QVRJOBRELATORIO'), :ID, 'processing', now(), :U)"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("U"), QString::fromLatin1(kAnaUser)}});
        testsupport::exec(QStringLiteral("INSERT INTO QVRJOBINSTANCIA VALUES (:ID, :I)"),
                          {{QStringLiteral("ID"), id}, {QStringLiteral("I"), instance}});
    }
    startServices();
    auto dead_ = client->Get("/v1/reports/E2EDEAD", as(anaToken));
    EXPECT_EQ(json::parse(dead_->body).value("status", ""), "error");
    EXPECT_EQ(json::parse(dead_->body).value("error_details", ""),
              service::MensagemJobInterrompido);
    // A job of a process that still runs (this test) is left alone.
    auto live = client->Get("/v1/reports/E2ELIVE", as(anaToken));
    // Without this check, a start-up that ended every "processing" job would pass too, and it
    // would break the jobs of another running process on the same database.
    EXPECT_EQ(json::parse(live->body).value("status", ""), "processing");
}

} // namespace
