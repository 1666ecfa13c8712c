/*
 * Runs a real Server on the loopback interface and checks what clients get back over the socket.
 * ServerTest talks to it through httplib and looks at what handlers receive and how their results,
 * exceptions and files turn into answers. TransportTest uses a raw client where the exact bytes,
 * the closing of a connection or small limits matter, and each of its tests starts the server with
 * its own options. Both fixtures register their shared routes first, then listen on port 0 and
 * connect to the port that Listen returns.
 */
#include "platform/http/Server.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include "support/RawHttpClient.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

using namespace platform::http;

namespace {

// A server with a few routes that show what the handlers received.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &routes = server.Routes();
        routes.Post("/echo/:name", [](Request &req, Response &res) {
            nlohmann::ordered_json seen;
            seen["method"] = req.method;
            seen["path"] = req.path;
            seen["name"] = req.Param("name");
            seen["q"] = req.Query("q");
            seen["missing"] = req.Query("missing");
            // Asked for in lower case although the client sends "Accept-Encoding", so this also
            // covers header lookup without regard to case.
            seen["accept"] = req.Header("accept-encoding");
            seen["custom"] = req.Header("X-Custom");
            // The client sends no such field, so an empty value shows that the server adds none
            // under this name to the headers handlers see.
            seen["remote_addr_header"] = req.Header("REMOTE_ADDR");
            seen["body"] = req.body;
            res.SendJson(seen);
        });
        routes.Get("/text/:size", [](Request &req, Response &res) {
            // The path picks the answer's length: "/text/3" gives "xxx". std::stoul throws on
            // anything that does not start as a number, so tests pass digits only.
            res.Send(std::string(std::stoul(req.Param("size")), 'x'));
        });
        // Capturing this defers reading filePath until the request runs, which lets a test create
        // the file after the server has started.
        routes.Get("/file",
                   [this](Request &, Response &res) { res.SendFile(filePath, "application/pdf"); });
        routes.Get("/throws",
                   [](Request &, Response &) { throw std::runtime_error("secret internals"); });
        // The response is filled before the throw, so the test can tell whether this exception
        // keeps the prepared answer or turns into a 500 as other exceptions do.
        routes.Get("/interrupted", [](Request &, Response &res) {
            res.Status(202).Send("as prepared");
            throw ChainInterrupted {};
        });
        // Port 0 makes the system choose a free port, so the client can only be built once Listen
        // has returned the real number.
        port = server.Listen("127.0.0.1", 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // With decompression on, the client would unpack a compressed answer and hide it from the
        // checks; off, bodies arrive as they were sent.
        client->set_decompress(false);
    }

    void TearDown() override
    {
        // The path stays empty unless a test creates a file, so other tests skip the removal.
        if (!filePath.empty())
            std::filesystem::remove(filePath);
    }

    // Members are destroyed in reverse order, so the client drops its connection before the server
    // goes away.
    Server server;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
    std::string filePath;
};

} // namespace

TEST_F(ServerTest, HandlersSeeDecodedPathParamsQueryHeadersAndBody)
{
    httplib::Headers headers {{"X-Custom", "v1"}, {"Accept-Encoding", "gzip, deflate"}};
    // The escaped name decodes to the UTF-8 bytes of "café" and the slash after it is not part of
    // the parameter. "a%20b" decodes to "a b", and of the two q values the first one is returned.
    auto res = client->Post("/echo/caf%C3%A9/?q=a%20b&q=second", headers, "payload", "text/plain");
    // The result is empty when no answer arrived, so the test has to stop here before
    // dereferencing it.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=UTF-8");
    auto seen = nlohmann::json::parse(res->body);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["name"], "café");
    EXPECT_EQ(seen["q"], "a b");
    EXPECT_EQ(seen["missing"], "");
    // The transport hides Accept-Encoding from the library but not from our middlewares.
    EXPECT_EQ(seen["accept"], "gzip, deflate");
    EXPECT_EQ(seen["custom"], "v1");
    EXPECT_EQ(seen["remote_addr_header"], "");
    EXPECT_EQ(seen["body"], "payload");
}

TEST_F(ServerTest, TheLibraryNeverCompressesOrCutsAnswersOnItsOwn)
{
    // Without a compression middleware a large text answer goes out as it is, even when the
    // client accepts every coding and asks for a byte range.
    httplib::Headers headers {{"Accept-Encoding", "br, gzip, deflate"}, {"Range", "bytes=0-9"}};
    auto res = client->Get("/text/5000", headers);
    ASSERT_TRUE(res);
    // An honoured range would give 206 and 10 bytes; 200 with all 5000 shows that it was ignored.
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(res->body.size(), 5000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of characters; the
    // size check above gives the readable number.
    EXPECT_TRUE(res->body == std::string(5000, 'x'));
    EXPECT_EQ(res->get_header_value("Content-Type"), kDefaultContentType);
}

TEST_F(ServerTest, StreamsAFileLargerThanOneChunk)
{
    // The process id keeps test runs going on at the same time from writing to one file.
    filePath = (std::filesystem::temp_directory_path()
                / ("http-file-" + std::to_string(::getpid()) + ".bin"))
                   .string();
    // 7 and 256 share no factor, so the pattern steps through all 256 byte values (0, 7, 14, ...
    // 252, 3, ...) before repeating. Zero bytes and line ends are among them, which exposes any
    // handling of the file as text.
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content += static_cast<char>(i * 7 % 256);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is requested.
    std::ofstream(filePath, std::ios::binary) << content;

    auto res = client->Get("/file", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/pdf");
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(res->body.size(), content.size());
    EXPECT_TRUE(res->body == content);
}

TEST_F(ServerTest, AnswersWhenNoMiddlewareCatches)
{
    auto thrown = client->Get("/throws");
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->status, 500);
    EXPECT_EQ(thrown->body, "Internal Server Error"); // the message is not revealed

    // Unlike the exception above, this one is no error to the server: the status and body set
    // before the throw go out unchanged.
    auto interrupted = client->Get("/interrupted");
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->status, 202);
    EXPECT_EQ(interrupted->body, "as prepared");

    auto missing = client->Get("/nowhere");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "Not Found");

    // The path exists under GET only, so the answer is 405 and not 404, with an Allow header
    // naming the method that would work.
    auto wrongMethod = client->Delete("/text/1");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->body, "Method Not Allowed");
    EXPECT_EQ(wrongMethod->get_header_value("Allow"), "GET");
}

TEST_F(ServerTest, ServesManyRequestsOnOneKeptAliveConnection)
{
    client->set_keep_alive(true);
    // On a reused connection each answer must end exactly where its length says; a stray or
    // missing byte would spoil the next request.
    for (int i = 0; i < 20; ++i) {
        auto res = client->Get("/text/3");
        ASSERT_TRUE(res) << "request " << i;
        EXPECT_EQ(res->body, "xxx");
    }
}

TEST_F(ServerTest, ServesMoreKeptAliveClientsThanStartingWorkers)
{
    // Each kept-alive connection holds its worker; later clients must still be served.
    const int clients = static_cast<int>(std::max(8u, std::thread::hardware_concurrency())) + 8;
    // Finished clients are kept here so that their connections stay open and go on holding
    // workers. With 4 hardware threads that makes max(8, 4) + 8 = 16 clients, with 16 it makes 24;
    // an unknown count is reported as 0 and still gives 16.
    std::vector<std::unique_ptr<httplib::Client>> open;
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_keep_alive(true);
        // A client that no worker picks up fails after 3 seconds instead of stalling the test.
        c->set_read_timeout(3, 0);
        auto res = c->Get("/text/1");
        ASSERT_TRUE(res) << "client " << i;
        open.push_back(std::move(c));
    }
}

TEST_F(ServerTest, ListeningOnABusyPortNamesHostAndPort)
{
    Server second;
    try {
        // The fixture's server already holds this port, so the call has to throw; reaching the
        // next line is the failure.
        second.Listen("127.0.0.1", port);
        FAIL() << "listening twice on one port succeeded";
    } catch (const ListenError &e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << message;
        EXPECT_NE(message.find("in use"), std::string::npos) << message;
    }
}

TEST_F(ServerTest, StopEndsWaitAndClosesThePort)
{
    // Wait blocks its caller, so it runs on another thread while this one calls Stop. The future's
    // destructor waits for that thread too, so the test cannot end before Wait returns.
    auto waited = std::async(std::launch::async, [this] { server.Wait(); });
    // A timeout is the wanted result here: it shows that Wait is still blocking while the server
    // runs, so its later return can be put down to Stop.
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    server.Stop();
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(server.IsRunning());
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1, 0);
    // The result of a failed connection converts to false; with the port closed there is nobody to
    // answer.
    EXPECT_FALSE(late.Get("/text/1"));
}

namespace {

// A server with small limits and its own options, for what the transport decides by itself.
class TransportTest : public ::testing::Test
{
protected:
    // Must be called first in each test: until then server is null and port is 0. It is not done
    // in SetUp because the options are handed to the Server constructor and differ between tests.
    void Start(ServerOptions options)
    {
        server = std::make_unique<Server>(options);
        server->Routes().Get("/text/:size", [](Request &req, Response &res) {
            res.Send(std::string(std::stoul(req.Param("size")), 'x'));
        });
        server->Routes().Post("/echo", [](Request &req, Response &res) { res.Send(req.body); });
        server->Routes().Get("/none", [](Request &, Response &res) { res.Status(204); });
        port = server->Listen("127.0.0.1", 0);
    }

    std::unique_ptr<Server> server;
    int port = 0;
};

} // namespace

TEST_F(TransportTest, AnswersByMethodVersionAndExpectation)
{
    Start({});
    // The closes field says whether the server must end the connection after its answer. If not, a
    // second request on the same connection has to succeed.
    struct Case
    {
        const char *name;
        std::string request;
        int status;
        std::string body;
        bool closes;
    };
    const Case cases[] = {
        // HEAD: the GET route's status and length, no body.
        {"head", "HEAD /text/5 HTTP/1.1\r\nHost: t\r\n\r\n", 200, "", false},
        {"no content", "GET /none HTTP/1.1\r\nHost: t\r\n\r\n", 204, "", false},
        // HTTP/1.0 closes unless asked to keep the connection.
        {"http/1.0", "GET /text/2 HTTP/1.0\r\n\r\n", 200, "xx", true},
        {"http/1.0 kept alive", "GET /text/2 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, "xx",
         false},
        {"asked to close", "GET /text/2 HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 200,
         "xx", true},
        {"chunked body",
         "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         200, "abcde", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new connection, since whether it survives the answer is part of what is
        // checked.
        testsupport::RawClient client(port);
        ASSERT_TRUE(client.Send(c.request));
        std::string body;
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test. The reader must know about HEAD because such an answer may announce a
        // length, 5 for "/text/5", with no body following.
        EXPECT_EQ(client.ReadAnswer(&body, c.request.rfind("HEAD", 0) == 0), c.status);
        EXPECT_EQ(body, c.body);
        if (c.closes) {
            EXPECT_TRUE(client.ClosedByServer());
        } else {
            // Still open: a second request on it is answered.
            ASSERT_TRUE(client.Send("GET /text/1 HTTP/1.1\r\nHost: t\r\n\r\n"));
            EXPECT_EQ(client.ReadAnswer(&body), 200);
        }
    }

    // A client that waits for "100 Continue" before it sends its body gets it.
    testsupport::RawClient waiting(port);
    // Only the headers go out at first. The body is held back until the interim 100 has been read,
    // then "ping" supplies the 4 announced bytes and the final 200 follows on the same connection.
    ASSERT_TRUE(waiting.Send("POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                             "Content-Length: 4\r\n\r\n"));
    std::string body;
    EXPECT_EQ(waiting.ReadAnswer(&body), 100);
    ASSERT_TRUE(waiting.Send("ping"));
    EXPECT_EQ(waiting.ReadAnswer(&body), 200);
    EXPECT_EQ(body, "ping");
}

TEST_F(TransportTest, LimitsAndTimeoutsComeFromTheOptions)
{
    ServerOptions options;
    // The limits are small so that a handful of bytes, fields and requests can reach them.
    options.maxBodyBytes = 10;
    options.maxHeaderCount = 3;
    options.keepAliveMaxCount = 2;
    options.idleTimeout = std::chrono::milliseconds(300);
    Start(options);

    {
        testsupport::RawClient big(port);
        // One byte over the limit of 10. No body byte is ever sent, so the 413 has to come from
        // the announced length alone.
        ASSERT_TRUE(big.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 11\r\n\r\n"));
        EXPECT_EQ(big.ReadAnswer(), 413);

        testsupport::RawClient fields(port);
        // Four fields against a limit of three.
        ASSERT_TRUE(fields.Send("GET /text/1 HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n"));
        EXPECT_EQ(fields.ReadAnswer(), 431);
    }

    // The second request on a connection is its last.
    testsupport::RawClient kept(port);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(kept.Send("GET /text/1 HTTP/1.1\r\nHost: t\r\n\r\n"));
        EXPECT_EQ(kept.ReadAnswer(), 200);
    }
    EXPECT_TRUE(kept.ClosedByServer());

    // An idle connection is closed after the idle timeout.
    testsupport::RawClient idle(port);
    // This client sends nothing, so the idle limit of 300 ms has to end the connection well within
    // the 3000 allowed here.
    EXPECT_TRUE(idle.Readable(3000));
    EXPECT_TRUE(idle.ClosedByServer());
    // Every connection is gone from the server once its client is.
    for (int i = 0; i < 100 && server->ConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The server may drop a connection slightly after the client sees it close, hence the polling
    // above for up to 100 x 20 ms = 2 s. Running out of time shows up here as a count above zero.
    EXPECT_EQ(server->ConnectionCount(), 0u);
}

TEST_F(TransportTest, StopLetsTheRunningRequestAnswer)
{
    Start({});
    // Signals that the handler has begun. Without it Stop could run before the request was picked
    // up, and the test would not cover a request in progress. A promise can be set only once, so
    // the route may be requested only once.
    std::promise<void> entered;
    server->Routes().Get("/slow", [&](Request &, Response &res) {
        entered.set_value();
        // Keeps the handler busy long enough for Stop to arrive in the middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.Send("done");
    });
    testsupport::RawClient running(port);
    ASSERT_TRUE(running.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n"));
    entered.get_future().wait();
    server->Stop();
    std::string body;
    // Read only after Stop has returned: the answer must still be complete, and the connection
    // must then close although HTTP/1.1 would keep it open by default.
    EXPECT_EQ(running.ReadAnswer(&body), 200);
    EXPECT_EQ(body, "done");
    EXPECT_TRUE(running.ClosedByServer());
}
