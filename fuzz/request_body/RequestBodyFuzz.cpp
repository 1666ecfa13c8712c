/*
 * Runs one fuzz input down one of two paths: raw bytes through the server's request parser, or a
 * ready-made POST request whose body goes to the JSON and report readers. The first byte is the
 * selector and the remaining bytes are the payload. A broken invariant ends in abort, while
 * refusals the readers are expected to raise are swallowed.
 */
#include "fuzz/request_body/RequestBodyFuzz.h"

#include "framework/Session/KvExceptions.h"
#include "platform/http/JsonBody.h"
#include "platform/http/Request.h"
#include "platform/http/RequestParser.h"
#include "platform/http/Server.h"
#include "service/Utils/ParserJSON.h"

#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

void fuzzWireRequest(const char *bytes, std::size_t size)
{
    platform::http::ServerOptions options;
    options.maxHeaderBytes = 2048;
    options.maxHeaderCount = 16;
    options.maxBodyBytes = 4096;
    platform::http::Request req;
    platform::http::RequestParser parser(options, req);
    // Fed in pieces of varying size, as a socket delivers it.
    std::size_t at = 0;
    // The piece grows only when the parser takes nothing, going 1, 3, 7, 15 and so on up to the
    // input's size, and it keeps the size it has reached.
    std::size_t piece = 1;
    while (at < size && !parser.is_done()) {
        boost::system::error_code ec;
        const std::size_t n = std::min(piece, size - at);
        const std::size_t used = parser.put(boost::asio::buffer(bytes + at, n), ec);
        if (ec && ec != boost::beast::http::error::need_more) {
            // A refusal has to translate into an HTTP error answer, so a status below 400 counts
            // as a failure.
            if (parser.Refusal(ec).status < 400)
                std::abort();
            return;
        }
        at += used;
        if (used == 0)
            piece = piece * 2 + 1; // the parser wants more at once
        if (piece > size)
            piece = size;
        // Without this exit the loop would offer the same remainder forever, because the position
        // no longer moves and the piece is capped.
        if (used == 0 && n == size - at)
            return; // everything offered, nothing taken: the request is incomplete
    }
    if (!parser.is_done())
        return;
    if (req.body.size() > options.maxBodyBytes || req.headers.size() > options.maxHeaderCount
        || req.headers.count("Content-Length") > 1
        || (req.headers.count("Content-Length") && req.headers.count("Transfer-Encoding"))
        || req.path.empty() || req.path.front() != '/')
        std::abort();
}

} // namespace

void fuzzRequestBodyOne(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    // A first byte of 5 (binary 101) has this bit clear and the lowest one set, so its payload
    // becomes an application/json body.
    if (data[0] & 2) {
        fuzzWireRequest(reinterpret_cast<const char *>(data + 1), size - 1);
        return;
    }
    platform::http::Request req;
    req.method = "POST";
    req.path = "/v1/reports/";
    req.headers.emplace("Content-Type", (data[0] & 1) ? "application/json" : "text/plain");
    req.body.assign(reinterpret_cast<const char *>(data + 1), size - 1);

    if (const auto *json = req.JsonBody()) {
        // A parsed value is wrong if the request claimed text/plain, or if it nests too deeply.
        if (!(data[0] & 1) || !platform::http::JsonValueNestingWithin(*json))
            std::abort();
        // Written back out, as handlers do with members they echo.
        (void)json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    try {
        const auto request = service::TParserJSON::ExtrairSolicitacaoDoCorpo(req.body);
        (void)request;
    } catch (const framework::Exception &) {
        // the documented refusals (report exceptions, invalid cast)
    }

    // Has its own try block so that a refusal by the previous parser does not skip this one.
    try {
        (void)service::TParserJSON::ParsearDados(
            QString::fromUtf8(req.body.data(), qsizetype(req.body.size())));
    } catch (const framework::Exception &) {
    }
}
