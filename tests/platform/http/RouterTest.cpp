/*
 * Exercises the router and the middleware chain in memory, on hand-built Request and Response
 * objects with no socket. Handlers made by Named write their own name and the captured parameters
 * into the body, so one string comparison shows both which route won and what it captured.
 * MakeRouter supplies the table for the dispatch and 405 tests, while the duplicate and nesting
 * tests register their own few routes. The chain tests push marks into a vector and compare the
 * whole sequence, so a missing, extra or misplaced call fails them.
 */
#include "platform/http/Router.h"
#include "platform/http/Middleware.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::http;

namespace {

Handler Named(std::string name)
{
    // The name is captured by value because the handler lives on in the router after this call
    // returns. Pairs are appended in the iteration order of req.params; the routes below capture
    // at most one parameter, so no expected text depends on that order.
    return [name](Request &req, Response &res) {
        std::string text = name;
        for (const auto &[key, value] : req.params)
            text += " " + key + "=" + value;
        res.Send(text);
    };
}

// The route table of the API plus a few shapes that stress specificity.
Router MakeRouter()
{
    Router router;
    router.Get("/status", Named("status"));
    router.Post("/v1/auth", Named("auth"));
    router.Group("/v1/reports")
        .Get("/", Named("list"))
        .Post("/", Named("request"))
        .Get("/info/:codigo", Named("info"))
        .Get("/:id", Named("status-of"))
        .Get("/download/:id", Named("download"))
        .Delete("/:id", Named("cancel"));
    router.Post("/v1/preview", Named("preview"));
    // Both of these match "/a/b/c". The less specific one is registered first on purpose: a router
    // that took the first match would answer "param-first x=b" and fail the case below.
    router.Get("/a/:x/c", Named("param-first"));
    router.Get("/a/b/:y", Named("literal-first"));
    return router;
}

struct DispatchCase
{
    const char *method;
    const char *path;
    int status;
    const char *body;
};

} // namespace

TEST(Router, DispatchesByMethodAndPath)
{
    const Router router = MakeRouter();
    // Bodies are compared whole. HEAD has no route of its own and falls back to the GET handler,
    // with the body still filled in at this level. A path known under another method gives 405,
    // while "/v1", a mere prefix of routes, gives 404.
    const DispatchCase cases[] = {
        {"GET", "/status", 200, "status"},
        {"GET", "/status/", 200, "status"},
        {"POST", "/v1/auth", 200, "auth"},
        {"GET", "/v1/reports", 200, "list"},
        {"GET", "/v1/reports/", 200, "list"},
        {"POST", "/v1/reports", 200, "request"},
        {"POST", "/v1/reports/", 200, "request"},
        {"GET", "/v1/reports/info/42", 200, "info codigo=42"},
        {"GET", "/v1/reports/info/42/", 200, "info codigo=42"},
        {"GET", "/v1/reports/ABC123", 200, "status-of id=ABC123"},
        // "info" alone is one segment, so it is an id, not the info route
        {"GET", "/v1/reports/info", 200, "status-of id=info"},
        {"GET", "/v1/reports/download/ABC", 200, "download id=ABC"},
        {"DELETE", "/v1/reports/ABC", 200, "cancel id=ABC"},
        {"POST", "/v1/preview", 200, "preview"},
        // a literal segment beats a parameter at the first place they differ
        {"GET", "/a/b/c", 200, "literal-first y=c"},
        {"GET", "/a/z/c", 200, "param-first x=z"},
        {"HEAD", "/status", 200, "status"},
        {"PUT", "/status", 405, "Method Not Allowed"},
        {"DELETE", "/v1/reports/", 405, "Method Not Allowed"},
        {"GET", "/v1/preview", 405, "Method Not Allowed"},
        {"GET", "/nothing", 404, "Not Found"},
        {"GET", "/v1/reports/download/1/extra", 404, "Not Found"},
        {"GET", "/v1", 404, "Not Found"},
        {"GET", "/", 404, "Not Found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // A fresh request and response per case keep captured parameters and status from leaking
        // into the next one.
        Request req;
        req.method = c.method;
        req.path = c.path;
        Response res;
        router.Dispatch(req, res);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.Body(), c.body);
    }
}

TEST(Router, MethodNotAllowedListsTheMethodsOfThePath)
{
    const Router router = MakeRouter();
    // The path fits "/v1/reports/:id", which has GET and DELETE. POST belongs to "/v1/reports"
    // alone and must not show up in the list.
    auto match = router.Find("PUT", "/v1/reports/7");
    EXPECT_EQ(match.status, Router::MatchStatus::MethodNotAllowed);
    EXPECT_EQ(match.allow, "GET, DELETE");
}

TEST(Router, RejectsADuplicateRouteEvenWithADifferentSlash)
{
    Router router;
    router.Get("/x/", Named("a"));
    router.Post("/x", Named("post is another route"));
    // The trailing slash is ignored when routes are compared, so "/x" collides with "/x/" under
    // GET; the POST above differs by method and must not throw.
    EXPECT_THROW(router.Get("/x", Named("b")), std::logic_error);
    EXPECT_THROW(router.Group("/x").Get("/", Named("c")), std::logic_error);
}

TEST(Router, NestedGroupsJoinTheirPrefixes)
{
    Router router;
    // One prefix ends in a slash and the next pieces have none at the joint, yet each joint must
    // come out as exactly one slash.
    router.Group("/v1/").Group("reports").Get("info/:codigo", Named("info"));
    Request req;
    req.method = "GET";
    req.path = "/v1/reports/info/9";
    Response res;
    router.Dispatch(req, res);
    EXPECT_EQ(res.Body(), "info codigo=9");
}

TEST(MiddlewareChain, RunsInInstallationOrderAroundTheHandler)
{
    std::vector<std::string> trace;
    MiddlewareChain chain;
    for (std::string name : {"a", "b", "c"}) {
        // The loop variable dies after each turn, so name is copied into the middleware; trace is
        // shared by reference.
        chain.Use([&trace, name](Request &, Response &, const Next &next) {
            trace.push_back(name + ">");
            next();
            trace.push_back("<" + name);
        });
    }
    Request req;
    Response res;
    chain.Run(req, res, [&](Request &, Response &) { trace.push_back("handler"); });
    EXPECT_EQ(trace, (std::vector<std::string> {"a>", "b>", "c>", "handler", "<c", "<b", "<a"}));
}

TEST(MiddlewareChain, AMiddlewareThatDoesNotCallNextEndsTheChain)
{
    std::vector<std::string> trace;
    MiddlewareChain chain;
    chain.Use([&](Request &, Response &, const Next &next) {
        trace.push_back("outer>");
        next();
        trace.push_back("<outer");
    });
    // Leaving next uncalled skips the handler, but control still returns through the outer
    // middleware, which is why its closing mark is expected.
    chain.Use([&](Request &, Response &res, const Next &) { res.Status(401); });
    Request req;
    Response res;
    chain.Run(req, res, [&](Request &, Response &) { trace.push_back("handler"); });
    EXPECT_EQ(trace, (std::vector<std::string> {"outer>", "<outer"}));
    EXPECT_EQ(res.status, 401);
}
