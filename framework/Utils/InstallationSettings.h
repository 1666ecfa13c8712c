#pragma once

// The installation's secret settings. They come from the environment or from a file under
// $XDG_CONFIG_HOME/ostrivo/ (default ~/.config/ostrivo/) that only its owner may read.
// Values never appear in messages or logs.

#include <QString>

#include <stdexcept>

namespace framework {

// A secret setting is missing, unreadable or readable by others than its owner.
class EInstallationSetting : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TMetadataLogin
{
    QString UserName;
    QString Password;
};

// The metadata database's login: OSTRIVO_BI_USER (default "bi") and OSTRIVO_BI_PASSWORD, else
// the file "bi-login" (line 1 user, line 2 password). Throws EInstallationSetting.
TMetadataLogin MetadataLogin();

// The stored-password cipher's passphrase: OSTRIVO_CIPHER_PASSPHRASE, else the file
// "cipher-passphrase" (its first line). Throws EInstallationSetting.
QString CipherPassphrase();

// The folder holding the secret files: $XDG_CONFIG_HOME/ostrivo or ~/.config/ostrivo.
QString SettingsFolder();

} // namespace framework
