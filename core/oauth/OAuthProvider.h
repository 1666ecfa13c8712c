#pragma once

// The Google half of a social sign-in: OAuth 2.0 authorisation code with PKCE (S256), the
// state checked on the way back, the token exchange and the user's e-mail. The client id, the
// client secret and the endpoints are installation settings, never part of the program.

#include <QString>

namespace oauth {

// Google's endpoints and this installation's client, from the environment (or, for the secret,
// the owner-only settings file "google-client-secret"): OSTRIVO_GOOGLE_CLIENT_ID,
// OSTRIVO_GOOGLE_CLIENT_SECRET, and optionally OSTRIVO_GOOGLE_AUTH_URL, OSTRIVO_GOOGLE_TOKEN_URL,
// OSTRIVO_GOOGLE_USERINFO_URL (Google's own addresses by default).
struct TGoogleSettings
{
    QString AuthEndpoint = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    QString TokenEndpoint = QStringLiteral("https://oauth2.googleapis.com/token");
    QString UserInfoEndpoint = QStringLiteral("https://www.googleapis.com/oauth2/v3/userinfo");
    QString ClientId;
    QString ClientSecret;

    static TGoogleSettings FromEnvironment();
};

class TOAuthProvider
{
public:
    virtual ~TOAuthProvider() = default;

    virtual QString GetAuthCodeURI() = 0;
    virtual QString GetTokenExchangeParams() const = 0;
    virtual bool ParseCodeRequestResponse(const QString &text) = 0;
    virtual bool ParseTokenExchangeResponse(const QString &AData) = 0;
    // Raises "ClientId is empty" or "ClientSecret is empty".
    virtual void Validate() const;

    QString FAuthEndpoint;
    QString FTokenEndpoint;
    QString FClientId;
    QString FClientSecret;
    QString FRedirectHost;
    int FRedirectPort = 0;
    QString FRedirectPath;
    QString FScope;
    QString FRefreshToken;
    QString FIDToken;
    QString FTokenType;
    QString FAccessToken;
    int FTokenExpiry = 0;
    QString FErrorDescription;
    QString FError;
};

class TOAuthGoogle : public TOAuthProvider
{
public:
    explicit TOAuthGoogle(const TGoogleSettings &settings);

    // A new verifier (64 unreserved characters), its S256 challenge and a new 32-character
    // state, and the authorisation address carrying them.
    QString GetAuthCodeURI() override;
    QString GetTokenExchangeParams() const override;
    // The redirect's query: True when a code and a state arrived and no error did.
    bool ParseCodeRequestResponse(const QString &text) override;
    bool ParseTokenExchangeResponse(const QString &AData) override;
    // "http://host:port/path" (no path: "http://host:port").
    QString GetRedirectURI() const;
    // The e-mail the user-information endpoint answers; empty on any failure.
    QString GetUserEmail() const;
    bool IsValidState() const { return !FState.isEmpty() && FIncState == FState; }

    // BASE64URL(SHA-256(verifier)) without padding.
    static QString CodeChallengeS256(const QString &verifier);

    QString FUserInfoEndpoint;
    QString FCodeVerifier;
    QString FCodeChallenge;
    QString FState;
    QString FAuthCode;
    QString FIncState;
    QString FAuthData;
};

} // namespace oauth
