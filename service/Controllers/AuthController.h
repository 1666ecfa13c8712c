#pragma once

namespace platform::http {
struct Request;
class Response;
} // namespace platform::http

namespace service {

class TAuthController
{
public:
    // POST /v1/auth: exchanges e-mail and password for a session token.
    static void Autenticar(platform::http::Request &req, platform::http::Response &res);
};

} // namespace service
