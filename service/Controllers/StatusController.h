#pragma once

#include <string>

namespace platform::http {
struct Request;
class Response;
} // namespace platform::http

namespace service {

class TStatusController
{
public:
    // GET /status: {"status": "ok", "uptime": <seconds since start-up>, "timestamp": <now>}.
    static void GetStatus(platform::http::Request &req, platform::http::Response &res);

    // Whole seconds since the process started (the start is taken at static initialisation).
    static int Uptime();
    // Now as text in the installation's date and time format.
    static std::string Timestamp();
};

} // namespace service
