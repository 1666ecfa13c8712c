// The API (middlewares and routes, no database) on 127.0.0.1:<port> until SIGTERM or SIGINT,
// for the hostile-client tests and bench/api_status. Options after the port, as name=value:
// idle_ms, read_ms, write_ms, stop_grace_ms, max_body, max_header_bytes, max_header_count,
// max_connections, io_threads, workers. It also serves GET /test/sleep/:ms, which answers after
// that many milliseconds (a request under way while the server stops).
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"
#include "platform/http/TerminationSignals.h"
#include "service/Server/Server.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace {

// Stores one value in the field its name selects, so idle_ms=500 becomes an idle timeout of 500
// milliseconds. False means the name is unknown, and main then ends with 2.
bool SetOption(platform::http::ServerOptions &options, const std::string &name, long value)
{
    using std::chrono::milliseconds;
    if (name == "idle_ms")
        options.idleTimeout = milliseconds(value);
    else if (name == "read_ms")
        options.readTimeout = milliseconds(value);
    else if (name == "write_ms")
        options.writeTimeout = milliseconds(value);
    else if (name == "stop_grace_ms")
        options.stopGrace = milliseconds(value);
    else if (name == "max_body")
        options.maxBodyBytes = static_cast<std::size_t>(value);
    else if (name == "max_header_bytes")
        options.maxHeaderBytes = static_cast<std::size_t>(value);
    else if (name == "max_header_count")
        options.maxHeaderCount = static_cast<std::size_t>(value);
    else if (name == "max_connections")
        options.maxConnections = static_cast<std::size_t>(value);
    else if (name == "io_threads")
        options.ioThreads = static_cast<std::size_t>(value);
    else if (name == "workers")
        options.workerThreads = static_cast<std::size_t>(value);
    else
        return false;
    return true;
}

// Thousands of idle clients need as many descriptors.
void RaiseDescriptorLimit()
{
    rlimit limit {};
    // A process may raise its soft limit up to the hard one without privileges. If either call
    // fails, the old limit stays and the program goes on.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port> [name=value ...]\n", argv[0]);
        return 2;
    }
    platform::http::ServerOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        // Splits at the first '=': in max_body=1024 it is at index 8, so the name is the first 8
        // characters and the value starts at 9. An argument without '=' stops at the first test,
        // before eq is used as a length.
        if (eq == std::string::npos
            || !SetOption(options, arg.substr(0, eq), std::atol(arg.c_str() + eq + 1))) {
            std::fprintf(stderr, "unknown option: %s\n", argv[i]);
            return 2;
        }
    }
    RaiseDescriptorLimit();
    platform::http::TerminationSignals::Install();
    try {
        // The options go in at construction, so they are all read before this point.
        platform::http::Server server(options);
        service::InstallApi(server, true);
        server.Routes().Get(
            "/test/sleep/:ms", [](platform::http::Request &req, platform::http::Response &res) {
                // Keeps the handler busy for the whole time. Text that is not a number makes
                // std::stol throw, which the catch-all answers with 500.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(req.Param("ms"))));
                res.Send("slept");
            });
        server.Listen("127.0.0.1", std::atoi(argv[1]));
        // Declared after the server, so it is destroyed first, while the server still exists.
        platform::http::StopOnTermination stopOnSignal(server);
        // Printed after Listen has returned, so whoever waits for this line can connect. With port
        // 0 on the command line, Port() gives the real number.
        std::printf("listening on 127.0.0.1:%d\n", server.Port());
        // Output to a pipe is buffered in full, and Wait blocks; without the flush a parent
        // process would not see the line.
        std::fflush(stdout);
        server.Wait();
    } catch (const std::exception &e) {
        // Failures while starting or running end with 1, a bad command line with 2.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
