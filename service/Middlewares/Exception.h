#pragma once

#include "platform/http/Middleware.h"

#include <string>

namespace platform::http {
class Server;
}

namespace service {

// The body of the catch-all answer: {"error": {"code": "500", "message": <message>}}.
std::string CatchAllErrorBody(const std::string &message);

// Runs the rest of the chain; an escaping std::exception becomes status 500 with the body above
// (no content type of its own). Anything else, the chain interruption included, passes on.
platform::http::Middleware CatchAllExceptions();

void ApplyException(platform::http::Server &server);

} // namespace service
