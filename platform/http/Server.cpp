#include "platform/http/Server.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::http {

namespace {

// The library compresses on its own whenever the client accepts it, whatever the size and even
// over a Content-Encoding we set. The request's Accept-Encoding is therefore parked under this
// name before the library sees it and handed back to our middlewares under its own name.
constexpr const char *kParkedAcceptEncoding = "X-Parked-Accept-Encoding";

// Names the library adds to the request's headers for its own bookkeeping.
bool IsLibraryPseudoHeader(const std::string &name)
{
    return EqualsIgnoreCase(name, "REMOTE_ADDR") || EqualsIgnoreCase(name, "REMOTE_PORT")
        || EqualsIgnoreCase(name, "LOCAL_ADDR") || EqualsIgnoreCase(name, "LOCAL_PORT");
}

// A worker pool that grows while every worker is busy, up to a ceiling: the library hands it
// one task per accepted connection, which holds its worker while the connection lives.
class GrowingThreadPool : public httplib::TaskQueue
{
public:
    GrowingThreadPool(std::size_t initial, std::size_t maximum)
        : maximum_(std::max(maximum, initial))
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < initial; ++i)
            threads_.emplace_back([this] { Work(); });
    }

    ~GrowingThreadPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(fn));
            if (idle_ < jobs_.size() && threads_.size() < maximum_)
                threads_.emplace_back([this] { Work(); });
        }
        cond_.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(mutex_);
            if (shutdown_)
                return;
            shutdown_ = true;
        }
        cond_.notify_all();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto &t : threads)
            t.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                cond_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
                --idle_;
                if (jobs_.empty())
                    return; // shut down with nothing left to do
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            fn();
        }
    }

    const std::size_t maximum_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool shutdown_ = false;
};

// The library listens with a backlog of 5: a burst of new connections overflows it and the
// dropped handshakes come back only after TCP retransmission (200 ms to 1 s later). Calling
// listen again on the bound socket raises the backlog; the socket is a protected member.
constexpr int kListenBacklog = 1024;

class LibraryServer : public httplib::Server
{
public:
    void RaiseBacklog()
    {
        const socket_t sock = svr_sock_;
        if (sock != INVALID_SOCKET)
            ::listen(sock, kListenBacklog);
    }
};

// Why binding host:port fails, for the error text (the library only answers yes or no).
std::string BindFailureReason(const std::string &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *result = nullptr;
    const auto service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &result); rc != 0)
        return gai_strerror(rc);
    std::string reason = "the address could not be bound";
    for (auto *ai = result; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0)
            reason = std::strerror(errno);
        ::close(fd);
    }
    freeaddrinfo(result);
    return reason;
}

void ToOurRequest(const httplib::Request &in, Request &out)
{
    out.method = in.method;
    out.path = in.path;
    out.body = in.body;
    out.remoteAddress = in.remote_addr;
    for (const auto &[name, value] : in.headers) {
        if (EqualsIgnoreCase(name, kParkedAcceptEncoding))
            out.headers.emplace("Accept-Encoding", value);
        else if (!IsLibraryPseudoHeader(name))
            out.headers.emplace(name, value);
    }
    for (const auto &[name, value] : in.params)
        out.query.emplace(name, value);
}

void ToLibraryResponse(Response &in, httplib::Response &out)
{
    out.status = in.status;
    for (const auto &[name, value] : in.headers)
        out.set_header(name, value);

    if (in.HasFile()) {
        const auto size = in.FileSize();
        const auto &type = in.GetContentType();
        if (size == 0) {
            out.set_content(std::string(), type);
            return;
        }
        auto file = std::make_shared<std::ifstream>(in.FilePath(), std::ios::binary);
        out.set_content_provider(
            size, type, [file](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                char buffer[64 * 1024];
                file->seekg(static_cast<std::streamoff>(offset));
                file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
                const auto got = file->gcount();
                return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
            });
        return;
    }

    in.SerialiseJson("application/json; charset=UTF-8");
    const auto &type = in.GetContentType();
    if (!in.Body().empty()) {
        out.body = std::move(in.Body());
        out.set_header("Content-Type", type.empty() ? kDefaultContentType : type);
    } else if (!type.empty()) {
        out.set_header("Content-Type", type);
    }
}

} // namespace

struct Server::Impl
{
    ServerOptions options;
    LibraryServer http;
    MiddlewareChain chain;
    Router router;
    std::thread serving;
    std::atomic<int> port {0};

    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool listening = false; // Listen succeeded and Stop has not been called since
    bool served = false; // the serving thread has ended
};

Server::Server(ServerOptions options) : d(std::make_unique<Impl>())
{
    d->options = options;
    auto &http = d->http;
    // The library's default options add SO_REUSEPORT, which lets a second server bind a port
    // that is in use and silently share its connections; a busy port must fail instead.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_tcp_nodelay(true); // without it small answers stall on delayed ACKs (~40 ms)
    http.set_keep_alive_max_count(options.keepAliveMaxCount);
    http.set_keep_alive_timeout(options.keepAliveTimeoutSeconds);
    http.set_payload_max_length(options.payloadMaxLength);
    const auto maxThreads = options.maxWorkerThreads;
    http.new_task_queue = [maxThreads] {
        const std::size_t initial = std::max(8u, std::thread::hardware_concurrency());
        return new GrowingThreadPool(std::min(initial, maxThreads), maxThreads);
    };

    http.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // The request object is the library's own mutable one, handed to us as const.
        auto &mutableReq = const_cast<httplib::Request &>(req);
        mutableReq.headers.erase(kParkedAcceptEncoding);
        auto [first, last] = mutableReq.headers.equal_range("Accept-Encoding");
        std::vector<std::string> values;
        for (auto it = first; it != last; ++it)
            values.push_back(it->second);
        mutableReq.headers.erase(first, last);
        for (auto &value : values)
            mutableReq.headers.emplace(kParkedAcceptEncoding, std::move(value));
        // Byte ranges would cut our answers without a 206 status; they are not offered.
        mutableReq.ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto handler = [this](const httplib::Request &hreq, httplib::Response &hres) {
        Request req;
        ToOurRequest(hreq, req);
        Response res;
        Handle(req, res);
        ToLibraryResponse(res, hres);
    };
    const std::string any = ".*";
    http.Get(any, handler);
    http.Post(any, handler);
    http.Put(any, handler);
    http.Patch(any, handler);
    http.Delete(any, handler);
    http.Options(any, handler);
}

Server::~Server()
{
    Stop();
}

void Server::Use(Middleware middleware)
{
    d->chain.Use(std::move(middleware));
}

Router &Server::Routes()
{
    return d->router;
}

void Server::Handle(Request &req, Response &res) const
{
    const Handler route = [this](Request &rq, Response &rs) {
        d->router.Dispatch(rq, rs);
    };
    try {
        d->chain.Run(req, res, route);
    } catch (const ChainInterrupted &) {
        // ends the request with the response as it stands
    } catch (...) {
        // Nothing in the chain took it: answer without revealing internals.
        res.Status(500).ContentType(kDefaultContentType);
        res.Send("Internal Server Error");
    }
}

int Server::Listen(const std::string &host, int port)
{
    if (d->serving.joinable())
        throw std::logic_error("The server is already listening");
    const int bound = port == 0 ? d->http.bind_to_any_port(host)
                                : (d->http.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        throw ListenError("Cannot listen on " + host + ":" + std::to_string(port) + ": "
                          + BindFailureReason(host, port));
    }
    d->http.RaiseBacklog();
    d->port = bound;
    {
        std::lock_guard lock(d->stateMutex);
        d->listening = true;
        d->served = false;
    }
    d->serving = std::thread([this] {
        d->http.listen_after_bind();
        std::lock_guard lock(d->stateMutex);
        d->served = true;
        d->stateChanged.notify_all();
    });
    // Stop only takes effect once the accept loop runs, so do not return before it does.
    std::unique_lock lock(d->stateMutex);
    while (!d->http.is_running() && !d->served)
        d->stateChanged.wait_for(lock, std::chrono::milliseconds(1));
    return bound;
}

void Server::Wait()
{
    std::unique_lock lock(d->stateMutex);
    d->stateChanged.wait(lock, [this] { return d->served || !d->listening; });
}

void Server::Stop()
{
    if (!d->serving.joinable())
        return;
    d->http.stop();
    d->serving.join();
    std::lock_guard lock(d->stateMutex);
    d->listening = false;
    d->stateChanged.notify_all();
}

bool Server::IsRunning() const
{
    return d->http.is_running();
}

int Server::Port() const
{
    return d->port;
}

} // namespace platform::http
