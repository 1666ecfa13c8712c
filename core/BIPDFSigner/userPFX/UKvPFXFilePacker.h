#pragma once

// The stored package of a digital ID: the PKCS #12 bytes (Base64) and the password, each under
// the stored-password cipher, held by a TKvPFXFileData object written in the object text form
// ("object TKvPFXFileData" ... "end", CR LF lines), that text as UTF-8 in Base64.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace bipdfsigner {

class EPFXPackageError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct TKvPFXFileData
{
    QString PFXData;
    QString PFXPwd;
    bool HasPwd = false;
};

// The object text form of a TKvPFXFileData: long strings are split into continuation pieces of
// 64 characters; control characters are written as #n outside the quotes.
QString WritePFXFileDataText(const TKvPFXFileData &data);
// Reads that form (any piece lengths, "+" continuations, #n characters, doubled quotes). Throws
// EPFXPackageError naming what it could not read.
TKvPFXFileData ReadPFXFileDataText(const QString &text);

class TKvPFXFilePacker
{
public:
    // The package of the file's bytes, and of the password only when AStorePwd. The
    // passphrase is the installation's (framework::CipherPassphrase) unless one is given.
    QString PackFile(const QString &APfxFileName, const QString &APassword, bool AStorePwd) const;
    QString PackData(const QByteArray &pfx, const QString &APassword, bool AStorePwd) const;
    // Restores a package into memory: the ID's bytes never touch the disk.
    void RestoreFromPacked(const QString &AData);

    const QByteArray &RestoredData() const { return m_restoredData; }
    // No file is written: the restored ID stays in memory.
    QString RestoredFileName() const { return FRestoredFileName; }
    const QString &RestoredPwd() const { return FRestoredPwd; }
    bool HasPwd() const { return FHasPwd; }

    void setPassphrase(QString passphrase) { m_passphrase = std::move(passphrase); }

private:
    QString passphrase() const;

    QString FRestoredFileName;
    QString FRestoredPwd;
    bool FHasPwd = false;
    QByteArray m_restoredData;
    QString m_passphrase;
};

} // namespace bipdfsigner
