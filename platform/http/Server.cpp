#include "platform/http/Server.h"

#include "platform/http/Request.h"
#include "platform/http/RequestParser.h"
#include "platform/http/Response.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

namespace platform::http {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;
// Sockets and timers bound to one io_context's executor: no type-erased executor per call.
using Executor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, Executor>;
using Acceptor = net::basic_socket_acceptor<tcp, Executor>;
using Timer = net::basic_waitable_timer<Clock, net::wait_traits<Clock>, Executor>;

namespace {

// Answers of a connection are written in pieces of this size (files) and read in pieces of at
// most this size; an idle connection holds no buffer at all.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMinReadBytes = 8192;
// After refusing a request the rest of what the client sends is read and dropped for a moment,
// so closing does not reset the connection before the client has read the answer.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1024 * 1024;
constexpr int kListenBacklog = 4096;
// Deadlines are checked this often instead of arming a timer for every read and write.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
constexpr auto kNoDeadline = Clock::time_point::max();

struct Reason
{
    int status;
    const char *phrase;
};

constexpr Reason kReasons[] = {
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {204, "No Content"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {304, "Not Modified"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {422, "Unprocessable Entity"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
};

const char *ReasonPhrase(int status)
{
    for (const auto &reason : kReasons) {
        if (reason.status == status)
            return reason.phrase;
    }
    return "Unknown";
}

bool HasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Fields the transport writes itself from what it knows of the answer and the connection.
bool IsFramingField(const std::string &name)
{
    return EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding")
        || EqualsIgnoreCase(name, "Connection");
}

// The answer's bytes: the head, then either the text body or a file streamed after it.
struct Answer
{
    std::string bytes;
    std::string filePath;
    std::uint64_t fileSize = 0;
};

Answer Serialise(Response &res, bool keepAlive, bool http10, bool head)
{
    Answer answer;
    std::string contentType;
    std::uint64_t length = 0;
    if (res.HasFile()) {
        contentType = res.GetContentType();
        length = res.FileSize();
        if (!head && length > 0) {
            answer.filePath = res.FilePath();
            answer.fileSize = length;
        }
    } else {
        res.SerialiseJson("application/json; charset=UTF-8");
        contentType = res.GetContentType();
        if (!res.Body().empty() && contentType.empty())
            contentType = kDefaultContentType;
        length = res.Body().size();
    }
    const bool noBody = HasNoBody(res.status);

    std::string &out = answer.bytes;
    out.reserve(256 + (head || noBody || res.HasFile() ? 0 : res.Body().size()));
    out += "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    out += ReasonPhrase(res.status);
    out += "\r\n";
    bool typeWritten = false;
    for (const auto &[name, value] : res.headers) {
        if (IsFramingField(name))
            continue;
        if (EqualsIgnoreCase(name, "Content-Type")) {
            if (!contentType.empty())
                continue; // the response's own content type wins
            typeWritten = true;
        }
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (!contentType.empty() && !typeWritten) {
        out += "Content-Type: ";
        out += contentType;
        out += "\r\n";
    }
    if (!noBody) {
        out += "Content-Length: ";
        out += std::to_string(length);
        out += "\r\n";
    }
    if (!keepAlive)
        out += "Connection: close\r\n";
    else if (http10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!head && !noBody && !res.HasFile())
        out += res.Body();
    if (noBody)
        answer.filePath.clear();
    return answer;
}

std::string RefusalAnswer(int status, const char *reason)
{
    const std::string body = reason;
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: "
        + kDefaultContentType + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Handlers run here, never on an I/O thread: they may wait on a database or another service.
class WorkerPool
{
public:
    explicit WorkerPool(std::size_t threads)
    {
        for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
            threads_.emplace_back([this] { Work(); });
    }

    ~WorkerPool() { Stop(); }

    void Post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return;
            jobs_.push_back(std::move(job));
        }
        cond_.notify_one();
    }

    // Drops jobs not started yet and waits for those running.
    void Stop()
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return;
            stopped_ = true;
            dropped.swap(jobs_);
        }
        cond_.notify_all();
        for (auto &t : threads_)
            t.join();
        threads_.clear();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cond_.wait(lock, [this] { return !jobs_.empty() || stopped_; });
                if (stopped_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
};

class Connection;

// One I/O thread with its own io_context and the connections it serves: a connection lives on
// one lane for its whole life, so its handlers never run concurrently and need no strand.
struct IoLane
{
    // Declared first so it outlives the io_context, whose destruction may end connections.
    std::unordered_set<Connection *> connections; // touched on the lane's thread only
    net::io_context ioc {1};
    std::optional<net::executor_work_guard<Executor>> guard;
    std::optional<Timer> sweep;
    std::thread thread;
    std::atomic<bool> ended {false};

    void Sweep();
    // Runs fn for every connection of the lane, on the lane's thread.
    template<class Fn> void ForEachConnection(Fn fn);
};

// What the connections share with the server (Server::Impl, named here so they can see it).
struct ServerCore
{
    const Server *owner = nullptr;
    ServerOptions options;
    MiddlewareChain chain;
    Router router;

    std::vector<std::unique_ptr<IoLane>> lanes;
    std::size_t nextLane = 0; // on the acceptor's lane only
    std::optional<Acceptor> acceptor;
    std::optional<Timer> acceptRetry;
    std::unique_ptr<WorkerPool> workers;
    std::atomic<int> port {0};
    std::atomic<bool> stopping {false};
    std::atomic<std::size_t> busy {0}; // requests between their last byte and their answer
    std::atomic<std::size_t> connectionCount {0};

    std::mutex stopMutex; // one Stop at a time (a signal's and the destructor's)
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool listening = false;
    bool stopped = false;

    void Accept();
    void RequestDone();
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(ServerCore &server, IoLane &lane, Socket socket)
        : server_(server), lane_(lane), options_(server.options), socket_(std::move(socket))
    {
    }

    ~Connection() { lane_.connections.erase(this); }

    // On the lane's thread.
    void Start()
    {
        lane_.connections.insert(this);
        ErrorCode ec;
        socket_.set_option(tcp::no_delay(true), ec);
        socket_.non_blocking(true, ec);
        const auto remote = socket_.remote_endpoint(ec);
        if (!ec)
            remoteAddress_ = remote.address().to_string();
        BeginRequest();
    }

    // On the lane's thread: closes the connection when no request is under way, or after the
    // answer to the one that is.
    void CloseWhenIdle()
    {
        keepAlive_ = false;
        if (state_ == State::Idle || state_ == State::Reading)
            CloseNow();
    }

    // On the lane's thread, from its sweep.
    void CheckDeadline(Clock::time_point now)
    {
        if (now >= deadline_) {
            deadline_ = kNoDeadline;
            OnTimeout();
        }
    }

    // On the lane's thread.
    void CloseNow()
    {
        if (state_ == State::Closed)
            return;
        const bool handling = state_ == State::Handling;
        state_ = State::Closed;
        DisarmTimer();
        ErrorCode ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        if (!handling) // a running handler still uses the request; its answer is dropped
            FinishRequest();
        lane_.connections.erase(this);
        --server_.connectionCount;
    }

private:
    enum class State { Idle, Reading, Handling, Writing, Lingering, Closed };

    void BeginRequest()
    {
        if (server_.stopping) {
            CloseNow();
            return;
        }
        request_ = std::make_unique<Request>();
        parser_ = std::make_unique<RequestParser>(options_, *request_);
        continueSent_ = false;
        state_ = State::Idle;
        ParseBuffered();
    }

    std::string_view Unparsed() const { return std::string_view(in_).substr(inPos_); }

    void ParseBuffered()
    {
        while (inPos_ < in_.size() && !parser_->is_done()) {
            if (state_ == State::Idle) {
                state_ = State::Reading;
                headerDeadline_ = Clock::now() + options_.readTimeout;
            }
            if (!parser_->RequestLineRead()) {
                // The request line must end within its limit; the header limit alone would let
                // one line take all of it.
                const auto data = Unparsed();
                const auto lineEnd = data.find('\n');
                const auto lineLength = lineEnd == std::string_view::npos ? data.size() : lineEnd;
                if (lineLength > options_.maxRequestLineBytes) {
                    Refuse(414, "URI Too Long");
                    return;
                }
            }
            ErrorCode ec;
            const auto data = Unparsed();
            const std::size_t used = parser_->put(net::buffer(data.data(), data.size()), ec);
            inPos_ += used;
            if (ec == boost::beast::http::error::need_more)
                break;
            if (ec) {
                const auto refusal = parser_->Refusal(ec);
                Refuse(refusal.status, refusal.reason);
                return;
            }
            if (used == 0)
                break;
        }
        if (inPos_ == in_.size()) {
            in_.clear();
            inPos_ = 0;
            if (in_.capacity() > kChunkBytes)
                std::string().swap(in_);
        }
        if (parser_->is_done()) {
            Dispatch();
            return;
        }
        if (parser_->is_header_done() && parser_->ExpectsContinue() && !continueSent_) {
            continueSent_ = true;
            WriteThen("HTTP/1.1 100 Continue\r\n\r\n", [](Connection &self) { self.WaitRead(); });
            return;
        }
        WaitRead();
    }

    void WaitRead()
    {
        if (state_ == State::Idle)
            ArmTimer(Clock::now() + options_.idleTimeout);
        else if (!parser_->is_header_done())
            ArmTimer(headerDeadline_);
        else
            ArmTimer(Clock::now() + options_.readTimeout);
        ReadFirst();
    }

    // A read into the connection's small first buffer: the reactor then needs no change of
    // interest per request (a bare wait would cost one system call more each time).
    void ReadFirst()
    {
        socket_.async_read_some(net::buffer(first_),
                                [self = shared_from_this()](const ErrorCode &ec, std::size_t got) {
                                    self->OnRead(ec, got);
                                });
    }

    // Reads what the socket holds into the buffer; false when the connection ended.
    bool ReadAvailable()
    {
        if (inPos_ > 0 && inPos_ == in_.size()) {
            in_.clear();
            inPos_ = 0;
        }
        // Most requests fit the first read; a larger one is read on in bigger pieces.
        for (std::size_t want = kMinReadBytes;; want = kChunkBytes) {
            ErrorCode ec;
            const std::size_t old = in_.size();
            in_.resize(old + want);
            const std::size_t got = socket_.read_some(net::buffer(in_.data() + old, want), ec);
            in_.resize(old + (ec ? 0 : got));
            if (ec == net::error::would_block || ec == net::error::try_again)
                return true;
            if (ec || got == 0)
                return false;
            if (got < want || in_.size() >= 2 * kChunkBytes)
                return true;
        }
    }

    void OnRead(const ErrorCode &ec, std::size_t got)
    {
        if (state_ == State::Closed)
            return;
        if (ec || got == 0) {
            CloseNow(); // the client closed (mid-request or between requests)
            return;
        }
        if (state_ == State::Lingering) {
            if ((lingered_ += got) > kLingerBytes)
                CloseNow();
            else
                ReadFirst();
            return;
        }
        if (inPos_ > 0 && inPos_ == in_.size()) {
            in_.clear();
            inPos_ = 0;
        }
        in_.append(first_.data(), got);
        if (got == first_.size() && !ReadAvailable()) {
            CloseNow();
            return;
        }
        ParseBuffered();
    }

    void ArmTimer(Clock::time_point deadline) { deadline_ = deadline; }
    void DisarmTimer() { deadline_ = kNoDeadline; }

    void OnTimeout()
    {
        switch (state_) {
        case State::Reading:
            Refuse(408, "Request Timeout");
            return;
        case State::Handling:
            return; // handlers are not timed here
        default:
            CloseNow();
            return;
        }
    }

    void Dispatch()
    {
        DisarmTimer();
        state_ = State::Handling;
        ++served_;
        keepAlive_
            = parser_->keep_alive() && served_ < options_.keepAliveMaxCount && !server_.stopping;
        answerKeepAlive_ = keepAlive_; // the handler's thread reads this one only
        request_->remoteAddress = remoteAddress_;
        ++server_.busy;
        inFlight_ = true;
        if (server_.router.NeverBlocks(request_->method, request_->path)) {
            RunHandler(false); // a worker would only add two thread switches
            return;
        }
        server_.workers->Post([self = shared_from_this()] { self->RunHandler(true); });
    }

    // On a worker thread (or on the I/O thread for a handler that never waits): the request is
    // this connection's alone until the answer is posted.
    void RunHandler(bool onWorker)
    {
        Response res;
        server_.owner->Handle(*request_, res);
        const bool head = request_->method == "HEAD";
        auto answer = std::make_shared<Answer>(
            Serialise(res, answerKeepAlive_ && !server_.stopping, parser_->Version() == 10, head));
        if (!answer->filePath.empty()) {
            file_ = std::make_unique<std::ifstream>(answer->filePath, std::ios::binary);
            fileLeft_ = answer->fileSize;
        }
        if (!onWorker)
            return WriteAnswer(std::move(answer->bytes));
        net::post(socket_.get_executor(), [self = shared_from_this(), answer] {
            self->WriteAnswer(std::move(answer->bytes));
        });
    }

    void WriteAnswer(std::string bytes)
    {
        if (state_ == State::Closed) {
            FinishRequest();
            return;
        }
        state_ = State::Writing;
        WriteThen(std::move(bytes), [](Connection &self) { self.ContinueAnswer(); });
    }

    void ContinueAnswer()
    {
        if (file_ && fileLeft_ > 0) {
            std::string chunk(std::min<std::uint64_t>(fileLeft_, kChunkBytes), '\0');
            file_->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(file_->gcount());
            if (got == 0) {
                // The file shrank after its length went out: the answer cannot be completed.
                FinishRequest();
                CloseNow();
                return;
            }
            chunk.resize(got);
            fileLeft_ -= got;
            WriteThen(std::move(chunk), [](Connection &self) { self.ContinueAnswer(); });
            return;
        }
        file_.reset();
        FinishRequest();
        if (!keepAlive_ || server_.stopping) {
            StartLinger();
            return;
        }
        BeginRequest();
    }

    void FinishRequest()
    {
        if (inFlight_) {
            inFlight_ = false;
            server_.RequestDone();
        }
    }

    template<class Then> void WriteThen(std::string bytes, Then then)
    {
        auto buffer = std::make_shared<std::string>(std::move(bytes));
        ArmTimer(Clock::now() + options_.writeTimeout);
        net::async_write(
            socket_, net::buffer(*buffer),
            [self = shared_from_this(), buffer, then](const ErrorCode &ec, std::size_t) {
                if (self->state_ == State::Closed)
                    return self->FinishRequest();
                if (ec) {
                    self->FinishRequest();
                    return self->CloseNow();
                }
                then(*self);
            });
    }

    // Answers a request that cannot be served, then closes.
    void Refuse(int status, const char *reason)
    {
        keepAlive_ = false;
        state_ = State::Writing;
        WriteThen(RefusalAnswer(status, reason), [](Connection &self) { self.StartLinger(); });
    }

    void StartLinger()
    {
        state_ = State::Lingering;
        ErrorCode ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        in_.clear();
        std::string().swap(in_);
        inPos_ = 0;
        lingered_ = 0;
        ArmTimer(Clock::now() + kLingerTime);
        ReadFirst();
    }

    ServerCore &server_;
    IoLane &lane_;
    const ServerOptions &options_;
    Socket socket_;
    std::array<char, 512> first_ {};
    Clock::time_point deadline_ = kNoDeadline;
    std::string remoteAddress_;

    State state_ = State::Idle;
    std::string in_;
    std::size_t inPos_ = 0;
    std::unique_ptr<Request> request_;
    std::unique_ptr<RequestParser> parser_;
    Clock::time_point headerDeadline_;
    bool continueSent_ = false;
    bool keepAlive_ = true;
    bool answerKeepAlive_ = true;
    bool inFlight_ = false;
    std::size_t served_ = 0;
    std::unique_ptr<std::ifstream> file_;
    std::uint64_t fileLeft_ = 0;
    std::size_t lingered_ = 0;
};

} // namespace

struct Server::Impl : ServerCore
{
};

void IoLane::Sweep()
{
    sweep->expires_after(kSweepInterval);
    sweep->async_wait([this](const ErrorCode &ec) {
        if (ec)
            return;
        const auto now = Clock::now();
        std::vector<std::shared_ptr<Connection>> open;
        open.reserve(connections.size());
        for (Connection *connection : connections) {
            if (auto alive = connection->weak_from_this().lock())
                open.push_back(std::move(alive));
        }
        for (auto &connection : open)
            connection->CheckDeadline(now);
        Sweep();
    });
}

template<class Fn> void IoLane::ForEachConnection(Fn fn)
{
    net::post(ioc, [this, fn] {
        std::vector<std::shared_ptr<Connection>> open;
        for (Connection *connection : connections) {
            if (auto alive = connection->weak_from_this().lock())
                open.push_back(std::move(alive));
        }
        for (auto &connection : open)
            fn(*connection);
    });
}

void ServerCore::Accept()
{
    IoLane &lane = *lanes[nextLane++ % lanes.size()];
    acceptor->async_accept(lane.ioc, [this, &lane](const ErrorCode &ec, Socket socket) {
        if (ec == net::error::operation_aborted || !acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors, for instance: try again shortly rather than spin.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](const ErrorCode &waited) {
                if (!waited && acceptor->is_open())
                    Accept();
            });
            return;
        }
        if (connectionCount >= options.maxConnections || stopping) {
            ErrorCode ignored;
            socket.close(ignored);
        } else {
            ++connectionCount;
            auto connection = std::make_shared<Connection>(*this, lane, std::move(socket));
            net::dispatch(lane.ioc, [connection] { connection->Start(); });
        }
        Accept();
    });
}

void ServerCore::RequestDone()
{
    if (--busy == 0 && stopping) {
        std::lock_guard lock(stateMutex);
        stateChanged.notify_all();
    }
}

Server::Server(ServerOptions options) : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->options = options;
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

const ServerOptions &Server::Options() const
{
    return d->options;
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
    {
        std::lock_guard lock(d->stateMutex);
        if (d->listening || d->stopped)
            throw std::logic_error("The server is already listening");
    }
    auto fail = [&](const std::string &reason) -> ListenError {
        return ListenError("Cannot listen on " + host + ":" + std::to_string(port) + ": " + reason);
    };
    if (port < 0 || port > 65535)
        throw fail("the port is outside 0 to 65535");

    d->lanes.clear(); // of an earlier attempt that failed
    const std::size_t laneCount = std::max<std::size_t>(d->options.ioThreads, 1);
    for (std::size_t i = 0; i < laneCount; ++i)
        d->lanes.push_back(std::make_unique<IoLane>());
    IoLane &first = *d->lanes.front();

    ErrorCode ec;
    net::ip::basic_resolver<tcp, Executor> resolver(first.ioc.get_executor());
    const auto endpoints = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec)
        throw fail(ec.message());
    std::string reason = "the address could not be bound";
    Acceptor acceptor(first.ioc.get_executor());
    bool bound = false;
    for (const auto &entry : endpoints) {
        ErrorCode attempt;
        acceptor.open(entry.endpoint().protocol(), attempt);
        // SO_REUSEADDR only: a second server on a busy port must fail, not share it.
        if (!attempt)
            acceptor.set_option(tcp::acceptor::reuse_address(true), attempt);
        if (!attempt)
            acceptor.bind(entry.endpoint(), attempt);
        if (!attempt)
            acceptor.listen(kListenBacklog, attempt);
        if (!attempt) {
            bound = true;
            break;
        }
        reason = attempt.message();
        ErrorCode ignored;
        acceptor.close(ignored);
    }
    if (!bound)
        throw fail(reason);

    d->port = acceptor.local_endpoint().port();
    d->acceptor.emplace(std::move(acceptor));
    d->acceptRetry.emplace(first.ioc.get_executor());
    d->workers = std::make_unique<WorkerPool>(d->options.workerThreads);
    {
        std::lock_guard lock(d->stateMutex);
        d->listening = true;
    }
    net::post(first.ioc, [impl = d.get()] { impl->Accept(); });
    for (auto &lane : d->lanes) {
        lane->guard.emplace(net::make_work_guard(lane->ioc));
        lane->sweep.emplace(lane->ioc.get_executor());
        lane->Sweep();
        lane->thread = std::thread([lane = lane.get()] {
            // A failure inside one connection's handler (out of memory, say) must not end the
            // thread that serves all the others.
            for (;;) {
                try {
                    lane->ioc.run();
                    break;
                } catch (...) {
                }
            }
            lane->ended = true;
        });
    }
    return d->port;
}

void Server::Wait()
{
    std::unique_lock lock(d->stateMutex);
    d->stateChanged.wait(lock, [this] { return !d->listening; });
}

void Server::Stop()
{
    std::lock_guard stopping(d->stopMutex);
    {
        std::lock_guard lock(d->stateMutex);
        if (!d->listening)
            return;
    }
    d->stopping = true;
    net::post(d->lanes.front()->ioc, [impl = d.get()] {
        ErrorCode ignored;
        impl->acceptor->close(ignored);
        impl->acceptRetry->cancel();
    });
    for (auto &lane : d->lanes)
        lane->ForEachConnection([](Connection &connection) { connection.CloseWhenIdle(); });
    {
        // Requests under way finish and answer; their connections close after the answer.
        std::unique_lock lock(d->stateMutex);
        d->stateChanged.wait_for(lock, d->options.stopGrace, [this] { return d->busy == 0; });
    }
    for (auto &lane : d->lanes)
        lane->ForEachConnection([](Connection &connection) { connection.CloseNow(); });
    d->workers->Stop();
    for (auto &lane : d->lanes) {
        lane->guard.reset();
        net::post(lane->ioc, [lane = lane.get()] { lane->sweep->cancel(); });
    }
    // A lane ends by itself once its connections have closed; one that does not is stopped.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (auto &lane : d->lanes) {
        while (!lane->ended && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lane->ioc.stop();
        lane->thread.join();
    }
    {
        std::lock_guard lock(d->stateMutex);
        d->listening = false;
        d->stopped = true;
    }
    d->stateChanged.notify_all();
}

bool Server::IsRunning() const
{
    std::lock_guard lock(d->stateMutex);
    return d->listening && !d->stopping;
}

int Server::Port() const
{
    return d->port;
}

std::size_t Server::ConnectionCount() const
{
    return d->connectionCount;
}

} // namespace platform::http
