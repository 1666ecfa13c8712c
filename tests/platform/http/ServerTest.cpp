#include "platform/http/Server.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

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
            seen["accept"] = req.Header("accept-encoding");
            seen["custom"] = req.Header("X-Custom");
            seen["remote_addr_header"] = req.Header("REMOTE_ADDR");
            seen["body"] = req.body;
            res.SendJson(seen);
        });
        routes.Get("/text/:size", [](Request &req, Response &res) {
            res.Send(std::string(std::stoul(req.Param("size")), 'x'));
        });
        routes.Get("/file",
                   [this](Request &, Response &res) { res.SendFile(filePath, "application/pdf"); });
        routes.Get("/throws",
                   [](Request &, Response &) { throw std::runtime_error("secret internals"); });
        routes.Get("/interrupted", [](Request &, Response &res) {
            res.Status(202).Send("as prepared");
            throw ChainInterrupted {};
        });
        port = server.Listen("127.0.0.1", 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_decompress(false);
    }

    void TearDown() override
    {
        if (!filePath.empty())
            std::filesystem::remove(filePath);
    }

    Server server;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
    std::string filePath;
};

} // namespace

TEST_F(ServerTest, HandlersSeeDecodedPathParamsQueryHeadersAndBody)
{
    httplib::Headers headers {{"X-Custom", "v1"}, {"Accept-Encoding", "gzip, deflate"}};
    auto res = client->Post("/echo/caf%C3%A9/?q=a%20b&q=second", headers, "payload", "text/plain");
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
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(res->body.size(), 5000u);
    EXPECT_TRUE(res->body == std::string(5000, 'x'));
    EXPECT_EQ(res->get_header_value("Content-Type"), kDefaultContentType);
}

TEST_F(ServerTest, StreamsAFileLargerThanOneChunk)
{
    filePath = (std::filesystem::temp_directory_path()
                / ("http-file-" + std::to_string(::getpid()) + ".bin"))
                   .string();
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content += static_cast<char>(i * 7 % 256);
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

    auto interrupted = client->Get("/interrupted");
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->status, 202);
    EXPECT_EQ(interrupted->body, "as prepared");

    auto missing = client->Get("/nowhere");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "Not Found");

    auto wrongMethod = client->Delete("/text/1");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->body, "Method Not Allowed");
    EXPECT_EQ(wrongMethod->get_header_value("Allow"), "GET");
}

TEST_F(ServerTest, ServesManyRequestsOnOneKeptAliveConnection)
{
    client->set_keep_alive(true);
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
    std::vector<std::unique_ptr<httplib::Client>> open;
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_keep_alive(true);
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
    auto waited = std::async(std::launch::async, [this] { server.Wait(); });
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    server.Stop();
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(server.IsRunning());
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1, 0);
    EXPECT_FALSE(late.Get("/text/1"));
}
