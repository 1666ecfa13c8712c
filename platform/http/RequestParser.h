#pragma once

// The request parser of the server transport: one HTTP/1.1 request read into our Request as it
// arrives, strictly. Beast's parser checks the grammar and the framing; this one adds what a
// proxy in front of us could be fooled by (a second Content-Length, Transfer-Encoding beside
// Content-Length or other than "chunked") and the limits of ServerOptions.

#include "platform/http/Request.h"

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <string_view>

namespace platform::http {

struct ServerOptions;

// The answer a refused request gets before its connection closes.
struct ParseRefusal
{
    int status = 0; // 0: nothing refused
    const char *reason = "";
};

class RequestParser : public boost::beast::http::basic_parser<true>
{
public:
    RequestParser(const ServerOptions &options, Request &request);

    // The status for an error the parser (or a limit of ours) raised.
    ParseRefusal Refusal(const boost::system::error_code &ec) const;

    bool ExpectsContinue() const { return expectContinue_; }
    // True once the request line has been read (the parser consumes it before the fields).
    bool RequestLineRead() const { return requestLineRead_; }
    int Version() const { return version_; }

private:
    void on_request_impl(boost::beast::http::verb method, boost::beast::string_view methodText,
                         boost::beast::string_view target, int version,
                         boost::system::error_code &ec) override;
    void on_response_impl(int, boost::beast::string_view, int,
                          boost::system::error_code &ec) override;
    void on_field_impl(boost::beast::http::field name, boost::beast::string_view nameText,
                       boost::beast::string_view value, boost::system::error_code &ec) override;
    void on_header_impl(boost::system::error_code &ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t> &contentLength,
                           boost::system::error_code &ec) override;
    std::size_t on_body_impl(boost::beast::string_view body,
                             boost::system::error_code &ec) override;
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view,
                              boost::system::error_code &ec) override;
    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                   boost::system::error_code &ec) override;
    void on_finish_impl(boost::system::error_code &ec) override;

    const ServerOptions &options_;
    Request &request_;
    std::size_t fieldCount_ = 0;
    std::size_t contentLengthCount_ = 0;
    bool transferEncoding_ = false;
    bool chunkedOnly_ = false;
    bool expectContinue_ = false;
    bool requestLineRead_ = false;
    int version_ = 11;
};

// Percent-decoding of a path (a "+" stays) or of a query component ("+" is a blank).
std::string DecodeUrl(std::string_view text, bool plusIsSpace);

// Splits an origin-form or absolute-form target into the decoded path and query parameters;
// false for any other form.
bool SplitTarget(std::string_view target, std::string &path, QueryParams &query);

} // namespace platform::http
