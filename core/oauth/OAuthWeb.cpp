#include "core/oauth/OAuthWeb.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <QtDebug>

#include <stdexcept>

namespace oauth {

namespace {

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
    stopServer();
    startServer();
    const QString address = FProvider.GetAuthCodeURI();
    if (FBrowser)
        FBrowser(address);
}

void TOAuthWeb::startServer()
{
    if (FProvider.FRedirectPort < 0 || FProvider.FRedirectPort > 65535)
        throw std::out_of_range("Range check error");
    auto server = std::make_unique<httplib::Server>();
    server->Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string host = req.get_header_value("Host");
        const std::string path = FProvider.FRedirectPath.toStdString();
        // Anything but the redirect (the browser's icon request, say) gets no content and
        // leaves the flow waiting.
        if (host.find(FProvider.FRedirectHost.toStdString()) == std::string::npos
            || req.path.find(path) == std::string::npos) {
            res.status = 204;
            return;
        }
        std::string query;
        for (const auto &[name, value] : req.params) {
            query += query.empty() ? "" : "&";
            query += name + "=" + httplib::detail::encode_query_param(value);
        }
        const QString full = QString::fromStdString("http://" + host + req.path + "?" + query);
        const bool accepted = FProvider.ParseCodeRequestResponse(full) && FProvider.IsValidState();
        if (accepted) {
            res.status = 200;
            res.reason = "HTTP 200 OK";
            res.set_content(SuccessHtml(), "text/html; charset=utf-8");
            onMainThread([this] { exchangeToken(); });
        } else {
            res.status = 400;
            res.reason = "HTTP 400 BAD REQUEST";
            res.set_content(ErrorHtml(), "text/html; charset=utf-8");
            onMainThread([this] {
                stopServer();
                finish(false);
            });
        }
    });
    const std::string host = "127.0.0.1";
    int port = FProvider.FRedirectPort;
    if (port == 0)
        port = server->bind_to_any_port(host);
    else if (!server->bind_to_port(host, port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("Cannot listen for the Google sign-in on 127.0.0.1:"
                                 + std::to_string(FProvider.FRedirectPort));
    FProvider.FRedirectPort = port;
    httplib::Server *raw = server.get();
    {
        std::lock_guard lock(m_mutex);
        FServer = std::move(server);
        m_port = port;
    }
    m_thread = std::thread([raw] { raw->listen_after_bind(); });
}

void TOAuthWeb::stopServer()
{
    std::unique_ptr<httplib::Server> server;
    {
        std::lock_guard lock(m_mutex);
        server = std::move(FServer);
        m_port = 0;
    }
    if (server)
        server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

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
