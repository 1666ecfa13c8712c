/*
 * Tests the text form that ComprimirD2006 writes and DescomprimirD2006 reads: the letters "BZ",
 * then the hexadecimal digits of a bzip2 stream from its third byte on. Inputs are mostly
 * Windows-1252 bytes widened by cp1252, with wordyText making the large ones. The tests compare
 * against the bzip2 program, then cover round trips, characters lost to the code page, texts left
 * alone, failures and threads. They need bzip2 on the path and a writable /tmp.
 */
#include "BrassikCall.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brassiktest;

namespace {

// Text-like bytes in Windows-1252 (words with accented letters, line breaks).
std::string wordyText(size_t size, unsigned seed)
{
    static const char *words[] = {"relatorio", "consulta", "fecha", "pa\xF1o", "caf\xE9",
                                  "S\xE3o",    "campo",    "valor", "\x80 12", "linha\r\n"};
    // The standard fixes the sequence of mt19937, and the plain remainder avoids library-dependent
    // distributions, so a seed gives the same text everywhere.
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) {
        out += words[rng() % 10];
        out += ' ';
    }
    // The loop may overshoot by part of a word; this cuts to the exact size.
    out.resize(size);
    return out;
}

std::string upperHex(const std::string &bytes, size_t from)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = from; i < bytes.size(); ++i) {
        // Without the cast a byte such as 0xF1 could be negative and index before the table.
        out += digits[(unsigned char)bytes[i] >> 4];
        out += digits[(unsigned char)bytes[i] & 15];
    }
    return out;
}

// What the bzip2 program writes for these bytes at its best block size.
std::string bzip2Command(const std::string &bytes)
{
    // mkstemp replaces the X's in place with a unique name, so parallel runs do not share a file.
    char path[] = "/tmp/brassik-bzXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before bzip2 opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    FILE *pipe = popen(("bzip2 -9 -c < " + std::string(path)).c_str(), "r");
    std::string out;
    char buffer[65536];
    size_t n;
    // The output is read to its end before pclose, as bzip2 could otherwise be stopped on a pipe
    // nobody reads.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(path);
    return out;
}

// Flips the hexadecimal digit at `pos` of an all-digits text to another digit.
std::u16string flipDigit(std::u16string text, size_t pos)
{
    // A zero becomes 1 and any other digit becomes 0, so the text changes yet stays hexadecimal
    // and fails in bzip2, not in the digit check.
    text[pos] = text[pos] == u'0' ? u'1' : u'0';
    return text;
}

} // namespace

TEST(BzForm, MatchesTheBzip2ProgramByteForByte)
{
    const std::vector<std::string> inputs = {
        "hello", "Relat\xF3rio de vendas \x80 100,00\r\nSegunda linha\tcom tab",
        std::string(1, '\0') + "\x01\xFF embedded NUL",
        wordyText(1'200'000, 7), // more than one 900 000-byte block
    };
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.size());
        const std::string expected = bzip2Command(input);
        ASSERT_GT(expected.size(), 4u);
        const Outcome out = compress(cp1252(input));
        ASSERT_EQ(out.status, BR_OK) << ascii(out.error);
        // Bytes 0 and 1 of the stream stand as the letters "BZ"; digits start at byte 2, where
        // "h9" gives 6839.
        EXPECT_EQ(ascii(out.result), "BZ" + upperHex(expected, 2));
    }
}

TEST(BzForm, RoundTrips)
{
    std::string everyByte;
    // Starts at 1; a zero byte is covered by the "with\0nul" text below, whose length of 8
    // includes it.
    for (int b = 1; b < 256; ++b)
        everyByte += char(b);
    const std::u16string allBytes = cp1252(everyByte);
    const std::vector<std::u16string> texts = {
        u"a",
        u"BZ",
        u"Olá, João! ¿Qué tal? €ŠšŽžŸ™“”…",
        allBytes,
        std::u16string(u"with\0nul", 8),
        cp1252(wordyText(2'000'000, 3)),
    };
    for (const auto &text : texts) {
        SCOPED_TRACE(text.size());
        const Outcome packed = compress(text);
        ASSERT_EQ(packed.status, BR_OK);
        // Holds for the text "BZ" as well: input that looks like the marker is packed like any
        // other.
        ASSERT_TRUE(packed.result.starts_with(u"BZ6839")) << ascii(packed.result.substr(0, 10));
        const Outcome back = decompress(packed.result);
        ASSERT_EQ(back.status, BR_OK) << ascii(back.error);
        EXPECT_TRUE(back.result == text);
    }
}

TEST(BzForm, EmptyTextStaysEmptyBothWays)
{
    EXPECT_EQ(compress(u"").result, u"");
    EXPECT_EQ(decompress(u"").result, u"");
    BrStr result = nullptr;
    ASSERT_EQ(ComprimirD2006(nullptr, &result, nullptr), BR_OK); // NULL is the empty text
    // The empty result is an allocated string of length 0, not a null pointer.
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(take(result), u"");
}

TEST(BzForm, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    struct Case
    {
        std::u16string text, expected;
    };
    // Windows-1252 has a byte for ó but none for Ł or ź, hence "?ód?".
    const std::vector<Case> cases = {
        {u"Łódź", u"?ód?"},
        {u"a😀b", u"a?b"}, // a surrogate pair is one character
        {u"x\u0081y", u"x\u0081y"}, // unassigned byte values round-trip
    };
    for (const auto &c : cases) {
        const Outcome back = decompress(compress(c.text).result);
        ASSERT_EQ(back.status, BR_OK);
        EXPECT_TRUE(back.result == c.expected) << ascii(back.result);
        // Not in "BZ" form: passes through the code page all the same.
        EXPECT_TRUE(decompress(c.text).result == c.expected);
    }
}

TEST(BzForm, TextsNotInBzFormComeBackUnchanged)
{
    // The marker is an upper-case "BZ" at the very start. A bare "BZ" with no digits after it also
    // comes back as it is.
    const std::vector<std::u16string> texts = {
        u"B", u"BZ", u"bz6839", u"Bz6839", u"bZ68", u"ZB68", u"plain text", u" BZ68",
    };
    for (const auto &text : texts) {
        const Outcome out = decompress(text);
        EXPECT_EQ(out.status, BR_OK);
        EXPECT_TRUE(out.result == text) << ascii(text);
    }
}

TEST(BzForm, LowerCaseDigitsAndAnOddLastDigitAreAccepted)
{
    const std::u16string packed = compress(u"Relatório mensal").result;
    std::u16string lower = packed;
    // Starts after the marker, since a lower-case "bz" would make the whole text plain.
    for (size_t i = 2; i < lower.size(); ++i)
        lower[i] = char16_t(std::tolower(lower[i]));
    // A last digit without a partner is dropped unread, so even "x", which is not hexadecimal,
    // does no harm.
    for (const auto &text : {lower, packed + u"F", lower + u"x"}) {
        const Outcome out = decompress(text);
        ASSERT_EQ(out.status, BR_OK) << ascii(out.error);
        EXPECT_TRUE(out.result == u"Relatório mensal");
    }
}

TEST(BzForm, FailuresCarryTheirMessages)
{
    const std::u16string packed = compress(cp1252(wordyText(5000, 1))).result;
    // The marker takes 2 characters and "h9" with the magic takes 8 bytes of two digits each, so
    // index 18 is the first digit of the CRC.
    const size_t blockCrcDigit = 2 + 2 * 8; // after "BZh9" and the 6-byte block magic
    struct Case
    {
        const char *name;
        std::u16string text;
        BrStatus status;
        std::u16string message;
    };
    // In "BZ68G1x" the pair 68 is fine, G1 fails and the lone x is not reached. Four digits from
    // the end lies inside the combined CRC, because padding bits can occur only in the last byte.
    // Cutting 20 digits removes 10 bytes, the size of the 6-byte end marker and the 4-byte
    // combined CRC together.
    const std::vector<Case> cases = {
        {"non-hex pair", u"BZ6839zz41", BR_ERR_CONVERT, u"'$zz' is not a valid integer value"},
        {"first bad pair wins", u"BZ68G1x", BR_ERR_CONVERT, u"'$G1' is not a valid integer value"},
        {"accented pair", u"BZé1", BR_ERR_CONVERT, u"'$é1' is not a valid integer value"},
        {"sign is no digit", u"BZ+1", BR_ERR_CONVERT, u"'$+1' is not a valid integer value"},
        {"not a bzip2 stream", u"BZ414243", BR_ERR_BZIP2, u"bzip2 returned: header error"},
        {"wrong block size digit", u"BZ6830", BR_ERR_BZIP2, u"bzip2 returned: header error"},
        {"damaged block CRC", flipDigit(packed, blockCrcDigit), BR_ERR_BZIP2,
         u"bzip2 returned: data error"},
        {"damaged combined CRC", flipDigit(packed, packed.size() - 4), BR_ERR_BZIP2,
         u"bzip2 returned: data error"},
        {"bytes after the stream", packed + u"00", BR_ERR_BZIP2, u"bzip2 returned: sequence error"},
        // A text cut short is refused instead of answering part of it as if it were whole.
        {"cut inside the stream", packed.substr(0, packed.size() / 2), BR_ERR_BZIP2,
         u"bzip2 returned: unexpected end of file"},
        {"cut before the end marker", packed.substr(0, packed.size() - 20), BR_ERR_BZIP2,
         u"bzip2 returned: unexpected end of file"},
        {"header only", u"BZ6839", BR_ERR_BZIP2, u"bzip2 returned: unexpected end of file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Arg arg(c.text);
        // Filled beforehand so that a failing call which cleared or replaced it would show.
        BrStr result = BrStrAlloc(u"kept", 4);
        BrStr error = nullptr;
        EXPECT_EQ(DescomprimirD2006(arg.get(), &result, &error), c.status);
        EXPECT_TRUE(take(error) == c.message);
        EXPECT_TRUE(take(result) == u"kept"); // a failure leaves the result variable alone
    }
}

TEST(BzForm, ConcurrentCallsDoNotDisturbEachOther)
{
    std::vector<std::thread> threads;
    // Ints and not bools: vector<bool> packs its elements into shared words, so threads writing
    // neighbouring flags would race.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop goes on changing it; ok may be a
        // reference since all threads are joined before it goes away.
        threads.emplace_back([t, &ok] {
            // Size and seed differ per thread, so data mixed up between calls would not compare
            // equal.
            const std::u16string text = cp1252(wordyText(200'000 + t * 1000, t));
            for (int round = 0; round < 3; ++round) {
                const Outcome packed = compress(text);
                const Outcome back = decompress(packed.result);
                // Leaving early keeps this thread's flag at 0, which the comparison after the
                // joins reports.
                if (back.status != BR_OK || back.result != text)
                    return;
            }
            ok[t] = 1;
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(ok, std::vector<int>(8, 1));
}
