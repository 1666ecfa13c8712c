/*
 * Passes each job operation to a repository made for that one call and turns a false answer into
 * an exception. Callers therefore need no check of the result: a method that returns has
 * succeeded. The single piece of state is the connection name, which every repository is built
 * from.
 */
#include "service/Services/JobService.h"

#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Repositories/RepositorioJob.h"

namespace service {

namespace {
// Returns true or throws, never false, which lets the callers below return its result directly.
// The message is built before the call, so its text is formatted on success too.
bool orRaise(bool done, const QString &message)
{
    if (!done)
        throw ERelatorioNaoEncontrado(message);
    return true;
}
} // namespace

TJobService::TJobService(const QString &AConnectionDefName) : FConnectionDefName(AConnectionDefName)
{
}

std::shared_ptr<IJobService> TJobService::Create(const QString &AConnectionDefName)
{
    return std::make_shared<TJobService>(AConnectionDefName);
}

QString TJobService::CriarJob(const QString &AReportRequestID, const QString &AAUID,
                              TStatusRelatorio AStatus, const QString &AParamsJSON,
                              const QString &AFiltersJSON, const QString &AUsuario)
{
    // The result is dropped on purpose, since failure leaves by exception; the caller gets back
    // the id it supplied.
    orRaise(TRepositorioJob(FConnectionDefName)
                .CriarJob(AReportRequestID, AAUID, AStatus, AParamsJSON, AFiltersJSON, AUsuario),
            QStringLiteral("Erro ao criar job de relatório."));
    return AReportRequestID;
}

bool TJobService::AtualizarStatusJob(const QString &AReportRequestID, TStatusRelatorio AStatus)
{
    return orRaise(
        TRepositorioJob(FConnectionDefName).AtualizarStatusJob(AReportRequestID, AStatus),
        QStringLiteral("Não foi possível atualizar o status do job com ID: %1")
            .arg(AReportRequestID));
}

bool TJobService::FinalizarJobComSucesso(const QString &AReportRequestID, const QString &ADiretorio,
                                         const QString &ANomeArquivo)
{
    // Directory and file name go to the repository as separate values; nothing is joined or
    // checked for existence here.
    return orRaise(
        TRepositorioJob(FConnectionDefName)
            .FinalizarJobComSucesso(AReportRequestID, ADiretorio, ANomeArquivo),
        QStringLiteral("Não foi possível finalizar o job com sucesso: %1").arg(AReportRequestID));
}

bool TJobService::FinalizarJobComErro(const QString &AReportRequestID, const QString &AMensagemErro)
{
    // An exception from here concerns recording the error, not the report failure described in
    // AMensagemErro.
    return orRaise(
        TRepositorioJob(FConnectionDefName).FinalizarJobComErro(AReportRequestID, AMensagemErro),
        QStringLiteral("Não foi possível finalizar o job com erro: %1").arg(AReportRequestID));
}

bool TJobService::CancelarJob(const QString &AReportRequestID)
{
    return orRaise(
        TRepositorioJob(FConnectionDefName).CancelarJob(AReportRequestID),
        QStringLiteral("Não foi possível cancelar o job com ID: %1").arg(AReportRequestID));
}

} // namespace service
