/*
 * Tests the memory contract of the library's C functions: how a string is laid out, what happens
 * to the old contents of the result and error variables, and which status a missing result
 * variable gives. Compression and decompression mostly serve as examples of that shared
 * convention.
 */
#include "BrassikCall.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace brassiktest;

TEST(Boundary, StringLayoutIsLengthPrefixedAndTerminated)
{
    BrStr str = BrStrAlloc(u"abc\0d", 5);
    ASSERT_NE(str, nullptr);
    // The length is stored in the four bytes before the first character; memcpy reads it without a
    // pointer cast to uint32_t.
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char *>(str) - sizeof prefix, sizeof prefix);
    EXPECT_EQ(prefix, 5u);
    EXPECT_EQ(BrStrLen(str), 5u);
    // The NUL at index 3 belongs to the text, the one at index 5 is the terminator, which the
    // length does not count.
    EXPECT_EQ(str[3], u'\0');
    EXPECT_EQ(str[5], u'\0');
    EXPECT_EQ(str[4], u'd');
    BrStrFree(str);

    // Without a source the requested characters are zero-filled.
    BrStr zeros = BrStrAlloc(nullptr, 3);
    EXPECT_EQ(std::u16string(zeros, 3), std::u16string(3, u'\0'));
    BrStrFree(zeros);
    EXPECT_EQ(BrStrLen(nullptr), 0u);
    BrStrFree(nullptr);
}

TEST(Boundary, ResultReplacesWhatTheVariableHeldAndArgumentsStayIntact)
{
    Arg text(u"texto");
    BrStr result = BrStrAlloc(u"old value", 9); // freed by the library
    BrStr error = BrStrAlloc(u"untouched", 9);
    ASSERT_EQ(ComprimirD2006(text.get(), &result, &error), BR_OK);
    EXPECT_TRUE(std::u16string(text.get(), BrStrLen(text.get())) == u"texto");
    EXPECT_EQ(take(error), u"untouched"); // success writes no message

    BrStr back = result; // the result is a library string the caller may pass back in
    // From here back owns the string, which is freed once at the end.
    result = nullptr;
    BrStr plain = nullptr;
    ASSERT_EQ(DescomprimirD2006(back, &plain, nullptr), BR_OK);
    EXPECT_EQ(take(plain), u"texto");
    // Even, because "BZ" is followed by two digits per byte.
    EXPECT_EQ(BrStrLen(back) % 2, 0u);
    BrStrFree(back);
}

TEST(Boundary, ErrorReplacesWhatTheErrorVariableHeld)
{
    Arg bad(u"BZzz");
    BrStr result = nullptr;
    BrStr error = BrStrAlloc(u"stale", 5);
    EXPECT_EQ(DescomprimirD2006(bad.get(), &result, &error), BR_ERR_CONVERT);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(take(error), u"'$zz' is not a valid integer value");
    // Without an error variable the status alone tells the failure.
    EXPECT_EQ(DescomprimirD2006(bad.get(), &result, nullptr), BR_ERR_CONVERT);
}

TEST(Boundary, MissingResultVariableIsRefused)
{
    Arg text(u"x");
    BrStr error = nullptr;
    EXPECT_EQ(ComprimirD2006(text.get(), nullptr, &error), BR_ERR_ARGUMENT);
    EXPECT_EQ(DescomprimirD2006(text.get(), nullptr, nullptr), BR_ERR_ARGUMENT);
    EXPECT_EQ(EncriptarD2006(text.get(), text.get(), nullptr, nullptr), BR_ERR_ARGUMENT);
    EXPECT_EQ(DecriptarD2006(text.get(), text.get(), nullptr, nullptr), BR_ERR_ARGUMENT);
    // Of these five calls the first alone passes an error variable, so the text checked below
    // comes from it.
    EXPECT_EQ(WriteHexToFileD2006(text.get(), text.get(), nullptr, nullptr), BR_ERR_ARGUMENT);
    EXPECT_FALSE(take(error).empty());
}
