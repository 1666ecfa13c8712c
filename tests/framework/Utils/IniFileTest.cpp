#include "framework/Utils/IniFile.h"

#include <gtest/gtest.h>

using framework::IniFile;

namespace {

TEST(IniFile, FindRules)
{
    const QByteArray text = "key=outside\n"
                            "[A]\n"
                            ";key=commented\n"
                            "#key=commented\n"
                            "no equals sign\n"
                            "url = http://h/?a=b \n"
                            "key=first\n"
                            "KEY=second\n"
                            "[B]\n"
                            "other=1\n"
                            "[a]\n"
                            "late=ignored\n"
                            "[C]\r\n"
                            "last=no newline";
    struct Case
    {
        const char *section;
        const char *key;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"a", "Key", QString("first")}, // first occurrence, any case
        {"A", "url", QString("http://h/?a=b")}, // value keeps later "=" and is trimmed
        {"A", "other", std::nullopt}, // key of another section
        {"A", "late", std::nullopt}, // a repeated section is not read
        {"B", "key", std::nullopt},
        {"C", "last", QString("no newline")},
        {"", "key", std::nullopt}, // lines before any section belong to none
        {"missing", "key", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(IniFile::find(text, c.section, c.key), c.expected);
    }
}

TEST(IniFile, WithValueEditsInPlace)
{
    struct Case
    {
        const char *before;
        const char *section;
        const char *key;
        const char *after;
    };
    const Case cases[] = {
        // New key goes after the section's last entry, before the blank line and next section.
        {"[A]\nx=1\n\n[B]\ny=2\n", "a", "z", "[A]\nx=1\nz=v\n\n[B]\ny=2\n"},
        // Existing key keeps its spelling; the line break style is kept.
        {"[A]\r\nX = 1\r\n", "A", "x", "[A]\r\nX=v\r\n"},
        // A file without final line break gets one before the addition.
        {"[A]\nx=1", "A", "y", "[A]\nx=1\ny=v\n"},
        {"[A]\nx=1", "B", "y", "[A]\nx=1\n\n[B]\ny=v\n"},
        {"", "S", "k", "[S]\nk=v\n"},
        // Only the first section of a name is edited.
        {"[A]\n[B]\n[A]\nk=old\n", "A", "k", "[A]\nk=v\n[B]\n[A]\nk=old\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(IniFile::withValue(c.before, c.section, c.key, "v"), QByteArray(c.after));
    }
}

} // namespace

TEST(IniFile, ANulInsideANumberIsNoNumber)
{
    // The string conversion underneath stops at a NUL and would answer 90.
    EXPECT_EQ(IniFile::parseInteger(QString::fromUtf16(u"90\u000001", 5)), std::nullopt);
    EXPECT_EQ(IniFile::parseInteger(QString::fromUtf16(u"0x5A\u0000", 5)), std::nullopt);
    EXPECT_EQ(IniFile::parseInteger(QStringLiteral("9001")), 9001);
    // The bytes of such a file are refused before any value is looked up.
    EXPECT_EQ(IniFile::checkText(QByteArray("[DATABASE]\r\nPort=90\0"
                                            "01\r\n",
                                            21)),
              "line 2 holds a NUL character");
    EXPECT_EQ(IniFile::checkText("\xEF\xBB\xBF[A]\r\n\tk = v\r\n"), QString());
}
