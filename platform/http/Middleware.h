#pragma once

#include <functional>
#include <vector>

namespace platform::http {

struct Request;
class Response;

using Handler = std::function<void(Request &, Response &)>;
using Next = std::function<void()>;
// A middleware does its work around the rest of the chain by calling next (or not calling it).
using Middleware = std::function<void(Request &, Response &, const Next &next)>;

// Thrown by a middleware or handler to end a request with the response as it stands. It does not
// derive from std::exception on purpose: catch-all handlers for std::exception let it pass, and
// the server then sends what was prepared (a CORS preflight's 204, for instance).
struct ChainInterrupted
{
};

// Middlewares run in installation order around the final handler.
class MiddlewareChain
{
public:
    void Use(Middleware middleware) { middlewares_.push_back(std::move(middleware)); }
    void Run(Request &req, Response &res, const Handler &last) const;
    bool Empty() const { return middlewares_.empty(); }

private:
    std::vector<Middleware> middlewares_;
};

} // namespace platform::http
