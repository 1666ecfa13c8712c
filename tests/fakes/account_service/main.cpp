// A small account service for tests and the demo: the paths, body keys, answer fields and status
// codes the account-service client relies on, over a few fixed accounts and sessions.
//
// Accounts (e-mail / password / user id):
//   ana@example.com    / Ana-Secreta-1   / 1
//   bruno@example.com  / Bruno-Clave-2   / 2   (password change tests)
//   carla@example.com  / Carla-Clave-3   / 3   (password reset tests)
// Fixed sessions ("X-Session-Token"):
//   session-ana       live session of account 1
//   session-no-email  live session whose user object has no e-mail (it is in "methods")
//   session-half      answered 200 but not authenticated
// Sign-in e-mails that provoke odd answers: locked@example.com (401, an unknown error code),
// mute@example.com (401, empty body), down@example.com (500, HTML), nometa@example.com (200 without
// "meta"). A password reset code is always "ABCD1234". The Google access token
// "google-access-ok" signs in account 7 (gina@example.com).

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace {

using json = nlohmann::ordered_json;

struct Account
{
    int id;
    std::string email;
    std::string password;
};

struct Session
{
    int userId = 0;
    bool authenticated = false;
    bool userWithoutEmail = false;
    std::string resetEmail; // pending password reset of this e-mail
};

const char *const kResetCode = "ABCD1234";
const char *const kGoogleAccessToken = "google-access-ok";
const char *const kGoogleClientId = "fake-google-client.apps.example";

class State
{
public:
    State()
    {
        accounts_ = {{1, "ana@example.com", "Ana-Secreta-1"},
                     {2, "bruno@example.com", "Bruno-Clave-2"},
                     {3, "carla@example.com", "Carla-Clave-3"},
                     {7, "gina@example.com", "Gina-Clave-7"}};
        sessions_["session-ana"] = {1, true, false, {}};
        sessions_["session-no-email"] = {4, true, true, {}};
        sessions_["session-half"] = {1, false, false, {}};
    }

    std::mutex mutex;

    Account *FindByEmail(const std::string &email)
    {
        for (auto &a : accounts_) {
            if (Lower(a.email) == Lower(email))
                return &a;
        }
        return nullptr;
    }
    Account *FindById(int id)
    {
        for (auto &a : accounts_) {
            if (a.id == id)
                return &a;
        }
        return nullptr;
    }
    Account &Add(const std::string &email, const std::string &password)
    {
        int next = 100 + static_cast<int>(accounts_.size());
        accounts_.push_back({next, email, password});
        return accounts_.back();
    }
    Session *FindSession(const std::string &token)
    {
        auto it = sessions_.find(token);
        return it == sessions_.end() ? nullptr : &it->second;
    }
    std::string NewSession(Session session)
    {
        static const char hex[] = "0123456789abcdef";
        std::uniform_int_distribution<int> digit(0, 15);
        std::string token = "s-";
        for (int i = 0; i < 24; ++i)
            token += hex[digit(random_)];
        sessions_[token] = std::move(session);
        return token;
    }

    static std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

private:
    std::vector<Account> accounts_;
    std::map<std::string, Session> sessions_;
    std::mt19937 random_ {std::random_device {}()};
};

json Error(const std::string &code, const std::string &param, const std::string &message)
{
    json e;
    e["message"] = message;
    e["code"] = code;
    if (!param.empty())
        e["param"] = param;
    return e;
}

void Answer(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void AnswerErrors(httplib::Response &res, const json &errors, int status = 400)
{
    json body;
    body["status"] = status;
    body["errors"] = errors;
    Answer(res, status, body);
}

json UserJson(const Account &account, bool withEmail = true)
{
    json user;
    user["id"] = account.id;
    user["display"] = account.email.substr(0, account.email.find('@'));
    user["has_usable_password"] = true;
    if (withEmail)
        user["email"] = account.email;
    user["username"] = account.email.substr(0, account.email.find('@'));
    return user;
}

json AuthenticatedBody(const Account &account, const std::string &token, bool withEmail = true)
{
    json method;
    method["method"] = "password";
    method["at"] = 1700000000.0;
    method["email"] = account.email;
    json body;
    body["status"] = 200;
    body["data"]["user"] = UserJson(account, withEmail);
    body["data"]["methods"] = json::array({method});
    body["meta"]["is_authenticated"] = true;
    if (!token.empty())
        body["meta"]["session_token"] = token;
    return body;
}

json PendingBody(const std::string &flow, const std::string &token)
{
    json f;
    f["id"] = flow;
    f["is_pending"] = true;
    json body;
    body["status"] = 401;
    body["data"]["flows"] = json::array({f});
    body["meta"]["is_authenticated"] = false;
    if (!token.empty())
        body["meta"]["session_token"] = token;
    return body;
}

bool IsValidEmail(const std::string &email)
{
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    const auto dot = email.find('.', at);
    if (dot == std::string::npos || dot == at + 1 || dot + 1 == email.size())
        return false;
    return std::none_of(email.begin(), email.end(),
                        [](unsigned char c) { return std::isspace(c) || c < 0x20; });
}

// Validation errors of a new password, all that apply, as the service lists them.
json PasswordErrors(const std::string &password, const std::string &param)
{
    static const char *const common[]
        = {"password", "12345678", "qwertyui", "password1", "iloveyou"};
    json errors = json::array();
    if (password.size() < 8)
        errors.push_back(Error("password_too_short", param,
                               "This password is too short. It must contain at least 8 "
                               "characters."));
    if (std::any_of(std::begin(common), std::end(common),
                    [&](const char *c) { return State::Lower(password) == c; }))
        errors.push_back(Error("password_too_common", param, "This password is too common."));
    if (!password.empty() && std::all_of(password.begin(), password.end(), [](unsigned char c) {
            return std::isdigit(c);
        }))
        errors.push_back(
            Error("password_entirely_numeric", param, "This password is entirely numeric."));
    return errors;
}

std::optional<json> ParseBody(const httplib::Request &req, httplib::Response &res)
{
    auto body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        AnswerErrors(res, json::array({Error("invalid", "", "Invalid request body.")}));
        return std::nullopt;
    }
    return body;
}

std::string Str(const json &body, const char *name)
{
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void Install(httplib::Server &server, State &state)
{
    const std::string base = "/_allauth/app/v1/";

    server.Post(base + "auth/login", [&](const httplib::Request &req, httplib::Response &res) {
        auto body = ParseBody(req, res);
        if (!body)
            return;
        const std::string email = Str(*body, "email");
        const std::string password = Str(*body, "password");
        json errors = json::array();
        if (email.empty())
            errors.push_back(Error("required", "email", "This field is required."));
        else if (!IsValidEmail(email))
            errors.push_back(Error("invalid", "email", "Enter a valid email address."));
        if (password.empty())
            errors.push_back(Error("required", "password", "This field is required."));
        if (!errors.empty())
            return AnswerErrors(res, errors);

        const std::string lower = State::Lower(email);
        if (lower == "locked@example.com")
            return AnswerErrors(
                res, json::array({Error("account_inactive", "", "This account is inactive.")}),
                401);
        if (lower == "mute@example.com") {
            res.status = 401;
            return;
        }
        if (lower == "down@example.com") {
            res.status = 500;
            res.set_content("<h1>Server Error (500)</h1>", "text/html");
            return;
        }
        if (lower == "nometa@example.com") {
            json answer;
            answer["status"] = 200;
            answer["data"]["user"] = UserJson({9, "nometa@example.com", ""});
            return Answer(res, 200, answer);
        }

        std::lock_guard lock(state.mutex);
        Account *account = state.FindByEmail(email);
        if (!account || account->password != password)
            return AnswerErrors(res,
                                json::array({Error("email_password_mismatch", "password",
                                                   "The email address and/or password you "
                                                   "specified are not correct.")}));
        const std::string token = state.NewSession({account->id, true, false, {}});
        Answer(res, 200, AuthenticatedBody(*account, token));
    });

    server.Post(base + "auth/signup", [&](const httplib::Request &req, httplib::Response &res) {
        auto body = ParseBody(req, res);
        if (!body)
            return;
        const std::string email = Str(*body, "email");
        const std::string password = Str(*body, "password");
        std::lock_guard lock(state.mutex);
        json errors = json::array();
        if (email.empty())
            errors.push_back(Error("required", "email", "This field is required."));
        else if (!IsValidEmail(email))
            errors.push_back(Error("invalid", "email", "Enter a valid email address."));
        else if (state.FindByEmail(email))
            errors.push_back(Error("email_taken", "email",
                                   "A user is already registered with this email address."));
        for (auto &e : PasswordErrors(password, "password"))
            errors.push_back(e);
        if (!errors.empty())
            return AnswerErrors(res, errors);
        Account &account = state.Add(email, password);
        const std::string token = state.NewSession({account.id, true, false, {}});
        Answer(res, 200, AuthenticatedBody(account, token));
    });

    server.Get(base + "auth/session", [&](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(state.mutex);
        const std::string token = req.get_header_value("X-Session-Token");
        Session *session = state.FindSession(token);
        if (!session) {
            json body;
            body["status"] = 410;
            return Answer(res, 410, body);
        }
        if (!session->authenticated) {
            json body;
            body["status"] = 200;
            body["data"] = json::object();
            body["meta"]["is_authenticated"] = false;
            return Answer(res, 200, body);
        }
        if (session->userWithoutEmail) {
            const Account dario {4, "dario@example.com", ""};
            return Answer(res, 200, AuthenticatedBody(dario, "", /*withEmail=*/false));
        }
        Answer(res, 200, AuthenticatedBody(*state.FindById(session->userId), ""));
    });

    server.Post(
        base + "auth/password/request", [&](const httplib::Request &req, httplib::Response &res) {
            auto body = ParseBody(req, res);
            if (!body)
                return;
            const std::string email = Str(*body, "email");
            if (email.empty())
                return AnswerErrors(
                    res, json::array({Error("required", "email", "This field is required.")}));
            if (!IsValidEmail(email))
                return AnswerErrors(
                    res, json::array({Error("invalid", "email", "Enter a valid email address.")}));
            // Unknown addresses get the same answer, so nobody learns which exist.
            std::lock_guard lock(state.mutex);
            Session pending;
            pending.resetEmail = email;
            const std::string token = state.NewSession(pending);
            Answer(res, 401, PendingBody("password_reset_by_code", token));
        });

    server.Post(
        base + "auth/password/reset", [&](const httplib::Request &req, httplib::Response &res) {
            auto body = ParseBody(req, res);
            if (!body)
                return;
            std::lock_guard lock(state.mutex);
            Session *session = state.FindSession(req.get_header_value("X-Session-Token"));
            if (!session || session->resetEmail.empty())
                return AnswerErrors(
                    res, json::array({Error("conflict", "", "No password reset is pending.")}),
                    409);
            if (Str(*body, "key") != kResetCode)
                return AnswerErrors(
                    res, json::array({Error("incorrect_code", "key", "Incorrect code.")}));
            const std::string password = Str(*body, "password");
            json errors = PasswordErrors(password, "password");
            if (!errors.empty())
                return AnswerErrors(res, errors);
            if (Account *account = state.FindByEmail(session->resetEmail))
                account->password = password;
            session->resetEmail.clear();
            // The new password is set; the user still has to sign in with it.
            Answer(res, 401, PendingBody("login", ""));
        });

    server.Post(
        base + "account/password/change", [&](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(state.mutex);
            Session *session = state.FindSession(req.get_header_value("X-Session-Token"));
            if (!session || !session->authenticated)
                return Answer(res, 401, PendingBody("login", ""));
            auto body = ParseBody(req, res);
            if (!body)
                return;
            Account *account = state.FindById(session->userId);
            const std::string current = Str(*body, "current_password");
            const std::string next = Str(*body, "new_password");
            if (current.empty())
                return AnswerErrors(res,
                                    json::array({Error("enter_current_password", "current_password",
                                                       "Please type your current password.")}));
            if (!account || account->password != current)
                return AnswerErrors(res,
                                    json::array({Error("incorrect_password", "current_password",
                                                       "Please type your current password.")}));
            json errors = PasswordErrors(next, "new_password");
            if (!errors.empty())
                return AnswerErrors(res, errors);
            if (next == current)
                return AnswerErrors(res,
                                    json::array({Error("same_password", "non_field_errors",
                                                       "The new password must be different.")}));
            account->password = next;
            json answer;
            answer["status"] = 200;
            Answer(res, 200, answer);
        });

    server.Get(base + "config", [](const httplib::Request &, httplib::Response &res) {
        json google;
        google["id"] = "google";
        google["name"] = "Google";
        google["client_id"] = kGoogleClientId;
        google["flows"] = json::array({"provider_redirect", "provider_token"});
        json body;
        body["status"] = 200;
        body["data"]["account"]["authentication_method"] = "email";
        body["data"]["socialaccount"]["providers"] = json::array({google});
        Answer(res, 200, body);
    });

    server.Post(base + "auth/provider/token",
                [&](const httplib::Request &req, httplib::Response &res) {
                    auto body = ParseBody(req, res);
                    if (!body)
                        return;
                    const json token = body->contains("token") ? (*body)["token"] : json::object();
                    if (Str(*body, "provider") != "google" || Str(*body, "process") != "login"
                        || !token.is_object() || Str(token, "access_token") != kGoogleAccessToken
                        || Str(token, "client_id").empty())
                        return AnswerErrors(
                            res, json::array({Error("invalid_token", "token", "Invalid token.")}));
                    std::lock_guard lock(state.mutex);
                    Account *account = state.FindById(7);
                    const std::string session = state.NewSession({account->id, true, false, {}});
                    Answer(res, 200, AuthenticatedBody(*account, session));
                });
}

int Usage()
{
    std::fprintf(stderr, "usage: fake_account_service [port] [--tls CERT KEY]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 0;
    const char *cert = nullptr;
    const char *key = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tls") == 0 && i + 2 < argc) {
            cert = argv[++i];
            key = argv[++i];
        } else {
            char *end = nullptr;
            const long value = std::strtol(argv[i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535)
                return Usage();
            port = static_cast<int>(value);
        }
    }

    std::unique_ptr<httplib::Server> server;
    if (cert)
        server = std::make_unique<httplib::SSLServer>(cert, key);
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid()) {
        std::fprintf(stderr, "fake_account_service: cannot set up the server (certificate?)\n");
        return 1;
    }

    State state;
    Install(*server, state);

    // Connections the clients opened, told apart by their remote port; GET /_test/connections
    // answers how many (tests of clients that keep connections alive read it). Connections are
    // kept alive for as many requests as the clients send.
    std::mutex connectionsMutex;
    std::set<std::string> connections;
    server->set_keep_alive_max_count(1000000);
    server->set_keep_alive_timeout(30);
    server->set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &) {
        std::lock_guard lock(connectionsMutex);
        connections.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->Get("/_test/connections", [&](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(connectionsMutex);
        res.set_content(std::to_string(connections.size()), "text/plain");
    });

    if (port == 0)
        port = server->bind_to_any_port("127.0.0.1");
    else if (!server->bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "fake_account_service: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server->listen_after_bind() ? 0 : 1;
}
