#pragma once

#include "platform/http/Middleware.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::http {
class Server;
}

namespace service {

inline constexpr std::size_t kCompressionThreshold = 1024;

enum class ContentCoding { Identity, Deflate, Gzip };

// Deflate when the Accept-Encoding value names it, else gzip when it names that, else none.
// A coding with q=0 counts as refused.
ContentCoding ChooseContentCoding(std::string_view acceptEncoding);

// Compresses at the highest level: "deflate" is the zlib stream of HTTP, "gzip" the gzip file
// format. Throws std::runtime_error when zlib fails.
std::string CompressBody(std::string_view data, ContentCoding coding);

// After the rest of the chain, a text body longer than threshold bytes is compressed when the
// client accepts it; streamed files are never touched.
platform::http::Middleware Compression(std::size_t threshold = kCompressionThreshold);

void ApplyCompression(platform::http::Server &server);

} // namespace service
