#pragma once

#include "platform/http/Headers.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::http {

// A text body without a content type of its own goes out with this one.
inline constexpr const char *kDefaultContentType = "text/plain; charset=UTF-8";

// The answer being built for one request. A body is either text, a JSON value (serialised by the
// JSON-body middleware or, without it, by the server) or a file streamed from disk.
class Response
{
public:
    Response();
    ~Response();
    Response(Response &&) noexcept;
    Response &operator=(Response &&) noexcept;

    int status = 200;
    Headers headers;

    Response &Status(int code);
    Response &Send(std::string text);
    Response &SendJson(nlohmann::ordered_json json);
    // Streams the file as the body; throws std::runtime_error when it cannot be read.
    Response &SendFile(const std::string &path, std::string contentType);
    Response &ContentType(std::string contentType);
    Response &SetHeader(const std::string &name, std::string value); // replaces earlier values

    const std::string &Body() const { return body_; }
    std::string &Body() { return body_; }
    const std::string &GetContentType() const { return contentType_; }
    std::string Header(std::string_view name) const;

    bool HasJson() const { return json_ != nullptr; }
    const nlohmann::ordered_json *Json() const { return json_.get(); }
    // Turns a JSON body into text (UTF-8; invalid bytes replaced), setting the content type
    // when none was set.
    void SerialiseJson(const std::string &contentType);

    bool HasFile() const { return !filePath_.empty(); }
    const std::string &FilePath() const { return filePath_; }
    std::uint64_t FileSize() const { return fileSize_; }

    // Drops any body (text, JSON or file); status and headers stay.
    void ClearContent();

private:
    std::string body_;
    std::string contentType_;
    std::unique_ptr<nlohmann::ordered_json> json_;
    std::string filePath_;
    std::uint64_t fileSize_ = 0;
};

} // namespace platform::http
