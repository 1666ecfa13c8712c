#include "framework/Utils/URotinasTessamo.h"

#include <gtest/gtest.h>

#include <QStringList>

using framework::Decrypt;
using framework::Encrypt;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QString kPass = QStringLiteral("example-testing");

// Expected stored forms were made with the OpenSSL command line:
//   K=$(printf '%s' example-testing | openssl dgst -sha256 -hex | awk '{print $2}')
//   printf '%s' "$TEXT" | openssl enc -aes-256-ecb -K $K -nosalt | openssl base64 -A
// then split with CR LF after every 76 characters.
TEST(Cipher, MatchesAes256EcbWithPkcs7)
{
    struct Case
    {
        QString text;
        QString stored;
    };
    const Case cases[] = {
        {"a", "2IaQ6L4LnKF2/lNMYrXpdA=="},
        {"abcdefghijklmnop", "qSLgGpQQuuhrte7T42NatECExy2s9+8yK2/St5i6pO8="},
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV",
         "qSLgGpQQuuhrte7T42NatBMapORvm23Knb1z6r6DtiMuwM4Vm8IeB+slX8moLg1zQITHLaz37zIr\r\n"
         "b9K3mLqk7w=="},
        {QString::fromUtf8("Contraseña Ação ñandú Ελληνικά 日本語"),
         "u8IWPI8HFBzboJr5MsOSOTvVF9EhglYQ965LCoze7cmDB5cMgy0DjCNP/4MAphoglsS0gv6TG4Le\r\n"
         "bIjp6xk/LQ=="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Encrypt(c.text, kPass), c.stored);
        EXPECT_EQ(Decrypt(c.stored, kPass), c.text);
    }
}

TEST(Cipher, PassphraseIsHashedAsWindows1252)
{
    // Key: SHA-256 of the bytes 63 61 66 E9 2D 80 ("café-€" in Windows-1252).
    EXPECT_EQ(Encrypt("x", QString::fromUtf8("café-€")), "7mcVNbaEC2zr1pYxkg/tbw==");
}

TEST(Cipher, StoredFormLengths)
{
    const QString one = Encrypt("z", kPass);
    EXPECT_EQ(one.size(), 24);
    EXPECT_TRUE(one.endsWith("=="));
    EXPECT_EQ(Encrypt(QString(16, 'q'), kPass).size(), 44);
    EXPECT_EQ(Encrypt(QString(47, 'q'), kPass).size(), 64);
    const QStringList lines = Encrypt(QString(48, 'q'), kPass).split("\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[1].size(), 12);
    // Long texts: every line 76 characters but the last, no break at the end.
    const QString big = Encrypt(QString(1000, u'é'), kPass);
    EXPECT_FALSE(big.endsWith("\r\n"));
    for (const QString &l : big.split("\r\n").mid(0, big.count("\r\n")))
        EXPECT_EQ(l.size(), 76);
}

TEST(Cipher, RoundTrips)
{
    const QString texts[] = {
        " ",
        QString::fromUtf8("\xEF\xBB\xBFstarts with a byte-order mark"),
        QString::fromUtf8("😀 emoji and 中文"),
        QString(16 * 5, u'ñ'),
        QString(QChar(0)) + "nul inside",
    };
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(Decrypt(Encrypt(t, kPass), kPass), t);
    }
}

TEST(Cipher, BadInputGivesEmptyText)
{
    const QString stored = Encrypt("secret value", kPass);
    struct Case
    {
        const char *why;
        QString stored;
        QString passphrase;
    };
    const Case cases[] = {
        {"empty", "", kPass},
        {"15 bytes", QByteArray(15, 'x').toBase64(), kPass},
        {"not Base64", "!!!! ???? ****", kPass},
        {"wrong passphrase", stored, "another-phrases"},
        // Last byte 1 drops one byte and leaves a lone 0xFF: not UTF-8.
        {"invalid UTF-8", "eWWw5dFtEmf+levDe2CuHQ==", kPass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Decrypt(c.stored, c.passphrase), QString());
    }
    EXPECT_EQ(Encrypt("", kPass), QString());
}

TEST(Cipher, PaddingIsReadFromTheLastByteOnly)
{
    // Raw blocks made with `openssl enc -aes-256-ecb -K $K -nosalt -nopad`.
    struct Case
    {
        const char *stored;
        const char *plain;
        QString expected;
    };
    const Case cases[] = {
        {"pWsZaA+O53Yu6ehapdaoMg==", "abcdefghijklmXY\\x03", "abcdefghijklm"},
        {"ef0aigCQFfVs3HJThaSfVQ==", "abcdefghijklmnoA", "abcdefghijklmnoA"},
        {"aHF/7b72bdp4vGZEDzifhA==", "abcdefghijklmn\\xc3\\x02", "abcdefghijklmn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(Decrypt(c.stored, kPass), c.expected);
    }
}

TEST(Cipher, LineBreaksAndNoiseInStoredFormAreSkipped)
{
    const QString text(100, 'k');
    const QString stored = Encrypt(text, kPass);
    QString flat = stored;
    flat.remove("\r\n");
    QString noisy;
    for (qsizetype i = 0; i < flat.size(); ++i)
        noisy += flat[i] + QString(i % 7 == 0 ? "\n " : "");
    EXPECT_EQ(Decrypt(flat, kPass), text);
    EXPECT_EQ(Decrypt(noisy, kPass), text);
}

} // namespace
