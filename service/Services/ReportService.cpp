/*
 * Turns report requests into job rows, answers or cancels them by request id, and exports finished
 * reports. CriarRelatorio looks up the catalogue, makes an id and stores the job; it does not run
 * the report. The id it returns is the key for VerificarStatusRelatorio and CancelarRelatorio.
 * Exporting uses no database and no job state.
 */
#include "service/Services/ReportService.h"

#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Factories/ReportExportFactory.h"
#include "service/Repositories/RepositorioJob.h"
#include "service/Repositories/RepositorioRelatorio.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace service {

namespace {
// Gives compact one-line JSON with accented letters kept unescaped. Invalid UTF-8 in a value
// becomes U+FFFD instead of throwing, so a bad byte cannot stop the job from being recorded.
QString storedJson(const TListKeyValue &list)
{
    return QString::fromStdString(TListKeyValueHelper::ToJSONArray(list).dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
} // namespace

TReportService::TReportService(const QString &AConnectionDefName)
    : FConnectionDefName(AConnectionDefName)
{
}

std::shared_ptr<IReportService> TReportService::Create(const QString &AConnectionDefName)
{
    return std::make_shared<TReportService>(AConnectionDefName);
}

QString TReportService::GerarRequestID()
{
    // Id128 leaves out braces and hyphens but gives lower-case digits, hence toUpper.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString TReportService::CriarRelatorio(const TSolicitacaoRelatorio &ASolicitacaoRelatorio,
                                       const QString &AUsuario)
{
    // A code without a catalogue row still gets a job (empty AUID); the run reports it.
    const QString auid = TRepositorioRelatorio(FConnectionDefName)
                             .ObterAUIDRelatorio(ASolicitacaoRelatorio.IDRelatorio);
    // Made before the insert, because the id is part of the row and is also what the client later
    // asks with.
    const QString requestId = GerarRequestID();
    // The job starts as srProcessando, with no separate queued state. Parameters and filters are
    // stored as text beside it.
    const bool created = TRepositorioJob(FConnectionDefName)
                             .CriarJob(requestId, auid, TStatusRelatorio::srProcessando,
                                       storedJson(ASolicitacaoRelatorio.Parametros),
                                       storedJson(ASolicitacaoRelatorio.Filtros), AUsuario);
    if (!created)
        throw ERelatorioNaoEncontrado(QStringLiteral("Error creating report job."));
    return requestId;
}

QString TReportService::VerificarStatusRelatorio(const QString &AReportRequestID)
{
    const QString job = TRepositorioJob(FConnectionDefName).ObterJob(AReportRequestID);
    // The repository's empty text means there is no such job; it becomes an exception so that
    // callers never receive empty JSON.
    if (job.isEmpty())
        throw ERelatorioNaoEncontrado(
            QStringLiteral("Report with ID %1 not found.").arg(AReportRequestID));
    return job;
}

bool TReportService::CancelarRelatorio(const QString &AReportRequestID)
{
    // The repository decides whether the job can be cancelled; its false is reported with one
    // message, whatever the cause.
    if (!TRepositorioJob(FConnectionDefName).CancelarJob(AReportRequestID))
        throw ERelatorioNaoEncontrado(
            QStringLiteral("Unable to cancel report with ID %1.").arg(AReportRequestID));
    return true;
}

void TReportService::ExportarRelatorio(const rpt::PreparedReport &AReport,
                                       const QString &Diretorio, const QString &NomeArquivo,
                                       const QString &Formato)
{
    // The text is converted first, so an unknown format raises before an exporter exists or a file
    // is opened.
    ExportarRelatorio(AReport, Diretorio, NomeArquivo,
                      TConversorReportExportFormat::TextoParaReportExportFormat(Formato));
}

void TReportService::ExportarRelatorio(const rpt::PreparedReport &AReport,
                                       const QString &Diretorio, const QString &NomeArquivo,
                                       TReportExportFormat Formato)
{
    // The exporter is a temporary that lives until ExportReport returns, so each export gets its
    // own and its exceptions pass straight to the caller.
    TReportExportFactory::CreateExporter(Formato)->ExportReport(AReport, Diretorio, NomeArquivo);
}

} // namespace service
