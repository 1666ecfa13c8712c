/*
 * Builds and reads the messages of a Google sign-in by authorisation code with PKCE.
 * GetAuthCodeURI starts an attempt and stores its verifier and state; ParseCodeRequestResponse
 * then takes the code from the redirect, GetTokenExchangeParams joins it with that verifier, and
 * ParseTokenExchangeResponse stores the tokens. GetUserEmail comes last, as it needs the access
 * token, and is the one method here that uses the network itself. The steps share the object's
 * fields, so starting a new attempt makes a pending one unusable.
 */
#include "core/oauth/OAuthProvider.h"

#include "framework/Utils/InstallationSettings.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <stdexcept>

namespace oauth {

namespace {

// Escapes everything outside the unreserved characters, so a "&" or "=" inside a value cannot
// split the parameters; "openid email" becomes "openid%20email".
QString encode(const QString &s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

// A variable that is set but empty counts as unset and yields the fallback.
QString setting(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The secret: the environment, else the owner-only settings file.
QString clientSecret()
{
    const QString value = qEnvironmentVariable("OSTRIVO_GOOGLE_CLIENT_SECRET");
    if (!value.isEmpty())
        return value;
    QFile file(framework::SettingsFolder() + QStringLiteral("/google-client-secret"));
    if (!file.exists())
        return {};
    // Checked before the file is opened: a read bit for group or others stops the sign-in setup
    // with an exception, whereas a missing file just yields an empty secret that Validate reports.
    if ((file.permissions() & (QFile::ReadGroup | QFile::ReadOther)) != 0)
        throw framework::EInstallationSetting(
            "The Google client secret file is readable by others than its owner");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first line is used, and trimming removes its line break.
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

TGoogleSettings TGoogleSettings::FromEnvironment()
{
    TGoogleSettings s;
    // The fallback is the member's own default from the header, so an unset variable leaves the
    // endpoint as it was.
    s.AuthEndpoint = setting("OSTRIVO_GOOGLE_AUTH_URL", s.AuthEndpoint);
    s.TokenEndpoint = setting("OSTRIVO_GOOGLE_TOKEN_URL", s.TokenEndpoint);
    s.UserInfoEndpoint = setting("OSTRIVO_GOOGLE_USERINFO_URL", s.UserInfoEndpoint);
    s.ClientId = qEnvironmentVariable("OSTRIVO_GOOGLE_CLIENT_ID");
    s.ClientSecret = clientSecret();
    return s;
}

// The constructor copies the settings unchecked, so this has to be called before an attempt starts
// to catch a missing client id or secret.
void TOAuthProvider::Validate() const
{
    if (FClientId.trimmed().isEmpty())
        throw std::runtime_error("ClientId is empty");
    if (FClientSecret.trimmed().isEmpty())
        throw std::runtime_error("ClientSecret is empty");
}

TOAuthGoogle::TOAuthGoogle(const TGoogleSettings &settings)
{
    FAuthEndpoint = settings.AuthEndpoint;
    FTokenEndpoint = settings.TokenEndpoint;
    FUserInfoEndpoint = settings.UserInfoEndpoint;
    FClientId = settings.ClientId;
    FClientSecret = settings.ClientSecret;
    // The loopback address itself: a name could resolve elsewhere.
    FRedirectHost = QStringLiteral("127.0.0.1");
    // Host, port and path together form the redirect address, so whatever listens for the
    // browser's return must use these same fields.
    FRedirectPort = 50000;
    FRedirectPath = QStringLiteral("provider/google/callback");
    FScope = QStringLiteral("openid email");
}

QString TOAuthGoogle::CodeChallengeS256(const QString &verifier)
{
    // The 32 hash bytes make 44 Base64 characters, the last a "=", so the challenge is 43 long.
    // The URL alphabet avoids "+" and "/".
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString TOAuthGoogle::GetAuthCodeURI()
{
    static const char unreserved[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    auto *random = QRandomGenerator::system();
    FCodeVerifier.clear();
    // The table holds 26 + 26 + 10 + 4 = 66 characters, so bounded(66) picks indexes 0 to 65. A
    // length of 64 lies within the 43 to 128 that PKCE allows.
    for (int i = 0; i < 64; ++i)
        FCodeVerifier += QLatin1Char(unreserved[random->bounded(66)]);
    FCodeChallenge = CodeChallengeS256(FCodeVerifier);
    FState.clear();
    // Four numbers of eight zero-padded hex digits each give 32 characters; 255 becomes
    // "000000FF". Hex digits need no escaping in the address below.
    for (int i = 0; i < 4; ++i)
        FState += QStringLiteral("%1")
                      .arg(random->bounded(0x7FFFFFFF), 8, 16, QLatin1Char('0'))
                      .toUpper();
    // Clears what an earlier redirect left, so IsValidState cannot succeed before the new one is
    // parsed.
    FAuthCode.clear();
    FIncState.clear();
    FError.clear();
    FErrorDescription.clear();
    return FAuthEndpoint + QStringLiteral("?response_type=code") + QStringLiteral("&client_id=")
        + encode(FClientId) + QStringLiteral("&redirect_uri=") + encode(GetRedirectURI())
        + QStringLiteral("&scope=") + encode(FScope) + QStringLiteral("&state=") + FState
        + QStringLiteral("&code_challenge=") + encode(FCodeChallenge)
        + QStringLiteral("&code_challenge_method=S256");
}

QString TOAuthGoogle::GetRedirectURI() const
{
    if (FRedirectPath.trimmed().isEmpty())
        return QStringLiteral("http://%1:%2").arg(FRedirectHost).arg(FRedirectPort);
    return QStringLiteral("http://%1:%2/%3")
        .arg(FRedirectHost)
        .arg(FRedirectPort)
        .arg(FRedirectPath);
}

QString TOAuthGoogle::GetTokenExchangeParams() const
{
    // FAuthCode goes in as it is because it was never decoded: encoding "4%2Fab" again would send
    // "4%252Fab". The redirect address must equal the one in the authorisation request.
    return QStringLiteral("grant_type=authorization_code&code=") + FAuthCode
        + QStringLiteral("&client_id=") + encode(FClientId) + QStringLiteral("&client_secret=")
        + encode(FClientSecret) + QStringLiteral("&redirect_uri=") + encode(GetRedirectURI())
        + QStringLiteral("&code_verifier=") + encode(FCodeVerifier);
}

// True means only that the redirect is complete; whether its state belongs to this attempt is for
// IsValidState to tell.
bool TOAuthGoogle::ParseCodeRequestResponse(const QString &text)
{
    try {
        FAuthCode.clear();
        FIncState.clear();
        FError.clear();
        FErrorDescription.clear();
        const qsizetype q = text.indexOf(u'?');
        // Text without a "?" is taken as a bare query.
        const QString query = q < 0 ? text : text.mid(q + 1);
        for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            const QString name = eq < 0 ? pair : pair.left(eq);
            // Splits at the first "=" only, so later ones stay in the value. Values keep their
            // percent-encoding, which GetTokenExchangeParams relies on.
            const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
            if (name == QLatin1String("code"))
                FAuthCode = value;
            else if (name == QLatin1String("state"))
                FIncState = value;
            else if (name == QLatin1String("error"))
                FError = value;
            else if (name == QLatin1String("error_description"))
                FErrorDescription = value;
        }
        return !FAuthCode.isEmpty() && !FIncState.isEmpty() && FError.isEmpty()
            && FErrorDescription.isEmpty();
    } catch (...) {
        return false;
    }
}

bool TOAuthGoogle::ParseTokenExchangeResponse(const QString &AData)
{
    FAuthData = AData;
    try {
        const auto json = nlohmann::json::parse(AData.toStdString());
        if (!json.is_object())
            return false;
        // A missing key and a value that is not a string both read as empty, so neither throws.
        const auto text = [&](const char *key) {
            const auto it = json.find(key);
            return it != json.end() && it->is_string()
                ? QString::fromStdString(it->get<std::string>())
                : QString();
        };
        FError = text("error");
        FErrorDescription = text("error_description");
        if (!FError.isEmpty() || !json.contains("access_token"))
            return false;
        FAccessToken = text("access_token");
        FIDToken = text("id_token");
        FScope = text("scope");
        FTokenType = text("token_type");
        FTokenExpiry = json.value("expires_in", 0);
        // An answer without a refresh token keeps the one already stored.
        if (json.contains("refresh_token"))
            FRefreshToken = text("refresh_token");
        return true;
    } catch (...) {
        return false;
    }
}

QString TOAuthGoogle::GetUserEmail() const
{
    try {
        const QUrl url(FUserInfoEndpoint);
        // The client takes only scheme, host and port; the path, such as "/oauth2/v3/userinfo", is
        // passed to Get separately, and a query in the endpoint is dropped.
        httplib::Client client(
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString());
        client.set_connection_timeout(10);
        client.set_read_timeout(20);
        const httplib::Headers headers = {{"Authorization", "Bearer " + FAccessToken.toStdString()},
                                          {"Accept", "application/json"}};
        auto res = client.Get(url.path(QUrl::FullyEncoded).toStdString(), headers);
        if (!res || res->status < 200 || res->status > 299)
            return {};
        const auto json = nlohmann::json::parse(res->body);
        if (json.is_object() && json.contains("email") && json["email"].is_string())
            return QString::fromStdString(json["email"].get<std::string>());
    } catch (...) {
    }
    // Reached when the e-mail is missing or not a string, and after an exception such as a body
    // that is not JSON.
    return {};
}

} // namespace oauth
