/*
 * Separates the job operations from their implementation, so callers can hold an IJobService and
 * stay unaware of the repository behind it. A job is created under an id the caller chooses, and
 * that same id selects it in each later call.
 */
#pragma once

// The job writes of the background run: each wraps the repository's operation and turns its
// False into ERelatorioNaoEncontrado.

#include "service/Models/RelatorioModel.h"

#include <QString>

#include <memory>

namespace service {

// In the implementation here the bool results can only be true, because failure is raised; code
// after a call runs only on success.
class IJobService
{
public:
    virtual ~IJobService() = default;
    // Answers AReportRequestID.
    virtual QString CriarJob(const QString &AReportRequestID, const QString &AAUID,
                             TStatusRelatorio AStatus, const QString &AParamsJSON,
                             const QString &AFiltersJSON, const QString &AUsuario)
        = 0;
    virtual bool AtualizarStatusJob(const QString &AReportRequestID, TStatusRelatorio AStatus) = 0;
    // Closes the job and records where the exported file is, as folder and name;
    // FinalizarJobComErro is the counterpart that records a message instead.
    virtual bool FinalizarJobComSucesso(const QString &AReportRequestID, const QString &ADiretorio,
                                        const QString &ANomeArquivo)
        = 0;
    virtual bool FinalizarJobComErro(const QString &AReportRequestID, const QString &AMensagemErro)
        = 0;
    virtual bool CancelarJob(const QString &AReportRequestID) = 0;
};

class TJobService final : public IJobService
{
public:
    explicit TJobService(const QString &AConnectionDefName);
    // Returns the interface with shared ownership, so several holders can use one service.
    static std::shared_ptr<IJobService> Create(const QString &AConnectionDefName);

    QString CriarJob(const QString &AReportRequestID, const QString &AAUID,
                     TStatusRelatorio AStatus, const QString &AParamsJSON,
                     const QString &AFiltersJSON, const QString &AUsuario) override;
    bool AtualizarStatusJob(const QString &AReportRequestID, TStatusRelatorio AStatus) override;
    bool FinalizarJobComSucesso(const QString &AReportRequestID, const QString &ADiretorio,
                                const QString &ANomeArquivo) override;
    bool FinalizarJobComErro(const QString &AReportRequestID,
                             const QString &AMensagemErro) override;
    bool CancelarJob(const QString &AReportRequestID) override;

private:
    // Set at construction and only read afterwards; each operation hands it to a new repository.
    QString FConnectionDefName;
};

} // namespace service
