// Google sign-in end to end on loopback: the flow's listener, a fake browser that follows the
// authorisation address to the redirect, and a fake of Google's token and user-information
// endpoints that checks the PKCE verifier against the challenge.

#include "FakeAccountService.h"

#include "core/oauth/AuthDataModule.h"
#include "core/oauth/OAuthWeb.h"
#include "framework/Utils/ConfigManager.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <optional>
#include <thread>

using namespace oauth;

namespace {

class QtApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_core_oauth_google";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QCoreApplication> app;
};
[[maybe_unused]] ::testing::Environment *const qtApp
    = ::testing::AddGlobalTestEnvironment(new QtApp);

// Google's token and user-information endpoints for one client.
class FakeGoogle
{
public:
    FakeGoogle()
    {
        server.Post("/token", [this](const httplib::Request &req, httplib::Response &res) {
            ++tokenCalls;
            const auto param = [&](const char *n) {
                return req.get_param_value(n);
            };
            const QString verifier = QString::fromStdString(param("code_verifier"));
            const bool ok = param("grant_type") == "authorization_code"
                && param("code") == "code/1+x" && param("client_id") == "cid.apps"
                && param("client_secret") == "s3cret" && param("redirect_uri") == redirectUri
                && TOAuthGoogle::CodeChallengeS256(verifier).toStdString() == challenge;
            if (failStatus) {
                res.status = failStatus;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            if (!ok) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_request"})", "application/json");
                return;
            }
            res.set_content(R"({"access_token":"google-access-ok","id_token":"idt",)"
                            R"("scope":"openid email","token_type":"Bearer","expires_in":3599})",
                            "application/json");
        });
        server.Get("/oauth2/v3/userinfo", [](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("Authorization") != "Bearer google-access-ok") {
                res.status = 401;
                return;
            }
            res.set_content(R"({"sub":"1","email":"gina@example.com"})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~FakeGoogle()
    {
        server.stop();
        thread.join();
    }

    TGoogleSettings settings() const
    {
        TGoogleSettings s;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        s.AuthEndpoint = QStringLiteral("https://accounts.example/o/oauth2/v2/auth");
        s.TokenEndpoint = base + QStringLiteral("/token");
        s.UserInfoEndpoint = base + QStringLiteral("/oauth2/v3/userinfo");
        s.ClientId = QStringLiteral("cid.apps");
        s.ClientSecret = QStringLiteral("s3cret");
        return s;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> tokenCalls {0};
    std::atomic<int> failStatus {0};
    std::string redirectUri;
    std::string challenge;
};

// What the fake browser saw at the redirect.
struct BrowserVisit
{
    int status = 0;
    std::string body;
};

class GoogleSignInTest : public ::testing::Test
{
protected:
    // A browser that goes to the redirect address with the query `answer` builds from the
    // authorisation address's parameters.
    TBrowserNavigate browser(std::function<std::string(const QUrlQuery &)> answer)
    {
        return [this, answer](const QString &url) {
            authUrl = url;
            const QUrlQuery query {QUrl(url)};
            google.redirectUri
                = query.queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString();
            google.challenge = query.queryItemValue("code_challenge").toStdString();
            const QUrl redirect(QString::fromStdString(google.redirectUri));
            const std::string target = redirect.path().toStdString() + "?" + answer(query);
            const int redirectPort = redirect.port();
            if (visitor.joinable())
                visitor.join();
            visitor = std::thread([this, target, redirectPort] {
                httplib::Client client("127.0.0.1", redirectPort);
                if (auto res = client.Get(target))
                    visit = BrowserVisit {res->status, res->body};
            });
        };
    }

    std::unique_ptr<TOAuthWeb> flow(TBrowserNavigate navigate)
    {
        auto web = std::make_unique<TOAuthWeb>(google.settings(), std::move(navigate));
        web->Provider().FRedirectPort = 0; // a free port: other tests run beside this one
        web->OnException = [this](const std::exception &e) {
            exception = e.what();
        };
        return web;
    }

    bool waitFor(const std::function<bool()> &pred)
    {
        QDeadlineTimer deadline(10000);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (visitor.joinable())
            visitor.join();
        return pred();
    }

    void TearDown() override
    {
        if (visitor.joinable())
            visitor.join();
    }

    FakeGoogle google;
    QString authUrl;
    std::thread visitor;
    std::optional<BrowserVisit> visit;
    std::optional<bool> result;
    std::string exception;
};

std::string goodAnswer(const QUrlQuery &q)
{
    return "code=code%2F1%2Bx&state=" + q.queryItemValue("state").toStdString() + "&scope=email";
}

} // namespace

TEST(GoogleProvider, AuthorisationAddressCarriesAnS256ChallengeAndAState)
{
    TGoogleSettings s;
    s.ClientId = QStringLiteral("cid.apps");
    s.ClientSecret = QStringLiteral("x");
    TOAuthGoogle google(s);
    const QUrl url(google.GetAuthCodeURI());
    const QUrlQuery q(url);
    EXPECT_EQ(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(q.queryItemValue("response_type"), QStringLiteral("code"));
    EXPECT_EQ(q.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              QStringLiteral("http://127.0.0.1:50000/provider/google/callback"));
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("openid email"));
    EXPECT_EQ(google.FCodeVerifier.size(), 64);
    for (QChar c : google.FCodeVerifier)
        EXPECT_TRUE(c.isLetterOrNumber() || QStringLiteral("-._~").contains(c));
    EXPECT_EQ(q.queryItemValue("code_challenge"),
              TOAuthGoogle::CodeChallengeS256(google.FCodeVerifier));
    EXPECT_NE(q.queryItemValue("code_challenge"), google.FCodeVerifier);
    EXPECT_EQ(google.FState.size(), 32);
    EXPECT_EQ(google.FState, google.FState.toUpper());
    // RFC 7636's example pair.
    EXPECT_EQ(TOAuthGoogle::CodeChallengeS256(
                  QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(GoogleProvider, ClientIdAndSecretAreRequired)
{
    TGoogleSettings s;
    TOAuthGoogle google(s);
    EXPECT_THROW(google.Validate(), std::runtime_error);
    google.FClientId = QStringLiteral("id");
    EXPECT_THROW(google.Validate(), std::runtime_error);
    google.FClientSecret = QStringLiteral(" s ");
    EXPECT_NO_THROW(google.Validate());
}

TEST_F(GoogleSignInTest, CodeIsExchangedOnTheMainThreadWithTheVerifier)
{
    auto web = flow(browser(goodAnswer));
    std::thread::id callbackThread;
    web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) {
        result = ok;
        callbackThread = std::this_thread::get_id();
    });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << exception;
    EXPECT_TRUE(*result);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    ASSERT_TRUE(visit);
    EXPECT_EQ(visit->status, 200);
    EXPECT_NE(visit->body.find("Autenticación realizada con éxito."), std::string::npos);
    EXPECT_EQ(web->AccessToken(), QStringLiteral("google-access-ok"));
    EXPECT_EQ(web->IdToken(), QStringLiteral("idt"));
    EXPECT_EQ(web->GetUserEmail(), QStringLiteral("gina@example.com"));
    EXPECT_FALSE(web->Listening());
}

TEST_F(GoogleSignInTest, RedirectsThatAreRefused)
{
    struct Case
    {
        const char *name;
        std::function<std::string(const QUrlQuery &)> answer;
    };
    const Case cases[] = {
        {"error",
         [](const QUrlQuery &q) {
             return "error=access_denied&state=" + q.queryItemValue("state").toStdString();
         }},
        {"state",
         [](const QUrlQuery &) {
             return std::string("code=abc&state=FFFFFFFF");
         }},
        {"no code",
         [](const QUrlQuery &q) {
             return "state=" + q.queryItemValue("state").toStdString();
         }},
    };
    for (const Case &c : cases) {
        result.reset();
        visit.reset();
        auto web = flow(browser(c.answer));
        web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << c.name;
        EXPECT_FALSE(*result) << c.name;
        ASSERT_TRUE(visit) << c.name;
        EXPECT_EQ(visit->status, 400) << c.name;
        EXPECT_NE(visit->body.find("No se pudo autenticar al usuario."), std::string::npos);
        EXPECT_EQ(google.tokenCalls, 0) << c.name;
    }
}

TEST_F(GoogleSignInTest, OtherRequestsOnTheListenerDoNotEndTheFlow)
{
    auto web = flow([](const QString &) {}); // the user has not answered yet
    web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(web->Listening());
    httplib::Client client("127.0.0.1", web->ListeningPort());
    auto icon = client.Get("/favicon.ico");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 204);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(web->Listening());
}

TEST_F(GoogleSignInTest, FailedExchangeGoesToTheErrorDisplayWithoutTheCallback)
{
    google.failStatus = 400;
    auto web = flow(browser(goodAnswer));
    web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return !exception.empty(); }));
    EXPECT_NE(exception.find("400"), std::string::npos);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(web->Listening());
}

TEST_F(GoogleSignInTest, AccountServiceCompletesTheSignInAndRemembersTheAccount)
{
    QTemporaryDir tmp;
    qputenv("OSTRIVO_REGISTRY_HKCU", tmp.filePath("hkcu").toUtf8());
    qputenv("OSTRIVO_CIPHER_PASSPHRASE", "frase");
    FakeAccountService accounts;
    TAuthDataModule module(accounts.BaseUrl());
    module.SetOAuthFlow(flow(browser(goodAnswer)));
    module.OAuth(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << exception;
    EXPECT_TRUE(*result);
    const TUserCredentials remembered = module.LoadCredentialsFromRegistry();
    EXPECT_EQ(remembered.Email, QStringLiteral("gina@example.com"));
    EXPECT_FALSE(remembered.UserID.isEmpty());
    EXPECT_TRUE(remembered.Password.isEmpty());
}
