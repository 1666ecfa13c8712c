// The limit on how far a "BZ" text may expand, through the C boundary.
#include "BrassikCall.h"
#include "BzBombs.h"

#include <gtest/gtest.h>

#include <string>

using namespace brassiktest;

namespace {

Outcome decompressLimited(const std::u16string &text, uint32_t maxChars)
{
    Arg arg(text);
    BrStr result = nullptr, error = nullptr;
    const BrStatus status = DescomprimirLimiteD2006(arg.get(), maxChars, &result, &error);
    return {status, take(result), take(error)};
}

std::u16string tooLong(unsigned maxChars)
{
    const std::string text
        = "The compressed text expands to more than " + std::to_string(maxChars) + " characters";
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST(BzLimit, BombsStopAtTheDefaultLimitOfTheOldExport)
{
    struct Case
    {
        const char *name;
        std::u16string text;
        BrStatus status;
    };
    const Case cases[] = {
        {"1 Gi characters from 1,570", bzbombs::k1GiA, BR_ERR_TOO_LONG},
        {"one past 64 Mi", bzbombs::k64MiAPlus1, BR_ERR_TOO_LONG},
        // Callers within the limit see no change.
        {"exactly 64 Mi", bzbombs::k64MiA, BR_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Arg arg(c.text);
        BrStr result = BrStrAlloc(u"kept", 4);
        BrStr error = nullptr;
        EXPECT_EQ(DescomprimirD2006(arg.get(), &result, &error), c.status);
        if (c.status == BR_OK) {
            EXPECT_EQ(BrStrLen(result), bzbombs::k64Mi);
            EXPECT_EQ(result[bzbombs::k64Mi - 1], u'A');
            EXPECT_EQ(take(error), u"");
        } else {
            EXPECT_EQ(take(error), tooLong(BR_DEFAULT_MAX_CHARS));
            EXPECT_EQ(take(result), u"kept"); // a failure leaves the result variable alone
        }
        BrStrFree(result);
    }
}

TEST(BzLimit, TheCallersLimitHoldsToTheCharacter)
{
    const std::u16string text = u"relat\u00F3rio de vendas, 2026";
    const Outcome packed = compress(text);
    ASSERT_EQ(packed.status, BR_OK);
    const uint32_t size = uint32_t(text.size());

    const Outcome exact = decompressLimited(packed.result, size);
    EXPECT_EQ(exact.status, BR_OK);
    EXPECT_EQ(exact.result, text);

    const Outcome under = decompressLimited(packed.result, size - 1);
    EXPECT_EQ(under.status, BR_ERR_TOO_LONG);
    EXPECT_EQ(under.error, tooLong(size - 1));

    // A small limit stops a huge bomb early instead of after 1 Gi characters.
    const Outcome bomb = decompressLimited(bzbombs::k1GiA, 1000);
    EXPECT_EQ(bomb.status, BR_ERR_TOO_LONG);
    EXPECT_EQ(bomb.error, tooLong(1000));
}

TEST(BzLimit, TextsNotInBzFormAndEmptyTextsAreNotDecompressed)
{
    // The limit bounds what decompression makes, not what the caller passed in.
    EXPECT_EQ(decompressLimited(u"plain text, longer than the limit", 4).result,
              u"plain text, longer than the limit");
    EXPECT_EQ(decompressLimited(u"", 0).status, BR_OK);
    // The other errors keep their messages under a limit.
    EXPECT_EQ(decompressLimited(u"BZ414243", 10).error, u"bzip2 returned: header error");
    EXPECT_EQ(decompressLimited(u"BZ6839zz", 10).error, u"'$zz' is not a valid integer value");

    Arg arg(u"BZ6839");
    EXPECT_EQ(DescomprimirLimiteD2006(arg.get(), 10, nullptr, nullptr), BR_ERR_ARGUMENT);
}
