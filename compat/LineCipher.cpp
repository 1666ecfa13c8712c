/*
 * Encrypts and decrypts text line by line with Twofish in 8-bit cipher feedback mode, each
 * encrypted line being written as base64. Both directions go through one shared cipher object: it
 * takes its lock, splits the text, derives key and register from the key bytes, works through the
 * lines in order and erases its state. The register runs on from line to line, so a line can be
 * decrypted only after the ones before it have passed through.
 */
#include "compat/LineCipher.h"
#include "compat/BrassikError.h"

#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string.h>
#include <vector>

namespace brassik {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' lies outside the alphabet too and decodes to 63; base64Decode cuts off the bytes that final
// padding produces.
constexpr std::array<unsigned char, 256> makeDecodeTable()
{
    std::array<unsigned char, 256> t {};
    for (auto &v : t)
        v = 63; // a character outside the alphabet counts as "/"
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();

// Lines end at CR LF, a lone CR or a lone LF; a break at the very end opens no empty line and
// a NUL ends the text.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // The lines are views into the caller's text and must not outlive it. "a\r\n\r\nb\r" gives
    // "a", "" and "b": the empty line in the middle counts, the break at the end adds none.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

// The one cipher object of the library. Each call holds the lock from keying to erasing, so
// calls from several threads run one after another.
class LineCipher
{
public:
    enum class Direction { Encrypt, Decrypt };

    std::string run(std::string_view text8, std::string_view key8, Direction direction)
    {
        std::lock_guard lock(m_mutex);
        const auto lines = splitLines(text8);
        init(key8);
        // Declared after the lock, so it is destroyed first and the state is erased while the lock
        // is still held. It also runs when base64Decode throws halfway through the lines.
        struct Eraser
        {
            LineCipher &cipher;
            ~Eraser() { cipher.burn(); }
        } eraser {*this};

        std::string out;
        std::string buffer;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The separator goes between lines only, so every kind of break comes out as CR LF and
            // a break at the end of the input is dropped.
            if (i > 0)
                out += "\r\n";
            if (direction == Direction::Encrypt) {
                buffer.resize(lines[i].size());
                // The call leaves the updated register in m_register, which chains this line to
                // the next. An equal line further down therefore meets a different register.
                cfb8_encrypt(&m_ctx, reinterpret_cast<nettle_cipher_func *>(twofish_encrypt),
                             TWOFISH_BLOCK_SIZE, m_register, buffer.size(),
                             reinterpret_cast<uint8_t *>(buffer.data()),
                             reinterpret_cast<const uint8_t *>(lines[i].data()));
                out += base64Encode(buffer);
            } else {
                const std::string cipher = base64Decode(lines[i]);
                buffer.resize(cipher.size());
                // Cipher feedback uses the block cipher forwards in both directions, so
                // twofish_encrypt is right here as well; twofish_decrypt would give garbage.
                cfb8_decrypt(&m_ctx, reinterpret_cast<nettle_cipher_func *>(twofish_encrypt),
                             TWOFISH_BLOCK_SIZE, m_register, buffer.size(),
                             reinterpret_cast<uint8_t *>(buffer.data()),
                             reinterpret_cast<const uint8_t *>(cipher.data()));
                out += buffer;
            }
        }
        explicit_bzero(buffer.data(), buffer.size());
        return out;
    }

private:
    // Key: SHA-1 of the key bytes, zero-padded to 24 bytes (Twofish-192). The register starts
    // as sixteen 0xFF bytes enciphered once.
    void init(std::string_view key8)
    {
        // The digest fills 20 of the 24 bytes and the last four stay zero.
        uint8_t key[24] = {};
        sha1_ctx sha;
        sha1_init(&sha);
        sha1_update(&sha, key8.size(), reinterpret_cast<const uint8_t *>(key8.data()));
        sha1_digest(&sha, SHA1_DIGEST_SIZE, key);
        twofish_set_key(&m_ctx, sizeof key, key);
        // Unlike a plain memset, explicit_bzero is not dropped by the optimizer when the memory is
        // not read again.
        explicit_bzero(key, sizeof key);
        explicit_bzero(&sha, sizeof sha);
        std::memset(m_register, 0xFF, sizeof m_register);
        // Needs the key set above. The starting register depends on nothing but the key, which
        // lets decryption rebuild it without storing it beside the text.
        twofish_encrypt(&m_ctx, sizeof m_register, m_register, m_register);
    }

    void burn()
    {
        explicit_bzero(&m_ctx, sizeof m_ctx);
        explicit_bzero(m_register, sizeof m_register);
    }

    std::mutex m_mutex;
    // Holds key material only between init() and burn(), under m_mutex; the same goes for the
    // register.
    twofish_ctx m_ctx {};
    uint8_t m_register[TWOFISH_BLOCK_SIZE] {};
};

LineCipher &cipher()
{
    // Built on the first call; the language makes that initialisation happen once even if several
    // threads arrive together.
    static LineCipher instance;
    return instance;
}

} // namespace

std::string base64Encode(std::string_view bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    std::string out;
    // Each group of three bytes, even a partial one, takes four characters: 4 bytes need (4 + 2) /
    // 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits. The single byte 0x4D gives v = 0x4D0000, so indexes 19
        // and 16, and the output is "TQ==".
        const unsigned v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        throw BrassikError(BR_ERR_BASE64, "Base64: Incorrect string format");
    // The size check makes a text that is not empty at least four characters long, so looking at
    // the last two is valid. "TQ==" gives 3 - 2 = 1 byte, and the empty text gives none.
    size_t length = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=')
        length -= text[text.size() - 2] == '=' ? 2 : 1;

    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    // Sized for whole groups, since the loop writes three bytes per group even when the last is
    // padded; the resize after it drops the surplus.
    std::string out(text.size() / 4 * 3, '\0');
    for (size_t i = 0, o = 0; i < text.size(); i += 4, o += 3) {
        const unsigned v = (kDecode[in[i]] << 18) | (kDecode[in[i + 1]] << 12)
            | (kDecode[in[i + 2]] << 6) | kDecode[in[i + 3]];
        out[o] = char(v >> 16);
        out[o + 1] = char(v >> 8);
        out[o + 2] = char(v);
    }
    out.resize(length);
    return out;
}

std::string encryptLines(std::string_view text8, std::string_view key8)
{
    return cipher().run(text8, key8, LineCipher::Direction::Encrypt);
}

std::string decryptLines(std::string_view text8, std::string_view key8)
{
    return cipher().run(text8, key8, LineCipher::Direction::Decrypt);
}

} // namespace brassik
