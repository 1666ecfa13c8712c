#pragma once

#include "platform/http/Headers.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace platform::http {

// One HTTP request as the router, the middlewares and the handlers see it.
struct Request
{
    std::string method; // upper case, as sent ("GET", "POST", ...)
    std::string path; // decoded path without the query
    Params params; // path parameters by name (route ":id" -> "id")
    QueryParams query; // decoded query parameters
    Headers headers; // as the client sent them
    std::string body;
    std::string remoteAddress;

    // A missing header, path parameter or query parameter reads as the empty text.
    std::string Header(std::string_view name) const;
    std::string Param(const std::string &name) const;
    std::string Query(const std::string &name) const;

    // The body as JSON when it was sent as application/json: parsed on the first call only (a
    // request no handler reads as JSON is never parsed), with its nesting bounded. Null when
    // the body is empty, not sent as JSON, nests too deeply or does not parse.
    const nlohmann::json *JsonBody() const;

private:
    mutable std::shared_ptr<const nlohmann::json> jsonBody_;
    mutable bool jsonBodyRead_ = false;
};

} // namespace platform::http
