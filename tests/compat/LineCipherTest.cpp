/*
 * Checks a cipher that turns each line of a text into its own Base64 line, using Twofish with
 * 8-bit feedback under a hashed key. A reference built on other libraries supplies the expected
 * text, and round trips cover line breaks, wrong keys, malformed Base64 and parallel calls. The
 * feedback register links the lines of one call, so their order matters both in the reference and
 * in the tests.
 */
#include "BrassikCall.h"

#include <gtest/gtest.h>

#include <nettle/twofish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace brassiktest;

namespace {

// An independent reference: SHA-1 and Base64 from OpenSSL, the Twofish block from nettle, and
// the 8-bit feedback loop written out here from its definition.
class ReferenceCipher
{
public:
    explicit ReferenceCipher(const std::string &key)
    {
        // SHA-1 fills 20 of the 24 key bytes; the last four must stay zero.
        uint8_t digest[24] = {};
        SHA1(reinterpret_cast<const unsigned char *>(key.data()), key.size(), digest);
        twofish192_set_key(&m_ctx, digest);
        // The starting register is not the FF block itself but its encryption under the key.
        std::memset(m_register, 0xFF, 16);
        twofish_encrypt(&m_ctx, 16, m_register, m_register);
    }

    // The register is not reset here, so one object must be given the lines of a text in order,
    // from the first one on.
    std::string encryptLine(const std::string &plain)
    {
        std::string out;
        for (unsigned char p : plain) {
            uint8_t block[16];
            // Each plain byte costs a whole block encryption, of which only the first byte is
            // used.
            twofish_encrypt(&m_ctx, 16, block, m_register);
            const uint8_t c = p ^ block[0];
            // The register moves one byte to the left and takes the cipher byte at its end; the
            // ranges overlap, hence memmove.
            std::memmove(m_register, m_register + 1, 15);
            m_register[15] = c;
            out += char(c);
        }
        return out;
    }

    static std::string base64(const std::string &bytes)
    {
        // Four characters for each started group of three bytes, plus one for the NUL that
        // EVP_EncodeBlock appends. For 4 bytes that is 4 * 2 + 1 = 9; the call returns 8 and the
        // resize drops the NUL.
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                      reinterpret_cast<const unsigned char *>(bytes.data()),
                                      int(bytes.size()));
        out.resize(n);
        return out;
    }

private:
    twofish_ctx m_ctx;
    uint8_t m_register[16];
};

} // namespace

// If this fails, mismatches in the next test point to the reference and not to the library.
TEST(LineCipher, ReferenceTwofishIs192Bit)
{
    // Published Twofish test vector for a 192-bit key: checks the block used by the reference.
    const uint8_t key[24]
        = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
           0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const uint8_t expected[16] = {0xCF, 0xD1, 0xD2, 0xE5, 0xA9, 0xBE, 0x9C, 0xDF,
                                  0x50, 0x1F, 0x13, 0xB8, 0x92, 0xBD, 0x22, 0x48};
    twofish_ctx ctx;
    twofish192_set_key(&ctx, key);
    uint8_t block[16] = {};
    twofish_encrypt(&ctx, 16, block, block);
    EXPECT_EQ(std::memcmp(block, expected, 16), 0);
}

TEST(LineCipher, MatchesTheReferenceAcrossLines)
{
    struct Case
    {
        std::string key;
        std::vector<std::string> lines; // Windows-1252 bytes
    };
    // An empty line gives empty Base64 and leaves the register as it was. The three equal lines
    // come out different, and 100 bytes run well past the 16-byte register.
    const std::vector<Case> cases = {
        {"segredo", {"Primeira linha", "", "Terceira linha com acento: S\xE3o Paulo \x80 5"}},
        {"", {"a", "a", "a"}},
        {"k\xE9y", {std::string(100, 'x'), "\x01\x7F\xFF"}},
    };
    for (const auto &c : cases) {
        ReferenceCipher ref(c.key);
        std::string plain, expected;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            plain += (i ? "\r\n" : "") + c.lines[i];
            expected += (i ? "\r\n" : "") + ReferenceCipher::base64(ref.encryptLine(c.lines[i]));
        }
        const Outcome out = encrypt(cp1252(plain), cp1252(c.key));
        ASSERT_EQ(out.status, BR_OK) << ascii(out.error);
        EXPECT_EQ(ascii(out.result), expected);
        const Outcome back = decrypt(out.result, cp1252(c.key));
        ASSERT_EQ(back.status, BR_OK);
        EXPECT_TRUE(back.result == cp1252(plain));
    }
}

TEST(LineCipher, LineBreaksAndEndsOfText)
{
    struct Case
    {
        std::u16string text, roundTrip;
    };
    // CR, LF and CR LF each count as one break and come back as CR LF, so "a\r\rb" holds two. A
    // NUL ends the text; the explicit length 9 is needed to get one into the string.
    const std::vector<Case> cases = {
        {u"", u""},
        {u"one", u"one"},
        {u"a\r\nb", u"a\r\nb"},
        {u"a\nb", u"a\r\nb"},
        {u"a\rb", u"a\r\nb"},
        {u"a\r\n", u"a"},
        {u"a\n\n", u"a"}, // the enciphered text ends in a break, which opens no line
        {u"a\r\rb", u"a\r\n\r\nb"},
        {u"a\r\n\r\nb", u"a\r\n\r\nb"},
        {u"\n", u""},
        {std::u16string(u"ab\0cd\r\nef", 9), u"ab"},
        {u"ação € ÿ", u"ação € ÿ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ascii(c.text));
        const Outcome enc = encrypt(c.text, u"k");
        ASSERT_EQ(enc.status, BR_OK);
        const Outcome dec = decrypt(enc.result, u"k");
        ASSERT_EQ(dec.status, BR_OK) << ascii(dec.error);
        EXPECT_TRUE(dec.result == c.roundTrip) << ascii(dec.result);
    }
}

TEST(LineCipher, RegisterRunsOnAcrossLinesButNotAcrossCalls)
{
    const Outcome twice = encrypt(u"same line\r\nsame line", u"key");
    const size_t br = twice.result.find(u"\r\n");
    ASSERT_NE(br, std::u16string::npos);
    const std::u16string first = twice.result.substr(0, br), second = twice.result.substr(br + 2);
    EXPECT_NE(first, second);
    // The same call gives the same text again, so no register state is left over from the call
    // before.
    EXPECT_EQ(encrypt(u"same line\r\nsame line", u"key").result, twice.result);
    // The second line alone does not decipher: the register differs.
    EXPECT_NE(decrypt(second, u"key").result, u"same line");
    // Nothing precedes the first line, so it deciphers from the starting register alone.
    EXPECT_EQ(decrypt(first, u"key").result, u"same line");
}

// The format carries no check value: a caller cannot learn from the status that the key was wrong.
TEST(LineCipher, WrongKeyGivesOtherTextWithoutError)
{
    const Outcome enc = encrypt(u"confidential", u"right");
    const Outcome dec = decrypt(enc.result, u"wrong");
    EXPECT_EQ(dec.status, BR_OK);
    EXPECT_NE(dec.result, u"confidential");
}

TEST(LineCipher, Base64Decoding)
{
    const std::u16string good = encrypt(u"abcdef", u"k").result; // 6 bytes: 8 characters
    ASSERT_EQ(good.size(), 8u);
    // A character outside the alphabet counts as "/".
    std::u16string slash = good, star = good;
    slash[2] = u'/';
    star[2] = u'*';
    EXPECT_EQ(decrypt(star, u"k").result, decrypt(slash, u"k").result);

    // The length of every line must be a multiple of four. These have 7, 3 and, after a good first
    // line, 1.
    for (const std::u16string &bad : {good.substr(0, 7), std::u16string(u"abc"), good + u"\r\nA"}) {
        const Outcome out = decrypt(bad, u"k");
        EXPECT_EQ(out.status, BR_ERR_BASE64);
        EXPECT_EQ(out.error, u"Base64: Incorrect string format");
    }
    // Padding shortens the last group.
    const std::u16string padded = encrypt(u"abcd", u"k").result;
    // Four bytes make one full group and one of a single byte, which takes two padding characters.
    ASSERT_EQ(padded.substr(6), u"==");
    EXPECT_EQ(decrypt(padded, u"k").result, u"abcd");
}

TEST(LineCipher, ConcurrentCallsRunOneAfterAnother)
{
    const std::u16string text = u"linha 1\r\nlinha 2\r\nlinha 3";
    const std::u16string expected = encrypt(text, u"k").result;
    std::vector<std::thread> threads;
    // Each thread writes its own int. A vector<bool> packs its elements into shared bytes, which
    // would be a data race.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Two keys are in use at the same time, so any key or register state shared
                // between calls would show up as wrong text.
                const std::u16string key = t % 2 ? u"k" : u"other";
                const Outcome enc = encrypt(text, key);
                // Only odd threads use the key that expected was made with; the even ones can
                // check just the round trip. An early return leaves the thread's entry at 0.
                if ((t % 2 && enc.result != expected) || decrypt(enc.result, key).result != text)
                    return;
            }
            ok[t] = 1;
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(ok, std::vector<int>(8, 1));
}
