// Digital IDs and PDF signatures: certificates made with the openssl command, signatures checked
// with pdfsig and "openssl cms -verify".

#include "SignerFixtures.h"

#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"

#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace bipdfsigner;
using namespace signertest;

namespace {

// The IDs are static and made once for the suite, since each costs an RSA key and three openssl
// runs; tests must treat them as read-only. gtest builds a new fixture object for each test, so
// m_work starts empty every time and file names can repeat between tests.
class Signer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Comes first, because the IDs hold paths inside this directory.
        s_dir = new QTemporaryDir;
        // One instant serves all the relative dates: the usable IDs became valid a day ago and the
        // future one starts in a year.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        s_valid = new TestId(makeId(*s_dir, "valid", QString::fromUtf8("Juan Pérez"),
                                    "juan@example.com", now.addDays(-1), now.addYears(1)));
        s_legacy = new TestId(makeId(*s_dir, "legacy", "Ana Legado", "ana@example.com",
                                     now.addDays(-1), now.addYears(1), true));
        // Fixed dates instead of relative ones, so that tests can compare the exact start date and
        // the exact message text.
        s_expired = new TestId(makeId(*s_dir, "expired", "Viejo", "viejo@example.com",
                                      QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                                      QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)));
        s_future = new TestId(makeId(*s_dir, "future", "Futuro", "futuro@example.com",
                                     now.addYears(1), now.addYears(2)));
        // The empty address makes makeId leave out the subjectAltName line, which gives a
        // certificate with no e-mail.
        s_noEmail = new TestId(
            makeId(*s_dir, "noemail", "Sin Correo", "", now.addDays(-1), now.addYears(1)));
    }
    static void TearDownTestSuite()
    {
        delete s_valid;
        delete s_legacy;
        delete s_expired;
        delete s_future;
        delete s_noEmail;
        // Deleting the QTemporaryDir also removes the ID files from disk.
        delete s_dir;
    }

    // The byte range and the DER signature of a signed file, as openssl verifies them.
    void verifyWithOpenssl(const QString &signedPdf, const TestId &id)
    {
        const QByteArray bytes = readAll(signedPdf);
        // Latin-1 maps each byte to one character, so the binary parts of the PDF pass through the
        // search unharmed. The four numbers are offset and length of two signed stretches, with
        // the signature in the gap between them. With [0 1000 3000 500], bytes 0 to 999 and 3000
        // to 3499 are signed, the gap is 2000 bytes long and the file must be 3500 bytes.
        const auto m = QRegularExpression(R"(/ByteRange \[(\d+) (\d+) (\d+) (\d+)\s*\])")
                           .match(QString::fromLatin1(bytes));
        ASSERT_TRUE(m.hasMatch());
        const qsizetype a = m.captured(2).toLongLong(), b = m.captured(3).toLongLong(),
                        c = m.captured(4).toLongLong();
        EXPECT_EQ(m.captured(1), "0");
        EXPECT_EQ(b + c, bytes.size()) << "the range ends at the end of the file";
        // The gap has to be exactly the hexadecimal string with its angle brackets; a range off by
        // one byte would fail the next check.
        const QByteArray contents = bytes.mid(a, b - a);
        ASSERT_TRUE(contents.startsWith('<') && contents.endsWith('>'));
        QFile data(m_work.filePath("signed.bin")), der(m_work.filePath("sig.der"));
        data.open(QIODevice::WriteOnly);
        // The signature is detached, so openssl needs the two signed stretches joined, without the
        // gap.
        data.write(bytes.left(a) + bytes.mid(b, c));
        data.close();
        der.open(QIODevice::WriteOnly);
        // Drops the two brackets before decoding. DER states its own length, so zeros padding the
        // end of the string would not disturb the parse.
        der.write(QByteArray::fromHex(contents.mid(1, contents.size() - 2)));
        der.close();
        // The certificate is self-signed, so it serves as its own trust anchor in -CAfile. -binary
        // stops openssl from translating line ends in the content, which would change the digest,
        // and -purpose any lifts the check for an S/MIME certificate.
        const QByteArray out
            = run("openssl",
                  {"cms", "-verify", "-binary", "-inform", "DER", "-in", der.fileName(), "-content",
                   data.fileName(), "-CAfile", id.certPem, "-purpose", "any", "-out", "/dev/null"});
        EXPECT_TRUE(out.contains("Verification successful")) << out.toStdString();
    }

    // The widget of "eFirma1" on the file's last page.
    void expectFieldOnLastPage(const QString &signedPdf, int pages, const char *password = "",
                               const std::string &reason = {})
    {
        QPDF pdf;
        pdf.processFile(signedPdf.toLocal8Bit().constData(), password);
        auto all = QPDFPageDocumentHelper(pdf).getAllPages();
        ASSERT_EQ(int(all.size()), pages);
        for (size_t i = 0; i < all.size(); ++i) {
            // A page without annotations gives a null object here; the isArray test in the loop
            // then skips it and found stays false.
            QPDFObjectHandle annots = all[i].getObjectHandle().getKey("/Annots");
            bool found = false;
            for (int k = 0; annots.isArray() && k < annots.getArrayNItems(); ++k) {
                QPDFObjectHandle w = annots.getArrayItem(k);
                // Both keys are read from the annotation itself, so the field and its widget must
                // be one merged dictionary.
                const bool ours = w.getKey("/T").getUTF8Value() == "eFirma1"
                    && w.getKey("/FT").getName() == "/Sig";
                // Checked only when the caller gives a reason. On an encrypted file qpdf decrypts
                // strings as it reads them, so a match also shows that the added string was
                // encrypted with the document's key.
                if (ours && !reason.empty())
                    EXPECT_EQ(w.getKey("/V").getKey("/Reason").getUTF8Value(), reason)
                        << "strings readable";
                found = found || ours;
            }
            // Tests both directions: the field must be on the last page and on no other.
            EXPECT_EQ(found, i + 1 == all.size()) << "page " << i + 1;
        }
        // 3 sets both flag bits: 1, signatures exist, and 2, the file may only be changed by
        // appending.
        EXPECT_EQ(pdf.getRoot().getKey("/AcroForm").getKey("/SigFlags").getIntValue(), 3);
    }

    QTemporaryDir m_work;
    static QTemporaryDir *s_dir;
    static TestId *s_valid, *s_legacy, *s_expired, *s_future, *s_noEmail;
};

QTemporaryDir *Signer::s_dir;
TestId *Signer::s_valid, *Signer::s_legacy, *Signer::s_expired, *Signer::s_future,
    *Signer::s_noEmail;

TEST_F(Signer, OpensIdsWithTheirPasswordOnly)
{
    // The expired ID belongs here as well: opening an ID depends on its password, not on its
    // dates.
    for (const TestId *id : {s_valid, s_legacy, s_expired, s_noEmail}) {
        EXPECT_TRUE(TKvPDFSigner::IsPFXCertValid(id->pfx, id->password)) << id->pfx.toStdString();
        EXPECT_FALSE(TKvPDFSigner::IsPFXCertValid(id->pfx, id->password + "x"))
            << id->pfx.toStdString();
    }
    EXPECT_FALSE(TKvPDFSigner::IsPFXCertValid(m_work.filePath("missing.pfx"), "x"));

    // Built outside the try block, because a wrong password must not throw yet; the error is due
    // when the certificate is first asked for.
    auto signer = TKvPDFSigner::NewSignerFromPFXFile(s_valid->pfx, "wrong");
    try {
        signer->GetX509CertificateInfo();
        FAIL();
    } catch (const EPDFSignerError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Certificado o su contraseña no es correcta."));
    }
}

TEST_F(Signer, DescribesTheCertificate)
{
    struct Case
    {
        const TestId *id;
        QString simple;
        QString email;
        bool valid;
    };
    // The last column is the expected date check: false for the ID that has ended and for the one
    // that has not begun.
    const Case cases[] = {{s_valid, QString::fromUtf8("Juan Pérez"), "juan@example.com", true},
                          {s_legacy, "Ana Legado", "ana@example.com", true},
                          {s_noEmail, "Sin Correo", "", true},
                          {s_expired, "Viejo", "viejo@example.com", false},
                          {s_future, "Futuro", "futuro@example.com", false}};
    for (const Case &c : cases) {
        auto signer = TKvPDFSigner::NewSignerFromPFXFile(c.id->pfx, c.id->password);
        const TKvX509CertificateInfo &info = signer->GetX509CertificateInfo();
        EXPECT_EQ(info.AsuntoSimples(), c.simple);
        EXPECT_EQ(info.EmisorSimples(), c.simple) << "self-signed";
        EXPECT_EQ(info.AsuntoEmail(), c.email);
        EXPECT_TRUE(info.AsuntoFull().contains("CN=" + c.simple))
            << info.AsuntoFull().toStdString();
        EXPECT_TRUE(info.AsuntoFull().contains("O=Korvane Pruebas"));
        EXPECT_EQ(info.FechaValidoResult(), c.valid) << c.simple.toStdString();
        EXPECT_TRUE(signer->HasPwd());
    }
    auto expired = TKvPDFSigner::NewSignerFromPFXFile(s_expired->pfx, s_expired->password);
    EXPECT_EQ(expired->GetX509CertificateInfo().FechaValidoDesde(),
              QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST_F(Signer, ValidationNamesBothDates)
{
    auto expired = TKvPDFSigner::NewSignerFromPFXFile(s_expired->pfx, s_expired->password);
    try {
        expired->FullValidateWithThrowExceptions();
        FAIL();
    } catch (const EPDFSignerError &e) {
        // The whole text is compared, with dates as day/month/year, which works because this ID
        // has fixed dates.
        EXPECT_EQ(e.message(),
                  QString::fromUtf8("¡El certificado no tiene fecha válida! Valido desde "
                                    "\"01/01/2024\" hasta \"31/12/2024\""));
    }
    // Only the exception type is checked, as this ID's dates move with the day of the run.
    EXPECT_THROW(TKvPDFSigner::NewSignerFromPFXFile(s_future->pfx, s_future->password)
                     ->FullValidateWithThrowExceptions(),
                 EPDFSignerError);
    EXPECT_NO_THROW(TKvPDFSigner::NewSignerFromPFXFile(s_valid->pfx, s_valid->password)
                        ->FullValidateWithThrowExceptions());
}

TEST_F(Signer, SignsOnTheLastPageAsAnIncrementalUpdate)
{
    // With one page the last is also the first; three pages tell the two apart. Each round writes
    // over the same out.pdf.
    for (int pages : {1, 3}) {
        for (const TestId *id : {s_valid, s_legacy}) {
            const QString in = makePdf(m_work, QString("in%1.pdf").arg(pages), pages);
            const QString out = m_work.filePath("out.pdf");
            auto signer = TKvPDFSigner::NewSignerFromPFXFile(id->pfx, id->password);
            ASSERT_TRUE(signer->AddSignature(in, "", out, QString::fromUtf8("Aprobación"),
                                             "Asunción", "juan@example.com"));
            const QByteArray input = readAll(in), output = readAll(out);
            ASSERT_GT(output.size(), input.size());
            // An incremental update may only append, so the original bytes must return unchanged
            // at the start of the output.
            EXPECT_EQ(output.left(input.size()), input) << "the input is an exact prefix";
            expectFieldOnLastPage(out, pages, "", "Aprobación");
            const QByteArray report = run("pdfsig", {out});
            EXPECT_TRUE(report.contains("Signature Field Name: eFirma1")) << report.toStdString();
            EXPECT_TRUE(report.contains("Signature Validation: Signature is Valid."))
                << report.toStdString();
            // pdfsig prints this when the byte range covers the whole file, so nothing may follow
            // the signed update.
            EXPECT_TRUE(report.contains("Total document signed")) << report.toStdString();
            verifyWithOpenssl(out, *id);
            // Passing rc turns off the check inside run. qpdf exits with 3 for mere warnings, so
            // expecting 0 rules those out too.
            int rc = 0;
            run("qpdf", {"--check", out}, &rc);
            EXPECT_EQ(rc, 0);
        }
    }
}

TEST_F(Signer, EncryptedInputsOpenWithTheOwnerPassword)
{
    const QString plain = makePdf(m_work, "plain.pdf", 2);
    // Two key lengths, 256 and 128 bits, the latter with AES asked for explicitly.
    for (const QStringList &how : {QStringList {"256"}, QStringList {"128", "--use-aes=y"}}) {
        const QString in = m_work.filePath("enc.pdf");
        // qpdf takes the user password first and the owner password second.
        QStringList args {"--encrypt", "lector", "dueno"};
        args << how << "--" << plain << in;
        run("qpdf", args);
        const QString out = m_work.filePath("enc-signed.pdf");
        auto signer = TKvPDFSigner::NewSignerFromPFXFile(s_valid->pfx, s_valid->password);
        ASSERT_TRUE(signer->AddSignature(in, "dueno", out, "Motivo", "Lugar", "Contacto"));
        // The prefix rule holds for encrypted files too: the input is neither decrypted nor
        // rewritten, only added to.
        EXPECT_EQ(readAll(out).left(readAll(in).size()), readAll(in));
        expectFieldOnLastPage(out, 2, "dueno", "Motivo");
        const QByteArray report = run("pdfsig", {"-opw", "dueno", out});
        EXPECT_TRUE(report.contains("Signature Validation: Signature is Valid."))
            << how.join(' ').toStdString() << report.toStdString();
        // Removes the good output, so that the existence check below speaks only of the failed
        // call.
        QFile::remove(out);

        // A wrong owner password: an error and no output file.
        EXPECT_ANY_THROW(signer->AddSignature(in, "otra", out, "", "", ""));
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(Signer, AWrongIdPasswordWritesNothing)
{
    const QString in = makePdf(m_work, "in.pdf", 1);
    const QString out = m_work.filePath("out.pdf");
    auto signer = TKvPDFSigner::NewSignerFromPFXFile(s_valid->pfx, "mala");
    try {
        signer->AddSignature(in, "", out, "", "", "");
        FAIL();
    } catch (const EPDFSignerError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Certificado o su contraseña no es correcta."));
    }
    // The ID fails here rather than the PDF, and the failure must leave no output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace

namespace {

// Inputs whose cross-reference is a stream (object streams) take a classic section after it.
TEST_F(Signer, InputsWithObjectStreams)
{
    const QString plain = makePdf(m_work, "plain.pdf", 2);
    const QString in = m_work.filePath("objstm.pdf");
    // Object streams can only be indexed by a cross-reference stream, so this rewrite gives the
    // input the form under test.
    run("qpdf", {"--object-streams=generate", plain, in});
    const QString out = m_work.filePath("objstm-signed.pdf");
    auto signer = TKvPDFSigner::NewSignerFromPFXFile(s_valid->pfx, s_valid->password);
    ASSERT_TRUE(signer->AddSignature(in, "", out, "r", "l", "c"));
    EXPECT_EQ(readAll(out).left(readAll(in).size()), readAll(in));
    // No reason is passed, so only the place of the field and the flags are checked.
    expectFieldOnLastPage(out, 2);
    const QByteArray report = run("pdfsig", {out});
    EXPECT_TRUE(report.contains("Signature Validation: Signature is Valid."))
        << report.toStdString();
    verifyWithOpenssl(out, *s_valid);
    int rc = 0;
    // qpdf has to follow the appended classic section back to the stream before it, and do so
    // without a warning.
    run("qpdf", {"--check", out}, &rc);
    EXPECT_EQ(rc, 0);
}

} // namespace
