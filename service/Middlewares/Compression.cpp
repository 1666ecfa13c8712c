/*
 * Shrinks answer bodies on their way out. The middleware lets the rest of the chain run first,
 * turns a pending JSON value into text, and only then measures the body and reads which codings
 * the client accepts. ChooseContentCoding picks one from that list and CompressBody produces the
 * bytes in a single zlib call. An answer that already has a content coding is left as it is.
 */
#include "service/Middlewares/Compression.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"

#include <zlib.h>

#include <stdexcept>

namespace service {

namespace {

// True when the list holds the coding with a quality other than zero.
bool Names(std::string_view acceptEncoding, std::string_view coding)
{
    std::size_t pos = 0;
    // For "gzip" the item ends at 4 and pos becomes 5, past the size, so the loop stops.
    while (pos <= acceptEncoding.size()) {
        auto end = acceptEncoding.find(',', pos);
        if (end == std::string_view::npos)
            end = acceptEncoding.size();
        auto item = acceptEncoding.substr(pos, end - pos);
        pos = end + 1;

        auto semicolon = item.find(';');
        if (!platform::http::EqualsIgnoreCase(platform::http::TrimBlanks(item.substr(0, semicolon)),
                                              coding))
            continue;
        if (semicolon == std::string_view::npos)
            return true;
        auto param = platform::http::TrimBlanks(item.substr(semicolon + 1));
        // A parameter other than q does not refuse the coding.
        if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=')
            return true;
        auto q = platform::http::TrimBlanks(param.substr(2));
        // "0", "0.", "0.0", "0.000": refused; anything else accepts.
        bool zero = !q.empty() && q[0] == '0';
        // "0.5" passes the dot at index 1 and fails at the 5, so zero turns false and the coding
        // is accepted.
        for (std::size_t i = 1; zero && i < q.size(); ++i)
            zero = (i == 1 && q[i] == '.') || (i > 1 && q[i] == '0');
        return !zero;
    }
    return false;
}

} // namespace

ContentCoding ChooseContentCoding(std::string_view acceptEncoding)
{
    if (Names(acceptEncoding, "deflate"))
        return ContentCoding::Deflate;
    if (Names(acceptEncoding, "gzip"))
        return ContentCoding::Gzip;
    return ContentCoding::Identity;
}

std::string CompressBody(std::string_view data, ContentCoding coding)
{
    if (coding == ContentCoding::Identity)
        return std::string(data);
    z_stream stream {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    const int windowBits = coding == ContentCoding::Gzip ? 15 + 16 : 15;
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw std::runtime_error("Cannot start the compression of the answer");
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can reach
    // Z_STREAM_END without a loop.
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("Cannot compress the answer");
    out.resize(written);
    return out;
}

platform::http::Middleware Compression(std::size_t threshold)
{
    using namespace platform::http;
    return [threshold](Request &req, Response &res, const Next &next) {
        next();
        if (res.HasFile() || !res.Header("Content-Encoding").empty())
            return;
        // Must come before the size test, which needs the JSON as text.
        res.SerialiseJson("application/json; charset=UTF-8");
        if (res.Body().size() <= threshold)
            return;
        std::string accepted;
        // The header may arrive on several lines; they are joined with commas, and the empty last
        // item matches no coding.
        auto [first, last] = req.headers.equal_range("Accept-Encoding");
        for (auto it = first; it != last; ++it)
            accepted += it->second + ",";
        const auto coding = ChooseContentCoding(accepted);
        if (coding == ContentCoding::Identity)
            return;
        res.Body() = CompressBody(res.Body(), coding);
        res.SetHeader("Content-Encoding", coding == ContentCoding::Deflate ? "deflate" : "gzip");
        res.SetHeader("Vary", "Accept-Encoding");
    };
}

void ApplyCompression(platform::http::Server &server)
{
    server.Use(Compression(kCompressionThreshold));
}

} // namespace service
