/*
 * Talks JSON to an authentication service and turns its answers into result codes or texts for the
 * user. The helpers at the top read an answer step by step and tolerate missing members, so the
 * methods can look for what they need without checking the shape first. FSessionToken links the
 * calls: Login, RequestPasswordResetCode and completeOAuth fill it, while ResetPassword and
 * ChangePassword send it. ListProviders works on a pool thread with a client of its own, and the
 * destructor waits for it. The registry methods keep the user's credentials between runs.
 */
#include "core/oauth/AuthDataModule.h"

#include "core/oauth/AuthHttpClient.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/InstallationSettings.h"
#include "framework/Utils/URotinasTessamo.h"
#include "platform/registry/Registry.h"

#include <nlohmann/json.hpp>

#include <QThreadPool>

#include <atomic>
#include <future>

namespace oauth {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

std::string U8(const QString &text)
{
    return text.toStdString();
}

QString FromU8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Compact text on one line. The replace handler puts U+FFFD in place of bytes that are not valid
// UTF-8, where the default handler would throw.
std::string Dump(const ordered_json &body)
{
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// An answer that is empty or not JSON reads as a discarded value (neither object nor array).
json ParseAnswer(const THttpAnswer &answer)
{
    if (answer.Body.empty())
        return json(json::value_t::discarded);
    return json::parse(answer.Body, nullptr, /*allow_exceptions=*/false);
}

// Null when the value is not an object or lacks the name. A discarded value from ParseAnswer ends
// here too, so a failed parse needs no test of its own. The pointer leads into the given object,
// which must outlive it.
const json *Member(const json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Narrows Member to objects, so that lookups can be chained down a path and a member of another
// type counts as missing.
const json *ObjectMember(const json &object, const char *name)
{
    const json *value = Member(object, name);
    return value && value->is_object() ? value : nullptr;
}

// A member read as text: strings as they are, numbers and Booleans by their JSON text, anything
// else (missing, null, arrays, objects) as the empty text.
QString Text(const json &object, const char *name)
{
    const json *value = Member(object, name);
    if (!value || value->is_null() || value->is_structured())
        return {};
    if (value->is_string())
        return FromU8(value->get<std::string>());
    // An id sent as the number 42 gives "42", the same text as one sent as a string.
    return FromU8(value->dump());
}

// An empty array is still returned as a pointer, so callers must treat "no errors member" and "no
// entries" as two cases.
const json *ErrorsArray(const json &answer)
{
    const json *errors = Member(answer, "errors");
    return errors && errors->is_array() ? errors : nullptr;
}

// Both texts must match exactly, case included. Without param the error's own "param" is not
// looked at.
bool ErrorIs(const json &error, const char *code, const char *param = nullptr)
{
    if (Text(error, "code") != QLatin1String(code))
        return false;
    return !param || Text(error, "param") == QLatin1String(param);
}

// "meta"."session_token" when the answer carries one.
bool SessionTokenOf(const json &answer, QString &token)
{
    const json *meta = ObjectMember(answer, "meta");
    const json *value = meta ? Member(*meta, "session_token") : nullptr;
    // The token stays as it was, so a session the caller already holds survives an answer that
    // brings none.
    if (!value || !value->is_string())
        return false;
    token = FromU8(value->get<std::string>());
    return true;
}

const json *UserOf(const json &answer)
{
    const json *data = ObjectMember(answer, "data");
    return data ? ObjectMember(*data, "user") : nullptr;
}

// A header value must stay on its line.
bool IsSafeHeaderValue(const QString &value)
{
    for (QChar c : value) {
        // This range includes CR and LF, which would end the header line and let the rest of the
        // value pass for another header. Tabs are refused as well.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// An empty or refused token gives no header at all; the request then goes out without a session
// instead of failing here.
THttpHeaders SessionHeader(const QString &token)
{
    if (token.isEmpty() || !IsSafeHeaderValue(token))
        return {};
    return {{"X-Session-Token", U8(token)}};
}

// Follows data, socialaccount, providers; a failed answer or a gap anywhere on that path gives an
// empty list.
std::vector<TProvider> ParseProviders(const THttpAnswer &answer)
{
    std::vector<TProvider> providers;
    if (!answer.IsSuccess() || answer.Body.empty())
        return providers;
    const json config = ParseAnswer(answer);
    const json *data = ObjectMember(config, "data");
    const json *social = data ? ObjectMember(*data, "socialaccount") : nullptr;
    const json *list = social ? Member(*social, "providers") : nullptr;
    if (!list || !list->is_array())
        return providers;
    // An entry is kept even when members are missing: its texts are then empty, and flows that are
    // not strings are skipped.
    for (const json &item : *list) {
        TProvider provider;
        provider.Id = Text(item, "id");
        provider.ClientId = Text(item, "client_id");
        if (const json *flows = Member(item, "flows"); flows && flows->is_array()) {
            for (const json &flow : *flows) {
                if (flow.is_string())
                    provider.Flows << FromU8(flow.get<std::string>());
            }
        }
        providers.push_back(std::move(provider));
    }
    return providers;
}

} // namespace

// State shared by a ListProviders job and the module. Both hold it through a shared_ptr, so it
// stays valid whichever side lets go first.
struct TAuthDataModule::TProviderTask
{
    std::atomic<bool> Cancelled {false};
    std::promise<void> Done;
    // Built from Done, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::shared_future<void> Finished = Done.get_future().share();
};

TAuthDataModule::TAuthDataModule() : TAuthDataModule(framework::TConfigManager::GetAuthUrl()) { }

// The address is kept beside the client because ListProviders builds a separate client from it.
TAuthDataModule::TAuthDataModule(const QString &authUrl)
    : IdHTTP(std::make_unique<TAuthHttpClient>(authUrl)), FOAuthUrl(authUrl)
{
}

TAuthDataModule::~TAuthDataModule()
{
    // The flow was handed a callback that captures this module, so it goes first, while the other
    // members still exist.
    FOAuthFlow.reset();
    for (const auto &task : FTask) {
        task->Cancelled = true;
        try {
            // Blocks until the job has set its promise, even if it is still queued or in the
            // middle of a request. A provider callback must therefore not destroy the module: it
            // runs before the promise is set, and this wait would never end.
            task->Finished.wait();
        } catch (...) {
        }
    }
}

// Signs in with email and password. An exception from the request is not caught here and reaches
// the caller, whereas Registration turns it into a result code.
TLoginResult TAuthDataModule::Login(TUserCredentials &AUserCredentials, QString &ASessionToken)
{
    // Both tokens are cleared before the request, so a failed login leaves no earlier session
    // behind and ChangePassword will refuse to run.
    ASessionToken.clear();
    FSessionToken.clear();

    ordered_json body;
    body["email"] = U8(AUserCredentials.Email);
    body["password"] = U8(AUserCredentials.Password);
    const THttpAnswer answer = IdHTTP->PostJson(LoginPath, Dump(body));
    const json reply = ParseAnswer(answer);

    if (answer.IsSuccess()) {
        // The user is taken over before the token is checked, so the credentials can change even
        // when the result is lrUnknownError.
        if (const json *user = UserOf(reply)) {
            AUserCredentials.UserID = Text(*user, "id");
            // The address the user typed stays when the answer does not carry one.
            if (Member(*user, "email"))
                AUserCredentials.Email = Text(*user, "email");
            FUser = AUserCredentials;
        }
        QString token;
        if (!SessionTokenOf(reply, token))
            return lrUnknownError;
        FSessionToken = token;
        ASessionToken = token;
        return lrSuccess;
    }

    const json *errors = ErrorsArray(reply);
    if (!errors)
        return lrUnknownError;
    // The first error recognised, in the order the service sent them, decides the result. A list
    // with none of these gives lrServerError, while an answer without a list gave lrUnknownError
    // above.
    for (const json &error : *errors) {
        if (ErrorIs(error, "required", "email"))
            return lrMissingEmail;
        if (ErrorIs(error, "required", "password"))
            return lrMissingPassword;
        if (ErrorIs(error, "invalid", "email"))
            return lrInvalidEmailFormat;
        if (ErrorIs(error, "email_password_mismatch"))
            return lrInvalidCredentials;
    }
    return lrServerError;
}

// Asks the service whether a token still stands for a signed-in user and fills in who that is.
// FSessionToken and FUser are left alone, so a token checked here does not become the one
// ChangePassword sends.
bool TAuthDataModule::ValidateSessionToken(const QString &ASessionToken,
                                           TUserCredentials &AUserCredentials)
{
    AUserCredentials = TUserCredentials();
    try {
        if (ASessionToken.isEmpty() || !IsSafeHeaderValue(ASessionToken))
            return false;
        const THttpAnswer answer = IdHTTP->Get(SessionPath, SessionHeader(ASessionToken));
        if (!answer.IsSuccess())
            return false;
        const json reply = ParseAnswer(answer);
        // A success status is not enough: the answer must carry is_authenticated as the Boolean
        // true. The text "true" or a missing member counts as not signed in.
        const json *meta = ObjectMember(reply, "meta");
        const json *authenticated = meta ? Member(*meta, "is_authenticated") : nullptr;
        if (!authenticated || !authenticated->is_boolean() || !authenticated->get<bool>())
            return false;

        const json *data = ObjectMember(reply, "data");
        if (const json *user = data ? ObjectMember(*data, "user") : nullptr) {
            AUserCredentials.UserID = Text(*user, "id");
            AUserCredentials.Email = Text(*user, "email");
        }
        // When the user object gives no email, the first entry of data.methods is tried. The token
        // is still valid if neither has one, so callers can get true with an empty Email.
        if (AUserCredentials.Email.isEmpty() && data) {
            const json *methods = Member(*data, "methods");
            if (methods && methods->is_array() && !methods->empty() && methods->front().is_object())
                AUserCredentials.Email = Text(methods->front(), "email");
        }
        return true;
    } catch (...) {
        // A communication failure also reads as false, and the caller cannot tell it from a
        // rejected token.
        return false;
    }
}

// Creates an account. The new session token goes to the caller alone; FSessionToken keeps its
// earlier value.
TRegistrationResult TAuthDataModule::Registration(const QString &AEmail, const QString &APassword,
                                                  QString &ASessionToken)
{
    ASessionToken.clear();
    try {
        ordered_json body;
        body["email"] = U8(AEmail);
        body["password"] = U8(APassword);
        const THttpAnswer answer = IdHTTP->PostJson(SignupPath, Dump(body));
        const json reply = ParseAnswer(answer);
        if (answer.IsSuccess()) {
            // The token is optional: without one the registration still succeeds and ASessionToken
            // stays empty.
            SessionTokenOf(reply, ASessionToken);
            return rrSucess;
        }
        if (const json *errors = ErrorsArray(reply)) {
            // As in Login, the first error recognised wins; a list without a known one falls
            // through to rrServerError.
            for (const json &error : *errors) {
                if (ErrorIs(error, "invalid", "email"))
                    return rrInvalidEmailFormat;
                if (ErrorIs(error, "password_too_short"))
                    return rrPasswordTooShort;
                if (ErrorIs(error, "password_too_common"))
                    return rrPasswordTooCommon;
                if (ErrorIs(error, "password_entirely_numeric"))
                    return rrPasswordEntirelyNumeric;
                if (ErrorIs(error, "email_taken"))
                    return rrUserAlreadyExists;
            }
        }
        return rrServerError;
    } catch (...) {
        // Reached by an exception of any kind in the block, not just by a failed connection.
        return rrCommunicationError;
    }
}

// Asks the service to mail a reset code. AMessage is set on every return, for success as well as
// failure. It must come before ResetPassword, which sends the session token stored here.
bool TAuthDataModule::RequestPasswordResetCode(const QString &AEmail, QString &AMessage)
{
    if (AEmail.trimmed().isEmpty()) {
        AMessage = QStringLiteral("El correo electrónico es obligatorio.");
        return false;
    }

    THttpAnswer answer;
    try {
        ordered_json body;
        body["email"] = U8(AEmail);
        answer = IdHTTP->PostJson(PasswordRequestPath, Dump(body));
    } catch (const EAuthCommunication &) {
        AMessage = QStringLiteral("Error de comunicación.");
        return false;
    }
    // A failure status without a body is reported as a communication error. A success status
    // without one goes on and ends as an invalid answer, since the empty body does not parse.
    if (!answer.IsSuccess() && answer.Body.empty()) {
        AMessage = QStringLiteral("Error de comunicación con el servidor.");
        return false;
    }

    const json reply = ParseAnswer(answer);
    if (!reply.is_object()) {
        AMessage = QStringLiteral("Respuesta inválida del servidor.");
        return false;
    }
    // The reset that follows belongs to the session this answer opens.
    SessionTokenOf(reply, FSessionToken);

    // 401 is the status that means the request was accepted. Any other, 2xx included, ends in
    // false below.
    if (answer.Status == 401) {
        AMessage
            = QStringLiteral("Vas a recibir un código por correo. Verificá tu bandeja de entrada.");
        return true;
    }
    if (const json *errors = ErrorsArray(reply)) {
        for (const json &error : *errors) {
            if (ErrorIs(error, "required", "email")) {
                AMessage = QStringLiteral("El correo electrónico es obligatorio.");
                return false;
            }
            if (ErrorIs(error, "invalid", "email")) {
                AMessage = QStringLiteral("El correo electrónico no es válido.");
                return false;
            }
        }
    }
    AMessage = QStringLiteral("Error del servidor.");
    return false;
}

// Sets a new password with the mailed code, within the session RequestPasswordResetCode stored.
// With no token stored, the request goes out without the session header.
bool TAuthDataModule::ResetPassword(const QString &ACode, const QString &ANewPassword,
                                    QString &AMessage)
{
    if (ACode.trimmed().isEmpty() || ANewPassword.trimmed().isEmpty()) {
        AMessage = QStringLiteral("O código e a nova senha são obrigatórios.");
        return false;
    }

    THttpAnswer answer;
    try {
        ordered_json body;
        body["key"] = U8(ACode);
        body["password"] = U8(ANewPassword);
        answer = IdHTTP->PostJson(PasswordResetPath, Dump(body), SessionHeader(FSessionToken));
    } catch (const EAuthCommunication &) {
        AMessage = QStringLiteral("Erro de comunicação com o servidor.");
        return false;
    }

    const json reply = ParseAnswer(answer);
    if (!reply.is_object()) {
        AMessage = QStringLiteral("Respuesta inválida del servidor.");
        return false;
    }
    // As with the code request, 401 is the one status that counts as success here.
    if (answer.Status == 401) {
        AMessage = QStringLiteral("Contraseña restablecida con éxito.");
        return true;
    }

    const json *errors = ErrorsArray(reply);
    // An empty list would otherwise leave the caller with no text to show.
    AMessage = QStringLiteral("Error al restablecer la contraseña.");
    if (!errors)
        return false;
    for (const json &error : *errors) {
        if (ErrorIs(error, "incorrect_code", "key")) {
            AMessage = QStringLiteral("El código ingresado es inválido o ha expirado.");
            return false;
        }
        // Each further error overwrites the text, so with messages "A" and "B" the user sees "B".
        // A wrong code ends the loop at once with its own text.
        AMessage = Text(error, "message");
    }
    return false;
}

// Changes the password of the signed-in user. It needs the token of an earlier call in
// FSessionToken and makes no request without it.
bool TAuthDataModule::ChangePassword(const QString &AOldPassword, const QString &ANewPassword,
                                     QString &AMessage)
{
    if (FSessionToken.isEmpty()) {
        AMessage = QStringLiteral("Sesión expirada. Iniciá sesión nuevamente.");
        return false;
    }
    if (AOldPassword.trimmed().isEmpty()) {
        AMessage = QStringLiteral("La contraseña actual es obligatoria.");
        return false;
    }
    // The new password is not trimmed, so one made of spaces goes on to the service, which judges
    // it.
    if (ANewPassword.isEmpty()) {
        AMessage = QStringLiteral("La nueva contraseña es obligatoria.");
        return false;
    }

    THttpAnswer answer;
    try {
        ordered_json body;
        body["current_password"] = U8(AOldPassword);
        body["new_password"] = U8(ANewPassword);
        answer = IdHTTP->PostJson(PasswordChangePath, Dump(body), SessionHeader(FSessionToken));
    } catch (const EAuthCommunication &) {
        AMessage = QStringLiteral("Error de comunicación con el servidor.");
        return false;
    }
    // The status alone decides success, before the body is parsed, so an empty body does no harm
    // here.
    if (answer.IsSuccess()) {
        AMessage = QStringLiteral("Contraseña cambiada con éxito.");
        return true;
    }

    const json reply = ParseAnswer(answer);
    if (!reply.is_object()) {
        AMessage = QStringLiteral("Respuesta inválida del servidor.");
        return false;
    }
    const json *errors = ErrorsArray(reply);
    if (!errors || errors->empty()) {
        AMessage = QStringLiteral("Error desconocido al cambiar la contraseña.");
        return false;
    }

    // The list is known not to be empty at this point. Its first error alone makes the message.
    const json &error = errors->front();
    const QString param = Text(error, "param");
    const QString message = Text(error, "message");
    // This test must come before the one on param: the same error also matches current_password
    // there and would be reported as a wrong password.
    if (ErrorIs(error, "enter_current_password", "current_password")) {
        AMessage = QStringLiteral("Por favor, ingresá tu contraseña actual.");
    } else if (param == QLatin1String("current_password")) {
        AMessage = QStringLiteral("La contraseña actual es incorrecta.");
    } else if (param == QLatin1String("new_password")) {
        // The reason is found by English words in the service's message, so "too short" selects
        // the first text. Wording without any of the three words gives the general one.
        if (message.contains(QLatin1String("short"), Qt::CaseInsensitive))
            AMessage = QStringLiteral("La nueva contraseña es demasiado corta.");
        else if (message.contains(QLatin1String("common"), Qt::CaseInsensitive))
            AMessage = QStringLiteral("La nueva contraseña es demasiado común.");
        else if (message.contains(QLatin1String("numeric"), Qt::CaseInsensitive))
            AMessage = QStringLiteral("La nueva contraseña no puede ser solo números.");
        else
            AMessage = QStringLiteral("La nueva contraseña no es válida.");
    } else if (param == QLatin1String("non_field_errors")) {
        AMessage = QStringLiteral("Las contraseñas no coinciden.");
    } else {
        // An error on any other param passes the service's own text through, which is empty when
        // it sent none.
        AMessage = message;
    }
    return false;
}

// Fetches the sign-in providers in the background. The callback runs on the pool thread, so a
// receiver that touches widgets must first move to the GUI thread. A failure arrives as an empty
// list, just like a service without providers.
void TAuthDataModule::ListProviders(TProvidersCallback ACallback)
{
    auto task = std::make_shared<TProviderTask>();
    // Recorded before the job starts, so the destructor finds it and waits for it.
    FTask.push_back(task);
    const QString url = FOAuthUrl;
    // The job captures no this and builds its own client, so it shares neither IdHTTP nor other
    // members with calls made meanwhile.
    QThreadPool::globalInstance()->start([task, url, callback = std::move(ACallback)] {
        // Nothing may escape a pool thread: every failure ends as an empty list.
        std::vector<TProvider> providers;
        try {
            if (!task->Cancelled) {
                TAuthHttpClient client(url);
                providers = ParseProviders(client.Get(ConfigPath));
            }
        } catch (...) {
            providers.clear();
        }
        // Cancelled is tested again because the destructor may have set it during the request. An
        // exception from the callback is swallowed so that the promise below is still set.
        try {
            if (!task->Cancelled && callback)
                callback(providers);
        } catch (...) {
        }
        // Must stay the last step on every path: it releases the destructor, which would otherwise
        // wait forever.
        task->Done.set_value();
    });
}

// Takes ownership and drops any earlier flow. It has to be called before OAuth, which throws
// without one.
void TAuthDataModule::SetOAuthFlow(std::unique_ptr<IOAuthFlow> flow)
{
    FOAuthFlow = std::move(flow);
}

// Starts a sign-in through the flow; completeOAuth finishes it when the flow reports back. An
// unsupported provider or a missing flow throws before anything is changed, and the callback is
// not called then.
void TAuthDataModule::OAuth(const TProvider &AProvider, std::function<void(bool)> ACallback)
{
    if (AProvider.Id != QLatin1String("google"))
        throw std::invalid_argument("Unsupported sign-in provider: " + U8(AProvider.Id));
    if (!FOAuthFlow)
        throw std::logic_error("Google sign-in is not set up in this program");

    // The remembered user is wiped before the sign-in begins, so one that fails or is abandoned
    // leaves no earlier account in the registry.
    ClearCredentialsFromRegistry();
    // The provider is copied into the callback because the caller's reference may be gone when the
    // flow ends. The module itself is captured by pointer and must still exist then.
    FOAuthFlow->Authenticate(AProvider,
                             [this, AProvider, callback = std::move(ACallback)](bool ok) {
                                 completeOAuth(AProvider, ok, callback);
                             });
}

// Exchanges the tokens the flow obtained for a session of the service, then remembers the user. A
// failed flow skips the request and goes straight to the callback with false.
void TAuthDataModule::completeOAuth(const TProvider &provider, bool flowSucceeded,
                                    const std::function<void(bool)> &callback)
{
    bool success = false;
    if (flowSucceeded && FOAuthFlow) {
        ordered_json token;
        token["client_id"] = U8(FOAuthFlow->ClientId());
        token["access_token"] = U8(FOAuthFlow->AccessToken());
        token["id_token"] = U8(FOAuthFlow->IdToken());
        ordered_json body;
        body["provider"] = U8(provider.Id);
        body["process"] = "login";
        body["token"] = std::move(token);
        try {
            const THttpAnswer answer = IdHTTP->PostJson(ProviderTokenPath, Dump(body));
            success = answer.IsSuccess();
            if (success) {
                const json reply = ParseAnswer(answer);
                const json *user = UserOf(reply);
                // Readers of the remembered UserID (job lists, approvals) expect the account's
                // own id; the client id stands in only when the service does not give one.
                TUserCredentials credentials;
                credentials.UserID = user ? Text(*user, "id") : QString();
                if (credentials.UserID.isEmpty())
                    credentials.UserID = FOAuthFlow->ClientId();
                // The flow's address comes first; the one in the answer fills in when the flow has
                // none.
                credentials.Email = FOAuthFlow->GetUserEmail();
                if (credentials.Email.isEmpty() && user)
                    credentials.Email = Text(*user, "email");
                // The session becomes the one ChangePassword uses; an answer without a token
                // leaves the previous one in place.
                SessionTokenOf(reply, FSessionToken);
                SaveCredentialsToRegistry(credentials);
            }
        } catch (const EAuthCommunication &) {
            success = false;
        }
    }
    // Called after the registry is written, so on success the receiver can already load the
    // remembered user.
    if (callback)
        callback(success);
}

// Reads the remembered user into FUser and returns it. FUser is reset first, so a key that cannot
// be opened gives empty credentials instead of those of an earlier login.
TUserCredentials TAuthDataModule::LoadCredentialsFromRegistry()
{
    FUser = TUserCredentials();
    platform::registry::TRegistry registry(platform::registry::HKEY_CURRENT_USER);
    if (registry.OpenKeyReadOnly(QString::fromLatin1(LoginKey))) {
        FUser.UserID = registry.ReadString(QStringLiteral("UserID"));
        FUser.Email = registry.ReadString(QStringLiteral("UserName"));
        const QString stored = registry.ReadString(QStringLiteral("Password"));
        // An empty value means no password was remembered, and there is nothing to decrypt.
        if (!stored.isEmpty())
            FUser.Password = framework::Decrypt(stored, framework::CipherPassphrase());
        // The choice to remember is not stored by itself; it is derived from whether a password
        // came back.
        FUser.RememberPassword = !FUser.Password.isEmpty();
    }
    return FUser;
}

// Writes all three values each time and throws ERegistryException when the key cannot be opened.
void TAuthDataModule::SaveCredentialsToRegistry(const TUserCredentials &Credentials)
{
    platform::registry::TRegistry registry(platform::registry::HKEY_CURRENT_USER);
    if (!registry.OpenKey(QString::fromLatin1(LoginKey), true))
        throw platform::registry::ERegistryException(std::string("Cannot open the registry key ")
                                                     + LoginKey);
    registry.WriteString(QStringLiteral("UserID"), Credentials.UserID);
    registry.WriteString(QStringLiteral("UserName"), Credentials.Email);
    // Without RememberPassword an empty text is written, which also overwrites a password stored
    // earlier. Skipping the write would leave the old one in place.
    registry.WriteString(QStringLiteral("Password"),
                         Credentials.RememberPassword ? framework::Encrypt(
                             Credentials.Password, framework::CipherPassphrase())
                                                      : QString());
}

// Overwrites the stored user with empty credentials; the key and its value names are not deleted.
void TAuthDataModule::ClearCredentialsFromRegistry()
{
    SaveCredentialsToRegistry(TUserCredentials());
}

} // namespace oauth
