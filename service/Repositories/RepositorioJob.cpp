/*
 * Stores and reads report jobs in the database. A job starts with CriarJob, which must succeed
 * before the status updates can find a row, and it ends through one of the finishing methods or a
 * cancellation. The write methods share runWrite, which reduces the outcome to a Boolean, while
 * the reads build either a JSON text or an in-memory table. Each operation builds its own command
 * from the connection definition name, the only state the object holds.
 */
#include "service/Repositories/RepositorioJob.h"

#include "framework/Database/DBUtils.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Models/MemTable.h"
#include "service/Services/JobInstancia.h"
#include "service/Utils/ConversorStatusRelatorio.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

namespace service {

using platform::rtl::Variant;
using platform::sql::FieldType;
using platform::sql::Params;

namespace {

// Long texts are shown as text fields of this size in the job grid.
constexpr int kTamanhoCampoMemo = 4000;

QString statusText(TStatusRelatorio status)
{
    return TConversorStatusRelatorio::StatusParaTexto(status);
}

// Runs one write statement on its own command; any failure answers False.
bool runWrite(const QString &definition, const QString &sql, const Params &params)
{
    // Building the command is inside the try as well, so a failed connection also answers False. A
    // statement that runs but touches no row gives a count of 0 and the same answer.
    try {
        auto command = framework::TSQLCommand::Build(definition);
        return command->GetConnection().exec(sql, params) > 0;
    } catch (...) {
        return false;
    }
}

// Turns a cursor field into a variant of the type its kind calls for, cutting texts to the size of
// the target field. Null is tested first, so it stays Null instead of becoming an empty text or
// zero.
Variant copyValue(platform::sql::Field &field, const TMemField &target)
{
    if (field.isNull())
        return Variant::null();
    switch (field.type()) {
    case FieldType::String:
    case FieldType::Memo: {
        QString text = field.asString();
        // Size 0 means no known limit, and the text is then kept whole.
        if (target.Size > 0)
            text = CortarTexto(text, target.Size);
        return Variant(text);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
        return Variant(field.asInteger());
    case FieldType::Boolean:
        return Variant(field.asBool());
    case FieldType::Float:
        return Variant(field.asDouble());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Variant::fromDateTime(field.asDateTime());
    default:
        return field.value();
    }
}

// Describes a grid column from a result column. Only text columns get a size, which copyValue
// later uses as the cutting length.
TMemField memFieldOf(const platform::sql::FieldInfo &info)
{
    TMemField field {info.name, info.type, 0};
    if (info.type == FieldType::String)
        field.Size = info.size;
    else if (info.type == FieldType::Memo) {
        // A memo is presented as a text of limited size, so a 10000-character value shows at most
        // its first 4000 characters.
        field.DataType = FieldType::String;
        field.Size = kTamanhoCampoMemo;
    }
    return field;
}

} // namespace

TRepositorioJob::TRepositorioJob(const QString &AConnectionDefName)
    : FConnectionDefName(AConnectionDefName)
{
}

std::shared_ptr<IRepositorioJob> TRepositorioJob::Create(const QString &AConnectionDefName)
{
    return std::make_shared<TRepositorioJob>(AConnectionDefName);
}

bool TRepositorioJob::CriarJob(const QString &AReportRequestID, const QString &AAUID,
                               TStatusRelatorio AStatus, const QString &AParamsJSON,
                               const QString &AFiltersJSON, const QString &AUsuario)
{
    // The request time is the program's local clock, not the database's.
    const Variant now
        = Variant::fromDateTime(platform::rtl::fromQDateTime(QDateTime::currentDateTime()));
    // The second INSERT selects from the rows the first one returns, so the job and its instance
    // row are written together or not at all. Splitting them could leave a job with no owning
    // process recorded.
    return runWrite(
        FConnectionDefName,
        // The row and the process that runs it, in one statement.
        QStringLiteral("WITH JOB AS (INSERT INTO QVRJOBRELATORIO (NIDJOB, CREQIDJOB, "
                       "CRELATORIOAUID, CSTATUSJOB, DTHRSOLICITACAO, CUSUARIOSOLICITANTE, "
                       "CPARAMETROSJSON, CFILTROSJSON) VALUES (nextval('GEN_QVRJOBRELATORIO'), "
                       ":CREQIDJOB, :CRELATORIOAUID, :CSTATUSJOB, :DTHRSOLICITACAO, "
                       ":CUSUARIOSOLICITANTE, :CPARAMETROSJSON, :CFILTROSJSON) RETURNING "
                       "CREQIDJOB) INSERT INTO QVRJOBINSTANCIA (CREQIDJOB, CINSTANCIAJOB) "
                       "SELECT CREQIDJOB, :CINSTANCIAJOB FROM JOB"),
        {{QStringLiteral("CREQIDJOB"), AReportRequestID},
         {QStringLiteral("CRELATORIOAUID"), AAUID},
         {QStringLiteral("CSTATUSJOB"), statusText(AStatus)},
         {QStringLiteral("DTHRSOLICITACAO"), now},
         {QStringLiteral("CUSUARIOSOLICITANTE"), AUsuario},
         {QStringLiteral("CPARAMETROSJSON"), AParamsJSON},
         {QStringLiteral("CFILTROSJSON"), AFiltersJSON},
         {QStringLiteral("CINSTANCIAJOB"), InstanciaAtual()}});
}

QString TRepositorioJob::ObterJob(const QString &AReportRequestID)
{
    auto command = framework::TSQLCommand::Build(FConnectionDefName);
    auto cursor = command->GetConnection().query(
        QStringLiteral("SELECT * FROM QVRJOBRELATORIO WHERE CREQIDJOB = :CREQIDJOB"),
        {{QStringLiteral("CREQIDJOB"), AReportRequestID}});
    // No row is an ordinary result here, told apart from a failure, which leaves as an exception.
    if (!cursor.next())
        return QString();

    nlohmann::ordered_json job;
    auto text = [&](const char *column) {
        return cursor.fieldByName(QLatin1String(column)).asString().toStdString();
    };
    job["report_request_id"] = text("CREQIDJOB");
    job["status"] = text("CSTATUSJOB");
    job["auid"] = text("CRELATORIOAUID");
    job["params_json"] = text("CPARAMETROSJSON");
    job["filters_json"] = text("CFILTROSJSON");
    auto &completed = cursor.fieldByName(QStringLiteral("DTHRCONCLUSAO"));
    // The key is left out while the job has no completion time, so readers must test for its
    // presence.
    if (!completed.isNull())
        job["completed_at"] = platform::rtl::DateTimeToStr(
                                  completed.asDateTime(), platform::rtl::FormatSettings::defaults())
                                  .toStdString();
    // These columns follow the same rule: a Null column yields no key at all, rather than an empty
    // text. Each pair is the JSON key and its source column.
    const std::pair<const char *, const char *> optional[] = {
        {"error_message", "CMENSAGEMERRO"},
        {"file_directory", "CDIRETORIOARQUIVO"},
        {"file_name", "CNOMEARQUIVO"},
    };
    for (const auto &[key, column] : optional) {
        if (!cursor.fieldByName(QLatin1String(column)).isNull())
            job[key] = text(column);
    }
    return QString::fromStdString(
        job.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

bool TRepositorioJob::AtualizarStatusJob(const QString &AReportRequestID, TStatusRelatorio AStatus)
{
    // This touches the update time only; the completion time is written by the two finishing
    // methods.
    return runWrite(FConnectionDefName,
                    QStringLiteral("UPDATE QVRJOBRELATORIO SET CSTATUSJOB = :CSTATUSJOB, "
                                   "DTHRATUALIZACAO = CURRENT_TIMESTAMP "
                                   "WHERE CREQIDJOB = :CREQIDJOB"),
                    {{QStringLiteral("CSTATUSJOB"), statusText(AStatus)},
                     {QStringLiteral("CREQIDJOB"), AReportRequestID}});
}

bool TRepositorioJob::FinalizarJobComSucesso(const QString &AReportRequestID,
                                             const QString &ADiretorio, const QString &ANomeArquivo)
{
    // Status, completion time and file location change in one statement, so a reader never sees a
    // completed job without its file name.
    return runWrite(FConnectionDefName,
                    QStringLiteral("UPDATE QVRJOBRELATORIO SET CSTATUSJOB = :CSTATUSJOB, "
                                   "DTHRCONCLUSAO = CURRENT_TIMESTAMP, "
                                   "CDIRETORIOARQUIVO = :CDIRETORIOARQUIVO, "
                                   "CNOMEARQUIVO = :CNOMEARQUIVO WHERE CREQIDJOB = :CREQIDJOB"),
                    {{QStringLiteral("CSTATUSJOB"), statusText(TStatusRelatorio::srConcluido)},
                     {QStringLiteral("CDIRETORIOARQUIVO"), ADiretorio},
                     {QStringLiteral("CNOMEARQUIVO"), ANomeArquivo},
                     {QStringLiteral("CREQIDJOB"), AReportRequestID}});
}

bool TRepositorioJob::FinalizarJobComErro(const QString &AReportRequestID,
                                          const QString &AMensagemErro)
{
    // The message is cut to the default length of CortarTexto, 4000 characters, before it is
    // stored.
    return runWrite(FConnectionDefName,
                    QStringLiteral("UPDATE QVRJOBRELATORIO SET CSTATUSJOB = :CSTATUSJOB, "
                                   "DTHRCONCLUSAO = CURRENT_TIMESTAMP, "
                                   "CMENSAGEMERRO = :CMENSAGEMERRO WHERE CREQIDJOB = :CREQIDJOB"),
                    {{QStringLiteral("CSTATUSJOB"), statusText(TStatusRelatorio::srErro)},
                     {QStringLiteral("CMENSAGEMERRO"), CortarTexto(AMensagemErro)},
                     {QStringLiteral("CREQIDJOB"), AReportRequestID}});
}

bool TRepositorioJob::CancelarJob(const QString &AReportRequestID)
{
    // The status test is part of the UPDATE itself, so a job that finishes just before is not
    // overwritten. In that case no row matches and the answer is False, as it is for an unknown
    // identifier or a second cancellation.
    return runWrite(FConnectionDefName,
                    QStringLiteral("UPDATE QVRJOBRELATORIO SET CSTATUSJOB = :CANCELADO "
                                   "WHERE CREQIDJOB = :CREQIDJOB AND CSTATUSJOB = :PROCESSANDO"),
                    {{QStringLiteral("CANCELADO"), statusText(TStatusRelatorio::srCancelado)},
                     {QStringLiteral("CREQIDJOB"), AReportRequestID},
                     {QStringLiteral("PROCESSANDO"), statusText(TStatusRelatorio::srProcessando)}});
}

void TRepositorioJob::CarregarRelatoriosUsuario(const QString &AUsuario, TDataSource &ADataSource,
                                                int AQuantidade)
{
    // The old table goes first, so a failed load leaves the source empty instead of showing
    // outdated jobs. Pointers obtained earlier from DataSet() are invalid from here on.
    ADataSource.FreeDataSet();
    try {
        auto table = std::make_unique<TMemTable>();
        auto command = framework::TSQLCommand::Build(FConnectionDefName);
        auto cursor = command->GetConnection().query(
            QStringLiteral("SELECT * FROM QVRJOBRELATORIO "
                           "WHERE CUSUARIOSOLICITANTE = :CUSUARIOSOLICITANTE "
                           "ORDER BY DTHRSOLICITACAO DESC, NIDJOB DESC LIMIT :QUANTIDADE OFFSET 0"),
            {{QStringLiteral("CUSUARIOSOLICITANTE"), AUsuario},
             {QStringLiteral("QUANTIDADE"), AQuantidade}});
        // All columns are declared before the first Append, which sizes each row by the field
        // count. Cursor column i, table field i and row cell i therefore stay aligned.
        for (int i = 0; i < cursor.fieldCount(); ++i)
            table->AddField(memFieldOf(cursor.fieldInfo(i)));
        while (cursor.next()) {
            // The reference is good only until the next Append, which may move the rows; it is
            // fetched anew on each turn.
            auto &row = table->Append();
            try {
                for (int i = 0; i < cursor.fieldCount(); ++i)
                    row[i] = copyValue(cursor.field(i), table->Fields()[i]);
            } catch (...) {
                table->Cancel(); // one unreadable row does not hide the others
            }
        }
        // Puts the position on the newest job, or on -1 when the user has none.
        table->First();
        // Ownership passes only once the table is fully loaded, so the view never receives a
        // partly filled one.
        ADataSource.SetDataSet(std::move(table));
    } catch (const std::exception &e) {
        throw framework::Exception(QStringLiteral("Error loading reports: ") + MensagemDe(e));
    }
}

} // namespace service
