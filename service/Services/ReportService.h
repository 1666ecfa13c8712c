#pragma once

// Accepting, following and cancelling report requests on top of the job and catalogue
// repositories. Failures become ERelatorioNaoEncontrado with the texts HTTP clients read.

#include "service/Models/RelatorioModel.h"

#include <QString>

#include <memory>

namespace rpt {
struct PreparedReport;
}

namespace service {

class IReportService
{
public:
    virtual ~IReportService() = default;
    // Records the request as "processing" and answers its new request id.
    virtual QString CriarRelatorio(const TSolicitacaoRelatorio &ASolicitacaoRelatorio,
                                   const QString &AUsuario)
        = 0;
    // The job as JSON text.
    virtual QString VerificarStatusRelatorio(const QString &AReportRequestID) = 0;
    virtual bool CancelarRelatorio(const QString &AReportRequestID) = 0;
    // The format as text ("pdf", "html", "csv", any letter case); another text raises
    // EFormatoExportacaoInvalido.
    virtual void ExportarRelatorio(const rpt::PreparedReport &AReport, const QString &Diretorio,
                                   const QString &NomeArquivo, const QString &Formato)
        = 0;
    // Through the exporter the factory makes for the format.
    virtual void ExportarRelatorio(const rpt::PreparedReport &AReport, const QString &Diretorio,
                                   const QString &NomeArquivo, TReportExportFormat Formato)
        = 0;
};

class TReportService final : public IReportService
{
public:
    explicit TReportService(const QString &AConnectionDefName);
    static std::shared_ptr<IReportService> Create(const QString &AConnectionDefName);

    QString CriarRelatorio(const TSolicitacaoRelatorio &ASolicitacaoRelatorio,
                           const QString &AUsuario) override;
    QString VerificarStatusRelatorio(const QString &AReportRequestID) override;
    bool CancelarRelatorio(const QString &AReportRequestID) override;
    void ExportarRelatorio(const rpt::PreparedReport &AReport, const QString &Diretorio,
                           const QString &NomeArquivo, const QString &Formato) override;
    void ExportarRelatorio(const rpt::PreparedReport &AReport, const QString &Diretorio,
                           const QString &NomeArquivo, TReportExportFormat Formato) override;

    // A new GUID as 32 upper-case hexadecimal digits, without braces or hyphens.
    static QString GerarRequestID();

private:
    QString FConnectionDefName;
};

} // namespace service
