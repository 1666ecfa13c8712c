#pragma once

#include "platform/http/Server.h"

#include <functional>
#include <memory>
#include <string>

namespace service {

inline constexpr const char *kListenHost = "0.0.0.0";

// Middlewares in their fixed order (compression, JSON body, catch-all, CORS), then the routes.
void InstallApi(platform::http::Server &server, bool includePreview = true);

// The transport's limits from the [HTTP] section of config.ini; a key that is missing, not a
// whole number or not above zero keeps its default. Keys: MaxConnections, MaxRequestLineBytes,
// MaxHeaderBytes, MaxHeaderCount, MaxBodyBytes, IdleTimeoutSeconds, ReadTimeoutSeconds,
// WriteTimeoutSeconds, StopGraceSeconds, WorkerThreads, IoThreads, KeepAliveMaxCount.
platform::http::ServerOptions HttpOptionsFromConfig();

// The HTTP part of the start-up without any database: a new server with the API installed,
// listening on host:port (0 picks a free port; Port() tells which). Throws
// platform::http::ListenError naming host and port.
std::unique_ptr<platform::http::Server> StartHttp(int port, const std::string &host = kListenHost,
                                                  bool includePreview = true,
                                                  platform::http::ServerOptions options = {});

// Registers the "BI" connection definition and one remote definition per CONEXOES_BI row, and
// the lookup-list backend that reads lists through them.
void RegisterConnectionDefinitions();

// The full start-up: connection definitions, middlewares, routes, listen on 0.0.0.0:port with
// the limits of config.ini.
// Returns at once; the server serves on its own threads for the rest of the process.
// A failure raises and leaves nothing listening.
void StartServer(int port);

struct ServeOptions
{
    bool includePreview = true;
    // Called with the port once the server listens (the console host prints its line here).
    std::function<void(int port)> onListening;
    // SIGTERM and SIGINT stop the server gracefully: it stops accepting, lets running requests
    // answer (within the stop grace) and RunServer returns.
    bool stopOnTermination = false;
};

// The same start-up for a console host, with the limits of config.ini: blocks while the server
// runs.
void RunServer(int port, const ServeOptions &options);

// The server StartServer started, or null.
platform::http::Server *RunningServer();

} // namespace service
