#pragma once

#include "platform/http/Middleware.h"
#include "platform/http/Router.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::http {

// Limits of the transport. Each has a safe default; a program may read its own settings into it.
struct ServerOptions
{
    // Threads that read and write sockets; they run no handler but those marked non-blocking
    // (Router::MarkNonBlocking).
    std::size_t ioThreads = 4;
    // Handlers (SQL, the account service, file reads) run on this many threads; requests beyond
    // them wait in order.
    std::size_t workerThreads = 32;
    // Connections beyond this are closed as soon as they are accepted.
    std::size_t maxConnections = 16384;

    std::size_t maxRequestLineBytes = 8 * 1024; // longer: 414, connection closed
    std::size_t maxHeaderBytes = 64 * 1024; // request line and fields; more: 431
    std::size_t maxHeaderCount = 100; // more fields: 431
    std::size_t maxBodyBytes = 64 * 1024 * 1024; // with Content-Length or chunked; more: 413

    // A connection with no request under way is closed after this long.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(5);
    // From a request's first byte to the end of its header, and between two reads of its body.
    std::chrono::milliseconds readTimeout = std::chrono::seconds(10);
    // Between two writes of an answer the client does not read.
    std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
    // Requests served on one connection before it is closed.
    std::size_t keepAliveMaxCount = 1000;
    // Stop lets requests under way finish for at most this long.
    std::chrono::milliseconds stopGrace = std::chrono::seconds(10);
};

// Listening failed (port in use, address not available, no permission).
class ListenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An HTTP/1.1 server: our middleware chain and router behind an event-driven transport. A few
// I/O threads hold every connection (an idle one costs a socket and a timer); handlers run on a
// bounded pool of worker threads. Requests are parsed strictly (one Content-Length, never with
// Transfer-Encoding, bounded header and body) and their bodies are never decompressed; pipelined
// requests are answered in order. Install middlewares and routes before Listen; they are read
// without locks while serving.
class Server
{
public:
    explicit Server(ServerOptions options = {});
    ~Server(); // stops and waits for the serving threads
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    void Use(Middleware middleware);
    Router &Routes();
    const ServerOptions &Options() const;

    // Binds host:port (port 0 picks a free one) and serves on threads of its own; returns the
    // bound port once connections are accepted. Throws ListenError naming host and port.
    int Listen(const std::string &host, int port);
    // Blocks until Stop is called from another thread.
    void Wait();
    // Stops accepting, closes idle connections, lets requests under way finish and answer (for
    // at most the options' stopGrace), then closes the rest. Safe to call more than once.
    void Stop();
    bool IsRunning() const;
    int Port() const;
    // Connections open right now (for tests and diagnostics).
    std::size_t ConnectionCount() const;

    // Runs one request through the middlewares and the router (the server's own path; also
    // lets tests drive the chain without a socket).
    void Handle(Request &req, Response &res) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::http
