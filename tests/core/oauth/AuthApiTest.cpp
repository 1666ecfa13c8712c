/*
 * Posts sign-in requests over HTTP to a running API server and checks the status, content type and
 * text of the answers. The fixture writes the address of a fake account service to a temporary
 * configuration before the server starts, and one test later swaps it for a dead address. Refusals
 * the sign-in route foresees come back as plain text, while other failures arrive as a JSON error
 * object, so the tests read the two kinds differently.
 */
#include "FakeAccountService.h"
#include "service/ApiTestServer.h"

#include "core/oauth/AuthDataModule.h"
#include "framework/Utils/ConfigManager.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// POST /v1/auth through the real API (middlewares and routes) against the fake account service.
class AuthApi : public ApiTestServer
{
protected:
    // The order matters: the temporary file is chosen first so that the address is stored there,
    // and the server starts last, when both are in place.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        framework::TConfigManager::SetConfigFilePath(tmp.filePath("config.ini"));
        framework::TConfigManager::SetAuthUrl(fake.BaseUrl());
        ApiTestServer::SetUp();
    }

    // The result is empty when no answer arrived at all, so callers assert it before reading the
    // status.
    httplib::Result PostAuth(const std::string &body)
    {
        return client->Post("/v1/auth", body, "application/json");
    }

    static std::string Credentials(const std::string &email, const std::string &password)
    {
        nlohmann::json body;
        body["email"] = email;
        body["password"] = password;
        return body.dump();
    }

    // Both members exist before SetUp runs, which already needs the folder and the fake's address.
    QTemporaryDir tmp;
    FakeAccountService fake;
};

TEST_F(AuthApi, SignInAnswersASessionToken)
{
    auto res = PostAuth(Credentials("ana@example.com", "Ana-Secreta-1"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    const auto body = nlohmann::json::parse(res->body);
    ASSERT_TRUE(body.is_object());
    // The token has to be the sole member of the answer.
    ASSERT_EQ(body.size(), 1u);
    const std::string token = body.at("token").get<std::string>();

    // The token is a live session of the account.
    oauth::TUserCredentials user;
    // This new module knows nothing of the sign-in, so the token alone has to identify the
    // account.
    EXPECT_TRUE(oauth::TAuthDataModule().ValidateSessionToken(QString::fromStdString(token), user));
    EXPECT_EQ(user.UserID, "1");
}

TEST_F(AuthApi, ErrorsArePlainTextUnderTheJsonContentType)
{
    struct Case
    {
        std::string body;
        int status;
        const char *text;
    };
    // An absent or null member counts as missing, the same as an empty one. Just the wrong
    // password gives 401; the locked and mute accounts make the service answer in ways that end as
    // 500, each with its own text.
    const Case cases[] = {
        {"{not json", 400, "Error: Invalid request body."},
        {"", 400, "Error: Invalid request body."},
        {Credentials("", "x"), 400, "Error: Email and password are required."},
        {R"({"email": "ana@example.com"})", 400, "Error: Email and password are required."},
        {R"({"email": null, "password": "x"})", 400, "Error: Email and password are required."},
        {Credentials("not-an-email", "x"), 400, "Error: Invalid email format."},
        {Credentials("ana@example.com", "wrong"), 401, "Error: Invalid username or password."},
        {Credentials("locked@example.com", "x"), 500, "Error: Internal server error."},
        {Credentials("mute@example.com", "x"), 500, "Error: Unknown error."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto res = PostAuth(c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.text);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    }
}

TEST_F(AuthApi, DeeplyNestedBodyIsRefusedNotACrash)
{
    // About 200 KB of nested arrays: echoing the member as text once overflowed the stack and
    // took the whole program down.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so the body is well-formed JSON and is refused for what it holds, not
    // for a syntax error.
    auto res = PostAuth(R"({"email": )" + deep + R"(, "password": "x"})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, "Error: Invalid request body.");
}

// An array parses without error but has no members to look up. The failure comes back as a JSON
// error whose code is the text "500", not a number.
TEST_F(AuthApi, BodyThatIsNotAnObjectReachesTheCatchAll)
{
    auto res = PostAuth("[\"ana@example.com\", \"Ana-Secreta-1\"]");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    const auto body = nlohmann::json::parse(res->body);
    EXPECT_EQ(body["error"]["code"], "500");
}

TEST_F(AuthApi, UnreachableService)
{
    // The server is already running, so the new address counts just because the API reads the
    // setting again at sign-in.
    framework::TConfigManager::SetAuthUrl(QStringLiteral("http://127.0.0.1:1/"));

    // Missing credentials are answered without asking the service.
    auto res = PostAuth(Credentials("", "Ana-Secreta-1"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, "Error: Email and password are required.");

    res = PostAuth(Credentials("ana@example.com", "Ana-Secreta-1"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    const auto body = nlohmann::json::parse(res->body);
    EXPECT_EQ(body["error"]["code"], "500");
    // Searching backwards from position 0 can match at the start alone, which makes the check
    // below a prefix test.
    const std::string message = body["error"]["message"];
    // The answer does not show where the account service lives.
    EXPECT_EQ(message.rfind("Could not reach the account service: ", 0), 0u) << message;
    EXPECT_EQ(message.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(message.find("Ana-Secreta-1"), std::string::npos);
}

} // namespace
