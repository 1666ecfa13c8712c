#include "framework/Utils/URotinasTessamo.h"

#include <QByteArray>
#include <QStringDecoder>

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace framework {

namespace {

constexpr int kBlock = 16;
constexpr int kLineLength = 76;

// Windows-1252 bytes of a text; characters outside the code page become '?', as the
// platform's conversion does. The passphrase is ASCII in practice.
QByteArray toWindows1252(const QString &text)
{
    // Code points of bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
    static constexpr char16_t kHigh[32]
        = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] != 0 && kHigh[i] == c) {
                byte = char(0x80 + i);
                break;
            }
        }
        out += byte;
    }
    return out;
}

bool deriveKey(const QString &passphrase, std::array<unsigned char, 32> &key)
{
    const QByteArray bytes = toWindows1252(passphrase);
    unsigned int len = 0;
    return EVP_Digest(bytes.constData(), size_t(bytes.size()), key.data(), &len, EVP_sha256(),
                      nullptr)
        == 1
        && len == key.size();
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-256-ECB over whole blocks, no padding of its own.
bool runCipher(bool encrypt, const std::array<unsigned char, 32> &key, const QByteArray &in,
               QByteArray &out)
{
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
                             encrypt ? 1 : 0)
            != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    out.resize(in.size() + kBlock);
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                         reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &tail)
            != 1)
        return false;
    out.resize(n + tail);
    return true;
}

QString base64Lines(const QByteArray &data)
{
    const QByteArray flat = data.toBase64();
    QByteArray out;
    out.reserve(flat.size() + flat.size() / kLineLength * 2);
    for (qsizetype i = 0; i < flat.size(); i += kLineLength) {
        if (i > 0)
            out += "\r\n";
        out += flat.mid(i, kLineLength);
    }
    return QString::fromLatin1(out);
}

int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Decodes every Base64 alphabet character and skips the rest ('=' and line breaks included);
// bits that do not fill a last byte are dropped.
QByteArray decodeBase64Lenient(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 acc = 0;
    int bits = 0;
    for (QChar ch : text) {
        const int v = base64Value(ch.unicode());
        if (v < 0)
            continue;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace

QString Encrypt(const QString &text, const QString &passphrase)
{
    if (text.isEmpty())
        return {};
    QByteArray data = text.toUtf8();
    const int pad = kBlock - int(data.size() % kBlock);
    data.append(pad, char(pad));

    std::array<unsigned char, 32> key {};
    QByteArray cipher;
    if (!deriveKey(passphrase, key) || !runCipher(true, key, data, cipher))
        return {};
    return base64Lines(cipher);
}

QString Decrypt(const QString &stored, const QString &passphrase)
{
    if (stored.isEmpty())
        return {};
    const QByteArray cipher = decodeBase64Lenient(stored);
    if (cipher.isEmpty() || cipher.size() % kBlock != 0)
        return {};

    std::array<unsigned char, 32> key {};
    QByteArray plain;
    if (!deriveKey(passphrase, key) || !runCipher(false, key, cipher, plain))
        return {};

    // Only the last byte is looked at; the other pad bytes are not compared.
    const int b = static_cast<unsigned char>(plain.back());
    if (b >= 1 && b <= kBlock && b <= plain.size())
        plain.chop(b);

    // A leading U+FEFF is part of the text, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString result = utf8.decode(plain);
    if (utf8.hasError())
        return {};
    return result;
}

} // namespace framework
