/*
 * Checks where the metadata login and the cipher passphrase come from: environment variables
 * first, then files in the settings folder that others may not read. The fixture points that
 * folder at a temporary one and clears the three variables before each test, because the
 * environment belongs to the whole process and a value set by one test would reach the next.
 * Failures are examined through the exception's text.
 */
#include "framework/Utils/InstallationSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace framework;

namespace {

class InstallationSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        for (const char *name :
             {"OSTRIVO_BI_USER", "OSTRIVO_BI_PASSWORD", "OSTRIVO_CIPHER_PASSPHRASE"})
            qunsetenv(name);
        ASSERT_TRUE(QDir().mkpath(home.path() + "/ostrivo"));
    }

    // Permissions are set explicitly after writing, so the result does not depend on the umask of
    // the run.
    QString writeSecret(const char *name, const QByteArray &content,
                        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = home.path() + "/ostrivo/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_TRUE(f.setPermissions(perms));
        return path;
    }

    // Without an exception it records a failure and returns an empty text, so the test continues.
    // An exception of another type passes through.
    template<typename F> std::string errorOf(F &&f)
    {
        try {
            f();
        } catch (const EInstallationSetting &e) {
            return e.what();
        }
        ADD_FAILURE() << "no EInstallationSetting";
        return {};
    }

    QTemporaryDir home;
};

TEST_F(InstallationSettingsTest, MetadataLoginFromEnvironment)
{
    qputenv("OSTRIVO_BI_PASSWORD", "pw-env");
    writeSecret("bi-login", "fileuser\nfilepw\n"); // not read when the environment has it
    TMetadataLogin login = MetadataLogin();
    // The file names another user, so "bi" shows that it is not consulted for the name either.
    EXPECT_EQ(login.UserName, "bi");
    EXPECT_EQ(login.Password, "pw-env");

    qputenv("OSTRIVO_BI_USER", "reporter");
    EXPECT_EQ(MetadataLogin().UserName, "reporter");
}

TEST_F(InstallationSettingsTest, MetadataLoginFromOwnerOnlyFile)
{
    // Line ends, including CR LF, are removed, but spaces around the password are kept as part of
    // it.
    writeSecret("bi-login", "fileuser\r\n pass with spaces \r\n");
    TMetadataLogin login = MetadataLogin();
    EXPECT_EQ(login.UserName, "fileuser");
    EXPECT_EQ(login.Password, " pass with spaces ");

    // The user variable also wins when the password comes from the file.
    qputenv("OSTRIVO_BI_USER", "override");
    EXPECT_EQ(MetadataLogin().UserName, "override");
}

TEST_F(InstallationSettingsTest, SecretFilesOthersCanReadAreRefused)
{
    // Read access for the group alone is enough for refusal. The message must name the file
    // without quoting its content.
    const QString login = writeSecret("bi-login", "u\ntopsecret\n",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    std::string msg = errorOf([] { MetadataLogin(); });
    EXPECT_NE(msg.find(login.toStdString()), std::string::npos) << msg;
    EXPECT_EQ(msg.find("topsecret"), std::string::npos) << msg;

    const QString phrase = writeSecret("cipher-passphrase", "abcdefg-hijklmn\n",
                                       QFile::ReadOwner | QFile::ReadOther);
    msg = errorOf([] { CipherPassphrase(); });
    EXPECT_NE(msg.find(phrase.toStdString()), std::string::npos) << msg;
    EXPECT_EQ(msg.find("abcdefg"), std::string::npos) << msg;
}

TEST_F(InstallationSettingsTest, MissingSettingsSayWhatIsMissing)
{
    std::string msg = errorOf([] { MetadataLogin(); });
    EXPECT_NE(msg.find("OSTRIVO_BI_PASSWORD"), std::string::npos) << msg;
    EXPECT_NE(msg.find("/ostrivo/bi-login"), std::string::npos) << msg;

    writeSecret("bi-login", "only-a-user\n");
    msg = errorOf([] { MetadataLogin(); });
    EXPECT_NE(msg.find("second line"), std::string::npos) << msg;

    msg = errorOf([] { CipherPassphrase(); });
    EXPECT_NE(msg.find("OSTRIVO_CIPHER_PASSPHRASE"), std::string::npos) << msg;
    EXPECT_NE(msg.find("/ostrivo/cipher-passphrase"), std::string::npos) << msg;

    // A lone line break counts as an empty passphrase, not as a missing file.
    writeSecret("cipher-passphrase", "\n");
    msg = errorOf([] { CipherPassphrase(); });
    EXPECT_NE(msg.find("empty"), std::string::npos) << msg;
}

TEST_F(InstallationSettingsTest, CipherPassphraseSources)
{
    writeSecret("cipher-passphrase", "abcdefg-hijklmn\n");
    EXPECT_EQ(CipherPassphrase(), "abcdefg-hijklmn");
    // The file is still there, so the changed answer shows that the variable has priority and is
    // looked up on each call.
    qputenv("OSTRIVO_CIPHER_PASSPHRASE", "zyxwvut-srqponm");
    EXPECT_EQ(CipherPassphrase(), "zyxwvut-srqponm");
}

TEST_F(InstallationSettingsTest, SettingsFolderFallsBackToHome)
{
    EXPECT_EQ(SettingsFolder(), home.path() + "/ostrivo");
    // Nothing restores this variable here; the next SetUp sets it again.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFolder(), QDir::homePath() + "/.config/ostrivo");
}

} // namespace
