/*
 * Brings the HTTP API up, either in the background for a host program or blocking for a console.
 * Both ways register the database connections first, then read the limits, create a server,
 * install middlewares and routes, and listen. StartServer keeps its server in a global guarded by
 * a mutex, while RunServer owns a local one that RunningServer does not report.
 */
#include "service/Server/Server.h"

#include "core/Ostrivo/storage/UBIListaBackend.h"
#include "core/oauth/AuthHttpClient.h"
#include "framework/Database/DBConfig.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/IniFile.h"
#include "platform/http/Server.h"
#include "platform/http/TerminationSignals.h"
#include "service/Middlewares/Compression.h"
#include "service/Middlewares/Cors.h"
#include "service/Middlewares/Exception.h"
#include "service/Middlewares/Jhonson.h"
#include "service/Routes/ApiRoutes.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace service {

namespace {
// Guards gServer; StartServer and RunningServer both take it.
std::mutex gServerMutex;

// Said once at start-up: every sign-in and token check would cross the network in the clear.
void WarnOfInsecureAuthAddress()
{
    const QString warning
        = oauth::TAuthHttpClient::InsecureAddressWarning(framework::TConfigManager::GetAuthUrl());
    // The text goes through "%s" so that a percent sign in it is printed as it is. The temporary
    // UTF-8 array lives until the call ends.
    if (!warning.isEmpty())
        std::fprintf(stderr, "%s\n", warning.toUtf8().constData());
}

std::unique_ptr<platform::http::Server> gServer; // lives until the process ends
} // namespace

void InstallApi(platform::http::Server &server, bool includePreview)
{
    ApplyCompression(server);
    ApplyJhonson(server);
    ApplyException(server);
    ApplyCors(server);
    ConfigureRoutes(server, includePreview);
}

platform::http::ServerOptions HttpOptionsFromConfig()
{
    platform::http::ServerOptions options;
    const framework::IniFile ini(framework::TConfigManager::GetConfigFilePath());
    const QString section = QStringLiteral("HTTP");
    // The default 0 doubles as "not set": 200 replaces the value, while 0 or -5 leaves the one
    // ServerOptions was built with. The check also keeps a negative number from becoming a huge
    // size_t.
    auto count = [&](const char *key, std::size_t &value) {
        const int read = ini.readInteger(section, QString::fromLatin1(key), 0);
        if (read > 0)
            value = static_cast<std::size_t>(read);
    };
    // Same rule as count, but the file holds seconds and the option milliseconds: 30 is stored as
    // 30000 ms.
    auto seconds = [&](const char *key, std::chrono::milliseconds &value) {
        const int read = ini.readInteger(section, QString::fromLatin1(key), 0);
        if (read > 0)
            value = std::chrono::seconds(read);
    };
    count("MaxConnections", options.maxConnections);
    count("MaxRequestLineBytes", options.maxRequestLineBytes);
    count("MaxHeaderBytes", options.maxHeaderBytes);
    count("MaxHeaderCount", options.maxHeaderCount);
    count("MaxBodyBytes", options.maxBodyBytes);
    count("WorkerThreads", options.workerThreads);
    count("IoThreads", options.ioThreads);
    count("KeepAliveMaxCount", options.keepAliveMaxCount);
    seconds("IdleTimeoutSeconds", options.idleTimeout);
    seconds("ReadTimeoutSeconds", options.readTimeout);
    seconds("WriteTimeoutSeconds", options.writeTimeout);
    seconds("StopGraceSeconds", options.stopGrace);
    return options;
}

std::unique_ptr<platform::http::Server> StartHttp(int port, const std::string &host,
                                                  bool includePreview,
                                                  platform::http::ServerOptions options)
{
    auto server = std::make_unique<platform::http::Server>(options);
    // Must come before Listen, so that no request can arrive while middlewares or routes are still
    // missing.
    InstallApi(*server, includePreview);
    server->Listen(host, port);
    return server;
}

void RegisterConnectionDefinitions()
{
    framework::ConfigurarConexaoBI();
    framework::ConfigurarConexoesRemotas();
    // Lookup filters read their lists here: the printed filter list shows their texts.
    ostrivo::InstallListaBackend();
}

void StartServer(int port)
{
    // Held for the whole start-up, so two simultaneous calls cannot both find gServer empty;
    // RunningServer waits meanwhile.
    std::lock_guard lock(gServerMutex);
    if (gServer)
        throw std::logic_error("The API server is already running");
    RegisterConnectionDefinitions();
    // Assigned only once StartHttp has returned. If it throws, gServer stays null and StartServer
    // can be called again.
    gServer = StartHttp(port, kListenHost, true, HttpOptionsFromConfig());
    WarnOfInsecureAuthAddress();
}

void RunServer(int port, const ServeOptions &options)
{
    RegisterConnectionDefinitions();
    if (options.stopOnTermination)
        platform::http::TerminationSignals::Install(); // before listening: no window to die in
    auto server = StartHttp(port, kListenHost, options.includePreview, HttpOptionsFromConfig());
    // Declared after server and therefore destroyed before it, so the reference it was given stays
    // valid for its whole life.
    std::optional<platform::http::StopOnTermination> stopOnSignal;
    if (options.stopOnTermination)
        stopOnSignal.emplace(*server);
    WarnOfInsecureAuthAddress();
    if (options.onListening)
        options.onListening(server->Port());
    server->Wait();
}

platform::http::Server *RunningServer()
{
    std::lock_guard lock(gServerMutex);
    // The pointer is borrowed: gServer keeps ownership, and callers must not delete it.
    return gServer.get();
}

} // namespace service
