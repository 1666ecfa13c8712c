/*
 * Sends real HTTP requests over loopback to the API as the programs install it, and checks status,
 * body and headers as a client receives them. The fixture installs the API, calls AddTestRoutes
 * and then listens, so the routes added here run behind the same middlewares as the API's own.
 * Those routes throw, echo path parameters or report how the body was parsed, and the tests reach
 * them by path. A second fixture leaves the preview route out, and the last test starts its
 * servers through service::StartHttp instead of a fixture.
 */
#include "ApiTestServer.h"

#include "platform/http/Server.h"
#include "service/Controllers/StatusController.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

using platform::http::Request;
using platform::http::Response;
using platform::http::Router;

namespace {

const char *const kCorsHeaders[][2] = {
    {"Access-Control-Allow-Origin", "*"},   {"Access-Control-Allow-Credentials", "true"},
    {"Access-Control-Allow-Headers", "*"},  {"Access-Control-Allow-Methods", "*"},
    {"Access-Control-Expose-Headers", "*"},
};

// Uses EXPECT, so one missing header does not hide the others. Callers dereference the client's
// result to get here and must have asserted it first.
void ExpectCorsHeaders(const httplib::Response &res)
{
    for (const auto &[name, value] : kCorsHeaders) {
        // The count catches a header that was set twice; get_header_value returns the first value
        // and would still pass.
        EXPECT_EQ(res.get_header_value_count(name), 1u) << name;
        EXPECT_EQ(res.get_header_value(name), value) << name;
    }
}

// Has no base class, so a handler that catches std::exception does not match it.
struct NotStdException
{
};

class ApiServer : public ApiTestServer
{
protected:
    void AddTestRoutes(Router &routes) override
    {
        routes.Get("/test/throws", [](Request &, Response &res) {
            // Header and body are both set before the throw, to show what the error answer
            // replaces and what it keeps: the body gives way to the JSON error, X-Before survives.
            res.ContentType("application/pdf").SetHeader("X-Before", "kept");
            res.Send("half-written");
            throw std::runtime_error("Falló la consulta");
        });
        routes.Get("/test/throws-latin1", [](Request &, Response &) {
            throw std::runtime_error("Fall\xf3 la consulta"); // not UTF-8
        });
        routes.Get("/test/throws-other", [](Request &, Response &) { throw NotStdException {}; });
        // The separator shows where one parameter ends and the next begins: "a b" and "42" give "a
        // b|42".
        routes.Group("/test/group").Get("/:first/items/:second", [](Request &req, Response &res) {
            res.Send(req.Param("first") + "|" + req.Param("second"));
        });
        routes.Post("/test/json", [](Request &req, Response &res) {
            nlohmann::ordered_json seen;
            seen["parsed"] = req.JsonBody() != nullptr;
            // JsonBody() is null when the body was not parsed, so it is tested before it is
            // dereferenced; "raw" still carries the text in that case.
            seen["value"] = req.JsonBody() ? (*req.JsonBody())["a"] : nlohmann::json();
            seen["raw"] = req.body;
            res.SendJson(seen);
        });
    }
};

} // namespace

TEST_F(ApiServer, StatusAnswersOkUptimeAndTimestampInOrder)
{
    auto res = client->Get("/status");
    // The result is empty when the request itself failed, and ASSERT leaves the test before the
    // dereferences below.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    // Keys in the specified order, straight from the wire text.
    EXPECT_TRUE(std::regex_match(
        res->body, std::regex(R"(\{"status":"ok","uptime":\d+,"timestamp":"[^"]+"\})")))
        << res->body;
    auto body = nlohmann::json::parse(res->body);
    EXPECT_TRUE(body["uptime"].is_number_integer());
    // The start time is taken at program start: this test binary has run for seconds at most.
    EXPECT_GE(body["uptime"].get<int>(), 0);
    // The upper bound would catch an uptime counted from the epoch instead of from the start of
    // the program.
    EXPECT_LE(body["uptime"].get<int>(), 600);
    // The installation's short date and long time (the time is left out exactly at midnight).
    EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(),
                                 std::regex(R"(\d{2}/\d{2}/\d{4}( \d{2}:\d{2}:\d{2})?)")))
        << body["timestamp"];
    ExpectCorsHeaders(*res);
}

TEST_F(ApiServer, EveryRouteOfTheTableReachesItsHandler)
{
    struct Case
    {
        const char *method;
        const char *path;
    };
    // What matters here is that each route exists: its handler answers (whatever it says, a
    // stub's 501 included), never the router's 404 or 405.
    const Case cases[] = {
        {"POST", "/v1/auth"},
        {"GET", "/v1/reports/"},
        {"GET", "/v1/reports"},
        {"POST", "/v1/reports/"},
        {"POST", "/v1/reports"},
        {"GET", "/v1/reports/info/12"},
        {"GET", "/v1/reports/0A1B2C"},
        {"GET", "/v1/reports/download/0A1B2C"},
        {"DELETE", "/v1/reports/0A1B2C"},
        {"POST", "/v1/preview"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // A request built by hand takes its method as text, so one loop covers every verb in the
        // table.
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        auto res = client->send(req);
        ASSERT_TRUE(res);
        EXPECT_NE(res->status, 404);
        EXPECT_NE(res->status, 405);
        EXPECT_NE(res->body, "Not Found");
        ExpectCorsHeaders(*res);
    }
}

TEST_F(ApiServer, UnknownRoutesAndWrongMethodsAnswerWithCorsHeaders)
{
    struct Case
    {
        const char *method;
        const char *path;
        int status;
        const char *body;
    };
    // An unknown path gives 404, a known path under another method 405: /v1/auth is there for
    // POST, so GET gets 405. The download path with "1/2" shows that a parameter takes one segment
    // only, and DELETE on "/v1/reports/" that a trailing slash does not count as an empty code.
    const Case cases[] = {
        {"GET", "/nothing/here", 404, "Not Found"},
        {"GET", "/v1/reports/download/1/2", 404, "Not Found"},
        {"PUT", "/status", 405, "Method Not Allowed"},
        {"DELETE", "/v1/reports/", 405, "Method Not Allowed"},
        {"GET", "/v1/auth", 405, "Method Not Allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        auto res = client->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        ExpectCorsHeaders(*res);
    }
}

TEST_F(ApiServer, PreflightIsAnswered204OnAnyPath)
{
    // The last path matches no route and still gets 204, so a preflight never depends on the route
    // table.
    for (const char *path : {"/status", "/v1/reports/5", "/not/a/route"}) {
        SCOPED_TRACE(path);
        auto res = client->Options(
            path, {{"Origin", "http://example.test"}, {"Access-Control-Request-Method", "POST"}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 204);
        EXPECT_EQ(res->body, "");
        ExpectCorsHeaders(*res);
    }
}

TEST_F(ApiServer, CatchAllAnswers500WithTheMessageAndAStringCode)
{
    auto res = client->Get("/test/throws");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    // Comparing the whole text also fixes that "half-written" is gone, that code comes before
    // message, and that the accented letter travels as UTF-8 and not as an escape.
    EXPECT_EQ(res->body, R"({"error":{"code":"500","message":"Falló la consulta"}})");
    EXPECT_TRUE(nlohmann::json::parse(res->body)["error"]["code"].is_string());
    EXPECT_EQ(res->get_header_value("X-Before"), "kept");
    ExpectCorsHeaders(*res);
}

TEST_F(ApiServer, CatchAllStaysValidJsonForAMessageThatIsNotUtf8)
{
    auto res = client->Get("/test/throws-latin1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    auto body = nlohmann::json::parse(res->body); // throws when the text is not valid JSON
    // The byte f3 opens a multi-byte UTF-8 sequence that the following space cannot continue, so
    // it comes back as ef bf bd, the replacement character U+FFFD. The rest of the message is
    // kept.
    EXPECT_EQ(body["error"]["message"], "Fall\xef\xbf\xbd la consulta");
}

TEST_F(ApiServer, AnExceptionOutsideTheStandardFamilyPassesTheCatchAll)
{
    auto res = client->Get("/test/throws-other");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    // This is plain text, not the JSON error of the catch-all, yet the CORS headers are still on
    // it.
    EXPECT_EQ(res->body, "Internal Server Error");
    ExpectCorsHeaders(*res);
}

TEST_F(ApiServer, PathParametersInsideAGroup)
{
    // Covers two rules at once: %20 is decoded before the handler sees the parameter, and the
    // trailing slash does not stop the route from matching.
    auto res = client->Get("/test/group/a%20b/items/42/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "a b|42");
}

TEST_F(ApiServer, JsonBodiesAreParsedAndJsonAnswersCarryTheCharset)
{
    struct Case
    {
        const char *contentType;
        const char *body;
        bool parsed;
    };
    // The content type decides as well as the text: the same valid JSON is parsed as
    // application/json and left alone as text/plain.
    const Case cases[] = {
        {"application/json", R"({"a": 5})", true},
        {"application/json; charset=UTF-8", R"({"a": "é"})", true},
        // Left to the handler, which answers bad JSON with its own message.
        {"application/json", "{not json", false},
        {"text/plain", R"({"a": 5})", false},
        // Nested deeper than any request needs: refused before parsing, like bad JSON.
        {"application/json", nullptr, false},
    };
    // 200000 bytes of correctly closed arrays, so only the depth can be the reason for refusing
    // it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const auto &c : cases) {
        // A null body in the table stands for the deep text, which is built at run time.
        const std::string body = c.body ? c.body : deep;
        // Cut to 40 characters, or the deep case would fill a failure message with brackets.
        SCOPED_TRACE(body.substr(0, 40));
        auto res = client->Post("/test/json", body, c.contentType);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // SendJson adds the charset; /status answers without one, as the first test requires.
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=UTF-8");
        auto seen = nlohmann::json::parse(res->body);
        EXPECT_EQ(seen["parsed"], c.parsed);
        EXPECT_EQ(seen["raw"], body);
    }
}

class ConsoleApiServer : public ApiTestServer
{
protected:
    // SetUp makes this call virtually and hands the result to InstallApi, so the override takes
    // effect before the server listens.
    bool IncludePreview() const override { return false; }
};

TEST_F(ConsoleApiServer, HasNoPreviewRoute)
{
    auto preview = client->Post("/v1/preview", "{}", "application/json");
    ASSERT_TRUE(preview);
    // 404 and not 405: without the preview the path is unknown for every method. The /status
    // request then shows that the rest of the API is there.
    EXPECT_EQ(preview->status, 404);
    auto status = client->Get("/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
}

TEST(StartHttp, ABusyPortFailsWithHostAndPortInTheMessage)
{
    // Port 0 lets the system pick a free port, so the test needs no fixed number; Port() tells
    // which one it was.
    auto first = service::StartHttp(0, "127.0.0.1");
    const int port = first->Port();
    ASSERT_GT(port, 0);
    try {
        auto second = service::StartHttp(port, "127.0.0.1");
        // Without this the test would pass silently if the second server did start.
        FAIL() << "a second server listened on a busy port";
    } catch (const platform::http::ListenError &e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)),
                  std::string::npos)
            << e.what();
    }
    // The failed start must leave the first server answering on its port.
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/status");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}
