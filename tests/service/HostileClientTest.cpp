// The API server as a hostile client meets it on loopback: smuggling attempts, bodies and headers
// without end, idle and slow connections by the thousand, pipelined requests, and the server's
// memory after all of it. The server runs as a process of its own so its memory and descriptors
// are its alone.

#include "support/ChildProcess.h"
#include "support/RawHttpClient.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::RawClient;

// api_status_server started with the given options; killed when the object goes.
class ServerProcess
{
public:
    explicit ServerProcess(std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {API_STATUS_SERVER_PATH, "0"};
        args.insert(args.end(), options.begin(), options.end());
        process_ = std::make_unique<testsupport::ChildProcess>(std::move(args));
        const std::string &line = process_->FirstLine();
        const auto colon = line.rfind(':');
        port_ = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        if (port_ <= 0)
            throw std::runtime_error("api_status_server did not start: " + line);
    }

    int Port() const { return port_; }

    // Resident memory in KiB, from /proc.
    long ResidentKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(process_->Pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        }
        return -1;
    }

    // SIGTERM, then the exit status (or -1 when it did not end within the time).
    int Terminate(std::chrono::milliseconds within) { return process_->Signal(SIGTERM, within); }

private:
    std::unique_ptr<testsupport::ChildProcess> process_;
    int port_ = 0;
};

const std::string kStatus = "GET /status HTTP/1.1\r\nHost: t\r\n\r\n";

// Milliseconds of GET /status on one connection, count times, added to times.
void TimeStatus(int port, int count, std::vector<double> &times)
{
    RawClient client(port);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const bool answered = client.Send(kStatus) && client.ReadAnswer() == 200;
        times.push_back(
            answered ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                     : 1e9);
    }
}

double P95(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 1e9 : times[times.size() * 95 / 100];
}

double StatusP95(int port, int count)
{
    std::vector<double> times;
    TimeStatus(port, count, times);
    return P95(std::move(times));
}

// Sends pieces until the server answers (or stops reading); the bytes sent.
template<class Piece>
std::size_t SendUntilAnswered(RawClient &client, Piece piece, std::size_t maxBytes)
{
    std::size_t sent = 0;
    while (sent < maxBytes && !client.Readable()) {
        const std::string bytes = piece();
        if (!client.Send(bytes))
            break;
        sent += bytes.size();
    }
    return sent;
}

std::string GzipOfZeros(std::size_t size)
{
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1024 * 1024, '\0');
    std::string out;
    char buffer[65536];
    for (std::size_t done = 0; done <= size; done += zeros.size()) {
        const bool last = done + zeros.size() > size;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// A test process holding 10,000 sockets needs the descriptors: the soft limit is raised to the
// hard one, and a machine whose hard limit is lower gets as many as it allows (said in the
// output), since the server process has the same limit.
int IdleConnectionsAllowed(int wanted)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    constexpr rlim_t kSpare = 200; // for the test's and the server's other descriptors
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= rlim_t(wanted) + kSpare)
        return wanted;
    const int allowed = int(limit.rlim_max > kSpare ? limit.rlim_max - kSpare : 0);
    std::printf("descriptor limit %lu: %d idle connections instead of %d\n",
                static_cast<unsigned long>(limit.rlim_max), allowed, wanted);
    return allowed;
}

// The probes, each a function so the memory test can run them all on one server.

void ProbeStrictFraming(int port)
{
    struct Case
    {
        const char *name;
        std::string request;
        int status;
    };
    const std::string post
        = "POST /v1/auth HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
    const Case cases[] = {
        {"two different lengths", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         400},
        {"the same length twice", post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"a list of lengths", post + "Content-Length: 2, 2\r\n\r\n{}", 400},
        // Answered at once: no wait for a body that cannot come.
        {"a negative length", post + "Content-Length: -5\r\n\r\n", 400},
        {"a length that is no number", post + "Content-Length: 12abc\r\n\r\n", 400},
        {"chunked after a length",
         post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400},
        {"a length after chunked",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400},
        {"a transfer coding we would have to decode", post + "Transfer-Encoding: gzip\r\n\r\n{}",
         400},
        {"no version", "GET /status\r\n\r\n", 400},
        {"garbage", "\x01\x02 hello there\r\n\r\n", 400},
        {"a target that is no path", "GET status HTTP/1.1\r\nHost: t\r\n\r\n", 400},
        {"an unknown version", "GET /status HTTP/9.9\r\nHost: t\r\n\r\n", 400},
        {"a request line over its limit",
         "GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n", 414},
        {"one field over the header limit",
         "GET /status HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(70000, 'b') + "\r\n\r\n", 431},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        ASSERT_TRUE(client.Send(c.request));
        EXPECT_EQ(client.ReadAnswer(), c.status);
        EXPECT_TRUE(client.ClosedByServer());
    }
}

void ProbeEndlessHeaders(int port)
{
    // A million fields were once accepted (793 MB): the answer comes after the first hundred.
    RawClient client(port);
    ASSERT_TRUE(client.Send("GET /status HTTP/1.1\r\nHost: t\r\n"));
    int n = 0;
    const std::size_t sent = SendUntilAnswered(
        client,
        [&] {
            std::string batch;
            for (int i = 0; i < 1000; ++i)
                batch += "X-H" + std::to_string(n++) + ": v\r\n";
            return batch;
        },
        30u * 1000 * 1000);
    EXPECT_EQ(client.ReadAnswer(), 431);
    EXPECT_LT(sent, 2u * 1024 * 1024);
}

void ProbeEndlessChunkedBody(int port)
{
    // 100 MB chunked: the body limit (64 MiB) holds whatever the framing.
    RawClient client(port);
    ASSERT_TRUE(
        client.Send("POST /v1/auth HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
    const std::size_t sent = SendUntilAnswered(
        client, [&] { return chunk; }, 100u * 1024 * 1024);
    EXPECT_EQ(client.ReadAnswer(), 413);
    EXPECT_LT(sent, 80u * 1024 * 1024);

    // With a length over the limit the answer comes before any of the body.
    RawClient announced(port);
    ASSERT_TRUE(
        announced.Send("POST /v1/auth HTTP/1.1\r\nHost: t\r\nContent-Length: 104857600\r\n\r\n"));
    EXPECT_EQ(announced.ReadAnswer(), 413);
}

void ProbeCompressedBody(int port)
{
    // 200 MB of zeros in about 200 KB: passed to the handler as sent, never inflated.
    const std::string gzip = GzipOfZeros(200u * 1024 * 1024);
    RawClient client(port);
    ASSERT_TRUE(
        client.Send("POST /v1/auth HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                    "Content-Encoding: gzip\r\nContent-Length: "
                    + std::to_string(gzip.size()) + "\r\n\r\n" + gzip));
    std::string body;
    EXPECT_EQ(client.ReadAnswer(&body), 400);
    EXPECT_EQ(body, "Error: Invalid request body.");
}

void ProbePipelining(int port)
{
    // Three requests in one write: three answers, in order, on the one connection.
    RawClient client(port);
    ASSERT_TRUE(
        client.Send(kStatus + "GET /nowhere HTTP/1.1\r\nHost: t\r\n\r\n"
                    + "POST /v1/auth HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                      "Content-Length: 9\r\n\r\n{not json"));
    std::string body;
    EXPECT_EQ(client.ReadAnswer(&body), 200);
    EXPECT_NE(body.find("\"status\":\"ok\""), std::string::npos) << body;
    EXPECT_EQ(client.ReadAnswer(&body), 404);
    EXPECT_EQ(body, "Not Found");
    EXPECT_EQ(client.ReadAnswer(&body), 400);
    EXPECT_EQ(body, "Error: Invalid request body.");
}

void ProbeIdleConnections(int port, int wanted)
{
    const int count = IdleConnectionsAllowed(wanted);
    std::vector<std::unique_ptr<RawClient>> idle;
    idle.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        idle.push_back(std::make_unique<RawClient>(port, false));
        ASSERT_TRUE(idle.back()->Connected()) << "connection " << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // all accepted by now
    EXPECT_LT(StatusP95(port, 200), 100.0);
    // The idle ones are held, not dropped: a sample of them is still served.
    for (std::size_t i = 0; i < idle.size(); i += std::max<std::size_t>(idle.size() / 20, 1)) {
        ASSERT_TRUE(idle[i]->Send(kStatus));
        EXPECT_EQ(idle[i]->ReadAnswer(), 200) << "idle connection " << i;
    }
}

void ProbeSlowClients(int port, int count, std::chrono::milliseconds duration)
{
    // Each sends one byte of a request every 200 ms; /status must not notice them.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < count; ++i)
        slow.push_back(std::make_unique<RawClient>(port));
    const std::string request
        = "GET /status HTTP/1.1\r\nHost: t\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";
    std::atomic<bool> done {false};
    std::thread dribble([&] {
        std::size_t at = 0;
        while (!done && at < request.size()) {
            for (auto &client : slow)
                client->Send(std::string_view(&request[at], 1));
            ++at;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const auto end = Clock::now() + duration;
    std::vector<double> times;
    while (Clock::now() < end) {
        TimeStatus(port, 20, times);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LT(P95(times), 100.0) << times.size() << " requests";
    done = true;
    dribble.join();
}

class HostileClients : public ::testing::Test
{
protected:
    // A short read timeout so slow clients meet it within the test.
    ServerProcess server {{"read_ms=2000", "idle_ms=60000"}};
};

} // namespace

TEST_F(HostileClients, SmugglingAttemptsAndBadRequestLinesAreRefusedAtOnceAndClosed)
{
    ProbeStrictFraming(server.Port());
}

TEST_F(HostileClients, HeadersWithoutEndAreCutAtTheirLimit)
{
    ProbeEndlessHeaders(server.Port());
}

TEST_F(HostileClients, BodiesAreBoundedWhateverTheFraming)
{
    ProbeEndlessChunkedBody(server.Port());
}

TEST_F(HostileClients, CompressedRequestBodiesAreNeverInflated)
{
    const long before = server.ResidentKiB();
    ProbeCompressedBody(server.Port());
    EXPECT_LT(server.ResidentKiB() - before, 20 * 1024);
}

TEST_F(HostileClients, PipelinedRequestsAreAnsweredInOrder)
{
    ProbePipelining(server.Port());
}

TEST_F(HostileClients, TenThousandIdleConnectionsDoNotDelayStatus)
{
    ProbeIdleConnections(server.Port(), 10000);
}

TEST_F(HostileClients, SlowClientsDoNotDelayStatusAndMeetTheReadTimeout)
{
    ProbeSlowClients(server.Port(), 600, std::chrono::milliseconds(1500));
    // A request whose header is not complete within the read timeout is answered 408.
    RawClient late(server.Port());
    ASSERT_TRUE(late.Send("GET /status HTTP/1.1\r\n"));
    EXPECT_EQ(late.ReadAnswer(), 408);
}

TEST_F(HostileClients, MemoryReturnsAfterEveryProbe)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer holds freed memory back on purpose (its quarantine): nothing to measure.
    GTEST_SKIP() << "memory is not measured under AddressSanitizer";
#endif
    ASSERT_TRUE(RawClient(server.Port()).Send(kStatus)); // every thread and pool warmed up once
    StatusP95(server.Port(), 10);
    const long start = server.ResidentKiB();
    ProbeStrictFraming(server.Port());
    ProbeEndlessHeaders(server.Port());
    ProbeEndlessChunkedBody(server.Port());
    ProbeCompressedBody(server.Port());
    ProbePipelining(server.Port());
    ProbeIdleConnections(server.Port(), 10000);
    ProbeSlowClients(server.Port(), 600, std::chrono::milliseconds(500));
    // Every client is gone; the server lets go of what they cost.
    long now = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        now = server.ResidentKiB();
    } while (now - start >= 50 * 1024 && Clock::now() < deadline);
    std::printf("server memory: %ld MiB at the start, %ld MiB after the probes\n", start / 1024,
                now / 1024);
    EXPECT_LT(now - start, 50 * 1024)
        << "from " << start / 1024 << " MiB to " << now / 1024 << " MiB";
}

TEST(HostileClientsAtTheLimit, ConnectionsBeyondTheMaximumAreClosedAtOnce)
{
    ServerProcess server({"max_connections=20", "idle_ms=60000"});
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 20; ++i)
        held.push_back(std::make_unique<RawClient>(server.Port()));
    ASSERT_TRUE(held.back()->Send(kStatus));
    ASSERT_EQ(held.back()->ReadAnswer(), 200); // all twenty accepted by now
    RawClient extra(server.Port());
    EXPECT_TRUE(extra.ClosedByServer());
    held.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawClient again(server.Port());
    ASSERT_TRUE(again.Send(kStatus));
    EXPECT_EQ(again.ReadAnswer(), 200);
}

TEST(HostileClientsAtTheLimit, TerminationLetsTheRunningRequestAnswerThenExitsZero)
{
    ServerProcess server({"stop_grace_ms=5000"});
    RawClient running(server.Port());
    ASSERT_TRUE(running.Send("GET /test/sleep/700 HTTP/1.1\r\nHost: t\r\n\r\n"));
    RawClient idle(server.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the handler is running
    std::thread stop([&] { EXPECT_EQ(server.Terminate(std::chrono::seconds(10)), 0); });
    std::string body;
    EXPECT_EQ(running.ReadAnswer(&body), 200);
    EXPECT_EQ(body, "slept");
    EXPECT_TRUE(running.ClosedByServer());
    EXPECT_TRUE(idle.ClosedByServer());
    stop.join();
}
