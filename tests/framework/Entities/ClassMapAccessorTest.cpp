// The property accessor reaches the entity class maps of the global registry: display names of
// an entity's properties, also through a class-typed property that holds no object yet.

#include "TestEntities.h"

#include "framework/Entities/UKvGenericABSMap.h"
#include "platform/rtti/RTTIEnabler.h"

#include <gtest/gtest.h>

using namespace framework;
using platform::rtti::TRTTIEnabler;

namespace {

// An order entity whose customer (a registered entity of its own) may be absent.
class TH17Order : public TKvGenericABS
{
    OSTRIVO_RTTI(TH17Order)
public:
    int Numero = 0;
    std::unique_ptr<h9test::TItem> Cliente;
};

} // namespace

const platform::rtti::ClassInfo &TH17Order::StaticClass()
{
    using T = TH17Order;
    static const auto info = platform::rtti::makeClass(
        platform::rtti::ClassBuilder<T>("TH17Order", TKvGenericABS::StaticClass())
            .integer(
                "Numero", "Integer", platform::rtti::OrdType::S32,
                [](const T &o) { return o.Numero; }, [](T &o, int v) { o.Numero = v; })
            .object("Cliente", h9test::TItem::StaticClass(),
                    [](const T &o) { return o.Cliente.get(); }));
    return *info;
}

namespace {

struct Maps : ::testing::Test
{
    static void SetUpTestSuite()
    {
        auto *order
            = GlobalMapList().AddClazz("Pedido", &TH17Order::StaticClass(), nullptr, nullptr);
        order->PropList().AddProp("Numero", "Número", 0, false, true, false, taRightJustify);
        auto *item
            = GlobalMapList().AddClazz("Cliente", &h9test::TItem::StaticClass(), nullptr, nullptr);
        item->PropList().AddProp("Nome", "Nome do cliente", 60, false, true, true, taLeftJustify);
    }
};

} // namespace

TEST_F(Maps, AccessorAnswersTheRegisteredMaps)
{
    TH17Order order;
    order.Cliente = std::make_unique<h9test::TItem>();
    TRTTIEnabler acc;
    acc.SetObject(&order);

    ASSERT_NE(acc.GetObjMap(), nullptr);
    EXPECT_EQ(acc.GetObjMap(), GlobalMapList().Find(order));
    EXPECT_EQ(acc.GetPropMap("numero"), GlobalMapList().Find(order)->PropList().Find("Numero"));
    EXPECT_EQ(acc.GetPropMapDisplay("Numero"), "Número");
    EXPECT_EQ(acc.GetPropMapDisplay("Cliente.Nome"), "Cliente.Nome do cliente");
    EXPECT_EQ(acc.GetPropMapDisplay("Cliente.Codigo"), "Cliente.");
    EXPECT_EQ(acc.GetPropMapDisplay("Nada.Nome"), "");
}

TEST_F(Maps, AbsentSubObjectNeedsCreateIfEmpty)
{
    TH17Order order; // no customer
    TRTTIEnabler plain;
    plain.SetObject(&order);
    EXPECT_EQ(plain.GetPropMap("Cliente.Nome"), nullptr);

    TRTTIEnabler acc;
    acc.CreateIfEmpty = true;
    acc.SetObject(&order);
    EXPECT_EQ(acc.GetPropMapDisplay("Cliente.Nome"), "Cliente.Nome do cliente");
    EXPECT_EQ(order.Cliente, nullptr);
}

TEST_F(Maps, UnregisteredClassHasNoMap)
{
    // Only the exact class matches: an unregistered class answers none.
    platform::rtti::TStringList lines;
    TRTTIEnabler acc;
    acc.SetObject(&lines);
    EXPECT_EQ(acc.GetObjMap(), nullptr);
    EXPECT_EQ(acc.GetPropMapDisplay("Text"), "");
}
