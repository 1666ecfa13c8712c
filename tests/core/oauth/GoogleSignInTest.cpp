// Google sign-in end to end on loopback: the flow's listener, a fake browser that follows the
// authorisation address to the redirect, and a fake of Google's token and user-information
// endpoints that checks the PKCE verifier against the challenge.

#include "FakeAccountService.h"
#include "FakeGoogle.h"

#include "core/oauth/AuthDataModule.h"
#include "core/oauth/OAuthWeb.h"
#include "framework/Utils/ConfigManager.h"

#include "support/TestApp.h"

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

OSTRIVO_TEST_APP(QCoreApplication, "test_core_oauth_google");

// Tests chain flow(browser(answer)), call Authenticate() and then waitFor(). The visitor is
// declared after google, so it is destroyed first and joins its thread while the server it refers
// to still exists.
class GoogleSignInTest : public ::testing::Test
{
protected:
    // Replacing the visitor joins the old one's thread, and callables obtained from the old one
    // must not be used afterwards.
    TBrowserNavigate browser(FakeBrowser::Answer answer)
    {
        visitor = std::make_unique<FakeBrowser>(google, std::move(answer));
        return visitor->Navigate();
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

    // Runs the event loop for up to ten seconds, because the flow reports its outcome on this
    // thread. The visitor is joined before returning, which makes its Status and Body ready to
    // read.
    bool waitFor(const std::function<bool()> &pred)
    {
        QDeadlineTimer deadline(10000);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (visitor)
            visitor->Join();
        // Asked once more to tell a met condition from an expired deadline.
        return pred();
    }

    FakeGoogle google;
    std::unique_ptr<FakeBrowser> visitor;
    // Empty until the callback runs, which keeps "not called" apart from "called with false".
    std::optional<bool> result;
    std::string exception;
};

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
    // Port 50000 is the provider's default; the fixture's flow() replaces it with 0.
    EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              QStringLiteral("http://127.0.0.1:50000/provider/google/callback"));
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("openid email"));
    // RFC 7636 allows 43 to 128 characters, and besides letters and digits only the four marks
    // listed below.
    EXPECT_EQ(google.FCodeVerifier.size(), 64);
    for (QChar c : google.FCodeVerifier)
        EXPECT_TRUE(c.isLetterOrNumber() || QStringLiteral("-._~").contains(c));
    EXPECT_EQ(q.queryItemValue("code_challenge"),
              TOAuthGoogle::CodeChallengeS256(google.FCodeVerifier));
    // With the plain method the challenge would equal the verifier, so this shows that it was
    // really hashed.
    EXPECT_NE(q.queryItemValue("code_challenge"), google.FCodeVerifier);
    EXPECT_EQ(google.FState.size(), 32);
    // Upper-casing leaves digits alone, so equality means that the state holds no lower-case
    // letter.
    EXPECT_EQ(google.FState, google.FState.toUpper());
    // RFC 7636's example pair.
    EXPECT_EQ(TOAuthGoogle::CodeChallengeS256(
                  QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

// The fields are filled one at a time: with both empty and with only the id set, Validate()
// throws. The last value shows that spaces around a secret do not make it invalid.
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

// The whole successful path. The email is the strongest check, since the fake returns it only for
// the access token that its token endpoint hands out after comparing code, client, redirect
// address and verifier.
TEST_F(GoogleSignInTest, CodeIsExchangedOnTheMainThreadWithTheVerifier)
{
    auto web = flow(browser(FakeBrowser::Accept));
    std::thread::id callbackThread;
    web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) {
        result = ok;
        callbackThread = std::this_thread::get_id();
    });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << exception;
    EXPECT_TRUE(*result);
    // waitFor() runs the event loop here, so equal ids mean the callback was delivered through it
    // and not from a listener thread.
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(visitor->Status, 200);
    EXPECT_NE(visitor->Body.find("Autenticación realizada con éxito."), std::string::npos);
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
        FakeBrowser::Answer answer;
    };
    // Each case breaks one thing: an error with the right state, a code with the wrong state, and
    // the right state with no code.
    const Case cases[] = {
        {"error",
         [](const QUrlQuery &q) {
             return "error=access_denied&state=" + q.queryItemValue("state").toStdString();
         }},
        {"state",
         [](const QUrlQuery &) {
             // A real state has 32 characters, so this eight-character one can never match by
             // chance.
             return std::string("code=abc&state=FFFFFFFF");
         }},
        {"no code",
         [](const QUrlQuery &q) {
             return "state=" + q.queryItemValue("state").toStdString();
         }},
    };
    for (const Case &c : cases) {
        // Without the reset, the previous case's false would satisfy waitFor() at once.
        result.reset();
        auto web = flow(browser(c.answer));
        web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << c.name;
        EXPECT_FALSE(*result) << c.name;
        EXPECT_EQ(visitor->Status, 400) << c.name;
        EXPECT_NE(visitor->Body.find("No se pudo autenticar al usuario."), std::string::npos);
        // The server is shared by the cases, so 0 here means that no refused redirect so far has
        // reached the token endpoint.
        EXPECT_EQ(google.tokenCalls, 0) << c.name;
    }
}

TEST_F(GoogleSignInTest, OtherRequestsOnTheListenerDoNotEndTheFlow)
{
    // No visitor is created, so the request below is the only one this test sends to the listener.
    auto web = flow([](const QString &) {}); // the user has not answered yet
    web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(web->Listening());
    httplib::Client client("127.0.0.1", web->ListeningPort());
    // This call blocks the main thread, so the listener has to answer without help from the event
    // loop.
    auto icon = client.Get("/favicon.ico");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 204);
    // Gives a callback that was queued by mistake the chance to run before the test claims there
    // was none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(web->Listening());
}

TEST_F(GoogleSignInTest, FailedExchangeGoesToTheErrorDisplayWithoutTheCallback)
{
    google.failStatus = 400;
    auto web = flow(browser(FakeBrowser::Accept));
    web->Authenticate(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
    // The wait is on the exception text, because on this path the callback is not called and
    // waiting for the result would use up the full ten seconds.
    ASSERT_TRUE(waitFor([&] { return !exception.empty(); }));
    EXPECT_NE(exception.find("400"), std::string::npos);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(web->Listening());
}

// The same browser and token exchange as above, but driven by the module, which takes ownership of
// the flow and also talks to the account service.
TEST_F(GoogleSignInTest, AccountServiceCompletesTheSignInAndRemembersTheAccount)
{
    QTemporaryDir tmp;
    // Set before the module is created; the registry path lies in a temporary folder that is
    // declared first and so outlives the module.
    qputenv("OSTRIVO_REGISTRY_HKCU", tmp.filePath("hkcu").toUtf8());
    qputenv("OSTRIVO_CIPHER_PASSPHRASE", "frase");
    FakeAccountService accounts;
    TAuthDataModule module(accounts.BaseUrl());
    module.SetOAuthFlow(flow(browser(FakeBrowser::Accept)));
    module.OAuth(TProvider::CreateGoogle(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << exception;
    EXPECT_TRUE(*result);
    const TUserCredentials remembered = module.LoadCredentialsFromRegistry();
    EXPECT_EQ(remembered.Email, QStringLiteral("gina@example.com"));
    EXPECT_FALSE(remembered.UserID.isEmpty());
    // A Google sign-in supplies no password, so the remembered account has an email and a user id
    // only.
    EXPECT_TRUE(remembered.Password.isEmpty());
}
