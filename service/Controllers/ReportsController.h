#pragma once

namespace platform::http {
struct Request;
class Response;
} // namespace platform::http

namespace service {

// Handlers of the report routes (class methods only; no state between requests).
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
};

} // namespace service
