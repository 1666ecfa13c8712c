#pragma once

// The one client of the maker's account service: sign-in with e-mail and password, session
// checks, password reset and change, sign-up, the social provider list and the account-service
// half of a Google sign-in. It also remembers the signed-in account in the current user's
// registry. One instance is used by one thread at a time; the API creates one per request.

#include "core/oauth/AuthTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace oauth {

class TAuthHttpClient;

struct TUserCredentials
{
    QString UserID;
    QString Email;
    QString Password;
    bool RememberPassword = false;
};

enum TLoginResult {
    lrSuccess,
    lrMissingEmail,
    lrMissingPassword,
    lrInvalidEmailFormat,
    lrInvalidCredentials,
    lrServerError,
    lrUnknownError
};

enum TRegistrationResult {
    rrSucess,
    rrCommunicationError,
    rrServerError,
    rrInvalidEmailFormat,
    rrPasswordTooShort,
    rrPasswordTooCommon,
    rrPasswordEntirelyNumeric,
    rrUserAlreadyExists
};

// The browser half of a social sign-in (authorisation page, loopback redirect, token exchange).
// The data module drives it and completes the sign-in with the account service.
class IOAuthFlow
{
public:
    virtual ~IOAuthFlow() = default;
    // Starts the flow; done(success) is called on the main thread when it ends.
    virtual void Authenticate(const TProvider &provider, std::function<void(bool)> done) = 0;
    virtual QString ClientId() const = 0;
    virtual QString AccessToken() const = 0;
    virtual QString IdToken() const = 0;
    // The signed-in user's e-mail as the provider tells it; empty on any failure.
    virtual QString GetUserEmail() = 0;
};

class TAuthDataModule
{
public:
    // The account service's address comes from config.ini ([AUTH] AUTH_URL), read once here.
    TAuthDataModule();
    explicit TAuthDataModule(const QString &authUrl);
    // Cancels a running provider-list task and waits for it.
    ~TAuthDataModule();
    TAuthDataModule(const TAuthDataModule &) = delete;
    TAuthDataModule &operator=(const TAuthDataModule &) = delete;

    // Paths below the base address.
    static constexpr const char *LoginPath = "_allauth/app/v1/auth/login";
    static constexpr const char *SignupPath = "_allauth/app/v1/auth/signup";
    static constexpr const char *SessionPath = "_allauth/app/v1/auth/session";
    static constexpr const char *PasswordRequestPath = "_allauth/app/v1/auth/password/request";
    static constexpr const char *PasswordResetPath = "_allauth/app/v1/auth/password/reset";
    static constexpr const char *PasswordChangePath = "_allauth/app/v1/account/password/change";
    static constexpr const char *ConfigPath = "_allauth/app/v1/config";
    static constexpr const char *ProviderTokenPath = "_allauth/app/v1/auth/provider/token";

    // Signs in; fills UserID and Email of the credentials. Throws EAuthCommunication when the
    // service cannot be reached.
    TLoginResult Login(TUserCredentials &AUserCredentials, QString &ASessionToken);
    // True when the token is a live, authenticated session; never throws.
    bool ValidateSessionToken(const QString &ASessionToken, TUserCredentials &AUserCredentials);
    TRegistrationResult Registration(const QString &AEmail, const QString &APassword,
                                     QString &ASessionToken);
    bool RequestPasswordResetCode(const QString &AEmail, QString &AMessage);
    bool ResetPassword(const QString &ACode, const QString &ANewPassword, QString &AMessage);
    bool ChangePassword(const QString &AOldPassword, const QString &ANewPassword,
                        QString &AMessage);

    using TProvidersCallback = std::function<void(const std::vector<TProvider> &)>;
    // Lists the social providers on a task of the process-wide thread pool; the callback runs
    // on that pool thread (an empty list when the service cannot tell).
    void ListProviders(TProvidersCallback ACallback);

    // The browser flow used by OAuth; the desktop program sets it up.
    void SetOAuthFlow(std::unique_ptr<IOAuthFlow> flow);
    // Google sign-in: the browser flow, then the account service's provider-token exchange and
    // the remembered account. ACallback gets the final success flag.
    void OAuth(const TProvider &AProvider, std::function<void(bool)> ACallback);

    TUserCredentials LoadCredentialsFromRegistry();
    void SaveCredentialsToRegistry(const TUserCredentials &Credentials);
    void ClearCredentialsFromRegistry();

    const TUserCredentials &CurrentUser() const { return FUser; }
    const QString &AuthUrl() const { return FOAuthUrl; }

    // Registry key of the remembered account (under HKEY_CURRENT_USER).
    static constexpr const char *LoginKey = "SOFTWARE\\Korvane S.R.L\\Ostrivo\\Login";

private:
    void completeOAuth(const TProvider &provider, bool flowSucceeded,
                       const std::function<void(bool)> &callback);

    std::unique_ptr<TAuthHttpClient> IdHTTP;
    QString FOAuthUrl;
    std::unique_ptr<IOAuthFlow> FOAuthFlow;
    QString FSessionToken;
    struct TProviderTask;
    std::vector<std::shared_ptr<TProviderTask>> FTask;
    TUserCredentials FUser;
};

} // namespace oauth
