#include "platform/http/Request.h"

#include <nlohmann/json.hpp>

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

} // namespace platform::http
