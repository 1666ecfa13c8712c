#pragma once

// The browser part of a Google sign-in: a small HTTP listener on the loopback address receives
// the browser's redirect, checks it, answers a page, and the main thread exchanges the code for
// tokens. One flow at a time: starting a flow stops a listener still waiting for the previous.

#include "core/oauth/AuthDataModule.h"
#include "core/oauth/OAuthProvider.h"
#include "platform/http/Server.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace oauth {

// Opens an address in the user's browser.
using TBrowserNavigate = std::function<void(const QString &url)>;

class TOAuthWeb : public IOAuthFlow
{
public:
    TOAuthWeb(const TGoogleSettings &settings, TBrowserNavigate browser);
    ~TOAuthWeb() override;

    // done(success) runs on the main thread.
    void Authenticate(const TProvider &provider, std::function<void(bool)> done) override;
    QString ClientId() const override { return FProvider.FClientId; }
    QString AccessToken() const override { return FProvider.FAccessToken; }
    QString IdToken() const override { return FProvider.FIDToken; }
    QString GetUserEmail() override { return FProvider.GetUserEmail(); }

    TOAuthGoogle &Provider() { return FProvider; }
    // The port the listener listens on (the configured one, or the one the system picked for
    // port 0); 0 when it is not running.
    int ListeningPort() const;
    bool Listening() const;

    // A failing token exchange reports here (the desktop program's error display); without a
    // handler it is only logged. After the callback: the program brings its window forward.
    std::function<void(const std::exception &)> OnException;
    std::function<void()> OnForeground;

    static const char *SuccessHtml();
    static const char *ErrorHtml();

private:
    void startServer();
    void stopServer();
    void exchangeToken();
    void finish(bool ok);

    TOAuthGoogle FProvider;
    TBrowserNavigate FBrowser;
    std::function<void(bool)> FCallback;
    std::unique_ptr<platform::http::Server> FServer;
    int m_port = 0;
    mutable std::mutex m_mutex;
};

} // namespace oauth
