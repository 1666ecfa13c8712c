/*
 * Keeps routes as lists of segments and picks one per request by a linear scan. Find, NeverBlocks
 * and Dispatch all rest on FindRoute, so they agree on which route a request gets. A match points
 * at a handler inside the route list, and adding a route can move that list, so registration must
 * not overlap with matching. Route groups only prepend their prefix and pass the route on to the
 * router they refer to, which must outlive them.
 */
#include "platform/http/Router.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <algorithm>
#include <stdexcept>

namespace platform::http {

namespace {
// A lone ":" has no name and counts as a literal segment.
bool IsParam(std::string_view segment)
{
    return segment.size() > 1 && segment.front() == ':';
}

// Leaves one slash at the seam: "/v1/" with "/users" and "/v1" with "users" both give "/v1/users".
// An empty path adds nothing.
std::string JoinPath(std::string_view prefix, std::string_view path)
{
    std::string joined(prefix);
    if (!joined.empty() && joined.back() == '/' && !path.empty() && path.front() == '/')
        joined.pop_back();
    else if (!path.empty() && path.front() != '/')
        joined += '/';
    joined += path;
    return joined;
}
} // namespace

// Empty segments are dropped, so "/a//b/" gives "a" and "b", and "/" gives none. The views point
// into path, which must stay alive while they are used.
std::vector<std::string_view> Router::Split(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > pos)
            segments.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return segments;
}

void Router::Add(std::string method, std::string_view path, Handler handler)
{
    Route route {std::move(method), {}, std::move(handler)};
    for (auto segment : Split(path))
        route.segments.emplace_back(segment);
    // Parameter names take part in the comparison: "/users/:id" and "/users/:name" are both
    // accepted, and the one added first then wins in FindRoute.
    for (const auto &existing : routes_) {
        if (existing.method == route.method && existing.segments == route.segments)
            throw std::logic_error("Route already registered: " + route.method + " "
                                   + std::string(path));
    }
    routes_.push_back(std::move(route));
}

RouteGroup Router::Group(std::string prefix)
{
    return RouteGroup(*this, std::move(prefix));
}

bool Router::Matches(const Route &route, const std::vector<std::string_view> &segments)
{
    if (route.segments.size() != segments.size())
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!IsParam(route.segments[i]) && route.segments[i] != segments[i])
            return false;
    }
    return true;
}

// The first position where just one route has a parameter decides. For "/files/list",
// "/files/:name" beats "/:dir/list" because it is literal at the first segment. Both routes must
// have equally many segments, which holds as both matched the same path.
bool Router::MoreSpecific(const Route &a, const Route &b)
{
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const bool aParam = IsParam(a.segments[i]);
        const bool bParam = IsParam(b.segments[i]);
        if (aParam != bParam)
            return !aParam;
    }
    return false;
}

Router::Match Router::Find(std::string_view method, std::string_view path) const
{
    Match match;
    FindRoute(method, path, match);
    return match;
}

void Router::MarkNonBlocking(std::string_view method, std::string_view path)
{
    const auto segments = Split(path);
    for (auto &route : routes_) {
        // Compared with the pattern as registered, so the caller passes "/users/:id", not a
        // concrete path.
        if (route.method == method
            && std::equal(route.segments.begin(), route.segments.end(), segments.begin(),
                          segments.end())) {
            route.nonBlocking = true;
            return;
        }
    }
    throw std::logic_error("Route not registered: " + std::string(method) + " "
                           + std::string(path));
}

bool Router::NeverBlocks(std::string_view method, std::string_view path) const
{
    Match match;
    const Route *route = FindRoute(method, path, match);
    return !route || route->nonBlocking;
}

const Router::Route *Router::FindRoute(std::string_view method, std::string_view path,
                                       Match &match) const
{
    const auto segments = Split(path);
    const Route *best = nullptr;
    const Route *bestGet = nullptr;
    std::vector<std::string_view> methods;
    for (const auto &route : routes_) {
        if (!Matches(route, segments))
            continue;
        // Several patterns with one method can match the path; the method is listed once, giving
        // for instance "GET, POST".
        if (std::find(methods.begin(), methods.end(), route.method) == methods.end()) {
            methods.push_back(route.method);
            match.allow += (match.allow.empty() ? "" : ", ") + route.method;
        }
        if (route.method == method) {
            if (!best || MoreSpecific(route, *best))
                best = &route;
        } else if (method == "HEAD" && route.method == "GET") {
            if (!bestGet || MoreSpecific(route, *bestGet))
                bestGet = &route;
        }
    }
    // A GET route serves HEAD only when no HEAD route matched, however specific the GET route is.
    if (!best)
        best = bestGet;
    if (!best) {
        match.status = match.allow.empty() ? MatchStatus::NotFound : MatchStatus::MethodNotAllowed;
        return nullptr;
    }
    match.status = MatchStatus::Found;
    match.handler = &best->handler;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Drops the colon from the name: ":id" against "42" stores "42" under "id".
        if (IsParam(best->segments[i]))
            match.params[best->segments[i].substr(1)] = std::string(segments[i]);
    }
    return best;
}

void Router::Dispatch(Request &req, Response &res) const
{
    auto match = Find(req.method, req.path);
    switch (match.status) {
    case MatchStatus::Found:
        // Filled in before the call, as the handler reads its parameters from the request.
        req.params = std::move(match.params);
        (*match.handler)(req, res);
        return;
    case MatchStatus::MethodNotAllowed:
        res.Status(405).SetHeader("Allow", match.allow);
        res.Send("Method Not Allowed");
        return;
    case MatchStatus::NotFound:
        res.Status(404).Send("Not Found");
        return;
    }
}

RouteGroup &RouteGroup::Add(std::string method, std::string_view path, Handler handler)
{
    router_.Add(std::move(method), JoinPath(prefix_, path), std::move(handler));
    return *this;
}

// Prefixes add up: "/users" below "/v1" registers under "/v1/users".
RouteGroup RouteGroup::Group(std::string_view prefix) const
{
    return RouteGroup(router_, JoinPath(prefix_, prefix));
}

} // namespace platform::http
