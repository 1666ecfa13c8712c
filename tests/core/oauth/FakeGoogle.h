/*
 * The browser's navigation callback copies the redirect address and the PKCE challenge out of the
 * authorisation address into the fake server, then requests the redirect from a thread of its own.
 * The flow under test answers that request and posts the code to the token endpoint, where the
 * stored values are compared with what it sends. The access token issued there is the one the
 * user-information endpoint accepts. A FakeGoogle must outlive any FakeBrowser that refers to it.
 */
#pragma once

// Google's token and user-information endpoints for one client ("cid.apps" / "s3cret") on a
// free loopback port, checking the PKCE verifier against the challenge the browser carried, and
// a browser that follows the authorisation address straight to the redirect.

#include "core/oauth/OAuthProvider.h"
#include "core/oauth/OAuthWeb.h"

#include <httplib.h>

#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Google's token and user-information endpoints for one client.
class FakeGoogle
{
public:
    FakeGoogle()
    {
        server.Post("/token", [this](const httplib::Request &req, httplib::Response &res) {
            // Counted before any check, so refused and forced-failure requests count too; a value
            // of 0 proves that no exchange was tried.
            ++tokenCalls;
            const auto param = [&](const char *n) {
                return req.get_param_value(n);
            };
            const QString verifier = QString::fromStdString(param("code_verifier"));
            // The server decodes form values, so the slash and plus in the code test the client's
            // escaping: an unescaped plus would arrive as a space, "code/1 x", and be refused.
            const bool ok = param("grant_type") == "authorization_code"
                && param("code") == "code/1+x" && param("client_id") == "cid.apps"
                && param("client_secret") == "s3cret" && param("redirect_uri") == redirectUri
                && oauth::TOAuthGoogle::CodeChallengeS256(verifier).toStdString() == challenge;
            // A non-zero failStatus wins over the checks, so even a correct exchange can be made
            // to fail; 0 turns it off.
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
        // Binding happens before the thread starts, so the port is known when the constructor
        // returns and settings() can use it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~FakeGoogle()
    {
        // listen_after_bind() returns only after stop(), so joining first would hang.
        server.stop();
        thread.join();
    }

    oauth::TGoogleSettings settings() const
    {
        oauth::TGoogleSettings s;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // Nothing connects to this address: FakeBrowser only parses its query.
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
    // Plain strings, unlike the counters: FakeBrowser sets both before it sends the redirect that
    // leads to the token request.
    std::string redirectUri;
    std::string challenge;
};

// A browser that answers the authorisation address with `answer(query)` at the redirect, on a
// thread of its own; `google` learns the redirect address and the challenge.
class FakeBrowser
{
public:
    using Answer = std::function<std::string(const QUrlQuery &)>;
    FakeBrowser(FakeGoogle &google, Answer answer) : m_google(google), m_answer(std::move(answer))
    {
    }
    ~FakeBrowser() { Join(); }

    // The returned callable captures this object, which must outlive it. It returns without
    // waiting for the redirect's answer, so the calling thread can go on to run its event loop.
    oauth::TBrowserNavigate Navigate()
    {
        return [this](const QString &url) {
            const QUrlQuery query {QUrl(url)};
            // Fully decoded, because the token handler compares it with a form value that is
            // decoded as well.
            m_google.redirectUri
                = query.queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString();
            m_google.challenge = query.queryItemValue("code_challenge").toStdString();
            const QUrl redirect(QString::fromStdString(m_google.redirectUri));
            const std::string target = redirect.path().toStdString() + "?" + m_answer(query);
            const int port = redirect.port();
            // Assigning to a thread that is still joinable would end the process, so a second
            // navigation waits for the first.
            Join();
            m_thread = std::thread([this, target, port] {
                httplib::Client client("127.0.0.1", port);
                // Without a response both fields keep their values, so a Status of 0 means no
                // answer has arrived.
                if (auto res = client.Get(target)) {
                    Body = res->body;
                    Status = res->status;
                }
            });
        };
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The escaped code decodes to "code/1+x", the only one FakeGoogle accepts, and the state is
    // echoed as the flow sent it.
    static std::string Accept(const QUrlQuery &q)
    {
        return "code=code%2F1%2Bx&state=" + q.queryItemValue("state").toStdString()
            + "&scope=email";
    }
    static std::string Deny(const QUrlQuery &q)
    {
        return "error=access_denied&state=" + q.queryItemValue("state").toStdString();
    }

    std::atomic<int> Status {0};
    std::string Body; // read after Join()

private:
    FakeGoogle &m_google;
    Answer m_answer;
    std::thread m_thread;
};
