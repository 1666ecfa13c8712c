#pragma once

#include "platform/http/Headers.h"
#include "platform/http/Middleware.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

class RouteGroup;

// Routes of literal segments and ":name" parameters. A trailing slash does not matter
// ("/v1/reports" and "/v1/reports/" are one route); a literal segment wins over a parameter.
class Router
{
public:
    enum class MatchStatus { Found, MethodNotAllowed, NotFound };

    struct Match
    {
        MatchStatus status = MatchStatus::NotFound;
        const Handler *handler = nullptr;
        Params params;
        std::string allow; // methods of the path, for a 405 answer
    };

    // Throws std::logic_error when the method and path are registered already.
    void Add(std::string method, std::string_view path, Handler handler);
    void Get(std::string_view path, Handler handler) { Add("GET", path, std::move(handler)); }
    void Post(std::string_view path, Handler handler) { Add("POST", path, std::move(handler)); }
    void Put(std::string_view path, Handler handler) { Add("PUT", path, std::move(handler)); }
    void Patch(std::string_view path, Handler handler) { Add("PATCH", path, std::move(handler)); }
    void Delete(std::string_view path, Handler handler) { Add("DELETE", path, std::move(handler)); }
    RouteGroup Group(std::string prefix);

    // Marks a registered route as one whose handler never waits (no database, no other service,
    // no file): the server runs it on the thread that read the request instead of handing it to
    // a worker. Throws std::logic_error when the route is not registered.
    void MarkNonBlocking(std::string_view method, std::string_view path);
    // True when the request would run a route marked non-blocking, or none at all (the router's
    // own 404 and 405 answers).
    bool NeverBlocks(std::string_view method, std::string_view path) const;

    // HEAD falls back to the GET route of the path.
    Match Find(std::string_view method, std::string_view path) const;

    // Runs the matching handler with the path parameters filled in, or answers
    // 404 "Not Found" / 405 "Method Not Allowed".
    void Dispatch(Request &req, Response &res) const;

private:
    struct Route
    {
        std::string method;
        std::vector<std::string> segments; // ":name" marks a parameter
        Handler handler;
        bool nonBlocking = false;
    };

    const Route *FindRoute(std::string_view method, std::string_view path, Match &match) const;

    static std::vector<std::string_view> Split(std::string_view path);
    static bool Matches(const Route &route, const std::vector<std::string_view> &segments);
    static bool MoreSpecific(const Route &a, const Route &b);

    std::vector<Route> routes_;
};

// Routes registered below a common prefix.
class RouteGroup
{
public:
    RouteGroup(Router &router, std::string prefix) : router_(router), prefix_(std::move(prefix)) { }

    RouteGroup &Add(std::string method, std::string_view path, Handler handler);
    RouteGroup &Get(std::string_view path, Handler handler)
    {
        return Add("GET", path, std::move(handler));
    }
    RouteGroup &Post(std::string_view path, Handler handler)
    {
        return Add("POST", path, std::move(handler));
    }
    RouteGroup &Put(std::string_view path, Handler handler)
    {
        return Add("PUT", path, std::move(handler));
    }
    RouteGroup &Patch(std::string_view path, Handler handler)
    {
        return Add("PATCH", path, std::move(handler));
    }
    RouteGroup &Delete(std::string_view path, Handler handler)
    {
        return Add("DELETE", path, std::move(handler));
    }
    RouteGroup Group(std::string_view prefix) const;

private:
    Router &router_;
    std::string prefix_;
};

} // namespace platform::http
