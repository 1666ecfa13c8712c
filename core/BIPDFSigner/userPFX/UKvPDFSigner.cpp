/*
 * Opens PKCS #12 IDs with OpenSSL, reads the names and dates out of the certificate, and signs PDF
 * files with the private key. The ID's bytes come from a file or from a restored package held in
 * memory, and openPfx is the one place that turns them and the password into a certificate and
 * key. The description is made on first demand and kept until the password changes. Signing opens
 * the ID again, because the kept description is text and dates only; the opened key lives no
 * longer than the call that needed it.
 */
#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"

#include "core/BIPDFSigner/userPFX/PdfSignatureAppender.h"
#include "core/BIPDFSigner/userPFX/UKvPFXFilePacker.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <QFile>

#include <cstdlib>
#include <mutex>

namespace bipdfsigner {
namespace {

const QString kWrongCertificate = QStringLiteral("Certificado o su contraseña no es correcta.");

// The free function is a template argument, so the deleter holds no state. It must return void to
// fit, which BIO_free_all does and BIO_free does not.
template<typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
// Frees the certificates as well as the stack that lists them, in the one-argument form that
// Deleter takes.
void freeChain(STACK_OF(X509) * s)
{
    sk_X509_pop_free(s, X509_free);
}
using ChainPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeChain>>;

// Older PKCS #12 files use RC2 and 3DES, which OpenSSL 3 keeps in its legacy provider. Loading
// a provider by hand stops the default one from loading by itself, so both are loaded.
void loadProviders()
{
    static std::once_flag once;
    static OSSL_PROVIDER *legacy = nullptr;
    static OSSL_PROVIDER *standard = nullptr;
    // Two threads may open their first ID together; call_once makes the second wait until both
    // providers are loaded.
    std::call_once(once, [] {
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        standard = OSSL_PROVIDER_load(nullptr, "default");
        // Unloaded at exit, so what the providers hold is given back before the process ends.
        std::atexit([] {
            // A provider that did not load left a null handle, and there is nothing to unload for
            // it.
            if (legacy)
                OSSL_PROVIDER_unload(legacy);
            if (standard)
                OSSL_PROVIDER_unload(standard);
        });
    });
}

struct OpenedId
{
    X509Ptr certificate;
    KeyPtr key;
    ChainPtr chain;
};

// The certificate with its private key, or nothing when the bytes and password do not open one.
std::optional<OpenedId> openPfx(const QByteArray &data, const QString &password)
{
    loadProviders();
    // d2i_PKCS12 moves the pointer it is given past what it read, so it gets a copy and not the
    // array's own pointer.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data.constData());
    std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>> p12(
        d2i_PKCS12(nullptr, &p, long(data.size())));
    // A failed parse leaves entries in OpenSSL's error queue for this thread. They are cleared
    // because AddSignature reports the oldest entry, which would otherwise be this one.
    if (!p12) {
        ERR_clear_error();
        return std::nullopt;
    }
    // All three start as null: PKCS12_parse need not set them on failure, and it would append to a
    // chain that was already there.
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    const QByteArray pwd = password.toUtf8();
    const int ok = PKCS12_parse(p12.get(), pwd.constData(), &key, &cert, &chain);
    // Ownership is taken before the result is looked at, so the early return below frees whatever
    // was handed out. The raw cert and key still point at the same objects for the check.
    OpenedId id {X509Ptr(cert), KeyPtr(key), ChainPtr(chain)};
    ERR_clear_error();
    // A well-formed file may hold a certificate without a key, or a key that belongs to another
    // certificate; neither could sign. The key check can queue an error of its own, hence the
    // second clearing.
    if (!ok || !id.certificate || !id.key || X509_check_private_key(cert, key) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return id;
}

// A missing or unreadable file gives an empty array. openPfx cannot parse that, so the caller gets
// the same answer as for a wrong password.
QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first entry of this type, or an empty text when the name has none; the search starts after
// -1, that is at entry 0. Entries come in several ASN.1 string types, so the text is converted to
// UTF-8 in a buffer that OpenSSL allocates and this function frees.
QString entryText(const X509_NAME *name, int nid)
{
    const int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0)
        return {};
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, data);
    if (n < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return text;
}

// The simple display name: common name, else organisational unit, organisation, e-mail.
QString simpleName(const X509_NAME *name)
{
    // An entry that is present but empty is passed over too. A name with no CN, OU "Sales" and O
    // "Firm" gives "Sales".
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                    NID_pkcs9_emailAddress}) {
        const QString text = entryText(name, nid);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Every relative distinguished name as "type=value", in encoded order, joined by ", ".
QString fullName(const X509_NAME *name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The one-line style would print "CN = Ana"; without XN_FLAG_SPC_EQ it is "CN=Ana". Without
    // ASN1_STRFLGS_ESC_MSB an "ó" stays a letter instead of becoming "\C3\B3", which is why the
    // result can be read as UTF-8.
    X509_NAME_print_ex(bio.get(), name, 0,
                       (XN_FLAG_ONELINE & ~XN_FLAG_SPC_EQ & ~ASN1_STRFLGS_ESC_MSB)
                           | ASN1_STRFLGS_UTF8_CONVERT);
    char *data = nullptr;
    // The data still belongs to the BIO, so it is copied into the result before the BIO is freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, int(n));
}

// Prefers the first e-mail in the subject alternative name and falls back to the subject's e-mail
// entry, also when the extension is absent and names is null.
QString emailOf(X509 *cert)
{
    std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>> names(
        static_cast<GENERAL_NAMES *>(
            X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME *g = sk_GENERAL_NAME_value(names.get(), i);
        if (g->type == GEN_EMAIL)
            return QString::fromUtf8(
                reinterpret_cast<const char *>(ASN1_STRING_get0_data(g->d.rfc822Name)),
                ASN1_STRING_length(g->d.rfc822Name));
    }
    return entryText(X509_get_subject_name(cert), NID_pkcs9_emailAddress);
}

// A tm counts years from 1900 and months from 0, so March 2025 arrives as 125 and 2. The time is
// GMT and is marked as UTC to keep comparisons right.
QDateTime timeOf(const ASN1_TIME *t)
{
    struct tm tm
    {
    };
    ASN1_TIME_to_tm(t, &tm);
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

// Encodes the certificate back to DER so that an opened ID and a bare certificate are described by
// the same code.
TKvX509CertificateInfo infoOf(X509 *cert, const QDateTime &now)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    i2d_X509_bio(bio.get(), cert);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return TKvX509CertificateInfo::FromDer(QByteArray(data, int(n)), now);
}

} // namespace

TKvX509CertificateInfo TKvX509CertificateInfo::FromDer(const QByteArray &der, const QDateTime &now)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
    if (!cert)
        throw EPDFSignerError(kWrongCertificate);
    TKvX509CertificateInfo info;
    const X509_NAME *subject = X509_get_subject_name(cert.get());
    const X509_NAME *issuer = X509_get_issuer_name(cert.get());
    info.m_asuntoSimples = simpleName(subject);
    info.m_emisorSimples = simpleName(issuer);
    info.m_asuntoEmail = emailOf(cert.get());
    info.m_asuntoFull = fullName(subject);
    info.m_emisorFull = fullName(issuer);
    // Unlike the simple name this has no fallback: without a common name it stays empty.
    info.m_tipoCertificado = entryText(subject, NID_commonName);
    info.m_desde = timeOf(X509_get0_notBefore(cert.get()));
    info.m_hasta = timeOf(X509_get0_notAfter(cert.get()));
    // Both ends count as valid. The answer is fixed for this `now` and does not change as the
    // object ages.
    info.m_valido = info.m_desde <= now && now <= info.m_hasta;
    return info;
}

// The constructor and destructor are defined here because unique_ptr needs the complete
// TKvPFXFilePacker to delete it, and the header only declares that name.
TKvPDFSigner::TKvPDFSigner() : FFilePacker(std::make_unique<TKvPFXFilePacker>()) { }
TKvPDFSigner::~TKvPDFSigner() = default;

// Dates play no part: an expired ID that opens still answers True.
bool TKvPDFSigner::IsPFXCertValid(const QString &APfxFileName, const QString &APfxPwd)
{
    return openPfx(readFile(APfxFileName), APfxPwd).has_value();
}

// Nothing is opened yet. A missing file or a wrong password shows up only when the certificate is
// first asked for or a PDF is signed.
std::unique_ptr<TKvPDFSigner> TKvPDFSigner::NewSignerFromPFXFile(const QString &APfxFileName,
                                                                 const QString &APassword)
{
    std::unique_ptr<TKvPDFSigner> signer(new TKvPDFSigner);
    signer->FPfxFileName = APfxFileName;
    signer->SetPassword(APassword);
    return signer;
}

// The password fields are set directly, since SetPassword would mark a password as present even
// when the package holds none. In that case the caller supplies it with SetPassword before using
// the certificate. A damaged package throws the packer's EPFXPackageError, not EPDFSignerError.
std::unique_ptr<TKvPDFSigner> TKvPDFSigner::NewSignerFromPacked(const QString &APackedPFXData)
{
    std::unique_ptr<TKvPDFSigner> signer(new TKvPDFSigner);
    signer->FFilePacker->RestoreFromPacked(APackedPFXData);
    signer->m_pfxData = signer->FFilePacker->RestoredData();
    signer->FPfxFileName = signer->FFilePacker->RestoredFileName();
    signer->FPfxPwd = signer->FFilePacker->RestoredPwd();
    signer->FHasPwd = signer->FFilePacker->HasPwd();
    return signer;
}

// The kept description must go, or a wrong password would seem accepted after a right one.
void TKvPDFSigner::SetPassword(const QString &APassword)
{
    FPfxPwd = APassword;
    FHasPwd = true;
    FCertficateInfo.reset();
}

// Restored bytes win over the file name. A signer made from a file reads it again at each use, so
// the file must stay in place.
QByteArray TKvPDFSigner::pfxBytes() const
{
    return m_pfxData.isEmpty() ? readFile(FPfxFileName) : m_pfxData;
}

QString TKvPDFSigner::GetPackedPFXData(bool AStorePwd) const
{
    return FFilePacker->PackData(pfxBytes(), FPfxPwd, AStorePwd);
}

// A failed opening keeps nothing, so another password can be tried on the same signer. The
// reference points into the signer and ends with the next SetPassword; a clock set after the first
// success has no effect until then.
const TKvX509CertificateInfo &TKvPDFSigner::GetX509CertificateInfo()
{
    if (!FCertficateInfo) {
        const std::optional<OpenedId> id = openPfx(pfxBytes(), FPfxPwd);
        if (!id)
            throw EPDFSignerError(kWrongCertificate);
        FCertficateInfo
            = infoOf(id->certificate.get(), m_now.value_or(QDateTime::currentDateTimeUtc()));
    }
    return *FCertficateInfo;
}

const TKvX509CertificateInfo &TKvPDFSigner::FullValidateWithThrowExceptions()
{
    const TKvX509CertificateInfo &info = GetX509CertificateInfo();
    if (!info.FechaValidoResult()) {
        const auto &fs = platform::rtl::FormatSettings::defaults();
        throw EPDFSignerError(
            QStringLiteral(
                "¡El certificado no tiene fecha válida! Valido desde \"%1\" hasta \"%2\"")
                .arg(platform::rtl::DateToStr(platform::rtl::fromQDateTime(info.FechaValidoDesde()),
                                              fs),
                     platform::rtl::DateToStr(platform::rtl::fromQDateTime(info.FechaValidoHasta()),
                                              fs)));
    }
    return info;
}

// The certificate information serves only for the signer's name; the key and chain come from the
// ID opened here. Validity dates are not looked at, which is the part of
// FullValidateWithThrowExceptions.
bool TKvPDFSigner::AddSignature(const QString &APDFIn, const QString &AOwnerPassword,
                                const QString &APDFOut, const QString &AReason,
                                const QString &ALocation, const QString &AContactInfo)
{
    std::optional<OpenedId> id = openPfx(pfxBytes(), FPfxPwd);
    if (!id)
        throw EPDFSignerError(kWrongCertificate);
    const TKvX509CertificateInfo &info = GetX509CertificateInfo();
    const TPdfSignatureFields fields {QStringLiteral("eFirma1"), AReason, ALocation, AContactInfo,
                                      info.AsuntoSimples()};
    // Turns the bytes to be signed into a DER-encoded CMS signature. CMS_DETACHED leaves those
    // bytes out of it, and CMS_BINARY hashes them unchanged; text mode would translate line ends
    // and the signature would not match the file. The lambda borrows id, so it is good only during
    // this call.
    AppendSignature(APDFIn, AOwnerPassword, APDFOut, fields, [&](const QByteArray &bytes) {
        BioPtr in(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
        CmsPtr cms(CMS_sign(id->certificate.get(), id->key.get(), id->chain.get(), in.get(),
                            CMS_DETACHED | CMS_BINARY));
        if (!cms) {
            char text[256];
            ERR_error_string_n(ERR_get_error(), text, sizeof text);
            throw EPDFSignerError(
                QStringLiteral("The signature could not be made: %1").arg(QString::fromUtf8(text)));
        }
        BioPtr out(BIO_new(BIO_s_mem()));
        i2d_CMS_bio(out.get(), cms.get());
        char *data = nullptr;
        const long n = BIO_get_mem_data(out.get(), &data);
        return QByteArray(data, int(n));
    });
    return true;
}

} // namespace bipdfsigner
