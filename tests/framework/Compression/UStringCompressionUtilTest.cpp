/*
 * Drives text through CompressString and DecompressString and checks what comes back, what is
 * recognised as compressed and how failures surface. Compressed text is "BZ" followed by the rest
 * of a bzip2 stream in hex digits; other text passes through decompression. Library errors arrive
 * as EBrassikError, while a bad limit setting gives std::invalid_argument. The limit tests change
 * an environment variable for one scope and expect the next call to see the new value, so the
 * setting must not be cached.
 */
#include "framework/Compression/UStringCompressionUtil.h"

#include "compat/BzBombs.h"
#include "compat/brassik.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>

using namespace framework;

TEST(UStringCompressionUtil, RoundTripsThroughTheLibrary)
{
    // The long text packs down to very little, and its "fim" ending would show a result cut short.
    // Empty text stays empty and so does not count as compressed.
    const QString texts[] = {
        QString(),
        QStringLiteral("<Report><Query Name=\"Vendas\"/></Report>"),
        QStringLiteral("Relatório de ação — “citação” €"),
        QString(300000, QChar(u'x')) + QStringLiteral("fim"),
    };
    for (const QString &text : texts) {
        const QString packed = CompressString(text);
        EXPECT_EQ(IsCompressedString(packed), !text.isEmpty());
        EXPECT_EQ(DecompressString(packed), text);
    }
    // 68 and 39 are the hex codes of "h" and "9", so the text stands for the usual bzip2 opening
    // "BZh9".
    EXPECT_EQ(CompressString(QStringLiteral("abc")).left(6), QStringLiteral("BZ6839"));
}

TEST(UStringCompressionUtil, TextOutsideBzFormPassesThrough)
{
    for (const char *text : {"", "B", "BZ", "bz68", "plain"})
        EXPECT_EQ(DecompressString(QString::fromUtf8(text)), QString::fromUtf8(text));
    // Characters the code page lacks are lost on the way, as in every library call.
    EXPECT_EQ(DecompressString(QStringLiteral("Łódź")), QStringLiteral("?ód?"));
}

TEST(UStringCompressionUtil, LibraryFailuresBecomeExceptionsWithTheirMessage)
{
    const QString packed = CompressString(QStringLiteral("texto completo do relatório"));
    struct Case
    {
        QString text;
        const char *message;
    };
    // One row per stage that can fail: "zz" is no hex pair, 41 decodes to "A" where bzip2 wants
    // "h", and the last row loses ten digits, that is five bytes, from the end of the stream.
    const Case cases[] = {
        {QStringLiteral("BZ68zz"), "'$zz' is not a valid integer value"},
        {QStringLiteral("BZ414243"), "bzip2 returned: header error"},
        {packed.left(packed.size() - 10), "bzip2 returned: unexpected end of file"},
    };
    for (const Case &c : cases) {
        try {
            DecompressString(c.text);
            ADD_FAILURE() << "no error for " << c.text.toStdString();
        } catch (const EBrassikError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_NE(e.status(), 0);
        }
    }
}

TEST(UStringCompressionUtil, IsCompressedString)
{
    struct Case
    {
        const char *text;
        bool compressed;
    };
    // The test is a case-sensitive prefix plus at least one more character. What follows is not
    // examined, so "BZ1" counts although it could not be decompressed.
    const Case cases[] = {
        {"BZ", false},  {"bz1", false}, {"BZ1", true}, {"Bz1", false},
        {"bZ1", false}, {"", false},    {"BZh", true}, {" BZ1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCompressedString(QString::fromUtf8(c.text)), c.compressed) << c.text;
}

// The library is a load-time dependency of its clients, not something opened on demand.
TEST(UStringCompressionUtil, LibraryIsLoadedWithTheProgram)
{
    bool found = false;
    // The lambda captures nothing because it must convert to a C function pointer; the result
    // travels through the data pointer. Returning 0 keeps the walk going.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libbrassik.so"))
                *static_cast<bool *>(data) = true;
            return 0;
        },
        &found);
    EXPECT_TRUE(found);
}

namespace {

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    // The variable is removed, not put back to an earlier value, so these tests expect it to be
    // unset when they start.
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char *m_name;
};

QString bomb1GiA()
{
    // No length is given, so the constant has to end with a zero unit.
    return QString::fromUtf16(bzbombs::k1GiA);
}

} // namespace

TEST(UStringCompressionUtil, DecompressionStopsAtTheLimit)
{
    try {
        DecompressString(bomb1GiA());
        ADD_FAILURE() << "a 1 Gi bomb decompressed";
    } catch (const EBrassikError &e) {
        EXPECT_EQ(e.status(), BR_ERR_TOO_LONG);
        EXPECT_EQ(e.message(), "The compressed text expands to more than 67108864 characters");
    }
    const QString packed = CompressString(QStringLiteral("0123456789"));
    // The limit is inclusive: ten characters pass with 10 and fail with 9.
    EXPECT_EQ(DecompressString(packed, 10), QStringLiteral("0123456789"));
    EXPECT_THROW(DecompressString(packed, 9), EBrassikError);
}

TEST(UStringCompressionUtil, TheLimitIsASetting)
{
    EXPECT_EQ(MaxDecompressedChars(), 64 * 1024 * 1024);
    const QString packed = CompressString(QString(100, u'x'));
    {
        ScopedEnv limit("OSTRIVO_MAX_TEXT_CHARS", "99");
        EXPECT_EQ(MaxDecompressedChars(), 99);
        EXPECT_THROW(DecompressString(packed), EBrassikError);
    }
    EXPECT_EQ(DecompressString(packed), QString(100, u'x'));
    // An empty value is an error, unlike an unset variable, which gives the default. 4294967296 is
    // one above the highest value accepted.
    for (const char *bad : {"", "0", "-5", "12k", "4294967296"}) {
        ScopedEnv limit("OSTRIVO_MAX_TEXT_CHARS", bad);
        try {
            MaxDecompressedChars();
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(),
                         "The setting OSTRIVO_MAX_TEXT_CHARS must be a whole number of "
                         "characters from 1 to 4294967295");
        }
    }
}
