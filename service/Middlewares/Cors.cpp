/*
 * Adds a fixed set of cross-origin headers to answers and ends OPTIONS requests before any later
 * handler sees them.
 */
#include "service/Middlewares/Cors.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"

namespace service {

namespace {
struct HeaderValue
{
    const char *name;
    const char *value;
};

constexpr HeaderValue kCorsHeaders[] = {
    {"Access-Control-Allow-Origin", "*"},   {"Access-Control-Allow-Credentials", "true"},
    {"Access-Control-Allow-Headers", "*"},  {"Access-Control-Allow-Methods", "*"},
    {"Access-Control-Expose-Headers", "*"},
};
} // namespace

platform::http::Middleware Cors()
{
    using namespace platform::http;
    return [](Request &req, Response &res, const Next &next) {
        // Set before the chain continues, so the preflight answer carries them too, although it
        // never reaches next().
        for (const auto &header : kCorsHeaders)
            res.SetHeader(header.name, header.value);
        if (req.method == "OPTIONS") {
            res.Status(204);
            // The status is set first because nothing after the throw runs here.
            throw ChainInterrupted {};
        }
        next();
    };
}

void ApplyCors(platform::http::Server &server)
{
    server.Use(Cors());
}

} // namespace service
