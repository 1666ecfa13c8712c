/*
 * Looks up request values by name and parses the JSON body on demand. JsonBody keeps its result in
 * mutable members without a lock, and the pointer it returns belongs to the request.
 */
#include "platform/http/Request.h"

#include "platform/http/JsonBody.h"

#include <algorithm>
#include <cctype>

namespace platform::http {

std::string Request::Header(std::string_view name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Request::Param(const std::string &name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string Request::Query(const std::string &name) const
{
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

namespace {
bool IsJsonContentType(std::string contentType)
{
    std::transform(contentType.begin(), contentType.end(), contentType.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A substring match on the lowered text, so "Application/JSON; charset=utf-8" counts as JSON.
    return contentType.find("application/json") != std::string::npos;
}
} // namespace

const nlohmann::json *Request::JsonBody() const
{
    if (!jsonBodyRead_) {
        // Set before parsing, so a body that is empty or malformed is settled by the first call
        // too; later changes to body or headers go unnoticed.
        jsonBodyRead_ = true;
        if (!body.empty() && IsJsonContentType(Header("Content-Type"))) {
            auto json = ParseJsonBody(body);
            if (!json.is_discarded())
                jsonBody_ = std::make_shared<const nlohmann::json>(std::move(json));
        }
    }
    return jsonBody_.get();
}

} // namespace platform::http
