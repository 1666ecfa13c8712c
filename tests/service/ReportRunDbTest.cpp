// The background run of a report request on the test cluster: the demo report's stored
// definition run headless through the report engine, exported, and the job row finished in
// every outcome with the exact step and text.

#include "core/Ostrivo/UBICamposTipo.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/render/UBIFastReportBase.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "core/Ostrivo/storage/UBIListaBackend.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/URotinasTessamo.h"
#include "platform/report/Report.h"
#include "platform/sql/ConnectionDefinition.h"
#include "service/Controllers/ReportsController.h"
#include "service/Repositories/RepositorioRelatorio.h"
#include "service/Services/ReportService.h"

#include "support/ClusterDb.h"

#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace service;
using platform::rtl::Variant;

namespace {

const QString kBI = QStringLiteral("BI");
// Every job of this suite is recorded under this name, and cleanUp finds the job rows by it.
const QString kUser = QStringLiteral("run-test-user");
const QString kPassphrase = QStringLiteral("report run test");
// This report is already stored on the cluster. The suite only adds catalogue rows that point to
// it and must not delete the report itself.
const QString kDemoUid = QStringLiteral("5E1A7C3B9D2F4E6A8B0C1D2E3F4A5B6C");
// Codes from this one to kDemoCode + 9 are reserved for the suite and deleted by cleanUp as a
// range. A new code has to stay within it, at most 1900000010, which is itself used as the code
// without a catalogue row.
constexpr int kDemoCode = 1900000001; // the demo report, on this test's own connection row
constexpr int kBrokenCode = 1900000002; // a report whose one query never opens
constexpr int kChainCode = 1900000003; // two queries, the first fed by the second
constexpr int kUnreachableCode = 1900000004; // the demo report on a connection nobody answers
const QString kBrokenUid = QStringLiteral("19000000000000000000000000000B02");
const QString kChainUid = QStringLiteral("19000000000000000000000000000C03");

// A QGuiApplication is needed, not a QCoreApplication, because Qt's fonts and text measuring
// depend on it.
OSTRIVO_TEST_APP(QGuiApplication, "service_run_db_tests", [] { ostrivo::RegisterReportClasses(); });

QString pdfText(const QString &path)
{
    QProcess p;
    // "-layout" keeps what stands side by side on the page on one text line, so label and value
    // can be searched as one string; the final "-" sends the text to standard output. If the tool
    // fails the result is empty, so a check that some text is absent needs a companion check that
    // other text is present.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns -1 when no "Pages:" line is found, which fails the check for more than one page.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // "Pages:" is six characters long, so "Pages:   12" leaves "   12", trimmed to 12.
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The "Filtros" data set's rows as "Descricao=<field>".
QStringList filtrosRows(ostrivo::TFBIFastReportBase &runner, QStringView field)
{
    // A missing data set comes back as a one-line list, so the caller's comparison fails with a
    // readable text instead of a null access.
    rpt::DataSet *filtros = runner.frxReport1().dataSets().find(QStringLiteral("Filtros"));
    if (!filtros)
        return {QStringLiteral("no Filtros data set")};
    QStringList rows;
    for (filtros->first(); !filtros->eof(); filtros->next())
        rows << filtros->value(filtros->indexOf(u"Descricao")).toString() + u'='
                + filtros->value(filtros->indexOf(field)).toString();
    return rows;
}

// A definition stored as revision 1 of its UID, with a catalogue row on `connection`.
void storeReport(ostrivo::TBIReport &report, int code, int connection)
{
    // Earlier revisions go first, because the insert below uses the fixed revision number 1. The
    // BIRELAT row, in contrast, is kept if it already exists.
    testsupport::exec(QStringLiteral("DELETE FROM BIREVRE WHERE UIDRELAT = :U"),
                      {{QStringLiteral("U"), report.UID()}});
    testsupport::exec(QStringLiteral("INSERT INTO BIRELAT (UIDRELAT, CDESCRELAT, CSITURELAT, "
                                     "NTIPORELAT) VALUES (:U, 'test', 'A', 1) "
                                     "ON CONFLICT (UIDRELAT) DO NOTHING"),
                      {{QStringLiteral("U"), report.UID()}});
    testsupport::exec(
        QStringLiteral("INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, CAUTOREVRE, DDATAREVRE, "
                       "CHISTREVRE, NCODARQ, BRELAREVRE) VALUES (:U, 1, 'test', "
                       "CURRENT_TIMESTAMP, 'test', 0, :B)"),
        {{QStringLiteral("U"), report.UID()},
         {QStringLiteral("B"), ostrivo::ReportToStoredText(report)}});
    // There is no conflict clause here: the code must be free, which cleanUp ensures before the
    // suite stores anything.
    testsupport::exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, CTIPOART, CDESCART, "
                                     "NIDCONEXAO) VALUES (:C, :U, 'rtFRRelatorio', 'test', :N)"),
                      {{QStringLiteral("C"), code},
                       {QStringLiteral("U"), report.UID()},
                       {QStringLiteral("N"), connection}});
}

// Prints one "Valor <V>" line for each row of the data set. "Primeira" and "V" must match the
// query name and column of both reports that use this layout.
const char *const kTinyLayout = R"(<ReportLayout Version="1">
  <Page Name="Page1">
    <MasterData Name="MasterData1" Height="18" DataSet="Primeira">
      <Memo Name="Memo1" Width="300" Height="18"><Text>Valor [Primeira."V"]</Text></Memo>
    </MasterData>
  </Page>
</ReportLayout>
)";

// The connections and stored reports are set up once for the suite and shared by all its tests. A
// single test may add rows of its own but must leave these as they are.
class ReportRunDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cluster = testsupport::requireCluster();
        platform::sql::DefinitionRegistry::instance().clear();
        testsupport::registerClusterDefinition(kBI, QStringLiteral("bi"), 40);
        // insertConnection encrypts the stored password with the same passphrase, so the two must
        // agree for a run to be able to log in with the stored connection.
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", kPassphrase.toUtf8());
        outputs = std::make_unique<QTemporaryDir>();
        framework::TConfigManager::SetConfigFilePath(outputs->filePath("config.ini"));
        framework::TConfigManager::EnsureConfigExists();
        // Three different folders, so that a file written to the folder of another format is
        // noticed.
        framework::TConfigManager::SetPdfOutputPath(outputs->filePath("pdf"));
        framework::TConfigManager::SetHtmlOutputPath(outputs->filePath("html"));
        framework::TConfigManager::SetCsvOutputPath(outputs->filePath("csv"));

        // Removes what an interrupted earlier run may have left. It has to come before the
        // inserts, since its range of codes covers the rows added below.
        cleanUp();
        connection = insertConnection(cluster.port);
        unreachable = insertConnection(1); // nothing listens on port 1
        testsupport::exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, CTIPOART, "
                                         "CDESCART, NIDCONEXAO) VALUES (:C, :U, "
                                         "'rtFRRelatorio', 'Ventas por región', :N)"),
                          {{QStringLiteral("C"), kDemoCode},
                           {QStringLiteral("U"), kDemoUid},
                           {QStringLiteral("N"), connection}});
        // The same report UID under a second code; only the connection differs, so a failure of
        // this code comes from the connection and not from the report.
        testsupport::exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, CTIPOART, "
                                         "CDESCART, NIDCONEXAO) VALUES (:C, :U, "
                                         "'rtFRRelatorio', 'Ventas por región', :N)"),
                          {{QStringLiteral("C"), kUnreachableCode},
                           {QStringLiteral("U"), kDemoUid},
                           {QStringLiteral("N"), unreachable}});

        // The definition itself is complete, with type, query and layout; only the table it
        // selects from does not exist.
        ostrivo::TBIReport broken;
        broken.SetUID(kBrokenUid);
        broken.Configs()->SetTipo(ostrivo::rtFRRelatorio);
        broken.GetMainQuerie()->SetNome(QStringLiteral("Primeira"));
        broken.GetMainQuerie()->SQL()->SetText(QStringLiteral("SELECT V FROM NO_SUCH_TABLE"));
        broken.FastReportStream = QString::fromLatin1(kTinyLayout);
        storeReport(broken, kBrokenCode, connection);

        // "Primeira" takes :LIMITE from the current row of "Segunda", listed after it.
        ostrivo::TBIReport chain;
        chain.SetUID(kChainUid);
        chain.Configs()->SetTipo(ostrivo::rtFRRelatorio);
        chain.GetMainQuerie()->SetNome(QStringLiteral("Primeira"));
        // The series offers 1 to 10 and the limit cuts it: with LIMITE = 3 the rows are 1, 2 and
        // 3.
        chain.GetMainQuerie()->SQL()->SetText(QStringLiteral(
            "SELECT G AS V FROM generate_series(1, 10) G WHERE G <= :LIMITE ORDER BY G"));
        // The caption and the number format are given here, in the report definition;
        // FieldsTakeLabelAndFormatFromTheReportQuery expects them on the opened field.
        auto *valor = chain.GetMainQuerie()->Campos()->AddCampo(QStringLiteral("V"));
        valor->SetCaption(QStringLiteral("Valor"));
        valor->SetTipoCampo(std::make_unique<ostrivo::TBICamposTipo>(ostrivo::tcNumero, true));
        // The cast relies on the type set just above: tcNumero is what makes the options object
        // the one for numbers. Changing the type means changing the cast.
        static_cast<ostrivo::TBICamposTipoOpcoesNumero *>(valor->TipoCampo()->Opcoes())
            ->DisplayFormat
            = QStringLiteral("#,##0.00");
        // Added after the main query on purpose, so that the listed order is the reverse of the
        // order in which the queries can open.
        auto *segunda = chain.Queries()->AddQuerie()->Querie();
        segunda->SetNome(QStringLiteral("Segunda"));
        segunda->SQL()->SetText(QStringLiteral("SELECT 3 AS LIMITE"));
        // This variable is the link between the two queries: :LIMITE in "Primeira" takes its value
        // from the column LIMITE of "Segunda".
        auto *limite = chain.Variaveis()->AdicionaVariavel(QStringLiteral("LIMITE"));
        limite->OrigemDosDados = ostrivo::voQueries;
        limite->SetQuerie(QStringLiteral("Segunda"));
        limite->SetQuerieCampo(QStringLiteral("LIMITE"));
        chain.FastReportStream = QString::fromLatin1(kTinyLayout);
        storeReport(chain, kChainCode, connection);
    }

    // The database is shared and outlives the process, so the rows are removed explicitly;
    // resetting the directory deletes the exported files.
    static void TearDownTestSuite()
    {
        cleanUp();
        outputs.reset();
    }

    // Runs both before and after the suite, so it must work when there is nothing to delete. Each
    // statement is limited to the suite's own user, codes, UIDs or connection name.
    static void cleanUp()
    {
        testsupport::exec(
            QStringLiteral("DELETE FROM QVRJOBRELATORIO WHERE CUSUARIOSOLICITANTE = :U"),
            {{QStringLiteral("U"), kUser}});
        testsupport::exec(QStringLiteral("DELETE FROM QVRART WHERE NCODART BETWEEN :A AND :B"),
                          {{QStringLiteral("A"), kDemoCode}, {QStringLiteral("B"), kDemoCode + 9}});
        // Revisions are deleted before the reports they belong to. The demo report's UID is not in
        // the list, so its definition stays.
        for (const QString &table : {QStringLiteral("BIREVRE"), QStringLiteral("BIRELAT")})
            testsupport::exec(
                QStringLiteral("DELETE FROM %1 WHERE UIDRELAT IN (:A, :B)").arg(table),
                {{QStringLiteral("A"), kBrokenUid}, {QStringLiteral("B"), kChainUid}});
        testsupport::exec(
            QStringLiteral("DELETE FROM CONEXOES_BI WHERE NOMECONEXAO = 'report run test'"));
    }

    // Returns the ID the database assigned. It differs from run to run, so the tests build the
    // "REMOTO<ID>" names from it rather than from a literal.
    static int insertConnection(int port)
    {
        auto c = platform::sql::Connection::open(kBI);
        auto cursor = c.query(
            QStringLiteral("INSERT INTO CONEXOES_BI (NOMECONEXAO, TIPOBANCO, HOST, PORTA, "
                           "BANCOSCHEMA, USUARIO, SENHA, PADRAO) VALUES ('report run test', "
                           "'PostgreSQL', '127.0.0.1', :P, 'bi', :US, :S, 0) RETURNING ID"),
            {{QStringLiteral("P"), port},
             {QStringLiteral("US"), cluster.user},
             {QStringLiteral("S"), framework::Encrypt(cluster.password, kPassphrase)}});
        // The RETURNING row has to be fetched before its field can be read.
        cursor.next();
        return cursor.field(0).asInteger();
    }

    // A request recorded as a job, then run on this thread.
    struct Outcome
    {
        QString status, folder, fileName, error;
    };
    // Goes through the same two steps for every format and failure, and reports what the job row
    // says afterwards. A failed run is therefore seen as status and error text, not as an
    // exception.
    Outcome run(int code, const TListKeyValue &filters, const TListKeyValue &params,
                TReportExportFormat format = TReportExportFormat::rfPDF)
    {
        TSolicitacaoRelatorio request;
        request.IDRelatorio = code;
        request.Filtros = filters;
        request.Parametros = params;
        request.ExportFormat = format;
        // The job row has to exist first: the id returned here is the one the run finishes and the
        // one the query below looks for.
        request.ReportRequestID = TReportService(kBI).CriarRelatorio(request, kUser);
        TReportsController::ProcessarRelatorio(request);
        auto c = platform::sql::Connection::open(kBI);
        auto cursor = c.query(QStringLiteral("SELECT CSTATUSJOB, CDIRETORIOARQUIVO, CNOMEARQUIVO, "
                                             "CMENSAGEMERRO FROM QVRJOBRELATORIO WHERE "
                                             "CREQIDJOB = :ID"),
                              {{QStringLiteral("ID"), request.ReportRequestID}});
        EXPECT_TRUE(cursor.next());
        // Kept because exported files are named after it. The next run overwrites it, so a test
        // that runs twice checks the first file name before starting the second.
        lastRequestId = request.ReportRequestID;
        return {cursor.field(0).asString(), cursor.field(1).asString(), cursor.field(2).asString(),
                cursor.field(3).asString()};
    }

    // Takes a Variant so that tests can send the year as a floating-point number or as an integer;
    // both are expected to work.
    static TListKeyValue year(const Variant &value)
    {
        return {{QStringLiteral("EJERCICIO"), value}};
    }
    static TListKeyValue minimum(double value)
    {
        return {{QStringLiteral("montominimo"), Variant(value)}};
    }

    static inline testsupport::Cluster cluster;
    static inline std::unique_ptr<QTemporaryDir> outputs;
    // Zero until SetUpTestSuite has stored the database's IDs.
    static inline int connection = 0;
    static inline int unreachable = 0;
    QString lastRequestId;
};

TEST_F(ReportRunDb, DemoReportBecomesAPdfNamedByTheRequestId)
{
    // Users' stored viewer settings, default rows included: a headless run reads none and
    // writes none.
    const QString configs = QStringLiteral(
        "SELECT COUNT(*) || ':' || md5(COALESCE(string_agg(C::TEXT, '|' ORDER BY C::TEXT), '')) "
        "FROM BICFGUS C");
    // Row count and hash together are a fingerprint of the table. The ORDER BY makes it
    // independent of the order in which rows are read, and COALESCE gives an empty table a value
    // too.
    const QString configsBefore = testsupport::scalar(configs).toString();
    // The result is judged only after the settings are compared, so a failed run that had written
    // settings would be noticed as well.
    const Outcome done = run(kDemoCode, year(Variant(2025.0)), minimum(100000.0));
    EXPECT_EQ(testsupport::scalar(configs).toString(), configsBefore);
    ASSERT_EQ(done.status, QStringLiteral("completed")) << done.error.toStdString();
    EXPECT_EQ(done.folder, outputs->filePath("pdf"));
    EXPECT_EQ(done.fileName, lastRequestId + QStringLiteral(".pdf"));

    const QString path = done.folder + u'/' + done.fileName;
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Ventas por región")))
        << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ejercicio 2025")));
    // Every row of 2025 at or above the minimum, and nothing of 2024.
    const QString where = QStringLiteral(
        " FROM DEMO_VENTAS WHERE EXTRACT(YEAR FROM FECHA) = 2025 AND TOTAL >= 100000");
    const qint64 rows = testsupport::scalar(QStringLiteral("SELECT COUNT(*)") + where).toInt64();
    // Dates of the detail rows end in "/2025", while headings such as "Ejercicio 2025" or "enero
    // 2025" have no slash, so the count equals the number of sales printed.
    EXPECT_EQ(text.count(QStringLiteral("/2025")), rows);
    // Grouped by region and month, with a subtotal per month, a total per region and the grand
    // total (amounts as "#,##0.00" with "," as the decimal separator).
    const auto amount = [](double value) {
        // The German locale writes thousands with "." and decimals with ",": 1234567.8 becomes
        // "1.234.567,80".
        return QLocale(QLocale::German).toString(value, 'f', 2);
    };
    // The expected counts and sums are computed by the database with the same conditions as the
    // report, so the test does not depend on fixed demo amounts.
    const qint64 norte = testsupport::scalar(QStringLiteral("SELECT COUNT(*)") + where
                                             + QStringLiteral(" AND REGION = 'NORTE'"))
                             .toInt64();
    const double totalNorte = testsupport::scalar(QStringLiteral("SELECT SUM(TOTAL)::FLOAT8")
                                                  + where + QStringLiteral(" AND REGION = 'NORTE'"))
                                  .toDouble();
    const double total
        = testsupport::scalar(QStringLiteral("SELECT SUM(TOTAL)::FLOAT8") + where).toDouble();
    EXPECT_TRUE(text.contains(QStringLiteral("Región NORTE")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total región NORTE: %1 ventas").arg(norte)));
    EXPECT_TRUE(text.contains(amount(totalNorte))) << amount(totalNorte).toStdString();
    // One total for each of the five regions. The trailing space is part of the label, so only the
    // total lines are counted.
    EXPECT_EQ(text.count(QStringLiteral("Total región ")), 5);
    // Five regions with twelve months each give 60 subtotals, which requires the demo data to hold
    // a sale of at least 100000 in each region and month.
    EXPECT_EQ(text.count(QStringLiteral("Subtotal ")), 5 * 12);
    EXPECT_TRUE(text.contains(QStringLiteral("Subtotal enero 2025: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total general: %1 ventas").arg(rows)));
    EXPECT_TRUE(text.contains(amount(total))) << amount(total).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("/2024")));
    const int pages = pdfPages(path);
    EXPECT_GT(pages, 1);
    // Both %1 are replaced by the same number, so with 7 pages it looks for "Página 7 de 7". That
    // is the footer of the last page, and it is right only if the total is known when the pages
    // are written.
    EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
}

TEST_F(ReportRunDb, FilterNamesMatchWithoutRegardToCaseAndTextFiltersNarrowTheRows)
{
    TListKeyValue filters = year(Variant::fromInteger(2024));
    // Both the name and the value are in lower case, while the report has "Region" and the data
    // "NORTE"; the filter must match all the same.
    filters.push_back({QStringLiteral("region"), Variant(QStringLiteral("norte"))});
    // A minimum of 0 keeps the amount from hiding rows, so CENTRO can be missing only because of
    // the region filter.
    const Outcome done = run(kDemoCode, filters, minimum(0));
    ASSERT_EQ(done.status, QStringLiteral("completed")) << done.error.toStdString();
    const QString text = pdfText(done.folder + u'/' + done.fileName);
    EXPECT_TRUE(text.contains(QStringLiteral("NORTE")));
    EXPECT_FALSE(text.contains(QStringLiteral("CENTRO")));
}

TEST_F(ReportRunDb, EveryFailureEndsTheJobAsErrorWithItsStepAndText)
{
    // One row per way to fail. The whole error text is compared, so each case fixes the step, the
    // exception class and the message at once.
    struct Case
    {
        const char *name;
        int code;
        TListKeyValue filters, params;
        QString error;
    };
    // The first two cases each leave out one required list and supply the other, so only the
    // missing one can be the cause. The last uses kDemoCode + 9, a code inside the reserved range
    // that is never stored.
    const Case cases[] = {
        {"missing filter",
         kDemoCode,
         {},
         minimum(1),
         "EXCEPTION - Step: Validando filtros, Class: EParametroRelatorioInvalido, Message: "
         "Required filters not provided: ejercicio"},
        {"missing parameter",
         kDemoCode,
         year(Variant(2025.0)),
         {},
         "EXCEPTION - Step: Validando parâmetros, Class: EParametroRelatorioInvalido, Message: "
         "Required parameters not provided: montominimo"},
        {"query never opens",
         kBrokenCode,
         {},
         {},
         "EXCEPTION - Step: Preparando relatório, Class: Exception, Message: Could not process "
         "all queries. Check for circular dependencies or errors in SQL."},
        {"no catalogue row",
         kDemoCode + 9,
         {},
         {},
         "EXCEPTION - Step: Obtendo ID da conexão, Class: EDBConfigError, Message: ID da "
         "conexão deve ser maior que zero."},
    };
    for (const Case &c : cases) {
        // Adds the case name to a failure, which would otherwise only point to the shared checks
        // below.
        SCOPED_TRACE(c.name);
        const Outcome done = run(c.code, c.filters, c.params);
        EXPECT_EQ(done.status, QStringLiteral("error"));
        EXPECT_EQ(done.error, c.error);
    }
}

TEST_F(ReportRunDb, AnUnreachableDatabaseIsNamedWithoutItsAddress)
{
    // Filter and parameter are both supplied, so the run gets past their validation and fails at
    // the connection.
    const Outcome done = run(kUnreachableCode, year(Variant(2025.0)), minimum(1));
    EXPECT_EQ(done.status, QStringLiteral("error"));
    // The message names the connection by its number in the catalogue, which is enough to find the
    // row.
    EXPECT_TRUE(
        done.error.contains(QStringLiteral("Cannot connect to \"REMOTO%1\".").arg(unreachable)))
        << done.error.toStdString();
    // The stored row has this host and port 1; neither the address nor the word "port" may reach
    // the text that is saved with the job.
    EXPECT_FALSE(done.error.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(done.error.contains(QStringLiteral("port")));
}

TEST_F(ReportRunDb, HtmlAndCsvGoToTheirOwnFolders)
{
    // The minimum is higher than in the PDF test, which keeps both exports of this test small.
    const Outcome html
        = run(kDemoCode, year(Variant(2024.0)), minimum(300000.0), TReportExportFormat::rfHTML);
    ASSERT_EQ(html.status, QStringLiteral("completed")) << html.error.toStdString();
    EXPECT_EQ(html.folder, outputs->filePath("html"));
    // Checked before the CSV run below, which replaces lastRequestId.
    EXPECT_EQ(html.fileName, lastRequestId + QStringLiteral(".html"));
    QFile htmlFile(html.folder + u'/' + html.fileName);
    ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(htmlFile.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("Total general: ")));
    EXPECT_TRUE(page.contains(QStringLiteral("Subtotal ")));
    EXPECT_TRUE(page.contains(QStringLiteral("NORTE")));

    const Outcome csv
        = run(kDemoCode, year(Variant(2024.0)), minimum(300000.0), TReportExportFormat::rfCSV);
    ASSERT_EQ(csv.status, QStringLiteral("completed")) << csv.error.toStdString();
    EXPECT_EQ(csv.folder, outputs->filePath("csv"));
    EXPECT_EQ(csv.fileName, lastRequestId + QStringLiteral(".csv"));
    QFile csvFile(csv.folder + u'/' + csv.fileName);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // The CSV lines end in CR LF, so splitting on "\n" alone would leave a CR at the end of each
    // line.
    const QStringList lines = QString::fromUtf8(csvFile.readAll()).split(QStringLiteral("\r\n"));
    // Only lines that start with a date and ";" are compared with this count, for example
    // "05/03/2024;", so headings and totals do not disturb it.
    const qint64 rows
        = testsupport::scalar(
              QStringLiteral(
                  "SELECT COUNT(*) FROM DEMO_VENTAS WHERE EXTRACT(YEAR FROM FECHA) = 2024 "
                  "AND TOTAL >= 300000"))
              .toInt64();
    // One line per sale, with the separator ";" whatever the machine's settings.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/2024;"))).size(),
              rows);
}

TEST_F(ReportRunDb, FilterValuesAndReportFactsReachTheReportAsConstants)
{
    // This test drives the runner itself instead of calling ProcessarRelatorio, so it has to
    // register the connection under its "REMOTO<ID>" name first.
    TReportsController::CadastrarConexao(connection);
    const QString xml = TRepositorioRelatorio(kBI).ObterXMLRelatorio(kDemoUid);
    // The runner is given only a raw pointer to this report. Declared before the runner, it is
    // destroyed after it.
    auto report = ostrivo::GetReportFromXml(xml);
    ostrivo::TFBIFastReportBase runner(kBI, connection);
    runner.CarregaRelatorio(report.get(), QStringLiteral("REMOTO%1").arg(connection), connection);
    EXPECT_EQ(runner.ListaQueries().size(), 1u);
    // Set before CarregaVariaveis, which carries the filter values over to the report. The text
    // mixes a quote, which could end an SQL string, with brackets, which could close one
    // expression and open another that names a real variable.
    runner.FiltrosParser()
        ->GetParseItem(QStringLiteral("region"))
        ->SetValor(Variant(QStringLiteral("O'HIGGINS] + [NomeRelatorio")));
    runner.CarregaVariaveis(runner.frxReport1());
    // The script functions come with the variables; loading twice registers each once.
    runner.CarregaVariaveis(runner.frxReport1());
    // The number stays at 14 after the second load; a function registered twice would raise it.
    EXPECT_EQ(runner.frxReport1().functionCatalog().size(), 14u);

    const auto &vars = runner.frxReport1().variables();
    const auto *region = vars.find(QStringLiteral("Region"));
    // Asserted, not expected, because the checks below dereference it.
    ASSERT_NE(region, nullptr);
    // Never an expression: the value is the text the caller sent, brackets and quote included.
    EXPECT_FALSE(region->isExpression);
    EXPECT_EQ(region->value.toString(), QStringLiteral("O'HIGGINS] + [NomeRelatorio"));
    const auto *nome = vars.find(QStringLiteral("NomeRelatorio"));
    ASSERT_NE(nome, nullptr);
    // The brackets in the filter value name this variable, so evaluating them would have put this
    // title into Region.
    EXPECT_EQ(nome->value.toString(), QStringLiteral("Ventas por región"));
    // A filter nobody filled in still exists as a variable, with a null value, so a layout can
    // refer to it.
    EXPECT_TRUE(vars.find(QStringLiteral("Ejercicio"))->value.isNull());

    // The "Filtros" data set lists the filled-in filters only.
    EXPECT_EQ(filtrosRows(runner, u"Valor"),
              QStringList {QStringLiteral("Region=O'HIGGINS] + [NomeRelatorio")});
}

TEST_F(ReportRunDb, FiltrosDataSetShowsTheListTextsOfLookupFilters)
{
    // As in the other tests that build a runner by hand, the connection must be registered before
    // the report is loaded.
    TReportsController::CadastrarConexao(connection);
    // Installed before the report is loaded, because this test needs the filter's list to be read
    // from the database.
    ostrivo::InstallListaBackend();
    // A table left by an interrupted run would make the CREATE fail.
    testsupport::exec(QStringLiteral("DROP TABLE IF EXISTS run_lst_cliente"));
    testsupport::exec(QStringLiteral(
        "CREATE TABLE run_lst_cliente (ID INTEGER PRIMARY KEY, NOME TEXT, REGIAO VARCHAR(5))"));
    // Two of the three rows have region S, so the master's restriction leaves Bruno and O'Hara.
    // The doubled quote is SQL's way of writing one quote.
    testsupport::exec(QStringLiteral(
        "INSERT INTO run_lst_cliente VALUES (1, 'Ana', 'N'), (2, 'Bruno', 'S'), (4, 'O''Hara', 'S')"));
    const QString nomeLista = QStringLiteral("RUN Clientes");
    // An entry left under the same name would make the INSERT ... SELECT below add each field once
    // for every matching list.
    testsupport::exec(QStringLiteral("DELETE FROM BILISTA WHERE CNOMELISTA = :N"),
                      {{QStringLiteral("N"), nomeLista}});
    // The list is tied to the suite's connection, the one on which run_lst_cliente was created.
    testsupport::exec(QStringLiteral("INSERT INTO BILISTA (CNOMELISTA, CSQL_LISTA, CSITULISTA, "
                                     "NIDCONEXAO) VALUES (:N, 'SELECT ID, NOME, REGIAO FROM "
                                     "run_lst_cliente', 'A', :C)"),
                      {{QStringLiteral("N"), nomeLista}, {QStringLiteral("C"), connection}});
    // ID the key, ID and NOME listed, REGIAO restricted by the master "Region".
    int ordem = 0;
    for (const QStringList &campo : {QStringList {"ID", "Cliente", "S", "S", "N"},
                                     QStringList {"NOME", "Nombre", "N", "S", "N"},
                                     QStringList {"REGIAO", "Región", "N", "N", "S"}})
        testsupport::exec(
            QStringLiteral("INSERT INTO BICAMPL (NIDLISTA, CNOMELISTA, CNOMECAMPL, CDESCCAMPL, "
                           "CIKEYCAMPL, CILISCAMPL, CIFILCAMPL, NORDECAMPL, CISRCCAMPL) SELECT "
                           "NID, CNOMELISTA, :F, :D, :K, :L, :FI, :O, 'N' FROM BILISTA WHERE "
                           "CNOMELISTA = :N"),
            {{QStringLiteral("F"), campo[0]},
             {QStringLiteral("D"), campo[1]},
             {QStringLiteral("K"), campo[2]},
             {QStringLiteral("L"), campo[3]},
             {QStringLiteral("FI"), campo[4]},
             {QStringLiteral("O"), ordem++},
             {QStringLiteral("N"), nomeLista}});

    const QString xml = TRepositorioRelatorio(kBI).ObterXMLRelatorio(kDemoUid);
    auto report = ostrivo::GetReportFromXml(xml);
    // The cast holds because the filter is created from this very class. The filter is added only
    // to the copy in memory; the stored demo report is untouched.
    auto *cliente = static_cast<ostrivo::TBIFiltroCompLista *>(
        report->Filtros()->AddFiltro(ostrivo::TBIFiltroCompLista::StaticClass()));
    cliente->SetCaption(QStringLiteral("Cliente"));
    cliente->Lista = nomeLista;
    // The master is named by its caption. Its value restricts the field REGIAO, the one flagged as
    // filter field above.
    cliente->SetMestre(QStringLiteral("Region"));
    ostrivo::TFBIFastReportBase runner(kBI, connection);
    runner.CarregaRelatorio(report.get(), QStringLiteral("REMOTO%1").arg(connection), connection);
    runner.FiltrosParser()->GetParseItem(QStringLiteral("region"))->SetValor(Variant(QStringLiteral("S")));
    // The value is the key, 4, not the text. O'Hara has region S, so the key is still found after
    // the restriction.
    runner.FiltrosParser()->GetParseItem(QStringLiteral("cliente"))->SetValor(Variant(4));
    // Comes after both values are set, so that master and detail are known when the lookup text is
    // built.
    runner.CarregaVariaveis(runner.frxReport1());

    // The detail list is read restricted by its master's value and shows its list fields.
    EXPECT_EQ(filtrosRows(runner, u"ValorImp"),
              (QStringList {QStringLiteral("Region=S"), QStringLiteral("Cliente=4 - O'Hara")}));

    testsupport::exec(QStringLiteral("DELETE FROM BILISTA WHERE CNOMELISTA = :N"),
                      {{QStringLiteral("N"), nomeLista}});
    testsupport::exec(QStringLiteral("DROP TABLE run_lst_cliente"));
}

// Holds its run open (before the queries open) until the other runner has started one too or
// has given up.
struct RunnerEmPar : ostrivo::TFBIFastReportBase
{
    // Shared by the two runners of one round and changed from both threads, hence the atomics.
    struct Par
    {
        std::atomic<int> started {0};
        std::atomic<int> returned {0};
    };
    // Keeps a reference to the counters, so the Par must outlive the runner.
    RunnerEmPar(int connection, bool headless, Par &par)
        : TFBIFastReportBase(kBI, connection, headless), par(par)
    {
    }
    void NotifyReportStatus(ostrivo::TKvReportStatus status) override
    {
        // Other status notices pass through without waiting; only this one marks a run that has
        // really begun.
        if (status != ostrivo::TKvReportStatus::krsBeforeOpenDataSet)
            return;
        // Raised before the wait, so the other runner can see this one. In the other order both
        // would wait for the full time limit.
        ++par.started;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The wait ends in one of three ways: both have started, the other has returned without
        // starting, or 20 seconds have passed. The limit keeps a wrongly serialised pair from
        // hanging the test, and the count of started runs is then the check that fails.
        while (par.started < 2 && par.returned == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Par &par;
};

TEST_F(ReportRunDb, HeadlessRunnersPrepareAtTheSameTimeInteractiveOnesTakeTurns)
{
    TReportsController::CadastrarConexao(connection);
    const QString xml = TRepositorioRelatorio(kBI).ObterXMLRelatorio(kDemoUid);
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "interactive");
        // New counters for each round, declared before the runners that refer to them.
        RunnerEmPar::Par par;
        std::unique_ptr<ostrivo::TBIReport> reports[2];
        std::unique_ptr<RunnerEmPar> runners[2];
        // Each thread writes only its own element, and the elements are read after the join, so no
        // lock is needed.
        bool ran[2] = {false, false};
        // Each runner gets its own report object, and everything is loaded on this thread. Only
        // FiltraRelatorio then runs side by side.
        for (int i = 0; i < 2; ++i) {
            reports[i] = ostrivo::GetReportFromXml(xml);
            runners[i] = std::make_unique<RunnerEmPar>(connection, headless, par);
            runners[i]->CarregaRelatorio(reports[i].get(),
                                         QStringLiteral("REMOTO%1").arg(connection), connection);
            runners[i]->CarregaVariaveis(runners[i]->frxReport1());
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            // The index is captured by value because the loop changes it while the threads run;
            // everything else is shared by reference and outlives the join.
            threads.emplace_back([&, i] {
                try {
                    // An empty result means the runner gave up without a report; it is not an
                    // exception.
                    ran[i] = runners[i]->FiltraRelatorio(false, false).has_value();
                } catch (const std::exception &e) {
                    // An exception leaving a thread function would end the whole process, so it is
                    // turned into a test failure here.
                    ADD_FAILURE() << e.what();
                }
                // Counted after the catch, so success, refusal and exception all release a runner
                // that is still waiting.
                ++par.returned;
            });
        }
        for (auto &t : threads)
            t.join();
        if (headless) {
            // Both must have been inside their run at the same moment: each waits until started
            // reaches 2.
            EXPECT_TRUE(ran[0] && ran[1]);
            EXPECT_EQ(par.started, 2);
        } else {
            // The first runner holds its run open, the second finds it busy and returns, and that
            // raises returned and lets the first go on. Which of the two wins is left open, so the
            // test asks only that the results differ.
            EXPECT_NE(ran[0], ran[1]) << "one ran, the other found a run in progress";
            EXPECT_EQ(par.started, 1);
        }
    }
}

TEST_F(ReportRunDb, FieldsTakeLabelAndFormatFromTheReportQuery)
{
    TReportsController::CadastrarConexao(connection);
    auto report
        = ostrivo::GetReportFromXml(TRepositorioRelatorio(kBI).ObterXMLRelatorio(kChainUid));
    ostrivo::TFBIFastReportBase runner(kBI, connection);
    runner.CarregaRelatorio(report.get(), QStringLiteral("REMOTO%1").arg(connection), connection);
    // Opens the report's queries without exporting anything, so the field's description can be
    // read directly from the data set.
    TReportsController::PrepararRelatorio(runner);
    // "Primeira" is the main query and V its only column, so the first field of the first query is
    // the one configured in SetUpTestSuite.
    const rpt::FieldInfo field = runner.ListaQueries().front()->field(0);
    EXPECT_EQ(field.label, QStringLiteral("Valor"));
    // The definition sets no alignment; the right alignment comes with the number type.
    EXPECT_EQ(field.alignment, rpt::HAlign::Right);
    EXPECT_EQ(field.formatKind, rpt::FormatKind::Number);
    EXPECT_EQ(field.format, QStringLiteral("#,##0.00"));
}

TEST_F(ReportRunDb, QueriesOpenInDependencyOrder)
{
    // "Primeira" is listed first but needs LIMITE, so "Segunda" has to open before it and supply
    // 3.
    const Outcome done = run(kChainCode, {}, {});
    ASSERT_EQ(done.status, QStringLiteral("completed")) << done.error.toStdString();
    const QString text = pdfText(done.folder + u'/' + done.fileName);
    // The rows are 1, 2 and 3, so "Valor 3" is the last line printed. Finding "Valor 4" would mean
    // the limit never reached the query.
    EXPECT_TRUE(text.contains(QStringLiteral("Valor 3")));
    EXPECT_FALSE(text.contains(QStringLiteral("Valor 4")));
}

} // namespace
