// The accessor's element name, listed kinds, blank sub-objects and its class-map lookup.

#include <gtest/gtest.h>

#include <map>

#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassMapLookup.h"
#include "platform/rtti/RTTIEnabler.h"

using namespace platform::rtti;

namespace {

class TCustomer : public TPersistent
{
    OSTRIVO_RTTI(TCustomer)
public:
    QString Nome;
    int Codigo = 7; // a default set by the constructor
};

// Holds a customer that may be absent, and a note that is always there.
class TOrderNode : public TPersistent
{
    OSTRIVO_RTTI(TOrderNode)
public:
    int Numero = 0;
    std::unique_ptr<TCustomer> Cliente;
    std::unique_ptr<TStringList> Notas = std::make_unique<TStringList>();
};

} // namespace

const ClassInfo &TCustomer::StaticClass()
{
    using T = TCustomer;
    static const auto info
        = makeClass(ClassBuilder<T>("TCustomer", TPersistent::StaticClass())
                        .string(
                            "Nome", [](const T &o) { return o.Nome; },
                            [](T &o, const QString &v) { o.Nome = v; })
                        .integer(
                            "Codigo", "Integer", OrdType::S32, [](const T &o) { return o.Codigo; },
                            [](T &o, std::int64_t v) { o.Codigo = int(v); }));
    return *info;
}

const ClassInfo &TOrderNode::StaticClass()
{
    using T = TOrderNode;
    static const auto info = makeClass(
        ClassBuilder<T>("TOrderNode", TPersistent::StaticClass())
            .integer(
                "Numero", "Integer", OrdType::S32, [](const T &o) { return o.Numero; },
                [](T &o, std::int64_t v) { o.Numero = int(v); })
            .object(
                "Cliente", TCustomer::StaticClass(), [](const T &o) { return o.Cliente.get(); },
                [](T &o, std::unique_ptr<TPersistent> p) {
                    o.Cliente.reset(static_cast<TCustomer *>(p.release()));
                })
            .object("Notas", TStringList::StaticClass(), [](const T &o) { return o.Notas.get(); }));
    return *info;
}

namespace {

struct FakePropMap : IPropertyMap
{
    explicit FakePropMap(QString d = {}) : display(std::move(d)) { }
    QString display;
    QString PropertyMapDisplay() const override { return display; }
};

struct FakeClassMap : IClassMap
{
    FakeClassMap(QString d, const QString &prop, const QString &propDisplay) : display(std::move(d))
    {
        props.emplace(prop, FakePropMap(propDisplay));
    }
    QString display;
    std::map<QString, FakePropMap> props; // lower-case names
    QString ClassMapDisplay() const override { return display; }
    const IPropertyMap *FindPropertyMap(const QString &name) const override
    {
        auto it = props.find(name.toLower());
        return it == props.end() ? nullptr : &it->second;
    }
};

// Installs a lookup over fixed maps for one test and removes it afterwards.
struct LookupFixture : ::testing::Test
{
    FakeClassMap orderMap {"Pedido", "numero", "Número"};
    FakeClassMap customerMap {"Cliente", "nome", "Nome do cliente"};
    void SetUp() override
    {
        SetClassMapLookup([this](const TPersistent &o) -> const IClassMap * {
            if (&o.classInfo() == &TOrderNode::StaticClass())
                return &orderMap;
            if (&o.classInfo() == &TCustomer::StaticClass())
                return &customerMap;
            return nullptr;
        });
    }
    void TearDown() override { SetClassMapLookup({}); }
};

} // namespace

TEST(RTTIEnablerTags, TagNameDefaultsToClassNameWithoutFirstLetterAndNilWithoutObject)
{
    TRTTIEnabler acc;
    EXPECT_EQ(acc.TagClassType(), "nil");
    TOrderNode order;
    acc.SetObject(&order);
    EXPECT_EQ(acc.TagName(), "OrderNode");
    EXPECT_EQ(acc.TagClassType(), "TOrderNode");

    TRTTIEnabler named;
    named.SetTagName("BIREPORT");
    named.SetObject(&order);
    EXPECT_EQ(named.TagName(), "BIREPORT");
}

TEST(RTTIEnablerTags, FindTypesRestrictsTheListedProperties)
{
    TOrderNode order;
    TRTTIEnabler acc;
    acc.SetObject(&order);
    ASSERT_EQ(acc.PropertyCount(), 3);

    acc.SetFindTypes(PropKindBit(PropKind::Class));
    ASSERT_EQ(acc.PropertyCount(), 2);
    EXPECT_EQ(acc.Propertynames(0), "Cliente");
    EXPECT_EQ(acc.Indexof("notas"), 1);
    EXPECT_EQ(acc.Indexof("Numero"), -1);
    // An unlisted property is still read by name.
    order.Numero = 5;
    EXPECT_EQ(acc.GetValue("Numero"), "5");
}

TEST(RTTIEnablerBlank, CreateIfEmptyListsAnAbsentSubObjectWithoutAssigningIt)
{
    TOrderNode order;
    TRTTIEnabler plain;
    plain.SetObject(&order);
    EXPECT_EQ(plain.ChildObjectRTTI("Cliente")->RTTIObject(), nullptr);
    EXPECT_EQ(plain.GetValue("Cliente.Codigo"), "");

    TRTTIEnabler acc;
    acc.CreateIfEmpty = true;
    acc.SetObject(&order);
    TRTTIEnabler *child = acc.ChildObjectRTTI("Cliente");
    ASSERT_NE(child->RTTIObject(), nullptr);
    EXPECT_EQ(child->PropertyCount(), 2);
    EXPECT_EQ(acc.GetValue("Cliente.Codigo"), "7");
    // The property still holds nothing, and ChildObject says so.
    EXPECT_EQ(order.Cliente, nullptr);
    EXPECT_EQ(acc.ChildObject("Cliente"), nullptr);
    // A present object is inspected as it is.
    EXPECT_EQ(acc.ChildObject("Notas"), order.Notas.get());
}

TEST(RTTIEnablerMaps, NoLookupInstalledAnswersNothing)
{
    TOrderNode order;
    TRTTIEnabler acc;
    acc.SetObject(&order);
    EXPECT_EQ(acc.GetObjMap(), nullptr);
    EXPECT_EQ(acc.GetPropMap("Numero"), nullptr);
    EXPECT_EQ(acc.GetPropMapDisplay("Numero"), "");
}

TEST_F(LookupFixture, PropertyMapsByPlainAndDottedNames)
{
    TOrderNode order;
    order.Cliente = std::make_unique<TCustomer>();
    TRTTIEnabler acc;
    acc.SetObject(&order);

    EXPECT_EQ(acc.GetObjMap(), &orderMap);
    EXPECT_EQ(acc.GetPropMapDisplay("NUMERO"), "Número");
    EXPECT_EQ(acc.GetPropMap("Cliente.Nome"), customerMap.FindPropertyMap("nome"));
    EXPECT_EQ(acc.GetPropMapDisplay("Cliente.Nome"), "Cliente.Nome do cliente");

    struct Case
    {
        const char *name;
        const char *display;
    };
    const Case cases[] = {
        {"Codigo", ""}, // no such property map
        {"Nada.Nome", ""}, // first part is no class-typed property
        {".Numero", ""}, // a leading dot is no dotted name
        {"Cliente.Codigo", "Cliente."}, // class map found, property map not
    };
    for (const Case &c : cases)
        EXPECT_EQ(acc.GetPropMapDisplay(c.name), c.display) << c.name;
}

TEST_F(LookupFixture, BlankSubObjectStillAnswersItsPropertyMaps)
{
    TOrderNode order; // no customer
    TRTTIEnabler acc;
    EXPECT_EQ(acc.GetPropMapDisplay("Cliente.Nome"), "");
    acc.CreateIfEmpty = true;
    acc.SetObject(&order);
    EXPECT_EQ(acc.GetPropMapDisplay("Cliente.Nome"), "Cliente.Nome do cliente");
}
