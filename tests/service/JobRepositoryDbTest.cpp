// The job table through its repository and the two services above it, on the test cluster.

#include "ServiceTestHelpers.h"

#include "framework/ErpTestDb.h"
#include "platform/rtl/DateTimeUtils.h"
#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Models/MemTable.h"
#include "service/Repositories/RepositorioJob.h"
#include "service/Services/JobService.h"
#include "service/Services/ReportService.h"
#include "service/Utils/ParserJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDateTime>

using namespace service;
using platform::rtl::Variant;
using servicetest::raises;

namespace {

// The definition name behind the working repositories and services here; kNoDefinition is its
// counterpart, which makes database calls fail.
const QString kBI = QStringLiteral("BI");
// The clean-up deletes by the pattern 'h21-test%', so a user id added to these tests must keep
// that prefix or its jobs stay in the table.
const QString kUser = QStringLiteral("h21-test-user");
const QString kOtherUser = QStringLiteral("h21-test-other");
const QString kNoDefinition = QStringLiteral("H21_NO_SUCH_DEFINITION");
// The next code, 2000000102, must stay free in the catalogue, because one test uses it as a report
// that has no row.
constexpr int kCode = 2000000101; // catalogue row of these tests
const QString kAuid = QStringLiteral("21A0000000000000000000000000C0DE");

// Gives each test one catalogue row, which ties kCode to kAuid, and a job table without jobs of
// the test users. The tests write through the repository or the services and then read single
// columns with plain SQL, so a write is not checked only by the code that made it.
class JobRepositoryDb : public ::testing::Test
{
protected:
    // Deletes before inserting, because a run that was interrupted never reached TearDown and its
    // rows would distort the counts or clash with the new catalogue row.
    void SetUp() override
    {
        erptest::registerDefinition();
        erptest::exec("DELETE FROM QVRJOBRELATORIO WHERE CUSUARIOSOLICITANTE LIKE 'h21-test%'");
        erptest::exec("DELETE FROM QVRART WHERE NCODART = :C", {{"C", kCode}});
        erptest::exec("INSERT INTO QVRART (NCODART, CUIDART, CTIPOART, CDESCART, NIDCONEXAO) "
                      "VALUES (:C, :U, 'rtFRRelatorio', 'h21 job test', 1)",
                      {{"C", kCode}, {"U", kAuid}});
    }
    void TearDown() override
    {
        erptest::exec("DELETE FROM QVRJOBRELATORIO WHERE CUSUARIOSOLICITANTE LIKE 'h21-test%'");
        erptest::exec("DELETE FROM QVRART WHERE NCODART = :C", {{"C", kCode}});
    }

    // Stores a processing job with empty parameter and filter lists and checks that CriarJob
    // answers the id it was given. The check is an EXPECT because a gtest ASSERT cannot be used in
    // a function that returns a value.
    static QString newJob(const QString &user = kUser)
    {
        const QString id = TReportService::GerarRequestID();
        EXPECT_EQ(TJobService(kBI).CriarJob(id, kAuid, TStatusRelatorio::srProcessando,
                                            QStringLiteral("[]"), QStringLiteral("[]"), user),
                  id);
        return id;
    }
    // A column name cannot be bound as a parameter, so it is joined into the statement; pass fixed
    // names only. The job id is bound.
    static Variant column(const QString &id, const QString &name)
    {
        return erptest::scalar("SELECT " + name + " FROM QVRJOBRELATORIO WHERE CREQIDJOB = :I",
                               {{"I", id}});
    }
    // Parsed as ordered_json so that the keys keep the order in which the repository wrote them;
    // plain json would sort them. The id must belong to a stored job, since parsing an empty text
    // throws.
    static nlohmann::ordered_json job(const QString &id)
    {
        return nlohmann::ordered_json::parse(TRepositorioJob(kBI).ObterJob(id).toStdString());
    }
    static std::vector<std::string> keys(const nlohmann::ordered_json &object)
    {
        std::vector<std::string> out;
        for (const auto &item : object.items())
            out.push_back(item.key());
        return out;
    }
};

TEST_F(JobRepositoryDb, RequestBecomesProcessingRow)
{
    // The body mixes a number, a text and an ISO time to show how each is stored: 2024 becomes
    // "2024", and 2024-05-10T08:00:00Z becomes "10/05/2024 08:00:00", with the hour unchanged.
    auto request = TParserJSON::ExtrairSolicitacaoDoCorpo(
        QStringLiteral(R"({"report_id": %1, "params": [{"name": "Ano", "value": 2024}],
                           "filters": [{"name": "Cliente", "value": "ACME"},
                                       {"name": "Desde", "value": "2024-05-10T08:00:00Z"}]})")
            .arg(kCode)
            .toStdString());
    // Taken before the first insert, as the reference for the stored request time. Times here are
    // doubles counted in days, so the tolerance 5.0 / 86400 below means five seconds.
    const double before = platform::rtl::fromQDateTime(QDateTime::currentDateTime());
    TReportService service(kBI);
    const QString first = service.CriarRelatorio(request, kUser);
    const QString second = service.CriarRelatorio(request, kUser);

    EXPECT_NE(first, second);
    // The same request sent twice makes two jobs with consecutive numbers. This holds only while
    // nothing else inserts jobs between the two calls.
    EXPECT_EQ(column(second, "NIDJOB").toInt64(), column(first, "NIDJOB").toInt64() + 1);
    EXPECT_EQ(column(first, "CUSUARIOSOLICITANTE").toString(), kUser);
    // The request time is the program's local clock.
    EXPECT_NEAR(column(first, "DTHRSOLICITACAO").toDateTime(), before, 5.0 / 86400);

    const auto stored
        = nlohmann::ordered_json::parse(service.VerificarStatusRelatorio(first).toStdString());
    // params_json and filters_json are strings that contain JSON, hence the escaped quotes. Every
    // name/value pair turns into an object of its own with the name as key, so two filters give a
    // list of two objects.
    EXPECT_EQ(stored,
              nlohmann::ordered_json::parse(
                  QStringLiteral(R"({"report_request_id": "%1", "status": "processing",
                              "auid": "%2", "params_json": "[{\"Ano\":\"2024\"}]",
                              "filters_json": "[{\"Cliente\":\"ACME\"},{\"Desde\":\"10/05/2024 08:00:00\"}]"})")
                      .arg(first, kAuid)
                      .toStdString()));
    // Spells out the key order, which is part of what this test fixes. A processing job has these
    // five keys and no completion, file or error entries.
    EXPECT_EQ(keys(stored),
              (std::vector<std::string> {"report_request_id", "status", "auid", "params_json",
                                         "filters_json"}));

    // A code without a catalogue row still records a job, with an empty AUID.
    request.IDRelatorio = kCode + 1;
    // Reuses the request with nothing but the code changed, so the missing catalogue row is the
    // one difference from the jobs above.
    const QString orphan = service.CriarRelatorio(request, kUser);
    EXPECT_EQ(column(orphan, "CRELATORIOAUID").toString(), QString());

    EXPECT_TRUE(raises<ERelatorioNaoEncontrado>(
        [&] {
            service.VerificarStatusRelatorio(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        },
        QStringLiteral("Report with ID 0123456789ABCDEF0123456789ABCDEF not found.")));
}

// Takes three jobs to completed, error and cancelled, then tries further changes on the same rows.
// The steps build on each other: moving one changes the state that later checks expect.
TEST_F(JobRepositoryDb, FinishesAndCancellation)
{
    TRepositorioJob repository(kBI);

    const QString done = newJob();
    ASSERT_TRUE(repository.FinalizarJobComSucesso(done, QStringLiteral("/srv/pdf"),
                                                  done + QStringLiteral(".pdf")));
    // A finished job keeps the five common keys and adds completed_at, followed by the directory
    // and file name on success or by error_message on failure.
    auto completed = job(done);
    EXPECT_EQ(completed["status"], "completed");
    EXPECT_EQ(
        keys(completed),
        (std::vector<std::string> {"report_request_id", "status", "auid", "params_json",
                                   "filters_json", "completed_at", "file_directory", "file_name"}));
    EXPECT_EQ(completed["file_directory"], "/srv/pdf");
    EXPECT_EQ(completed["file_name"], (done + ".pdf").toStdString());
    EXPECT_FALSE(column(done, "DTHRCONCLUSAO").isNull());

    const QString failed = newJob();
    ASSERT_TRUE(repository.FinalizarJobComErro(failed, QStringLiteral("boom")));
    auto error = job(failed);
    EXPECT_EQ(error["status"], "error");
    EXPECT_EQ(error["error_message"], "boom");
    EXPECT_EQ(keys(error),
              (std::vector<std::string> {"report_request_id", "status", "auid", "params_json",
                                         "filters_json", "completed_at", "error_message"}));

    // Only a processing row can be cancelled.
    const QString running = newJob();
    EXPECT_TRUE(TReportService(kBI).CancelarRelatorio(running));
    EXPECT_EQ(column(running, "CSTATUSJOB").toString(), QStringLiteral("cancelled"));
    // An id that was generated but never stored. Cancelling it must look the same to the caller as
    // cancelling a job that has already ended.
    const QString never = TReportService::GerarRequestID();
    // "running" is in the list because it was cancelled just above, so this is its second
    // cancellation. For the same refusal the repository answers false, while both services raise
    // ERelatorioNaoEncontrado, each with its own text.
    for (const QString &id : {done, failed, running, never}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(repository.CancelarJob(id));
        EXPECT_TRUE(raises<ERelatorioNaoEncontrado>(
            [&] { TReportService(kBI).CancelarRelatorio(id); },
            QStringLiteral("Unable to cancel report with ID %1.").arg(id)));
        EXPECT_TRUE(raises<ERelatorioNaoEncontrado>(
            [&] { TJobService(kBI).CancelarJob(id); },
            QStringLiteral("Não foi possível cancelar o job com ID: %1").arg(id)));
    }
    // The refused cancellations must also leave the rows as they were, which the return values
    // alone would not show.
    EXPECT_EQ(column(done, "CSTATUSJOB").toString(), QStringLiteral("completed"));
    EXPECT_EQ(column(failed, "CSTATUSJOB").toString(), QStringLiteral("error"));

    // A task that was still running overwrites "cancelled" when it ends.
    EXPECT_TRUE(
        TJobService(kBI).FinalizarJobComSucesso(running, QString(), QStringLiteral("preview")));
    // Unlike cancelling, finishing does not ask for a processing row, so the last writer decides
    // the status.
    EXPECT_EQ(column(running, "CSTATUSJOB").toString(), QStringLiteral("completed"));

    // The plain status change stamps its own time.
    EXPECT_TRUE(column(done, "DTHRATUALIZACAO").isNull());
    // The job was completed with DTHRCONCLUSAO set and DTHRATUALIZACAO still null, so the two
    // columns record different events. The plain change also accepts a completed row and turns it
    // into an error.
    EXPECT_TRUE(TJobService(kBI).AtualizarStatusJob(done, TStatusRelatorio::srErro));
    EXPECT_EQ(column(done, "CSTATUSJOB").toString(), QStringLiteral("error"));
    EXPECT_FALSE(column(done, "DTHRATUALIZACAO").isNull());

    // Writes on a row that does not exist answer False; the job service raises its texts.
    EXPECT_FALSE(repository.FinalizarJobComSucesso(never, QString(), QString()));
    EXPECT_FALSE(repository.FinalizarJobComErro(never, QString()));
    EXPECT_FALSE(repository.AtualizarStatusJob(never, TStatusRelatorio::srConcluido));
    // For an unknown id ObterJob answers an empty text, whereas VerificarStatusRelatorio raises.
    EXPECT_TRUE(TRepositorioJob(kBI).ObterJob(never).isEmpty());
}

TEST_F(JobRepositoryDb, ErrorTextIsCutToFourThousandCharacters)
{
    const QString id = newJob();
    // The limit counts characters, not bytes. In UTF-8 an é takes two bytes, so a cut at 4000
    // bytes would keep just 2000 of them; here all 4000 must survive and only "tail" is lost.
    const QString longText = QString(4000, u'é') + QStringLiteral("tail");
    ASSERT_TRUE(TJobService(kBI).FinalizarJobComErro(id, longText));
    EXPECT_EQ(column(id, "CMENSAGEMERRO").toString(), QString(4000, u'é'));

    // The run's text: its message part is cut first, then the whole text on writing.
    const QString other = newJob();
    // The message alone, 5000 characters, is over the limit, and the step and class are put in
    // front of it. Cutting at the end keeps that prefix, so the stored text still tells where the
    // run failed.
    const QString text = MensagemErroJob(QStringLiteral("Preparando relatório"),
                                         EParametroRelatorioInvalido(QString(5000, u'm')));
    ASSERT_TRUE(TJobService(kBI).FinalizarJobComErro(other, text));
    const QString stored = column(other, "CMENSAGEMERRO").toString();
    EXPECT_EQ(stored.size(), 4000);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("EXCEPTION - Step: Preparando relatório, Class: "
                                                 "EParametroRelatorioInvalido, Message: mmm")));
    EXPECT_EQ(column(other, "CSTATUSJOB").toString(), QStringLiteral("error"));
}

// Follows a database failure through the layers: repository writes turn it into false, repository
// reads throw, and the job service turns the false into an exception with a text for the
// operation.
TEST_F(JobRepositoryDb, DatabaseFailuresBecomeFalseAndServiceErrors)
{
    // No row is needed for this id, since the calls below fail before a row could matter.
    const QString id = TReportService::GerarRequestID();
    TRepositorioJob broken(kNoDefinition);
    EXPECT_FALSE(broken.CriarJob(id, kAuid, TStatusRelatorio::srProcessando, {}, {}, kUser));
    EXPECT_FALSE(broken.AtualizarStatusJob(id, TStatusRelatorio::srErro));
    EXPECT_FALSE(broken.FinalizarJobComSucesso(id, {}, {}));
    EXPECT_FALSE(broken.FinalizarJobComErro(id, {}));
    EXPECT_FALSE(broken.CancelarJob(id));
    // Reads let the failure pass.
    EXPECT_ANY_THROW(broken.ObterJob(id));

    TJobService service(kNoDefinition);
    using Call = std::function<void()>;
    // Pairs each call with the exact text it must raise. The std::function type returns void, so
    // lambdas around calls with different results fit in one array. They capture by reference and
    // must run while service and id are alive.
    const std::pair<Call, QString> cases[] = {
        {[&] { service.CriarJob(id, kAuid, TStatusRelatorio::srProcessando, {}, {}, kUser); },
         QStringLiteral("Erro ao criar job de relatório.")},
        {[&] { service.AtualizarStatusJob(id, TStatusRelatorio::srErro); },
         "Não foi possível atualizar o status do job com ID: " + id},
        {[&] { service.FinalizarJobComSucesso(id, {}, {}); },
         "Não foi possível finalizar o job com sucesso: " + id},
        {[&] { service.FinalizarJobComErro(id, {}); },
         "Não foi possível finalizar o job com erro: " + id},
        {[&] { service.CancelarJob(id); }, "Não foi possível cancelar o job com ID: " + id},
    };
    for (const auto &[call, message] : cases)
        EXPECT_TRUE(raises<ERelatorioNaoEncontrado>(call, message));

    // An insert the database refuses (the user id is longer than its column) is reported as
    // the report service's creation failure, and leaves no row.
    TSolicitacaoRelatorio request;
    // The code exists in the catalogue, so the lookup succeeds and the failure comes from the
    // insert.
    request.IDRelatorio = kCode;
    // 9 + 300 = 309 characters. The usual prefix is kept so that the clean-up would still find the
    // row if the insert were accepted.
    const QString longUser = QStringLiteral("h21-test-") + QString(300, u'u');
    EXPECT_TRUE(raises<ERelatorioNaoEncontrado>(
        [&] { TReportService(kBI).CriarRelatorio(request, longUser); },
        QStringLiteral("Error creating report job.")));
    EXPECT_EQ(erptest::scalar("SELECT COUNT(*) FROM QVRJOBRELATORIO WHERE "
                              "CUSUARIOSOLICITANTE = :U",
                              {{"U", longUser}})
                  .toInteger(),
              0);
}

TEST_F(JobRepositoryDb, UserJobsListShowsTheNewestTwentyFive)
{
    // 27 jobs an hour apart, plus one of another user.
    std::vector<QString> ids;
    // newJob stamps the current time, which would leave the jobs nearly simultaneous, so the
    // update gives them known times. Job 0 gets 2024-01-01 00:00 and job 26 gets 2024-01-02 02:00.
    for (int i = 0; i < 27; ++i) {
        ids.push_back(newJob());
        erptest::exec("UPDATE QVRJOBRELATORIO SET DTHRSOLICITACAO = "
                      "TIMESTAMP '2024-01-01 00:00:00' + :H * INTERVAL '1 hour' "
                      "WHERE CREQIDJOB = :I",
                      {{"H", i}, {"I", ids.back()}});
    }
    // This job keeps the current time and is therefore newer than the 27 others. If the list were
    // not filtered by user, it would show up in row 0.
    newJob(kOtherUser);
    // Just the newest job gets an error text, so row 0 shows a filled CMENSAGEMERRO and row 1 a
    // null one.
    ASSERT_TRUE(TRepositorioJob(kBI).FinalizarJobComErro(ids.back(), QStringLiteral("falhou")));

    TDataSource source;
    source.SetDataSet(std::make_unique<TMemTable>()); // replaced, not appended to
    TRepositorioJob(kBI).CarregarRelatoriosUsuario(kUser, source, 25);
    // A plain pointer into the source. Loading again replaces the table, so this pointer and the
    // references taken from it below must not be used after the next load.
    const TMemTable *table = source.DataSet();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RecordCount(), 25);
    EXPECT_EQ(table->RecNo(), 0);
    // Newest first: row 0 is ids[26] and row 24 is ids[2]. The two oldest jobs, ids[0] and ids[1],
    // fall outside the limit of 25.
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(table->Value(row, "CREQIDJOB").toString(), ids[26 - row]) << row;

    const auto &fields = table->Fields();
    auto field = [&](const char *name) {
        return fields.at(table->FieldIndex(QLatin1String(name)));
    };
    // Fixes the number of columns in the list; adding or removing one changes this count here and
    // in the empty-table check below.
    EXPECT_EQ(fields.size(), 13u);
    EXPECT_EQ(field("CREQIDJOB").DataType, platform::sql::FieldType::String);
    EXPECT_EQ(field("CREQIDJOB").Size, 32);
    // Long texts become text fields of 4000 characters.
    EXPECT_EQ(field("CPARAMETROSJSON").DataType, platform::sql::FieldType::String);
    EXPECT_EQ(field("CPARAMETROSJSON").Size, 4000);
    EXPECT_EQ(field("NIDJOB").DataType, platform::sql::FieldType::Integer);

    const Variant &when = table->Value(0, "DTHRSOLICITACAO");
    ASSERT_TRUE(when.isDateTime());
    // Row 0 is job 26, and 26 hours after midnight on 1 January is 02:00 on 2 January.
    EXPECT_DOUBLE_EQ(when.dateTimeValue(),
                     platform::rtl::EncodeDate(2024, 1, 2) + platform::rtl::EncodeTime(2, 0, 0, 0));
    EXPECT_TRUE(table->Value(0, "NIDJOB").isInteger());
    EXPECT_EQ(table->Value(0, "CMENSAGEMERRO"), Variant(QStringLiteral("falhou")));
    EXPECT_TRUE(table->Value(1, "CMENSAGEMERRO").isNull());

    // A user without jobs: an empty table, fields and all.
    TRepositorioJob(kBI).CarregarRelatoriosUsuario(QStringLiteral("h21-test-nobody"), source, 25);
    ASSERT_NE(source.DataSet(), nullptr);
    EXPECT_EQ(source.DataSet()->RecordCount(), 0);
    EXPECT_EQ(source.DataSet()->Fields().size(), 13u);
    // RecNo is -1 when there is no row to stand on, against 0 for the filled table above.
    EXPECT_EQ(source.DataSet()->RecNo(), -1);

    // A failure: the previous table is gone and the message says what failed.
    try {
        TRepositorioJob(kNoDefinition).CarregarRelatoriosUsuario(kUser, source, 25);
        ADD_FAILURE() << "nothing raised";
    } catch (const framework::Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error loading reports: "))) << e.what();
    }
    // The source held the empty table from the previous load, so null here shows that the old data
    // was dropped rather than left on display after the error.
    EXPECT_EQ(source.DataSet(), nullptr);
}

} // namespace
