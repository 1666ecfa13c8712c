/*
 * Drives the account module and its HTTP client against a fake account service, and against
 * addresses where nothing answers. A module built without an address reads it from the temporary
 * config.ini, while tests that need another one pass it in. A module keeps its session from call
 * to call: a password change needs an earlier sign-in and a reset needs an earlier request, so
 * whether a test shares one module or builds a new one is part of what it checks. The TLS tests
 * start their own fake with a certificate made on the spot.
 */
#include "FakeAccountService.h"

#include "core/oauth/AuthDataModule.h"
#include "core/oauth/AuthHttpClient.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/IniFile.h"
#include "framework/Utils/URotinasTessamo.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace oauth;

namespace {

// Also used by the registry test, which encrypts the password itself and compares the result with
// what was stored.
const char *const kPassphrase = "frase de prueba";

// Registry hive, cipher passphrase and config.ini of each test live in a fresh temp folder.
class AuthTest : public ::testing::Test
{
protected:
    // Environment variables belong to the whole process, so they are set or cleared again before
    // each test; a certificate setting left behind by another test would otherwise still apply.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("OSTRIVO_REGISTRY_HKCU", tmp.filePath("hkcu").toUtf8());
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", kPassphrase);
        qunsetenv("OSTRIVO_AUTH_CA_FILE");
        // The file has to be chosen before the address is set, so that the address goes into the
        // temporary config.ini.
        framework::TConfigManager::SetConfigFilePath(tmp.filePath("config.ini"));
        framework::TConfigManager::SetAuthUrl(fake.BaseUrl());
    }

    // Every byte written under the registry folder, to look for secrets in the clear.
    QByteArray HiveBytes() const
    {
        QByteArray all;
        // Subfolders are searched too, so the check does not depend on how the hive lays out its
        // keys on disk.
        QDirIterator it(tmp.filePath("hkcu"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    QTemporaryDir tmp;
    FakeAccountService fake;
};

// A port nothing listens on.
QString DeadUrl()
{
    // Loopback normally refuses such a connection at once, so the tests do not have to sit through
    // a timeout.
    return QStringLiteral("http://127.0.0.1:1/");
}

TEST_F(AuthTest, BaseAddressComesFromConfigIni)
{
    // No address is passed to the constructor, so it can come just from the file written in SetUp.
    TAuthDataModule auth;
    EXPECT_EQ(auth.AuthUrl(), fake.BaseUrl());
}

TEST_F(AuthTest, LoginAnswersByTheServiceErrors)
{
    struct Case
    {
        const char *email;
        const char *password;
        TLoginResult expected;
    };
    // A wrong password and an unknown account give the same result, so a caller cannot tell which
    // of the two was wrong.
    const Case cases[] = {
        {"", "Ana-Secreta-1", lrMissingEmail},
        {"ana@example.com", "", lrMissingPassword},
        {"not-an-email", "x", lrInvalidEmailFormat},
        {"ana@example.com", "wrong", lrInvalidCredentials},
        {"nobody@example.com", "Ana-Secreta-1", lrInvalidCredentials},
        {"locked@example.com", "x", lrServerError}, // 401 with an unknown error code
        {"mute@example.com", "x", lrUnknownError}, // 401 without a body
        {"down@example.com", "x", lrUnknownError}, // 500 with an HTML page
        {"nometa@example.com", "x", lrUnknownError}, // 200 without a session token
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        // A new module for each row, so that no session from an earlier row can influence the
        // result.
        TAuthDataModule auth;
        TUserCredentials credentials {QString(), c.email, c.password, false};
        // Starts out filled to show that a failed Login clears the caller's token and does not
        // leave the old one standing.
        QString token = QStringLiteral("stale");
        EXPECT_EQ(auth.Login(credentials, token), c.expected);
        EXPECT_TRUE(token.isEmpty());
    }
}

TEST_F(AuthTest, LoginFillsTheAccountAndGivesALiveToken)
{
    // The address is typed with capitals on purpose. Login writes the account's id and e-mail back
    // into the credentials passed in, and keeps a copy as the current user together with the
    // remember flag.
    TAuthDataModule auth;
    TUserCredentials credentials {QString(), QStringLiteral("ANA@example.com"),
                                  QStringLiteral("Ana-Secreta-1"), true};
    QString token;
    ASSERT_EQ(auth.Login(credentials, token), lrSuccess);
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(credentials.UserID, "1");
    EXPECT_EQ(credentials.Email, "ana@example.com"); // as the service spells it
    EXPECT_EQ(auth.CurrentUser().UserID, "1");
    EXPECT_TRUE(auth.CurrentUser().RememberPassword);

    TUserCredentials checked;
    // A second module without a session of its own: the token alone has to be enough.
    EXPECT_TRUE(TAuthDataModule().ValidateSessionToken(token, checked));
    EXPECT_EQ(checked.UserID, "1");
}

TEST_F(AuthTest, FailedLoginForgetsThePreviousSession)
{
    TAuthDataModule auth;
    TUserCredentials ana {QString(), QStringLiteral("ana@example.com"),
                          QStringLiteral("Ana-Secreta-1"), false};
    QString token;
    ASSERT_EQ(auth.Login(ana, token), lrSuccess);
    // Same module as the successful sign-in. If its session survived this failure, the password
    // change below would carry the right current password and go through.
    TUserCredentials wrong {QString(), QStringLiteral("ana@example.com"), QStringLiteral("bad"),
                            false};
    ASSERT_EQ(auth.Login(wrong, token), lrInvalidCredentials);

    QString message;
    EXPECT_FALSE(auth.ChangePassword(QStringLiteral("Ana-Secreta-1"),
                                     QStringLiteral("Otra-Clave-99"), message));
    EXPECT_EQ(message, "Sesión expirada. Iniciá sesión nuevamente.");
}

TEST_F(AuthTest, ValidateSessionToken)
{
    struct Case
    {
        const char *token;
        bool live;
        const char *userId;
        const char *email;
    };
    // The last token contains a line break; put unchanged into a request header, it would start a
    // header line of its own. It has to be refused like an unknown token.
    const Case cases[] = {
        {"session-ana", true, "1", "ana@example.com"},
        {"session-no-email", true, "4", "dario@example.com"}, // e-mail from "methods"
        {"session-half", false, "", ""}, // 200 but not authenticated
        {"no-such-session", false, "", ""},
        {"", false, "", ""},
        {"session-ana\r\nX-Injected: 1", false, "", ""},
    };
    TAuthDataModule auth;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        // The fields start out filled, so a refused token has to blank the id and e-mail, not just
        // leave them alone. The password is emptied even when the token is live, as the service
        // does not give it back.
        TUserCredentials credentials {QStringLiteral("old"), QStringLiteral("old@example.com"),
                                      QStringLiteral("pw"), true};
        EXPECT_EQ(auth.ValidateSessionToken(QString::fromUtf8(c.token), credentials), c.live);
        EXPECT_EQ(credentials.UserID, c.userId);
        EXPECT_EQ(credentials.Email, c.email);
        EXPECT_TRUE(credentials.Password.isEmpty());
    }
}

TEST_F(AuthTest, Registration)
{
    struct Case
    {
        const char *email;
        const char *password;
        TRegistrationResult expected;
    };
    // The rows depend on their order: the first creates the account that the second finds taken.
    // The refused passwords each break one rule: "password" has 8 characters, which is long
    // enough, so it fails for being common, and the 11 digits fail for being digits.
    const Case cases[] = {
        {"nuevo@example.com", "Una-Clave-Larga", rrSucess},
        {"nuevo@example.com", "Una-Clave-Larga", rrUserAlreadyExists}, // now taken
        {"sin-arroba", "Una-Clave-Larga", rrInvalidEmailFormat},
        {"otro@example.com", "corta", rrPasswordTooShort},
        {"otro@example.com", "password", rrPasswordTooCommon},
        {"otro@example.com", "98765432109", rrPasswordEntirelyNumeric},
    };
    TAuthDataModule auth;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.email) + " " + c.password);
        QString token;
        EXPECT_EQ(auth.Registration(c.email, c.password, token), c.expected);
        // A token is given exactly when the account was created.
        EXPECT_EQ(token.isEmpty(), c.expected != rrSucess);
    }
    // Signing in proves that the service kept the new account with this password.
    TUserCredentials created {QString(), QStringLiteral("nuevo@example.com"),
                              QStringLiteral("Una-Clave-Larga"), false};
    QString token;
    EXPECT_EQ(auth.Login(created, token), lrSuccess);
}

TEST_F(AuthTest, RequestPasswordResetCode)
{
    struct Case
    {
        const char *email;
        bool ok;
        const char *message;
    };
    // An address of nothing but spaces counts as missing, not as malformed.
    const Case cases[] = {
        {"", false, "El correo electrónico es obligatorio."},
        {"   ", false, "El correo electrónico es obligatorio."},
        {"sin-arroba", false, "El correo electrónico no es válido."},
        {"carla@example.com", true,
         "Vas a recibir un código por correo. Verificá tu bandeja de entrada."},
    };
    TAuthDataModule auth;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        QString message;
        EXPECT_EQ(auth.RequestPasswordResetCode(c.email, message), c.ok);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST_F(AuthTest, ResetPasswordWithTheMailedCode)
{
    TAuthDataModule auth;
    QString message;
    // A blank code is turned down with the module's own text; the next call has a code and gets as
    // far as the service.
    EXPECT_FALSE(auth.ResetPassword(QStringLiteral(" "), QStringLiteral("Nueva-Clave-3"), message));
    EXPECT_EQ(message, "O código e a nova senha são obrigatórios.");

    // No reset pending for this instance's session: the service's own text is passed on.
    EXPECT_FALSE(
        auth.ResetPassword(QStringLiteral("ABCD1234"), QStringLiteral("Nueva-Clave-3"), message));
    EXPECT_EQ(message, "No password reset is pending.");

    ASSERT_TRUE(auth.RequestPasswordResetCode(QStringLiteral("carla@example.com"), message));
    // Neither a wrong code nor a password that is too short ends the pending reset. The same
    // module then succeeds with the same code, without asking for a new one.
    EXPECT_FALSE(
        auth.ResetPassword(QStringLiteral("WRONG"), QStringLiteral("Nueva-Clave-3"), message));
    EXPECT_EQ(message, "El código ingresado es inválido o ha expirado.");
    EXPECT_FALSE(auth.ResetPassword(QStringLiteral("ABCD1234"), QStringLiteral("corta"), message));
    EXPECT_EQ(message, "This password is too short. It must contain at least 8 characters.");

    EXPECT_TRUE(
        auth.ResetPassword(QStringLiteral("ABCD1234"), QStringLiteral("Nueva-Clave-3"), message));
    EXPECT_EQ(message, "Contraseña restablecida con éxito.");

    // The reset reported success; signing in shows that the new password really took effect.
    TUserCredentials carla {QString(), QStringLiteral("carla@example.com"),
                            QStringLiteral("Nueva-Clave-3"), false};
    QString token;
    EXPECT_EQ(auth.Login(carla, token), lrSuccess);
}

TEST_F(AuthTest, ChangePassword)
{
    TAuthDataModule auth;
    QString message;
    // Nobody has signed in on this module yet, so the right current password does not help.
    EXPECT_FALSE(auth.ChangePassword(QStringLiteral("Bruno-Clave-2"),
                                     QStringLiteral("Nueva-Clave-2"), message));
    EXPECT_EQ(message, "Sesión expirada. Iniciá sesión nuevamente.");

    TUserCredentials bruno {QString(), QStringLiteral("bruno@example.com"),
                            QStringLiteral("Bruno-Clave-2"), false};
    QString token;
    ASSERT_EQ(auth.Login(bruno, token), lrSuccess);

    struct Case
    {
        const char *current;
        const char *next;
        const char *message;
    };
    // These rows share one signed-in session. None of them may end it or change the password,
    // because the successful change after the loop relies on both.
    const Case refused[] = {
        {"  ", "Nueva-Clave-2", "La contraseña actual es obligatoria."},
        {"Bruno-Clave-2", "", "La nueva contraseña es obligatoria."},
        {"equivocada", "Nueva-Clave-2", "La contraseña actual es incorrecta."},
        {"Bruno-Clave-2", "corta", "La nueva contraseña es demasiado corta."},
        {"Bruno-Clave-2", "password", "La nueva contraseña es demasiado común."},
        {"Bruno-Clave-2", "98765432109", "La nueva contraseña no puede ser solo números."},
        {"Bruno-Clave-2", "Bruno-Clave-2", "Las contraseñas no coinciden."},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.next);
        EXPECT_FALSE(auth.ChangePassword(c.current, c.next, message));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }

    EXPECT_TRUE(auth.ChangePassword(QStringLiteral("Bruno-Clave-2"),
                                    QStringLiteral("Nueva-Clave-2"), message));
    EXPECT_EQ(message, "Contraseña cambiada con éxito.");
    // bruno still holds the old password here, which must no longer work; the new one must.
    EXPECT_EQ(auth.Login(bruno, token), lrInvalidCredentials);
    bruno.Password = QStringLiteral("Nueva-Clave-2");
    EXPECT_EQ(auth.Login(bruno, token), lrSuccess);
}

TEST_F(AuthTest, ChangePasswordOnASessionThatIsNotSignedIn)
{
    // A reset request leaves a pending (not signed-in) session; the service answers 401
    // without an error list.
    TAuthDataModule auth;
    QString message;
    ASSERT_TRUE(auth.RequestPasswordResetCode(QStringLiteral("carla@example.com"), message));
    EXPECT_FALSE(auth.ChangePassword(QStringLiteral("Carla-Clave-3"),
                                     QStringLiteral("Nueva-Clave-3"), message));
    // The module does hold a session here, so the answer is not the "Sesión expirada" text given
    // when there is none. Without an error list to translate, the general text is used.
    EXPECT_EQ(message, "Error desconocido al cambiar la contraseña.");
}

// Turns the callback of ListProviders into a plain return value. It waits at most 30 seconds and
// then throws, so a callback that never comes fails the test and does not hang it.
std::vector<TProvider> ListProvidersOf(const QString &url)
{
    // The promise is declared before the module so that it is destroyed after it. The callback
    // refers to the promise, and on a timeout the module's destructor still has to wait for the
    // task.
    std::promise<std::vector<TProvider>> listed;
    auto future = listed.get_future();
    TAuthDataModule auth(url);
    auth.ListProviders([&listed](const std::vector<TProvider> &p) { listed.set_value(p); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        throw std::runtime_error("the provider list never arrived");
    return future.get();
}

TEST_F(AuthTest, ListProviders)
{
    const auto providers = ListProvidersOf(fake.BaseUrl());
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].Id, "google");
    EXPECT_EQ(providers[0].ClientId, "fake-google-client.apps.example");
    EXPECT_EQ(providers[0].Flows, QStringList({"provider_redirect", "provider_token"}));

    // Unreachable: the callback still runs, with nothing in it.
    EXPECT_TRUE(ListProvidersOf(DeadUrl()).empty());
}

TEST_F(AuthTest, DestroyingTheModuleWaitsForTheProviderTask)
{
    // Lives outside the inner block because the callback may still run while the module is being
    // destroyed.
    std::atomic<int> calls {0};
    {
        TAuthDataModule auth;
        auth.ListProviders([&calls](const std::vector<TProvider> &) { ++calls; });
    }
    // The task finished (or was cancelled) before the module went away; nothing runs later.
    const int seen = calls;
    // Zero is allowed, since the task may be cancelled before it calls back; more than one call is
    // not.
    EXPECT_LE(seen, 1);
    // Gives a callback that outlived the module time to show itself before the count is compared
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, seen);
}

TEST_F(AuthTest, RememberedCredentialsRoundTrip)
{
    TAuthDataModule auth;
    // Loading before anything was saved gives empty credentials and does not fail.
    EXPECT_TRUE(auth.LoadCredentialsFromRegistry().Email.isEmpty()); // no key yet

    const TUserCredentials saved {QStringLiteral("1"), QStringLiteral("ana@example.com"),
                                  QStringLiteral("Ana-Secreta-1"), true};
    auth.SaveCredentialsToRegistry(saved);

    // Reads the stored values directly, past the module, so that saving and loading cannot hide
    // the same mistake from each other.
    platform::registry::TRegistry registry(platform::registry::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly(QString::fromLatin1(TAuthDataModule::LoginKey)));
    EXPECT_EQ(registry.ReadString("UserID"), "1");
    EXPECT_EQ(registry.ReadString("UserName"), "ana@example.com");
    // Comparing encrypted texts works because the same password and passphrase give the same
    // result each time.
    EXPECT_EQ(registry.ReadString("Password"),
              framework::Encrypt(saved.Password, QString::fromLatin1(kPassphrase)));
    EXPECT_FALSE(HiveBytes().contains("Ana-Secreta-1"));

    // A new module has nothing in memory, so these values have to come from the registry.
    const TUserCredentials loaded = TAuthDataModule().LoadCredentialsFromRegistry();
    EXPECT_EQ(loaded.UserID, "1");
    EXPECT_EQ(loaded.Email, "ana@example.com");
    EXPECT_EQ(loaded.Password, "Ana-Secreta-1");
    EXPECT_TRUE(loaded.RememberPassword);

    // Not remembered: the stored password is empty, and so is the loaded one.
    auth.SaveCredentialsToRegistry({saved.UserID, saved.Email, saved.Password, false});
    // The key was opened before the second save and still has to show the new value.
    EXPECT_EQ(registry.ReadString("Password"), "");
    const TUserCredentials forgotten = auth.LoadCredentialsFromRegistry();
    EXPECT_EQ(forgotten.Email, "ana@example.com");
    EXPECT_TRUE(forgotten.Password.isEmpty());
    EXPECT_FALSE(forgotten.RememberPassword);
    // No Login ran on this module; saving and loading the credentials is what filled in the
    // current user.
    EXPECT_EQ(auth.CurrentUser().Email, "ana@example.com");

    // Clearing also removes the id and e-mail, which a save without the remember flag keeps.
    auth.ClearCredentialsFromRegistry();
    const TUserCredentials cleared = auth.LoadCredentialsFromRegistry();
    EXPECT_TRUE(cleared.UserID.isEmpty());
    EXPECT_TRUE(cleared.Email.isEmpty());
    EXPECT_FALSE(cleared.RememberPassword);
}

// The browser half of a Google sign-in, scripted.
class ScriptedFlow : public IOAuthFlow
{
public:
    ScriptedFlow(bool succeed, QString accessToken) : m_succeed(succeed), m_access(accessToken) { }
    // Reports the outcome at once, before returning, and ignores the provider. That is why the
    // test can look at the result straight after calling OAuth.
    void Authenticate(const TProvider &, std::function<void(bool)> done) override
    {
        done(m_succeed);
    }
    QString ClientId() const override { return QStringLiteral("fake-google-client.apps.example"); }
    QString AccessToken() const override { return m_access; }
    QString IdToken() const override { return QStringLiteral("id-token"); }
    // The fake's account for this address has the id 7, which the test expects to find remembered.
    QString GetUserEmail() override { return QStringLiteral("gina@gmail.example"); }

private:
    bool m_succeed;
    QString m_access;
};

TEST_F(AuthTest, GoogleSignIn)
{
    struct Case
    {
        const char *name;
        bool flowSucceeds;
        const char *accessToken;
        bool expected;
    };
    // The last row passes the browser step but carries a token the service does not accept, so
    // success in the browser alone must not count as a sign-in.
    const Case cases[] = {
        {"accepted", true, "google-access-ok", true},
        {"browser flow failed", false, "google-access-ok", false},
        {"token refused by the service", true, "forged", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAuthDataModule auth;
        // Another account is stored first, so that the test can see it being cleared even when the
        // sign-in fails.
        auth.SaveCredentialsToRegistry({QStringLiteral("1"), QStringLiteral("ana@example.com"),
                                        QStringLiteral("Ana-Secreta-1"), true});
        auth.SetOAuthFlow(std::make_unique<ScriptedFlow>(c.flowSucceeds, c.accessToken));
        // Empty until the callback runs, which tells "never called" apart from "called with
        // false".
        std::optional<bool> result;
        auth.OAuth(TProvider::CreateGoogle(), [&result](bool ok) { result = ok; });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);

        // The remembered account is cleared first, then replaced on success.
        const TUserCredentials remembered = auth.LoadCredentialsFromRegistry();
        EXPECT_EQ(remembered.UserID, c.expected ? "7" : "");
        EXPECT_EQ(remembered.Email, c.expected ? "gina@gmail.example" : "");
        // This sign-in has no password to remember, and the one stored for the earlier account
        // must not be left behind.
        EXPECT_TRUE(remembered.Password.isEmpty());
    }
}

TEST_F(AuthTest, OnlyGoogleSignInIsSupported)
{
    TAuthDataModule auth;
    // The flow is scripted to succeed, so the exception can come just from the provider's id. It
    // is thrown to the caller; the callback is not used to report it.
    auth.SetOAuthFlow(std::make_unique<ScriptedFlow>(true, "google-access-ok"));
    TProvider other;
    other.Id = QStringLiteral("github");
    EXPECT_THROW(auth.OAuth(other, [](bool) {}), std::invalid_argument);
}

TEST_F(AuthTest, UnreachableService)
{
    // A dead port and a scheme that is not HTTP have to fail in the same way.
    for (const QString &url : {DeadUrl(), QStringLiteral("ftp://127.0.0.1/")}) {
        SCOPED_TRACE(url.toStdString());
        TAuthDataModule auth(url);
        TUserCredentials credentials {QString(), QStringLiteral("ana@example.com"),
                                      QStringLiteral("Ana-Secreta-1"), false};
        QString token;
        // Login throws when the service cannot be reached, because its result values describe
        // answers of the service. The calls after this block report the same trouble through their
        // return value and message, and an exception from them would fail the test.
        try {
            auth.Login(credentials, token);
            ADD_FAILURE() << "Login reached a dead address";
        } catch (const EAuthCommunication &e) {
            // The address goes to the log, never into the text an API answer may carry.
            EXPECT_EQ(std::string(e.what()).rfind("Could not reach the account service: ", 0), 0u)
                << e.what();
            // Neither the address nor the password may appear in the text.
            EXPECT_EQ(std::string(e.what()).find(url.toStdString()), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find("Ana-Secreta-1"), std::string::npos);
        }
        EXPECT_FALSE(auth.ValidateSessionToken(QStringLiteral("session-ana"), credentials));
        EXPECT_EQ(auth.Registration(QStringLiteral("x@example.com"),
                                    QStringLiteral("Una-Clave-Larga"), token),
                  rrCommunicationError);
        QString message;
        EXPECT_FALSE(auth.RequestPasswordResetCode(QStringLiteral("ana@example.com"), message));
        EXPECT_EQ(message, "Error de comunicación.");
        EXPECT_FALSE(auth.ResetPassword(QStringLiteral("ABCD1234"), QStringLiteral("Nueva-Clave-1"),
                                        message));
        EXPECT_EQ(message, "Erro de comunicação com o servidor.");
    }
}

TEST_F(AuthTest, ServiceGoneAfterSignIn)
{
    TAuthDataModule auth;
    TUserCredentials ana {QString(), QStringLiteral("ana@example.com"),
                          QStringLiteral("Ana-Secreta-1"), false};
    QString token;
    ASSERT_EQ(auth.Login(ana, token), lrSuccess);
    // Stopped after the sign-in, so the module still has its session. The password change passes
    // the session check and fails while talking to the service, which has its own text.
    fake.Stop();
    QString message;
    EXPECT_FALSE(auth.ChangePassword(QStringLiteral("Ana-Secreta-1"),
                                     QStringLiteral("Otra-Clave-99"), message));
    EXPECT_EQ(message, "Error de comunicación con el servidor.");
}

// A service behind TLS with a certificate this machine does not trust by default.
class AuthTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Without this setting the default trust applies, which does not include the certificate
        // made below.
        qunsetenv("OSTRIVO_AUTH_CA_FILE");
        cert = tmp.filePath("cert.pem");
        key = tmp.filePath("key.pem");
        QProcess openssl;
        // Needs the openssl program on the path. The certificate is self-signed and names the
        // loopback address as an alternative name, so that once trusted it also passes the host
        // check. -nodes leaves the key unencrypted, so the fake can load it without a prompt.
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                       "-out", cert});
        // Also false when the program could not be started, so it is checked before the exit code,
        // which means something just for a finished process.
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        // Created here and not as a plain member because it needs the certificate files, which do
        // not exist until openssl is done.
        fake = std::make_unique<FakeAccountService>(
            std::vector<std::string> {"--tls", cert.toStdString(), key.toStdString()}, true);
    }
    // Cleared afterwards too, so that the setting does not reach tests of other fixtures in the
    // same process.
    void TearDown() override { qunsetenv("OSTRIVO_AUTH_CA_FILE"); }

    // Builds the module within the call, after the test has chosen its certificate setting.
    TLoginResult LoginAna()
    {
        TAuthDataModule auth(fake->BaseUrl());
        TUserCredentials ana {QString(), QStringLiteral("ana@example.com"),
                              QStringLiteral("Ana-Secreta-1"), false};
        QString token;
        return auth.Login(ana, token);
    }

    QTemporaryDir tmp;
    QString cert;
    QString key;
    std::unique_ptr<FakeAccountService> fake;
};

TEST_F(AuthTlsTest, UntrustedCertificateIsRefused)
{
    try {
        LoginAna();
        ADD_FAILURE() << "signed in over an unverified connection";
    } catch (const EAuthCommunication &e) {
        // The text has to name the certificate check; a service that was simply down would raise
        // the same exception type.
        EXPECT_NE(std::string(e.what()).find("SSLServerVerification"), std::string::npos)
            << e.what();
    }
}

TEST_F(AuthTlsTest, TrustedAuthorityFromTheSetting)
{
    // A self-signed certificate is its own authority, so naming that same file as the trusted one
    // is enough.
    qputenv("OSTRIVO_AUTH_CA_FILE", cert.toUtf8());
    EXPECT_EQ(LoginAna(), lrSuccess);
}

} // namespace

namespace {

// Connections the fake has seen opened so far (the asking one included).
int FakeConnections(const FakeAccountService &fake)
{
    // This client opens a connection of its own, which the caller has to subtract from the count.
    httplib::Client client("127.0.0.1", fake.Port());
    auto res = client.Get("/_test/connections");
    // Without an answer the result is -1. The caller then arrives at -2, and its lower bound of 1
    // fails the test.
    return res ? std::atoi(res->body.c_str()) : -1;
}

} // namespace

TEST_F(AuthTest, TokenChecksShareABoundedSetOfKeptAliveConnections)
{
    // Every API call checks its token here; each check once opened a connection of its own.
    constexpr int kThreads = 16;
    // 1000 / 16 is 62 in whole numbers; one more makes 63, so the 16 threads run 1008 checks, at
    // least the thousand aimed for.
    constexpr int kChecksPerThread = 1000 / kThreads + 1;
    std::atomic<int> live {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The threads use the local counter by reference, so they have to be joined before the
        // test returns.
        threads.emplace_back([&] {
            for (int i = 0; i < kChecksPerThread; ++i) {
                TAuthDataModule auth; // a fresh module per check, as the API makes them
                TUserCredentials user;
                if (auth.ValidateSessionToken(QStringLiteral("session-ana"), user))
                    ++live;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Each check has to succeed, so sharing connections must not make one fail or get lost under
    // load.
    EXPECT_EQ(live, kThreads * kChecksPerThread);
    const int opened = FakeConnections(fake) - 1;
    std::printf("connections opened for %d token checks from %d threads: %d\n",
                kThreads * kChecksPerThread, kThreads, opened);
    // The lower bound shows that the fake really was asked. The upper one shows that the
    // connections are shared between modules: 1008 short-lived modules on 16 threads get by with
    // at most 8.
    EXPECT_GE(opened, 1);
    EXPECT_LE(opened, 8); // the pool's default size
}

TEST_F(AuthTest, PlainHttpIsForLoopbackOnlyUnlessTheSettingAllowsIt)
{
    // Loopback covers more than the usual address: the name localhost, another 127.x address and
    // the IPv6 form count as well.
    struct Case
    {
        const char *url;
        bool refusedAsInsecure;
    };
    // Ports nothing listens on: what matters is whether the address was even tried.
    const Case cases[] = {
        {"http://accounts.example.com/", true}, {"http://192.0.2.10:8080/api/", true},
        {"http://localhost:1/", false},         {"http://127.0.0.1:1/", false},
        {"http://127.8.9.10:1/", false},        {"http://[::1]:1/", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // Built outside the try block, so creating a client for a refused address must not throw;
        // the refusal comes with the first request.
        TAuthHttpClient client(QString::fromLatin1(c.url));
        try {
            client.Get("config");
            ADD_FAILURE() << "a dead address answered";
        } catch (const EAuthCommunication &e) {
            // Each row ends in the same exception type, so the word "unencrypted" in its text
            // tells a refusal from a connection that was tried and failed.
            EXPECT_EQ(std::string(e.what()).find("unencrypted") != std::string::npos,
                      c.refusedAsInsecure)
                << e.what();
        }
        // As long as the setting is off there is nothing to warn about, even for the remote
        // addresses, because those are refused.
        EXPECT_TRUE(TAuthHttpClient::InsecureAddressWarning(QString::fromLatin1(c.url)).isEmpty());
    }

    // Allowed explicitly: accepted, and said at start-up.
    framework::IniFile(tmp.filePath("config.ini"))
        .write(QStringLiteral("AUTH"), QStringLiteral("AllowInsecureUrl"), QStringLiteral("1"));
    // The setting was written straight to the file, so the client has to read it from there. The
    // warning then names the remote address, while an https address gets none.
    const QString remote = QStringLiteral("http://accounts.example.com/");
    EXPECT_TRUE(TAuthHttpClient::InsecureAddressWarning(remote).contains(remote));
    EXPECT_TRUE(TAuthHttpClient::InsecureAddressWarning(QStringLiteral("https://a.example.com/"))
                    .isEmpty());
}
