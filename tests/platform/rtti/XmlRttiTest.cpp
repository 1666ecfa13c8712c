// The XML accessors: the options of the object's own element (TYPE, ID, properties in the open
// tag) on the writer and the reader, and the XML / Schema properties.

#include <gtest/gtest.h>

#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"
#include "platform/rtti/XmlRTTI.h"

using namespace platform::rtti;
namespace rtl = platform::rtl;

namespace {

enum Shade { shLight, shDark };
const EnumInfo &shadeInfo()
{
    static const EnumInfo info {"TShade", {"shLight", "shDark"}};
    return info;
}

class TXLeaf : public TPersistent
{
    OSTRIVO_RTTI(TXLeaf)
public:
    QString Name;
};

class TXItem : public TCollectionItem
{
    OSTRIVO_RTTI(TXItem)
public:
    explicit TXItem(TCollection *owner) : TCollectionItem(owner) { }
    QString Caption;
};

class TXItems : public TCollection
{
    OSTRIVO_RTTI(TXItems)
public:
    TXItems() : TCollection(TXItem::StaticClass()) { }
};

class TXNote : public TPersistent
{
    OSTRIVO_RTTI(TXNote)
public:
    QString Name;
    int Count = 0;
    Shade Kind = shLight;
    rtl::Variant Value;
    std::unique_ptr<TXLeaf> Child; // absent until set
    std::unique_ptr<TXItems> Items = std::make_unique<TXItems>();
};

} // namespace

const ClassInfo &TXLeaf::StaticClass()
{
    using T = TXLeaf;
    static const auto info = makeClass(ClassBuilder<T>("TXLeaf", TPersistent::StaticClass())
                                           .string(
                                               "Name", [](const T &o) { return o.Name; },
                                               [](T &o, const QString &v) { o.Name = v; }));
    return *info;
}

const ClassInfo &TXItem::StaticClass()
{
    using T = TXItem;
    static const auto info = makeClass(ClassBuilder<T>("TXItem", TCollectionItem::StaticClass())
                                           .string(
                                               "Caption", [](const T &o) { return o.Caption; },
                                               [](T &o, const QString &v) { o.Caption = v; }));
    return *info;
}

const ClassInfo &TXItems::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TXItems>("TXItems", TCollection::StaticClass())
                                           .itemClass(TXItem::StaticClass()));
    return *info;
}

const ClassInfo &TXNote::StaticClass()
{
    using T = TXNote;
    static const auto info = makeClass(
        ClassBuilder<T>("TXNote", TPersistent::StaticClass())
            .string(
                "Name", [](const T &o) { return o.Name; },
                [](T &o, const QString &v) { o.Name = v; })
            .integer(
                "Count", "Integer", OrdType::S32, [](const T &o) { return o.Count; },
                [](T &o, std::int64_t v) { o.Count = int(v); })
            .enumeration(
                "Kind", shadeInfo(), [](const T &o) { return o.Kind; },
                [](T &o, std::int64_t v) { o.Kind = Shade(v); })
            .variant(
                "Value", [](const T &o) { return o.Value; },
                [](T &o, const rtl::Variant &v) { o.Value = v; })
            .object(
                "Child", TXLeaf::StaticClass(), [](const T &o) { return o.Child.get(); },
                [](T &o, std::unique_ptr<TPersistent> p) {
                    o.Child.reset(static_cast<TXLeaf *>(p.release()));
                })
            .object("Items", TXItems::StaticClass(), [](const T &o) { return o.Items.get(); }));
    return *info;
}

namespace {

void registerClasses()
{
    RegisterClass(TXLeaf::StaticClass());
    RegisterClass(TXItem::StaticClass());
    RegisterClass(TXItems::StaticClass());
    RegisterClass(TXNote::StaticClass());
}

// Every simple value needs escaping in an attribute: blanks, quotes, brackets, the ampersand.
std::unique_ptr<TXNote> sampleNote()
{
    auto n = std::make_unique<TXNote>();
    n->Name = "a \"b\" <&>";
    n->Count = 3;
    n->Kind = shDark;
    n->Value = rtl::Variant(QStringLiteral("v w"));
    n->Child = std::make_unique<TXLeaf>();
    n->Child->Name = "c";
    static_cast<TXItem *>(n->Items->Add())->Caption = "x";
    return n;
}

const char *const kName = "a&#20;&quot;b&quot;&#20;&lt;&amp;&gt;";

// The element of sampleNote() after the open tag, by property (nested TYPEs always present).
struct Line
{
    const char *prop;
    QString text;
};
std::vector<Line> bodyLines()
{
    return {
        {"Name", QStringLiteral("  <Name>%1</Name>\r\n").arg(kName)},
        {"Count", "  <Count>3</Count>\r\n"},
        {"Kind", "  <Kind>shDark</Kind>\r\n"},
        {"Value", "  <Value>VT0102,v&#20;w</Value>\r\n"},
        {"Child", "  <Child TYPE=\"TXLeaf\">\r\n    <Name>c</Name>\r\n  </Child>\r\n"},
        {"Items",
         "  <Items TYPE=\"TXItems\">\r\n    <XItem TYPE=\"TXItem\">\r\n"
         "      <Caption>x</Caption>\r\n    </XItem>\r\n  </Items>\r\n"},
    };
}

} // namespace

TEST(XmlRtti, WriterHonoursTheElementOptions)
{
    struct Case
    {
        const char *what;
        bool showType;
        QString objectId;
        QString inTag;
        TPropKinds kinds;
        QString openTag;
        QStringList notAsElement; // properties whose element line is not written
    } cases[] = {
        {"defaults", true, "", "", kAllPropKinds, "<XNote TYPE=\"TXNote\">", {}},
        {"no TYPE", false, "", "", kAllPropKinds, "<XNote>", {}},
        {"ID after TYPE", true, "7", "", kAllPropKinds, "<XNote TYPE=\"TXNote\" ID=\"7\">", {}},
        {"ID without TYPE", false, "7", "", kAllPropKinds, "<XNote ID=\"7\">", {}},
        {"ID escaped",
         false,
         "a \"b\">",
         "",
         kAllPropKinds,
         "<XNote ID=\"a&#20;&quot;b&quot;&gt;\">",
         {}},
        {"one simple property in the tag",
         true,
         "",
         "Count",
         kAllPropKinds,
         "<XNote TYPE=\"TXNote\" Count=\"3\" >",
         {"Count"}},
        // Declaration order, not the order of the list; every value escaped; each attribute
        // brings its own leading and trailing blank, so two stand between attributes.
        {"several, escaped",
         true,
         "9",
         "Count,Value,Name",
         kAllPropKinds,
         QStringLiteral("<XNote TYPE=\"TXNote\" ID=\"9\" Name=\"%1\"  Count=\"3\"  "
                        "Value=\"VT0102,v&#20;w\" >")
             .arg(kName),
         {"Name", "Count", "Value"}},
        // Names trimmed and without regard to case; class-typed and unknown names stay out.
        {"class-typed stays an element",
         false,
         "",
         " kind , Child,Items,Missing",
         kAllPropKinds,
         "<XNote Kind=\"shDark\" >",
         {"Kind"}},
        {"unlisted kinds are not written",
         true,
         "",
         "Count",
         kAllPropKinds & ~PropKindBit(PropKind::Variant) & ~PropKindBit(PropKind::Integer),
         "<XNote TYPE=\"TXNote\">",
         {"Count", "Value"}},
    };
    const auto note = sampleNote();
    for (const Case &c : cases) {
        TMiddleXQuickRTTI acc;
        acc.SetShowType(c.showType);
        acc.SetObjectID(c.objectId);
        acc.SetInTagProperties(c.inTag);
        acc.SetFindTypes(c.kinds);
        acc.SetObject(note.get());
        QString expected = c.openTag + "\r\n";
        for (const Line &l : bodyLines())
            if (!c.notAsElement.contains(l.prop))
                expected += l.text;
        expected += "</XNote>\r\n";
        EXPECT_EQ(acc.outputXML(0).toStdString(), expected.toStdString()) << c.what;
    }
}

TEST(XmlRtti, NestedLevelIndentsEveryLine)
{
    const auto note = sampleNote();
    TMiddleXQuickRTTI acc;
    acc.SetTagName("N");
    acc.SetInTagProperties("Count");
    acc.SetObject(note.get());
    const QStringList lines = acc.outputXML(2).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), "    <N TYPE=\"TXNote\" Count=\"3\" >");
    EXPECT_EQ(lines.last(), "    </N>");
    EXPECT_TRUE(lines.contains("        <XItem TYPE=\"TXItem\">"));
}

TEST(XmlRtti, InTagPropertiesRoundTrip)
{
    registerClasses();
    const auto note = sampleNote();
    TMiddleXQuickRTTI out;
    out.SetShowType(false);
    out.SetObjectID("1");
    out.SetInTagProperties("Name,Count,Kind,Value");
    out.SetObject(note.get());
    const QString text = out.XML();

    TXNote back;
    TMiddleXQuickRTTI in;
    in.SetInTagProperties("Name,Count,Kind,Value");
    in.SetObject(&back);
    in.SetXML(text);
    EXPECT_EQ(back.Name, note->Name);
    EXPECT_EQ(back.Count, 3);
    EXPECT_EQ(back.Kind, shDark);
    EXPECT_EQ(back.Value.toString(rtl::FormatSettings::defaults()), "v w");
    ASSERT_TRUE(back.Child); // made from its TYPE, as without the options
    EXPECT_EQ(back.Child->Name, "c");
    ASSERT_EQ(back.Items->Count(), 1);
    // The accessor lists the object the read gave the absent property.
    EXPECT_EQ(in.ChildObject("Child"), back.Child.get());
    EXPECT_EQ(in.Node().Attribute(u"ID"), "1");
    // The same text written again is the same.
    out.SetObject(&back);
    EXPECT_EQ(out.XML(), text);
}

TEST(XmlRtti, ReaderTakesInTagPropertiesFromTheOpenTagOnly)
{
    struct Case
    {
        const char *what;
        QString inTag;
        QString text;
        int count;
    } cases[] = {
        {"attribute wins over an element of the same name", "Count",
         "<X Count=\"5\" ><Count>9</Count></X>", 5},
        {"a property not named reads its element", "", "<X Count=\"5\" ><Count>9</Count></X>", 9},
        {"attribute name without regard to case", "COUNT", "<X count=\"6\"></X>", 6},
        {"no attribute keeps the value", "Count", "<X><Count>9</Count></X>", 1},
        {"escapes undone", "Count", "<X Count=\"&#34;\"></X>", 4},
    };
    for (const Case &c : cases) {
        TXNote n;
        n.Count = 1;
        TMiddleXQuickRTTI acc;
        acc.SetInTagProperties(c.inTag);
        acc.SetObject(&n);
        acc.SetXML(c.text);
        EXPECT_EQ(n.Count, c.count) << c.what;
    }
}

TEST(XmlRtti, ReadErrors)
{
    TXNote n;
    TMiddleXQuickRTTI acc;
    acc.SetInTagProperties("Kind");
    acc.SetObject(&n);
    try {
        acc.SetXML("<X Kind=\"shPurple\"></X>");
        FAIL() << "an unknown member name was accepted";
    } catch (const EXmlReadError &e) {
        EXPECT_TRUE(e.message().contains("Invalid property element: shPurple"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Kind")) << e.message().toStdString();
    }

    TMiddleXQuickRTTI empty;
    EXPECT_THROW(empty.SetXML("<X></X>"), ERttiError);
}

TEST(XmlRtti, XmlAndSchemaProperties)
{
    registerClasses();
    const auto note = sampleNote();
    TMiddleXQuickRTTI acc;
    acc.SetObject(note.get());
    EXPECT_EQ(acc.TagName(), "XNote");
    EXPECT_TRUE(acc.ShowType());

    // With the root's options the accessor gives exactly what the free writer gives.
    acc.SetTagName("ROOT");
    acc.SetShowType(false);
    EXPECT_EQ(acc.XML(), WriteObjectXml(*note, "ROOT"));
    EXPECT_EQ(acc.XML(), acc.GetOutputXML());
    EXPECT_TRUE(acc.XML().startsWith(XmlHeader.toString() + "\r\n<ROOT>\r\n"));

    EXPECT_EQ(acc.Schema(), "<Not Supported/>");
    const QString before = acc.XML();
    acc.SetSchema("<XNote><Count>8</Count></XNote>");
    EXPECT_EQ(note->Count, 3);
    EXPECT_EQ(acc.XML(), before);

    // Through the base class: XML reads what was written.
    TXNote other;
    TMiddleXQuickRTTI reader;
    TCustomXMLRTTI &base = reader;
    base.SetObject(&other);
    base.SetXML(before);
    EXPECT_EQ(other.Count, 3);
    EXPECT_EQ(other.Name, note->Name);

    TMiddleXQuickRTTI none;
    EXPECT_EQ(none.outputXML(0), "");
}
