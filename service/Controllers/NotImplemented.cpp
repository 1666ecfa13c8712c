#include "service/Controllers/NotImplemented.h"

#include "platform/http/Response.h"

#include <nlohmann/json.hpp>

namespace service {

void AnswerNotImplemented(platform::http::Response &res)
{
    res.Status(501).Send(nlohmann::ordered_json {{"error", "Not implemented"}}.dump());
}

} // namespace service
