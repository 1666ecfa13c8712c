#include "fuzz/request_body/RequestBodyFuzz.h"

#include "framework/Session/KvExceptions.h"
#include "platform/http/JsonBody.h"
#include "platform/http/Request.h"
#include "service/Utils/ParserJSON.h"

#include <cstdlib>
#include <string>

void fuzzRequestBodyOne(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    platform::http::Request req;
    req.method = "POST";
    req.path = "/v1/reports/";
    req.headers.emplace("Content-Type", (data[0] & 1) ? "application/json" : "text/plain");
    req.body.assign(reinterpret_cast<const char *>(data + 1), size - 1);

    if (const auto *json = req.JsonBody()) {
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

    try {
        (void)service::TParserJSON::ParsearDados(QString::fromUtf8(req.body.data(),
                                                                   qsizetype(req.body.size())));
    } catch (const framework::Exception &) {
    }
}
