#include "service/Server/Server.h"

#include "framework/Database/DBConfig.h"
#include "platform/http/Server.h"
#include "service/Middlewares/Compression.h"
#include "service/Middlewares/Cors.h"
#include "service/Middlewares/Exception.h"
#include "service/Middlewares/Jhonson.h"
#include "service/Routes/ApiRoutes.h"

#include <mutex>
#include <stdexcept>

namespace service {

namespace {
std::mutex gServerMutex;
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

std::unique_ptr<platform::http::Server> StartHttp(int port, const std::string &host,
                                                  bool includePreview)
{
    auto server = std::make_unique<platform::http::Server>();
    InstallApi(*server, includePreview);
    server->Listen(host, port);
    return server;
}

void RegisterConnectionDefinitions()
{
    framework::ConfigurarConexaoBI();
    framework::ConfigurarConexoesRemotas();
}

void StartServer(int port)
{
    std::lock_guard lock(gServerMutex);
    if (gServer)
        throw std::logic_error("The API server is already running");
    RegisterConnectionDefinitions();
    gServer = StartHttp(port, kListenHost, true);
}

void RunServer(int port, const ServeOptions &options)
{
    RegisterConnectionDefinitions();
    auto server = StartHttp(port, kListenHost, options.includePreview);
    if (options.onListening)
        options.onListening(server->Port());
    server->Wait();
}

platform::http::Server *RunningServer()
{
    std::lock_guard lock(gServerMutex);
    return gServer.get();
}

} // namespace service
