/*
 * Turns exceptions that escape the later handlers into a JSON error answer. It covers only what
 * runs inside its next() call, so its place in the registration order decides which middlewares it
 * protects.
 */
#include "service/Middlewares/Exception.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace service {

std::string CatchAllErrorBody(const std::string &message)
{
    // The ordered variant keeps keys in insertion order, so "code" is written before "message".
    nlohmann::ordered_json error;
    error["code"] = "500";
    error["message"] = message;
    nlohmann::ordered_json body;
    body["error"] = std::move(error);
    // Messages from lower layers may carry bytes that are not UTF-8; never fail on them here.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

platform::http::Middleware CatchAllExceptions()
{
    using namespace platform::http;
    return [](Request &, Response &res, const Next &next) {
        try {
            next();
        } catch (const std::exception &e) {
            res.Status(500).Send(CatchAllErrorBody(e.what()));
        }
    };
}

void ApplyException(platform::http::Server &server)
{
    server.Use(CatchAllExceptions());
}

} // namespace service
