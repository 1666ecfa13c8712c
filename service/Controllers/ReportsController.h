#pragma once

// Handlers of the report routes and the background run of a report request. Every handler
// checks the caller's session token first; a job is answered only to the account that
// requested it.

#include "service/Models/RelatorioModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform::http {
struct Request;
class Response;
} // namespace platform::http

namespace rpt {
struct PrepareResult;
}

namespace oauth {
struct TUserCredentials;
}

namespace ostrivo {
class TFBIFastReportBase;
class TBIFiltrosParser;
class TBIVariaveisParser;
} // namespace ostrivo

namespace service {

// What differs between the two programs; set once at start-up, before the server listens.
struct TReportsHostOptions
{
    // The console program also checks that the catalogue row exists and is a printed report.
    bool ValidarFormatoRelatorio = false;
    // The console program's two lines per run (start and success); empty writes nothing.
    std::function<void(const QString &line)> EscreverLinha;
};

// A viewer window opened by a preview request, on the main thread.
class IPreviewViewer
{
public:
    virtual ~IPreviewViewer() = default;
    virtual void CentralizaForm() { }
    virtual void ShowModal() = 0;
};
// Opens (creates and loads, without showing) the viewer registered for the report's type.
using TPreviewViewerFactory = std::function<std::unique_ptr<IPreviewViewer>(
    const QString &AUID, const QString &AConnectionName, int AIDConexaoRemota)>;
// Shows a failure of the main-thread step of a preview (the desktop's error display).
using TPreviewErrorDisplay = std::function<void(const QString &message)>;

class TReportsController
{
public:
    using Request = platform::http::Request;
    using Response = platform::http::Response;

    static void ListarRelatorios(Request &req, Response &res); // GET /v1/reports/
    static void SolicitarRelatorio(Request &req, Response &res); // POST /v1/reports/
    static void ObterInfoRelatorio(Request &req, Response &res); // GET /v1/reports/info/:codigo
    static void VerificarStatusRelatorio(Request &req, Response &res); // GET /v1/reports/:id
    static void DownloadRelatorio(Request &req, Response &res); // GET /v1/reports/download/:id
    static void CancelarGeracaoRelatorio(Request &req, Response &res); // DELETE /v1/reports/:id
    static void PreviewRelatorio(Request &req, Response &res); // POST /v1/preview

    // Host set-up, before the server listens (both programs call SetHostOptions; the desktop
    // program also registers its viewer factory and error display).
    static void SetHostOptions(TReportsHostOptions options);
    static const TReportsHostOptions &HostOptions();
    // The port the server listens on, for result_url (safe to call while serving); 0 = the
    // running server's port, else config.ini's.
    static void SetPortaEscuta(int port);
    static void RegisterPreviewViewerFactory(TPreviewViewerFactory factory,
                                             TPreviewErrorDisplay errorDisplay = {});

    // Checks "X-Session-Token" with the account service; on failure answers 401/500 and
    // returns false.
    static bool ValidaSessionId(Request &req, Response &res, oauth::TUserCredentials &credentials);
    // The request body as a request record (shared by POST /v1/reports/ and /v1/preview).
    static TSolicitacaoRelatorio ExtrairSolicitacaoDoRequest(const Request &req);
    // The validators of the running program; anything but EParametroRelatorioInvalido becomes
    // one with "Error in request validation: " before its message.
    static void ValidarSolicitacao(const TSolicitacaoRelatorio &solicitacao);

    // The background run of one accepted request; never raises. Finishes the job in every
    // outcome.
    static void ProcessarRelatorio(TSolicitacaoRelatorio ASolicitacao);
    // Registers "REMOTO" + id from its CONEXOES_BI row (a registered name is left alone).
    static void CadastrarConexao(int AIDConexao);
    static std::vector<QString> ListarParametrosFaltantes(ostrivo::TBIVariaveisParser &AParser,
                                                          const TListKeyValue &AParams);
    static std::vector<QString> ListarFiltrosFaltantes(ostrivo::TBIFiltrosParser &AParser,
                                                       const TListKeyValue &AParams);
    static void ProcessarParametrosEFiltros(ostrivo::TFBIFastReportBase &Viewer,
                                            const TSolicitacaoRelatorio &ASolicitacao);
    static void AplicarParamsNoParser(ostrivo::TBIVariaveisParser &AParser,
                                      const TListKeyValue &AParams);
    static void AplicarFiltersNoParser(ostrivo::TBIFiltrosParser &AParser,
                                       const TListKeyValue &AParams);
    // Opens the report's queries in dependency order (at most 2 x n rounds), sets the filter
    // variables and prepares the report (clearing any earlier result).
    static rpt::PrepareResult PrepararRelatorio(ostrivo::TFBIFastReportBase &Viewer);
};

} // namespace service
