/*
 * Builds the answer step by step, holding at most one kind of body: each Send method clears the
 * others before storing its own. The setters return the response itself so calls can be chained.
 * SerialiseJson later moves a JSON body into the text body.
 */
#include "platform/http/Response.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace platform::http {

// Defined here because the header only forward-declares the JSON type, which unique_ptr needs
// complete to destroy.
Response::Response() = default;
Response::~Response() = default;
Response::Response(Response &&) noexcept = default;
Response &Response::operator=(Response &&) noexcept = default;

Response &Response::Status(int code)
{
    status = code;
    return *this;
}

Response &Response::Send(std::string text)
{
    ClearContent();
    body_ = std::move(text);
    return *this;
}

Response &Response::SendJson(nlohmann::ordered_json json)
{
    ClearContent();
    json_ = std::make_unique<nlohmann::ordered_json>(std::move(json));
    return *this;
}

Response &Response::SendFile(const std::string &path, std::string contentType)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Checked before ClearContent, so a failed call leaves the earlier body in place.
    if (ec || !std::ifstream(path, std::ios::binary))
        throw std::runtime_error("Cannot read file \"" + path + "\"");
    ClearContent();
    filePath_ = path;
    fileSize_ = size;
    contentType_ = std::move(contentType);
    return *this;
}

Response &Response::ContentType(std::string contentType)
{
    contentType_ = std::move(contentType);
    return *this;
}

Response &Response::SetHeader(const std::string &name, std::string value)
{
    headers.erase(name);
    headers.emplace(name, std::move(value));
    return *this;
}

std::string Response::Header(std::string_view name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

void Response::SerialiseJson(const std::string &contentType)
{
    if (!json_)
        return;
    // Compact output; the replace handler keeps invalid UTF-8 from throwing.
    body_ = json_->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    json_.reset();
    if (contentType_.empty())
        contentType_ = contentType;
}

// The content type is kept, so one set before Send still applies.
void Response::ClearContent()
{
    body_.clear();
    json_.reset();
    filePath_.clear();
    fileSize_ = 0;
}

} // namespace platform::http
