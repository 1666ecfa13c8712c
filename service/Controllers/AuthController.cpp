#include "service/Controllers/AuthController.h"

#include "core/oauth/AuthDataModule.h"
#include "platform/http/JsonBody.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <stdexcept>

namespace service {

namespace {

// Every answer of this route, plain-text errors included, goes out as "application/json".
void Answer(platform::http::Response &res, int status, std::string body)
{
    res.Status(status).Send(std::move(body));
    res.ContentType("application/json");
}

// A member read as text; missing and null read as empty.
std::string TextMember(const nlohmann::json &body, const char *name)
{
    auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

struct LoginAnswer
{
    int status;
    const char *body;
};

LoginAnswer ErrorAnswer(oauth::TLoginResult result)
{
    switch (result) {
    case oauth::lrMissingEmail:
        return {400, "Error: Email not provided."};
    case oauth::lrMissingPassword:
        return {400, "Error: Password not provided."};
    case oauth::lrInvalidEmailFormat:
        return {400, "Error: Invalid email format."};
    case oauth::lrInvalidCredentials:
        return {401, "Error: Invalid username or password."};
    case oauth::lrServerError:
        return {500, "Error: Internal server error."};
    case oauth::lrSuccess:
    case oauth::lrUnknownError:
        break;
    }
    return {500, "Error: Unknown error."};
}

} // namespace

void TAuthController::Autenticar(platform::http::Request &req, platform::http::Response &res)
{
    // A body nesting too deeply is refused as not parsing: its members would be written back
    // out as text below, recursively.
    const auto body = platform::http::ParseJsonBody(req.body);
    if (body.is_discarded())
        return Answer(res, 400, "Error: Invalid request body.");
    // Anything but an object is left to the catch-all handler (500).
    if (!body.is_object())
        throw std::runtime_error("The request body is not a JSON object.");

    oauth::TUserCredentials credentials;
    credentials.Email = QString::fromStdString(TextMember(body, "email"));
    credentials.Password = QString::fromStdString(TextMember(body, "password"));
    if (credentials.Email.isEmpty() || credentials.Password.isEmpty())
        return Answer(res, 400, "Error: Email and password are required.");

    QString token;
    oauth::TLoginResult result;
    {
        oauth::TAuthDataModule auth;
        result = auth.Login(credentials, token);
    }

    if (result == oauth::lrSuccess) {
        nlohmann::ordered_json answer;
        answer["token"] = token.toStdString();
        return Answer(res, 200, answer.dump());
    }
    const LoginAnswer error = ErrorAnswer(result);
    Answer(res, error.status, error.body);
}

} // namespace service
