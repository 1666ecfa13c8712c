/*
 * Checks Windows-1252 conversion in both directions: chosen bytes against their UTF-16 units, all
 * 256 bytes there and back, and text containing characters that have no byte.
 */
#include <gtest/gtest.h>

#include "RtlTestUtil.h"
#include "platform/rtl/Cp1252.h"

using namespace platform::rtl;

TEST(Cp1252, DecodesTheWindowsTable)
{
    struct Case
    {
        unsigned char byte;
        char16_t unit;
    };
    // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no printable character and decode to the
    // control code of the same number. That keeps them distinct, which the full round trip below
    // depends on.
    const Case cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x00, 0x0000},
    };
    for (const Case &c : cases) {
        const char b = static_cast<char>(c.byte);
        const QString s = fromCp1252(QByteArrayView(&b, 1));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].unicode(), c.unit) << int(c.byte);
    }
}

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    bool lossless = false;
    EXPECT_EQ(toCp1252(fromCp1252(all), &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(Cp1252, UnmappableCharactersBecomeQuestionMarks)
{
    struct Case
    {
        QString text;
        QByteArray bytes;
        bool lossless;
    };
    const Case cases[] = {
        {u"€ñ"_qs, QByteArray("\x80\xF1"), true},
        {u"Año"_qs, QByteArray("A\xF1o"), true},
        {u"Ω"_qs, QByteArray("?"), false},
        {QString(QChar(0x0080)), QByteArray("?"), false}, // U+0080 has no byte; 0x80 is the euro
        {u"a😀b"_qs, QByteArray("a?b"), false}, // one mark per code point
        {u""_qs, QByteArray(), true},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool lossless = !c.lossless;
        EXPECT_EQ(toCp1252(c.text, &lossless), c.bytes) << c.text.toStdString();
        EXPECT_EQ(lossless, c.lossless) << c.text.toStdString();
    }
    EXPECT_EQ(toCp1252(u"x"), QByteArray("x")); // the flag is optional
}
