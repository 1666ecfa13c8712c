/*
 * Maps HTTP methods and paths to the static handlers of the status, authentication and report
 * controllers. It fills the router of a server the caller owns; the lambdas capture nothing and
 * just forward request and response, so no state lives here.
 */
#include "service/Routes/ApiRoutes.h"

#include "platform/http/Server.h"
#include "service/Controllers/AuthController.h"
#include "service/Controllers/ReportsController.h"
#include "service/Controllers/StatusController.h"

namespace service {

using platform::http::Request;
using platform::http::Response;

void ConfigureRoutes(platform::http::Server &server, bool includePreview)
{
    auto &routes = server.Routes();
    routes.Get("/status",
               [](Request &req, Response &res) { TStatusController::GetStatus(req, res); });
    // The mark names the same method and path as the registration above, so a change to one must
    // be made to both.
    routes.MarkNonBlocking("GET", "/status"); // reads the clock only
    routes.Post("/v1/auth",
                [](Request &req, Response &res) { TAuthController::Autenticar(req, res); });

    // Paths below are relative to the group: "/download/:id" answers at /v1/reports/download/:id.
    // GET and DELETE on "/:id" share one path and differ by method alone.
    routes.Group("/v1/reports")
        .Get("/",
             [](Request &req, Response &res) { TReportsController::ListarRelatorios(req, res); })
        .Post("/",
              [](Request &req, Response &res) { TReportsController::SolicitarRelatorio(req, res); })
        .Get("/info/:codigo",
             [](Request &req, Response &res) { TReportsController::ObterInfoRelatorio(req, res); })
        .Get("/:id",
             [](Request &req, Response &res) {
                 TReportsController::VerificarStatusRelatorio(req, res);
             })
        .Get("/download/:id",
             [](Request &req, Response &res) { TReportsController::DownloadRelatorio(req, res); })
        .Delete("/:id", [](Request &req, Response &res) {
            TReportsController::CancelarGeracaoRelatorio(req, res);
        });

    // When false, the route is never registered, rather than being refused inside the handler.
    if (includePreview) {
        routes.Post("/v1/preview", [](Request &req, Response &res) {
            TReportsController::PreviewRelatorio(req, res);
        });
    }
}

} // namespace service
