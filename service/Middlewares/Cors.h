#pragma once

#include "platform/http/Middleware.h"

namespace platform::http {
class Server;
}

namespace service {

// Puts the five CORS headers on every answer; a preflight (OPTIONS) is answered 204 at once by
// interrupting the chain, which the catch-all exception handler lets pass.
platform::http::Middleware Cors();

void ApplyCors(platform::http::Server &server);

} // namespace service
