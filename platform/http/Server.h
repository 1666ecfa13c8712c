#pragma once

#include "platform/http/Middleware.h"
#include "platform/http/Router.h"

#include <cstddef>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::http {

struct ServerOptions
{
    // Each connection is served by one worker thread for its whole keep-alive life; the pool
    // grows on demand up to this many threads so idle keep-alive clients do not starve others.
    std::size_t maxWorkerThreads = 512;
    std::size_t keepAliveMaxCount = 1000;
    std::time_t keepAliveTimeoutSeconds = 5;
    std::size_t payloadMaxLength = 64 * 1024 * 1024;
};

// Listening failed (port in use, address not available, no permission).
class ListenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An HTTP server: our middleware chain and router on cpp-httplib's sockets and worker threads.
// Install middlewares and routes before Listen; they are read without locks while serving.
class Server
{
public:
    explicit Server(ServerOptions options = {});
    ~Server(); // stops and waits for the serving thread
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    void Use(Middleware middleware);
    Router &Routes();

    // Binds host:port (port 0 picks a free one) and serves on threads of its own; returns the
    // bound port once connections are accepted. Throws ListenError naming host and port.
    int Listen(const std::string &host, int port);
    // Blocks until Stop is called from another thread.
    void Wait();
    void Stop();
    bool IsRunning() const;
    int Port() const;

    // Runs one request through the middlewares and the router (the server's own path; also
    // lets tests drive the chain without a socket).
    void Handle(Request &req, Response &res) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::http
