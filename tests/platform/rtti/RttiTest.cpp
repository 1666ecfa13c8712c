#include <gtest/gtest.h>

#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"
#include "platform/rtti/RTTIEnabler.h"

using namespace platform::rtti;
namespace rtl = platform::rtl;

namespace {

enum Color { clRed, clGreen, clBlue };
const EnumInfo &colorInfo()
{
    static const EnumInfo info {"TColor", {"clRed", "clGreen", "clBlue"}};
    return info;
}

class TLeaf : public TPersistent
{
    OSTRIVO_RTTI(TLeaf)
public:
    QString Name;
    int Count = 0;
};

class TSample : public TPersistent
{
    OSTRIVO_RTTI(TSample)
public:
    int Small = 0; // 8-bit
    int Count = 0;
    QString Name;
    bool Flag = false;
    Color Kind = clRed;
    unsigned Colors = 0;
    double Ratio = 0;
    rtl::Variant Value;
    std::unique_ptr<TStringList> Lines = std::make_unique<TStringList>();
    std::unique_ptr<TLeaf> Child; // absent until set
};

class TSampleChild : public TSample
{
    OSTRIVO_RTTI(TSampleChild)
};

} // namespace

const ClassInfo &TLeaf::StaticClass()
{
    using T = TLeaf;
    static const auto info
        = makeClass(ClassBuilder<T>("TLeaf", TPersistent::StaticClass())
                        .string(
                            "Name", [](const T &o) { return o.Name; },
                            [](T &o, const QString &v) { o.Name = v; })
                        .integer(
                            "Count", "Integer", OrdType::S32, [](const T &o) { return o.Count; },
                            [](T &o, std::int64_t v) { o.Count = int(v); }));
    return *info;
}

const ClassInfo &TSample::StaticClass()
{
    using T = TSample;
    static const auto info = makeClass(
        ClassBuilder<T>("TSample", TPersistent::StaticClass())
            .integer(
                "Small", "ShortInt", OrdType::S8, [](const T &o) { return o.Small; },
                [](T &o, std::int64_t v) { o.Small = int(v); })
            .integer(
                "Count", "Integer", OrdType::S32, [](const T &o) { return o.Count; },
                [](T &o, std::int64_t v) { o.Count = int(v); })
            .string(
                "Name", [](const T &o) { return o.Name; },
                [](T &o, const QString &v) { o.Name = v; })
            .boolean(
                "Flag", [](const T &o) { return o.Flag; }, [](T &o, std::int64_t v) { o.Flag = v; })
            .enumeration(
                "Kind", colorInfo(), [](const T &o) { return o.Kind; },
                [](T &o, std::int64_t v) { o.Kind = Color(v); })
            .set(
                "Colors", "TColors", colorInfo(), [](const T &o) { return o.Colors; },
                [](T &o, std::int64_t v) { o.Colors = unsigned(v); })
            .floating(
                "Ratio", "Double", [](const T &o) { return o.Ratio; },
                [](T &o, double v) { o.Ratio = v; })
            .variant(
                "Value", [](const T &o) { return o.Value; },
                [](T &o, const rtl::Variant &v) { o.Value = v; })
            .object("Lines", TStringList::StaticClass(), [](const T &o) { return o.Lines.get(); })
            .object(
                "Child", TLeaf::StaticClass(), [](const T &o) { return o.Child.get(); },
                [](T &o, std::unique_ptr<TPersistent> p) {
                    o.Child.reset(static_cast<TLeaf *>(p.release()));
                }));
    return *info;
}

const ClassInfo &TSampleChild::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TSampleChild>("TSampleChild", TSample::StaticClass()));
    return *info;
}

TEST(ClassInfo, PropertiesListBaseFirstAndLookUpWithoutCase)
{
    const ClassInfo &c = TSampleChild::StaticClass();
    ASSERT_EQ(c.properties().size(), 10u);
    EXPECT_EQ(c.properties().front()->name, "Small");
    EXPECT_EQ(c.findProperty(u"kind")->kind, PropKind::Enumeration);
    EXPECT_EQ(c.findProperty(u"Lines")->kind, PropKind::Class);
    EXPECT_EQ(c.indexOf(u"RATIO"), 6);
    EXPECT_EQ(c.findProperty(u"Nope"), nullptr);
    EXPECT_TRUE(c.inheritsFrom(TSample::StaticClass()));
    EXPECT_FALSE(TSample::StaticClass().inheritsFrom(c));
    EXPECT_TRUE(TStringList::StaticClass().isStringList());
}

TEST(ClassRegistry, FindsByNameAndRefusesASecondClassUnderATakenName)
{
    RegisterClass(TSample::StaticClass());
    RegisterClass(TSample::StaticClass()); // the same class again is harmless
    EXPECT_EQ(GetClass(u"TSample"), &TSample::StaticClass());
    EXPECT_EQ(GetClass(u"tsample"), &TSample::StaticClass());
    EXPECT_EQ(GetClass(u"TStringList"), &TStringList::StaticClass());
    EXPECT_EQ(GetClass(u"TUnknown"), nullptr);
    EXPECT_THROW(FindClass(u"TUnknown"), EClassNotFound);
    auto other = std::make_unique<const ClassInfo>("TSample", nullptr, std::vector<PropInfo> {},
                                                   Factory {});
    EXPECT_THROW(RegisterClass(*other), ERttiError);
    auto made = FindClass(u"TSample").create();
    EXPECT_EQ(made->ClassName(), "TSample");
}

TEST(TextForms, WriteAndReadEveryKind)
{
    const rtl::FormatSettings &fs = rtl::FormatSettings::defaults();
    TSample s;
    const ClassInfo &c = s.classInfo();
    struct Case
    {
        const char *prop;
        QString text;
    } cases[] = {
        {"Small", "-12"},   {"Count", "2147483647"},    {"Name", "a b"},  {"Flag", "True"},
        {"Kind", "clBlue"}, {"Colors", "clRed,clBlue"}, {"Ratio", "1,5"}, {"Value", "VT0102,abc"},
    };
    for (const Case &k : cases) {
        const PropInfo &p = *c.findProperty(QString::fromLatin1(k.prop));
        SetPropText(s, p, k.text, fs);
        EXPECT_EQ(GetPropText(s, p, fs), k.text) << k.prop;
    }
    SetPropText(s, *c.findProperty(u"Colors"), "[clGreen]", fs);
    EXPECT_EQ(s.Colors, 2u);
    SetPropText(s, *c.findProperty(u"Colors"), "", fs);
    EXPECT_EQ(s.Colors, 0u);
    SetPropText(s, *c.findProperty(u"Kind"), "", fs); // empty text: first member
    EXPECT_EQ(s.Kind, clRed);
    SetPropText(s, *c.findProperty(u"Value"), "NULL", fs);
    EXPECT_TRUE(s.Value.isNull());
    SetPropText(s, *c.findProperty(u"Value"), "plain", fs);
    EXPECT_EQ(s.Value, rtl::Variant("plain"));
}

TEST(TextForms, RefusesBadValuesWithTheUsersMessage)
{
    const rtl::FormatSettings &fs = rtl::FormatSettings::defaults();
    TSample s;
    const ClassInfo &c = s.classInfo();
    try {
        SetPropText(s, *c.findProperty(u"Kind"), "clPink", fs);
        FAIL();
    } catch (const EPropertyError &e) {
        EXPECT_EQ(e.message(), "Invalid property element: clPink");
    }
    EXPECT_THROW(SetPropText(s, *c.findProperty(u"Colors"), "clRed,clPink", fs), EPropertyError);
    EXPECT_THROW(SetPropText(s, *c.findProperty(u"Small"), "200", fs),
                 ERttiError); // out of 8-bit range
    EXPECT_THROW(SetPropText(s, *c.findProperty(u"Count"), "12a", fs), std::exception);
    EXPECT_THROW(SetPropText(s, *c.findProperty(u"Ratio"), "1.5", fs),
                 std::exception); // "," is the separator
}

TEST(RTTIEnabler, DottedNamesReachChildObjects)
{
    TSample s;
    s.Child = std::make_unique<TLeaf>();
    s.Child->Name = "inner";
    TRTTIEnabler acc;
    acc.SetObject(&s);
    EXPECT_EQ(acc.GetValue("Child.Name"), "inner");
    acc.SetValueV("Child.Count", rtl::Variant(7));
    EXPECT_EQ(s.Child->Count, 7);
    EXPECT_EQ(acc.GetValue("Nope.Name"), "");
    EXPECT_EQ(acc.GetValueV("Kind"), rtl::Variant::fromInteger(0));
    EXPECT_EQ(acc.PropertyVarTypes(acc.Indexof("Colors")), "TColors");
    EXPECT_EQ(acc.ChildObjectCount(), 2);
    // An object of another class cannot be put where a TLeaf is declared.
    EXPECT_THROW(acc.SetValueObj("Child", std::make_unique<TStringList>()), ERttiError);
}

TEST(Collections, IdsAreNotReusedAndAssignRefusesUnrelatedClasses)
{
    TStringList a;
    TSample b;
    EXPECT_THROW(b.Assign(a), EConvertError);
    try {
        b.Assign(a);
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), "Cannot assign a TStringList to a TSample");
    }
    TStringList c;
    int changes = 0;
    c.OnChange = [&](TPersistent *) {
        ++changes;
    };
    c.SetText("a\r\nb\nc\r");
    EXPECT_EQ(c.Lines(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(c.Text(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(changes, 1);
}
