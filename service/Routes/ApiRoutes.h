#pragma once

namespace platform::http {
class Server;
}

namespace service {

// Registers the API's routes: /status, /v1/auth, the "/v1/reports" group and, in the desktop
// program, /v1/preview (the console program leaves it out).
void ConfigureRoutes(platform::http::Server &server, bool includePreview = true);

} // namespace service
