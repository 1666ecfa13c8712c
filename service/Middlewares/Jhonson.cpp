#include "service/Middlewares/Jhonson.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"

namespace service {

platform::http::Middleware Jhonson(std::string charset)
{
    using namespace platform::http;
    const std::string answerType = "application/json; charset=" + charset;
    // The request side is Request::JsonBody, parsed when a handler asks for it: parsing here
    // would cost every request its body's worth of JSON values, unknown paths included.
    return [answerType](Request &, Response &res, const Next &next) {
        next();
        res.SerialiseJson(answerType);
    };
}

void ApplyJhonson(platform::http::Server &server)
{
    server.Use(Jhonson(kDefaultJsonCharset));
}

} // namespace service
