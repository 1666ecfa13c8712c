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

    // The body parsed by the JSON-body middleware; null when it was not JSON or did not parse.
    const nlohmann::json *JsonBody() const { return jsonBody_.get(); }
    void SetJsonBody(std::shared_ptr<const nlohmann::json> json) { jsonBody_ = std::move(json); }

private:
    std::shared_ptr<const nlohmann::json> jsonBody_;
};

} // namespace platform::http
