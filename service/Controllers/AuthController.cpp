#include "service/Controllers/AuthController.h"

#include "service/Controllers/NotImplemented.h"

namespace service {

void TAuthController::Autenticar(platform::http::Request &, platform::http::Response &res)
{
    AnswerNotImplemented(res);
}

} // namespace service
