#pragma once

// One digital ID (a PKCS #12 file and its password) and what is done with it: the certificate's
// description and validity, the stored package, and the signature added to a PDF file. PKCS #12
// files of older tools (RC2/3DES) open through OpenSSL's legacy provider.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace bipdfsigner {

class TKvPFXFilePacker;

// The signer's own errors, with their texts exactly as given.
class EPDFSignerError : public std::runtime_error
{
public:
    explicit EPDFSignerError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The certificate's names and validity. Times are UTC, as the certificate holds them.
class TKvX509CertificateInfo
{
public:
    // From a DER certificate; throws EPDFSignerError when it does not parse.
    static TKvX509CertificateInfo FromDer(const QByteArray &der,
                                          const QDateTime &now = QDateTime::currentDateTimeUtc());

    const QString &AsuntoSimples() const { return m_asuntoSimples; }
    const QString &EmisorSimples() const { return m_emisorSimples; }
    const QString &AsuntoEmail() const { return m_asuntoEmail; }
    const QString &AsuntoFull() const { return m_asuntoFull; }
    const QString &EmisorFull() const { return m_emisorFull; }
    const QString &TipoCertificado() const { return m_tipoCertificado; }
    const QDateTime &FechaValidoDesde() const { return m_desde; }
    const QDateTime &FechaValidoHasta() const { return m_hasta; }
    bool FechaValidoResult() const { return m_valido; }

private:
    QString m_asuntoSimples, m_emisorSimples, m_asuntoEmail, m_asuntoFull, m_emisorFull,
        m_tipoCertificado;
    QDateTime m_desde, m_hasta;
    bool m_valido = false;
};

class TKvPDFSigner
{
public:
    ~TKvPDFSigner();

    // True when the file and password open a certificate with its private key.
    static bool IsPFXCertValid(const QString &APfxFileName, const QString &APfxPwd);
    static std::unique_ptr<TKvPDFSigner> NewSignerFromPFXFile(const QString &APfxFileName,
                                                              const QString &APassword);
    // A signer on the ID a package holds; the restored file stays in memory.
    static std::unique_ptr<TKvPDFSigner> NewSignerFromPacked(const QString &APackedPFXData);

    void SetPassword(const QString &APassword);
    bool HasPwd() const { return FHasPwd; }
    QString GetPackedPFXData(bool AStorePwd) const;

    // Cached after the first call. Throws EPDFSignerError "Certificado o su contraseña no es
    // correcta." when the ID does not open.
    const TKvX509CertificateInfo &GetX509CertificateInfo();
    const TKvX509CertificateInfo &CertficateInfo() { return GetX509CertificateInfo(); }
    // The information; outside the validity period: EPDFSignerError with both dates.
    const TKvX509CertificateInfo &FullValidateWithThrowExceptions();

    // Signs APDFIn (opened with AOwnerPassword) into APDFOut: field "eFirma1" on the last page.
    // A failure leaves no output file. Answers True.
    bool AddSignature(const QString &APDFIn, const QString &AOwnerPassword, const QString &APDFOut,
                      const QString &AReason, const QString &ALocation,
                      const QString &AContactInfo);

    // Test seam: the validity check's clock.
    void setClock(QDateTime now) { m_now = std::move(now); }

private:
    TKvPDFSigner();
    QByteArray pfxBytes() const;

    QString FPfxFileName;
    QString FPfxPwd;
    std::unique_ptr<TKvPFXFilePacker> FFilePacker;
    bool FHasPwd = false;
    std::optional<TKvX509CertificateInfo> FCertficateInfo;
    QByteArray m_pfxData; // a restored package's file, never written to disk
    std::optional<QDateTime> m_now;
};

} // namespace bipdfsigner
