#include "framework/Compression/UStringCompressionUtil.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>

using namespace framework;

TEST(UStringCompressionUtil, RoundTripsThroughTheLibrary)
{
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
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libbrassik.so"))
                *static_cast<bool *>(data) = true;
            return 0;
        },
        &found);
    EXPECT_TRUE(found);
}
