// The digital-ID package: object text form, cipher, Base64, and a signer restored from it.

#include "SignerFixtures.h"

#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"
#include "core/BIPDFSigner/userPFX/UKvPFXFilePacker.h"

using namespace bipdfsigner;

namespace {

TEST(PFXObjectText, WritesTheObjectFormAndReadsItBack)
{
    TKvPFXFileData data;
    // 150 characters are too many for one piece, so the value must be split. The line break has to
    // leave the quotes as #13#10, and the apostrophe has to be doubled.
    data.PFXData = QString(150, u'A') + "\r\n" + "it's";
    data.PFXPwd = "short";
    data.HasPwd = true;
    const QString text = WritePFXFileDataText(data);
    EXPECT_TRUE(text.startsWith("object TKvPFXFileData\r\n  PFXData = \r\n    '"));
    EXPECT_TRUE(text.endsWith("  PFXPwd = 'short'\r\n  HasPwd = True\r\nend\r\n"));
    EXPECT_TRUE(text.contains("#13#10'it''s'"));
    // The bound allows 64 characters per piece, each doubled at worst, plus room for indent,
    // quotes and joining signs: 4 + 2 + 128 + 2 + 8 = 144.
    for (const QString &line : text.split("\r\n"))
        EXPECT_LE(line.size(), 4 + 2 + 64 * 2 + 2 + 8) << line.toStdString();
    const TKvPFXFileData back = ReadPFXFileDataText(text);
    EXPECT_EQ(back.PFXData, data.PFXData);
    EXPECT_EQ(back.PFXPwd, data.PFXPwd);
    EXPECT_TRUE(back.HasPwd);
}

TEST(PFXObjectText, ReadsOtherPieceLengthsAndRefusesBrokenTexts)
{
    // The pieces have 3, 2 and 1 characters, and the codes #13#10 follow a closing quote directly.
    // The reader must not count on the piece length the writer uses.
    const TKvPFXFileData d = ReadPFXFileDataText(
        "object TKvPFXFileData\r\n  PFXData = \r\n    'abc' +\r\n    'de'#13#10 +\r\n    'f'\r\n"
        "  PFXPwd = ''\r\n  HasPwd = False\r\nend\r\n");
    EXPECT_EQ(d.PFXData, "abcde\r\nf");
    EXPECT_EQ(d.PFXPwd, "");
    EXPECT_FALSE(d.HasPwd);
    // In turn: no text, another class name, a quote that is never closed, an unknown property, and
    // a value that is neither True nor False.
    for (const char *bad :
         {"", "object TOther\r\nend\r\n", "object TKvPFXFileData\r\n  PFXData = 'x\r\nend",
          "object TKvPFXFileData\r\n  Other = 'x'\r\nend\r\n",
          "object TKvPFXFileData\r\n  HasPwd = Maybe\r\nend\r\n"})
        EXPECT_THROW(ReadPFXFileDataText(bad), EPFXPackageError) << bad;
}

TEST(PFXPacker, RoundTripWithAndWithoutThePassword)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("id.pfx");
    QByteArray bytes;
    // 31 is odd, so the low byte of i * 31 runs through all 256 values, zero and line break bytes
    // included; i = 9 gives 279, stored as 23.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 31);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();

    TKvPFXFilePacker packer;
    packer.setPassphrase("frase");
    const QString stored = packer.PackFile(file, QString::fromUtf8("contraseña"), true);
    for (QChar c : stored)
        ASSERT_LT(c.unicode(), 128);
    // Undoing the Base64 needs no passphrase and shows the object text, so the cipher works on
    // values inside it and not on the whole.
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()))
                    .startsWith("object TKvPFXFileData\r\n"));

    // A second object with the same passphrase, so nothing can come from what the first one
    // remembers.
    TKvPFXFilePacker reader;
    reader.setPassphrase("frase");
    reader.RestoreFromPacked(stored);
    EXPECT_EQ(reader.RestoredData(), bytes);
    EXPECT_EQ(reader.RestoredPwd(), QString::fromUtf8("contraseña"));
    EXPECT_TRUE(reader.HasPwd());
    EXPECT_TRUE(reader.RestoredFileName().isEmpty()) << "nothing written to disk";

    const QString withoutPwd = packer.PackFile(file, "secreto", false);
    const TKvPFXFileData inside
        = ReadPFXFileDataText(QString::fromUtf8(QByteArray::fromBase64(withoutPwd.toLatin1())));
    EXPECT_TRUE(inside.PFXPwd.isEmpty()) << "the password is not stored unless asked to";
    EXPECT_FALSE(inside.HasPwd);
    // The reader is used again on purpose: the password and flag of the previous package must not
    // survive.
    reader.RestoreFromPacked(withoutPwd);
    EXPECT_EQ(reader.RestoredData(), bytes);
    EXPECT_EQ(reader.RestoredPwd(), "");
    EXPECT_FALSE(reader.HasPwd());

    // Two different failures: text that is not Base64, and proper Base64 around something that is
    // no object text.
    EXPECT_THROW(reader.RestoreFromPacked("not base64 !!"), EPFXPackageError);
    EXPECT_THROW(reader.RestoreFromPacked(QString::fromLatin1(QByteArray("garbage").toBase64())),
                 EPFXPackageError);

    // Another passphrase deciphers to nothing.
    TKvPFXFilePacker other;
    other.setPassphrase("otra");
    // No exception is raised here, so a caller has to look for empty data to notice a wrong
    // passphrase.
    other.RestoreFromPacked(stored);
    EXPECT_TRUE(other.RestoredData().isEmpty());
}

TEST(PFXPacker, ASignerFromAPackageSigns)
{
    // Packing and restoring take no passphrase as an argument below, so it is set before either
    // runs.
    qputenv("OSTRIVO_CIPHER_PASSPHRASE", "test-passphrase");
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto id = signertest::makeId(dir, "packed", "Firma Guardada", "f@example.com",
                                       now.addDays(-1), now.addYears(1));
    auto original = TKvPDFSigner::NewSignerFromPFXFile(id.pfx, id.password);
    const QString stored = original->GetPackedPFXData(true);
    const QString storedNoPwd = original->GetPackedPFXData(false);

    auto signer = TKvPDFSigner::NewSignerFromPacked(stored);
    EXPECT_TRUE(signer->HasPwd());
    EXPECT_EQ(signer->GetX509CertificateInfo().AsuntoSimples(), "Firma Guardada");
    const QString in = signertest::makePdf(dir, "in.pdf", 1);
    const QString out = dir.filePath("out.pdf");
    signer->AddSignature(in, "", out, "r", "l", "c");
    // pdfsig is a separate program, so the signature is not judged by the code that made it.
    EXPECT_TRUE(signertest::run("pdfsig", {out}).contains("Signature is Valid."));

    auto noPwd = TKvPDFSigner::NewSignerFromPacked(storedNoPwd);
    EXPECT_FALSE(noPwd->HasPwd());
    // Creating the signer succeeds without a password; the error comes only when the certificate
    // is needed. SetPassword then makes the same object usable.
    EXPECT_THROW(noPwd->GetX509CertificateInfo(), EPDFSignerError);
    noPwd->SetPassword(id.password);
    EXPECT_EQ(noPwd->GetX509CertificateInfo().AsuntoSimples(), "Firma Guardada");
}

} // namespace
