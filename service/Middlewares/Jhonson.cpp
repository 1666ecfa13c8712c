#include "service/Middlewares/Jhonson.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace service {

namespace {
bool IsJsonContentType(std::string contentType)
{
    std::transform(contentType.begin(), contentType.end(), contentType.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return contentType.find("application/json") != std::string::npos;
}
} // namespace

platform::http::Middleware Jhonson(std::string charset)
{
    using namespace platform::http;
    const std::string answerType = "application/json; charset=" + charset;
    return [answerType](Request &req, Response &res, const Next &next) {
        if (!req.body.empty() && IsJsonContentType(req.Header("Content-Type"))) {
            auto json = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
            if (!json.is_discarded())
                req.SetJsonBody(std::make_shared<const nlohmann::json>(std::move(json)));
        }
        next();
        res.SerialiseJson(answerType);
    };
}

void ApplyJhonson(platform::http::Server &server)
{
    server.Use(Jhonson(kDefaultJsonCharset));
}

} // namespace service
