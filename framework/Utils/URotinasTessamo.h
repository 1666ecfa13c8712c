#pragma once

// The reversible cipher under which short secrets are stored (database passwords, the remembered
// sign-in password, packed digital IDs): AES-256-ECB, PKCS#7 padding, key = SHA-256 of the
// passphrase's Windows-1252 bytes, Base64 with CR LF after every 76 characters.
// Neither routine throws; any failure gives an empty text. Safe to call from several threads.

#include <QString>

namespace framework {

QString Encrypt(const QString &text, const QString &passphrase);
QString Decrypt(const QString &stored, const QString &passphrase);

} // namespace framework
