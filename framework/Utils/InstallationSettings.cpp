/*
 * Looks up login and passphrase secrets, trying the environment first and a file in the settings
 * folder second. Both lookups build their path from SettingsFolder and read through
 * readSecretFile, which checks the permission bits before it opens the file. An absent file comes
 * back as nullopt, so each caller can throw a message telling the user what to set. Nothing is
 * cached: each call reads the environment again, and the file when it is needed.
 */
#include "framework/Utils/InstallationSettings.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <optional>

#include <sys/stat.h>

namespace framework {

namespace {

QString envValue(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return {};
    return qEnvironmentVariable(name);
}

// The lines of an owner-only secret file, or nothing when the file does not exist.
std::optional<QStringList> readSecretFile(const QString &path)
{
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt;
    // Any group or other bit refuses the file: mode 0640 leaves 040 after the mask and throws,
    // 0600 leaves 0 and passes.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw EInstallationSetting(
            ("The settings file " + path
             + " can be read or changed by other users; make it accessible by its owner only "
               "(chmod 600)")
                .toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInstallationSetting(("The settings file " + path + " cannot be read").toStdString());
    QString text = QString::fromUtf8(f.readAll());
    // Drops one final line feed, so "bi\n" counts as one line and MetadataLogin reports the
    // missing password instead of taking an empty second line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

} // namespace

QString SettingsFolder()
{
    QString base = envValue("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/ostrivo");
}

TMetadataLogin MetadataLogin()
{
    TMetadataLogin login;
    login.UserName = envValue("OSTRIVO_BI_USER");
    // Tests for set, not for non-empty: an empty variable is taken as the password and the file is
    // not read.
    if (qEnvironmentVariableIsSet("OSTRIVO_BI_PASSWORD")) {
        login.Password = envValue("OSTRIVO_BI_PASSWORD");
        if (login.UserName.isEmpty())
            login.UserName = QStringLiteral("bi");
        return login;
    }

    const QString path = SettingsFolder() + QStringLiteral("/bi-login");
    const auto lines = readSecretFile(path);
    if (!lines)
        throw EInstallationSetting(
            ("The metadata database password is not set: set OSTRIVO_BI_PASSWORD or write the "
             "file "
             + path + " (user on line 1, password on line 2, readable by its owner only)")
                .toStdString());
    if (lines->size() < 2)
        throw EInstallationSetting(
            ("The settings file " + path + " lacks the password on its second line").toStdString());
    if (login.UserName.isEmpty())
        login.UserName = lines->at(0).trimmed();
    if (login.UserName.isEmpty())
        login.UserName = QStringLiteral("bi");
    // Not trimmed, unlike the user name, because blanks can belong to a password.
    login.Password = lines->at(1);
    return login;
}

QString CipherPassphrase()
{
    QString value = envValue("OSTRIVO_CIPHER_PASSPHRASE");
    const QString path = SettingsFolder() + QStringLiteral("/cipher-passphrase");
    // Here an empty variable counts as unset and falls through to the file.
    if (value.isEmpty()) {
        const auto lines = readSecretFile(path);
        if (!lines)
            throw EInstallationSetting(
                ("The cipher passphrase is not set: set OSTRIVO_CIPHER_PASSPHRASE or write the "
                 "file "
                 + path + " (readable by its owner only)")
                    .toStdString());
        value = lines->value(0);
    }
    if (value.isEmpty())
        throw EInstallationSetting(
            ("The cipher passphrase is empty: set OSTRIVO_CIPHER_PASSPHRASE or write it on the "
             "first line of "
             + path)
                .toStdString());
    return value;
}

} // namespace framework
