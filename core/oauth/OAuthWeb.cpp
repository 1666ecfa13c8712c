/*
 * Carries a browser sign-in from the opened address to the final callback. Authenticate starts a
 * local server and hands the address to the browser; the server's handler checks the redirect,
 * answers a page and queues the rest for the main thread. There exchangeToken trades the code for
 * tokens and ends either in finish or in the exception report. FServer and m_port may be read from
 * other threads, so both change only under m_mutex.
 */
#include "core/oauth/OAuthWeb.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <QtDebug>

#include <stdexcept>

namespace oauth {

namespace {

// Queued even when called on the main thread, so the work never runs inside the caller. The
// handler relies on this: the server is not stopped from within its own handler.
void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

const char *TOAuthWeb::SuccessHtml()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<title>Autenticación exitosa</title>"
           "<script>window.onload = function () { window.close(); };</script></head>"
           "<body><p>Autenticación realizada con éxito.</p>"
           "<p>Esta ventana se cerrará automáticamente.</p></body></html>";
}

const char *TOAuthWeb::ErrorHtml()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<title>Error de autenticación</title></head>"
           "<body><p>No se pudo autenticar al usuario.</p>"
           "<p>Por favor, intente de nuevo más tarde.</p></body></html>";
}

TOAuthWeb::TOAuthWeb(const TGoogleSettings &settings, TBrowserNavigate browser)
    : FProvider(settings), FBrowser(std::move(browser))
{
}

// The handler captures this, so the server has to stop while the members still exist.
TOAuthWeb::~TOAuthWeb()
{
    stopServer();
}

int TOAuthWeb::ListeningPort() const
{
    std::lock_guard lock(m_mutex);
    return FServer ? m_port : 0;
}

bool TOAuthWeb::Listening() const
{
    return ListeningPort() != 0;
}

void TOAuthWeb::Authenticate(const TProvider &, std::function<void(bool)> done)
{
    FProvider.Validate();
    FCallback = std::move(done);
    // FCallback is already replaced here, so a flow cut short by a new one does not get its own
    // callback called.
    stopServer();
    startServer();
    // Built only after startServer, which writes the port really bound into FRedirectPort.
    const QString address = FProvider.GetAuthCodeURI();
    if (FBrowser)
        FBrowser(address);
}

void TOAuthWeb::startServer()
{
    // 0 is allowed and lets the system pick a port; 65535 is the highest TCP port.
    if (FProvider.FRedirectPort < 0 || FProvider.FRedirectPort > 65535)
        throw std::out_of_range("Range check error");
    // The same transport as the API: strict parsing and bounded requests, a few threads.
    platform::http::ServerOptions options;
    options.ioThreads = 1;
    options.workerThreads = 1;
    options.maxConnections = 64;
    options.maxBodyBytes = 64 * 1024;
    auto server = std::make_unique<platform::http::Server>(options);
    // One handler for every path: the browser asks for its icon too.
    server->Use([this](platform::http::Request &req, platform::http::Response &res,
                       const platform::http::Next &) {
        const std::string host = req.Header("Host");
        const std::string path = FProvider.FRedirectPath.toStdString();
        // Anything but the redirect (the browser's icon request, say) gets no content and
        // leaves the flow waiting.
        if (req.method != "GET"
            || host.find(FProvider.FRedirectHost.toStdString()) == std::string::npos
            || req.path.find(path) == std::string::npos) {
            res.Status(204);
            return;
        }
        // Puts the query string together again for the provider's parser. Values are encoded so
        // that a "&" or "=" inside one cannot split it: code "4/x" and state "9" give
        // "code=4%2Fx&state=9".
        std::string query;
        for (const auto &[name, value] : req.query) {
            query += query.empty() ? "" : "&";
            query += name + "="
                + QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
        }
        const QString full = QString::fromStdString("http://" + host + req.path + "?" + query);
        // IsValidState is asked only once the parser has accepted the address.
        const bool accepted = FProvider.ParseCodeRequestResponse(full) && FProvider.IsValidState();
        if (accepted) {
            // The page only confirms the redirect; the token exchange comes afterwards and can
            // still fail.
            res.Status(200).ContentType("text/html; charset=utf-8").Send(SuccessHtml());
            onMainThread([this] { exchangeToken(); });
        } else {
            res.Status(400).ContentType("text/html; charset=utf-8").Send(ErrorHtml());
            onMainThread([this] {
                stopServer();
                finish(false);
            });
        }
    });
    int port = 0;
    try {
        port = server->Listen("127.0.0.1", FProvider.FRedirectPort);
    } catch (const platform::http::ListenError &) {
        throw std::runtime_error("Cannot listen for the Google sign-in on 127.0.0.1:"
                                 + std::to_string(FProvider.FRedirectPort));
    }
    // With port 0 configured and 50123 picked, 50123 is kept, so the next flow asks for that port
    // again.
    FProvider.FRedirectPort = port;
    std::lock_guard lock(m_mutex);
    FServer = std::move(server);
    m_port = port;
}

void TOAuthWeb::stopServer()
{
    // The server is moved out under the lock and stopped outside it, so ListeningPort does not
    // wait for the shutdown. A second call finds a null pointer and does nothing.
    std::unique_ptr<platform::http::Server> server;
    {
        std::lock_guard lock(m_mutex);
        server = std::move(FServer);
        m_port = 0;
    }
    if (server)
        server->Stop();
}

// Blocks the main thread while the endpoint is asked. A refused or unreachable endpoint becomes an
// exception; a 2xx answer the provider rejects ends in finish(false).
void TOAuthWeb::exchangeToken()
{
    bool ok = false;
    try {
        const QUrl url(FProvider.FTokenEndpoint);
        httplib::Client client(
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString());
        client.set_connection_timeout(10);
        client.set_read_timeout(30);
        auto res = client.Post(url.path(QUrl::FullyEncoded).toStdString(),
                               FProvider.GetTokenExchangeParams().toStdString(),
                               "application/x-www-form-urlencoded");
        if (!res)
            throw std::runtime_error("Cannot reach the Google token endpoint: "
                                     + httplib::to_string(res.error()));
        if (res->status < 200 || res->status > 299) {
            // Parsed only to fill FError for the message below; the result does not matter here.
            FProvider.ParseTokenExchangeResponse(QString::fromStdString(res->body));
            throw std::runtime_error(
                "The Google token endpoint answered " + std::to_string(res->status)
                + (FProvider.FError.isEmpty() ? std::string()
                                              : ": " + FProvider.FError.toStdString()));
        }
        ok = FProvider.ParseTokenExchangeResponse(QString::fromStdString(res->body));
    } catch (const std::exception &error) {
        stopServer();
        // The callback is not called: the error display tells the user.
        if (OnException)
            OnException(error);
        else
            qWarning("Google sign-in: %s", error.what());
        return;
    }
    // Stopped before finish: the callback may start a new flow, whose listener must not be stopped
    // here.
    stopServer();
    finish(ok);
}

void TOAuthWeb::finish(bool ok)
{
    if (FCallback)
        FCallback(ok);
    if (OnForeground)
        OnForeground();
}

} // namespace oauth
