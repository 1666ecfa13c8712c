#include <gtest/gtest.h>

#include "platform/rtti/MiddleXml.h"

using namespace platform::rtti;

TEST(XmlEscape, EscapesControlsBlankAndTheFiveSigns)
{
    struct Case
    {
        QString in, out;
    } cases[] = {
        {"a b", "a&#20;b"},
        {"\r\n\t", "&#0D;&#0A;&#09;"},
        {QString(QChar(0)), "&#00;"},
        {"<a & 'b'>\"", "&lt;a&#20;&amp;&#20;&apos;b&apos;&gt;&quot;"},
        {"ção€", "ção€"}, // above 255 as it is
        {"!", "!"}, // 33 is the first character written as it is
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XmlEscape(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(XmlUnescape(c.out), c.in) << c.out.toStdString();
    }
}

TEST(XmlUnescape, FollowsTheFormatsOwnRules)
{
    struct Case
    {
        QString in, out;
    } cases[] = {
        {"&#41;", "A"}, // two hex digits: the character 0x41
        {"&#x41;", "&#x41;"}, // the x form is kept unchanged
        {"&#4;", "&#4;"}, // one digit: kept
        {"&#041;", "&#041;"}, // three digits: kept
        {"&AMP;", "&AMP;"}, // names are case-sensitive
        {"a & b; c", "a & b; c"}, // anything else up to the next ";" is kept
        {"x &amp y", "x &amp y"}, // no ";" after the ampersand: the rest unchanged
        {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"&#0a;", "\n"}, // lower-case hex digits read too
    };
    for (const Case &c : cases)
        EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in.toStdString();
}

TEST(MiddleXNode, ParsesTheWritersLinesIntoATree)
{
    TMiddleXNode root;
    root.Parse(u"<?xml version=\"1.0\" encoding=\"Latin1\"?>\r\n<BIREPORT>\r\n  <UID>AB</UID>\r\n"
               u"  <Configs TYPE=\"TBIReportConfig\">\r\n    <Descricao>x&#20;y</Descricao>\r\n"
               u"  </Configs>\r\n</BIREPORT>\r\n");
    EXPECT_EQ(root.Tag, "BIREPORT");
    ASSERT_EQ(root.Children.size(), 2u);
    EXPECT_EQ(root.FindChild(u"uid")->Body, "AB");
    const TMiddleXNode *cfg = root.FindChild(u"Configs");
    EXPECT_EQ(cfg->Attribute(u"TYPE"), "TBIReportConfig");
    EXPECT_EQ(cfg->FindChild(u"Descricao")->StoredValue(), "x&#20;y");
    EXPECT_EQ(cfg->Body, "");
}

TEST(MiddleXNode, QuirksOfTheTokenizer)
{
    // A self-closing tag without a blank has an empty name.
    TMiddleXNode a;
    a.Parse(u"<R><X/><Y a=\"1\" /></R>");
    ASSERT_EQ(a.Children.size(), 2u);
    EXPECT_EQ(a.Children[0]->Tag, "");
    EXPECT_EQ(a.Children[1]->Tag, "Y");
    EXPECT_EQ(a.Children[1]->Attribute(u"a"), "1");
    // Close tags are not matched by name; data before a child stays in the accumulator but the
    // body is trimmed.
    TMiddleXNode b;
    b.Parse(u"<R> <A> v </B></R>");
    EXPECT_EQ(b.Children[0]->Tag, "A");
    EXPECT_EQ(b.Children[0]->Body, "v");
    // Attribute parts without a name are ignored; values lose one pair of quotes.
    TMiddleXNode c;
    c.Parse(u"<R =x TYPE=\"\"T\"\" k=v></R>");
    ASSERT_EQ(c.Properties.size(), 2u);
    EXPECT_EQ(c.Attribute(u"TYPE"), "\"T\"");
    EXPECT_EQ(c.Attribute(u"k"), "v");
    // Re-writing keeps names of empty elements.
    TMiddleXNode d;
    d.Parse(u"<R><E></E><F>1</F></R>");
    EXPECT_EQ(d.XML(), "<R><E /><F>1</F></R>");
}

// A body is every piece of text read since the last close (or empty) tag, joined and trimmed.
TEST(MiddleXNode, BodiesJoinTheirPiecesAndTrimBlanks)
{
    const struct
    {
        const char16_t *xml;
        const char *body;
    } cases[] = {
        {u"<R><A>  v  </A></R>", "v"},
        {u"<R><A> a > b </A></R>", "a  b"}, // a '>' in text splits it; the pieces join
        {u"<R>\r\n  <A>v</A></R>", "v"},
        {u"<R>x <A>y</A></R>", "x y"}, // text before a child's tag joins its body
        {u"<R><A><?p?>a<?q?> b </A></R>", "a b"},
        {u"<R><A> a </A><B/><C>b</C></R>", "a"},
        {u"<R><A>&#20;</A></R>", "&#20;"},
        {u"<R><A> \t </A></R>", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.xml).toStdString());
        TMiddleXNode n;
        n.Parse(c.xml);
        ASSERT_FALSE(n.Children.empty());
        EXPECT_EQ(n.Children[0]->Body, QString::fromUtf8(c.body));
    }
    TMiddleXNode last;
    last.Parse(u"<R><A> a </A><B/><C> b\n c </C></R>");
    EXPECT_EQ(last.Children[2]->Body, "b\n c");
}

TEST(MiddleXNode, RefusesNestingDeeperThanTheCap)
{
    QString deep;
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    TMiddleXNode n;
    EXPECT_THROW(n.Parse(deep, 32), EXmlReadError);
    TMiddleXNode ok;
    EXPECT_NO_THROW(ok.Parse(deep, 64));
}
