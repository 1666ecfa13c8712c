#pragma once

#include "platform/http/Middleware.h"

#include <string>

namespace platform::http {
class Server;
}

namespace service {

inline constexpr const char *kDefaultJsonCharset = "UTF-8";

// JSON bodies both ways: a request body sent as application/json is offered to the handlers as
// Request::JsonBody, parsed only when a handler reads it; a body that does not parse is left to
// the handler, which answers it with its own message. A JSON answer (Response::SendJson) is
// written as text with the content type "application/json; charset=<charset>".
platform::http::Middleware Jhonson(std::string charset = kDefaultJsonCharset);

void ApplyJhonson(platform::http::Server &server);

} // namespace service
