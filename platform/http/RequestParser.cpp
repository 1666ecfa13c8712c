/*
 * Fills the caller's Request from Beast's incremental parser and adds stricter checks on the way.
 * Beast calls the hooks in wire order: request line, fields, end of header, body pieces, finish. A
 * hook refuses by setting ec, which stops the parse, and Refusal turns that error into the status
 * to send. Counts and flags gathered from the fields are not reset, so one parser serves one
 * request. The options and the Request are held by reference and must outlive it.
 */
#include "platform/http/RequestParser.h"

#include "platform/http/Server.h"

#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace platform::http {

namespace beasthttp = boost::beast::http;

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view View(boost::beast::string_view s)
{
    return {s.data(), s.size()};
}

// Raised by our own checks; mapped to a status by Refusal.
const boost::system::error_code kHeaderFieldsTooMany = beasthttp::error::header_limit;
const boost::system::error_code kBadFraming = beasthttp::error::bad_transfer_encoding;

} // namespace

std::string DecodeUrl(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must be present and valid, otherwise the "%" is copied as it stands: "%2F"
        // gives 2 * 16 + 15 = 47, a slash, while "%2" and "%zz" stay unchanged.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0
            && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool SplitTarget(std::string_view target, std::string &path, QueryParams &query)
{
    // Absolute form (as sent to a proxy): only the path and query matter here.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size()
            && std::equal(scheme.begin(), scheme.end(), target.begin(),
                          [](char a, char b) { return a == std::tolower(b); })) {
            const auto slash = target.find('/', scheme.size());
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            break;
        }
    }
    // Forms such as "*" or "host:443" end here, before path or query is touched.
    if (target.empty() || target.front() != '/')
        return false;
    const auto question = target.find('?');
    // The target is cut at "?" first and decoded afterwards, so an encoded "%3F" stays part of the
    // path.
    path = DecodeUrl(target.substr(0, question), false);
    query.clear();
    if (question == std::string_view::npos)
        return true;
    std::string_view rest = target.substr(question + 1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto item = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (item.empty())
            continue;
        // Items are cut before decoding, so an encoded "&" or "=" stays inside its name or value:
        // "a=1+2&&b" gives a as "1 2" and b as empty text, the empty item being skipped.
        const auto eq = item.find('=');
        query.emplace(DecodeUrl(item.substr(0, eq), true),
                      eq == std::string_view::npos ? std::string()
                                                   : DecodeUrl(item.substr(eq + 1), true));
    }
    return true;
}

RequestParser::RequestParser(const ServerOptions &options, Request &request)
    : options_(options), request_(request)
{
    // The header limit is a 32-bit number; clamping keeps a larger option from wrapping round to a
    // small limit.
    header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(options.maxHeaderBytes, std::numeric_limits<std::uint32_t>::max())));
    body_limit(static_cast<std::uint64_t>(options.maxBodyBytes));
    // Lets one put call go on from the header into the body instead of stopping between them.
    eager(true);
}

ParseRefusal RequestParser::Refusal(const boost::system::error_code &ec) const
{
    // kHeaderFieldsTooMany carries this same code, so too many fields and too many header bytes
    // both give 431.
    if (ec == beasthttp::error::header_limit)
        return {431, "Request Header Fields Too Large"};
    if (ec == beasthttp::error::body_limit)
        return {413, "Payload Too Large"};
    return {400, "Bad Request"};
}

void RequestParser::on_request_impl(beasthttp::verb, boost::beast::string_view methodText,
                                    boost::beast::string_view target, int version,
                                    boost::system::error_code &ec)
{
    version_ = version;
    requestLineRead_ = true;
    if (version != 10 && version != 11) {
        ec = beasthttp::error::bad_version;
        return;
    }
    request_.method = std::string(View(methodText));
    if (!SplitTarget(View(target), request_.path, request_.query))
        ec = beasthttp::error::bad_target;
}

void RequestParser::on_response_impl(int, boost::beast::string_view, int,
                                     boost::system::error_code &ec)
{
    ec = beasthttp::error::bad_method; // never a response on a server's socket
}

void RequestParser::on_field_impl(beasthttp::field name, boost::beast::string_view nameText,
                                  boost::beast::string_view value, boost::system::error_code &ec)
{
    // Counted before comparing, so with a limit of 100 the 101st field is refused.
    if (++fieldCount_ > options_.maxHeaderCount) {
        ec = kHeaderFieldsTooMany;
        return;
    }
    const std::string_view text = View(value);
    switch (name) {
    case beasthttp::field::content_length:
        // One field holding one number: a list or a repeat, even of equal values, is how a
        // request is smuggled past a proxy that reads it differently.
        if (++contentLengthCount_ > 1 || text.find(',') != std::string_view::npos
            || transferEncoding_) {
            ec = beasthttp::error::bad_content_length;
            return;
        }
        break;
    case beasthttp::field::transfer_encoding:
        // Together with the check under content_length this catches the two framing fields in
        // either order, as whichever comes second sees the mark of the first.
        if (transferEncoding_ || contentLengthCount_ > 0) {
            ec = kBadFraming;
            return;
        }
        transferEncoding_ = true;
        {
            const auto trimmed = TrimBlanks(text);
            // The length is compared first because std::equal reads as many characters of the
            // literal as trimmed has. "Chunked" passes; "gzip, chunked" does not and is refused at
            // the end of the header.
            chunkedOnly_ = trimmed.size() == 7
                && std::equal(trimmed.begin(), trimmed.end(), "chunked", [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) == b;
                           });
        }
        break;
    case beasthttp::field::expect:
        expectContinue_ = EqualsIgnoreCase(TrimBlanks(text), "100-continue");
        break;
    default:
        break;
    }
    // Refused fields never get here. Name and value are copied because the views point into the
    // buffer being parsed.
    request_.headers.emplace(std::string(View(nameText)), std::string(text));
}

void RequestParser::on_header_impl(boost::system::error_code &ec)
{
    // Bodies come framed by Content-Length or by "chunked" alone; any other transfer coding
    // would be one we would have to decode.
    if (transferEncoding_ && !chunkedOnly_)
        ec = kBadFraming;
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t> &contentLength,
                                      boost::system::error_code &)
{
    // The announced length is within the body limit already; reserve only a modest part of it
    // so a client that announces much and sends little does not hold the memory.
    if (contentLength)
        request_.body.reserve(std::min<std::uint64_t>(*contentLength, 1024 * 1024));
}

// Receives bodies framed by Content-Length, while on_chunk_body_impl receives chunked ones.
// Returning the full size tells Beast the whole piece was consumed.
std::size_t RequestParser::on_body_impl(boost::beast::string_view body, boost::system::error_code &)
{
    request_.body.append(body.data(), body.size());
    return body.size();
}

void RequestParser::on_chunk_header_impl(std::uint64_t, boost::beast::string_view,
                                         boost::system::error_code &)
{
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                              boost::system::error_code &)
{
    request_.body.append(body.data(), body.size());
    return body.size();
}

void RequestParser::on_finish_impl(boost::system::error_code &) { }

} // namespace platform::http
