#pragma once

// The job table QVRJOBRELATORIO: one row per report request. Writes answer False on any failure
// (a missing row and a database failure look the same); reads let database errors pass.

#include "service/Models/RelatorioModel.h"

#include <QString>

#include <memory>

namespace service {

class TDataSource;

class IRepositorioJob
{
public:
    virtual ~IRepositorioJob() = default;
    virtual bool CriarJob(const QString &AReportRequestID, const QString &AAUID,
                          TStatusRelatorio AStatus, const QString &AParamsJSON,
                          const QString &AFiltersJSON, const QString &AUsuario)
        = 0;
    // The job as JSON text; "" when there is no row.
    virtual QString ObterJob(const QString &AReportRequestID) = 0;
    virtual bool AtualizarStatusJob(const QString &AReportRequestID, TStatusRelatorio AStatus) = 0;
    virtual bool FinalizarJobComSucesso(const QString &AReportRequestID, const QString &ADiretorio,
                                        const QString &ANomeArquivo)
        = 0;
    virtual bool FinalizarJobComErro(const QString &AReportRequestID, const QString &AMensagemErro)
        = 0;
    // Only a "processing" row becomes "cancelled".
    virtual bool CancelarJob(const QString &AReportRequestID) = 0;
    // The user's newest AQuantidade jobs as an in-memory table handed to ADataSource; failures
    // raise "Error loading reports: " + message.
    virtual void CarregarRelatoriosUsuario(const QString &AUsuario, TDataSource &ADataSource,
                                           int AQuantidade)
        = 0;
};

class TRepositorioJob final : public IRepositorioJob
{
public:
    explicit TRepositorioJob(const QString &AConnectionDefName);
    static std::shared_ptr<IRepositorioJob> Create(const QString &AConnectionDefName);

    bool CriarJob(const QString &AReportRequestID, const QString &AAUID, TStatusRelatorio AStatus,
                  const QString &AParamsJSON, const QString &AFiltersJSON,
                  const QString &AUsuario) override;
    QString ObterJob(const QString &AReportRequestID) override;
    bool AtualizarStatusJob(const QString &AReportRequestID, TStatusRelatorio AStatus) override;
    bool FinalizarJobComSucesso(const QString &AReportRequestID, const QString &ADiretorio,
                                const QString &ANomeArquivo) override;
    bool FinalizarJobComErro(const QString &AReportRequestID,
                             const QString &AMensagemErro) override;
    bool CancelarJob(const QString &AReportRequestID) override;
    void CarregarRelatoriosUsuario(const QString &AUsuario, TDataSource &ADataSource,
                                   int AQuantidade) override;

private:
    QString FConnectionDefName;
};

} // namespace service
