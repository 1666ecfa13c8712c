/*
 * Checks the entity layer in memory: how an entity's state moves, how a list removes, sorts and
 * searches, how a DAO picks its operation, how class maps are looked up and how properties are
 * copied by name. The internal id and the change flag drive the first half: they decide the state,
 * the state decides whether the DAO inserts or updates, and the list caches a removed entity for
 * deletion just when it is stored. The second half rests on the class descriptions, which supply
 * the names and accessors used by maps and copies.
 */
#include "TestEntities.h"

#include "framework/Entities/UKvGenericABSMap.h"
#include "framework/Entities/UKvGenericDAO.h"
#include "framework/Session/KvExceptions.h"

#include <gtest/gtest.h>

using namespace framework;
using h9test::TItem;
using h9test::TItemList;
using platform::rtl::Variant;

// The id separates new from stored: without one the entity is a ghost, with one it becomes clean,
// and a change then makes it dirty.
TEST(EntityState, StateMachine)
{
    TItem fresh;
    EXPECT_EQ(fresh.InternalState(), oasGHOST);
    fresh.SetChanged(true);
    EXPECT_EQ(fresh.InternalState(), oasGHOST) << "a new entity stays new however often changed";
    // An empty id counts as no id, so setting it does not make the entity stored.
    fresh.SetInternalID("");
    EXPECT_EQ(fresh.InternalState(), oasGHOST);

    TItem loaded;
    loaded.SetInternalID("10");
    EXPECT_EQ(loaded.InternalState(), oasCLEAN);
    loaded.SetChanged(true);
    EXPECT_EQ(loaded.InternalState(), oasDIRTY);
    loaded.SetChanged(false);
    EXPECT_EQ(loaded.InternalState(), oasDIRTY) << "only a save cleans it";
}

TEST(EntityList, DeletaCachesOnlyStoredEntities)
{
    TItemList list;
    auto *stored = new TItem;
    stored->SetInternalID("1");
    auto *fresh = new TItem;
    list.Add(stored);
    list.Add(fresh);
    TItem outsider;

    // Removing an entity the list does not hold is ignored, and the count stays at 2.
    list.Deleta(&outsider);
    EXPECT_EQ(list.Count(), 2);
    list.Deleta(fresh);
    list.Deleta(stored);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CachedDeletaCount(), 1);
    // Each call hands out one cached entity and removes it from the cache; nullptr means the cache
    // is empty.
    EXPECT_EQ(list.PurgeDelCache(), stored);
    EXPECT_EQ(list.PurgeDelCache(), nullptr);
    // Neither removal frees the object. The purged entity belongs to the caller, and so does the
    // new one, which was dropped from the list without being cached.
    delete stored;
    delete fresh;
}

TEST(EntityList, SortAndBinarySearch)
{
    TItemList list;
    // Searching an empty list answers -1, the same as a key that is not found.
    EXPECT_EQ(list.BuscaBinaria(std::vector<Variant>{Variant(1)}), -1);
    list.Sort();  // empty: nothing happens
    // The unsorted codes include 10 twice, so the order check below accepts equal neighbours. The
    // searches leave 10 out, since either of the two could be the hit.
    for (int c : {50, 10, 40, 10, 30, 20, 60, 5}) {
        auto *e = new TItem;
        e->Codigo = c;
        list.Add(e);
    }
    list.Sort();
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(list.Item(i - 1)->Codigo, list.Item(i)->Codigo);
    for (int c : {5, 20, 30, 60}) {
        const int i = list.BuscaBinaria(std::vector<Variant>{Variant(c)});
        ASSERT_GE(i, 0) << c;
        EXPECT_EQ(list.Item(i)->Codigo, c);
    }
    // The missing keys cover the three ways to fail: before the first code (5), in a gap (between
    // 10 and 20) and past the last code (60).
    for (int c : {0, 15, 61})
        EXPECT_EQ(list.BuscaBinaria(std::vector<Variant>{Variant(c)}), -1) << c;
    list.LimpaLista();
    EXPECT_EQ(list.Count(), 0);
}

namespace {
// A DAO that records what it was asked and answers from a script.
class TScriptDAO : public TKvGenericDAO
{
public:
    explicit TScriptDAO(const QString &name) : TKvGenericDAO(name) {}
    QStringList calls;
    bool answer = true;
    // Each call is logged as a letter plus the id the entity has at that moment, so a new entity
    // leaves a bare "I" and a stored one with id 5 leaves "U5".
    bool Insert(TKvGenericABS &e) override { calls << "I" + e.InternalID(); return answer; }
    bool Update(TKvGenericABS &e) override { calls << "U" + e.InternalID(); return answer; }
    bool Delete(TKvGenericABS &e) override { calls << "D" + e.InternalID(); return answer; }
};
}  // namespace

// A ghost is inserted, while dirty and clean entities are both updated. Success resets the state
// to clean and clears the change flag, even though this DAO sets no id itself.
TEST(GenericDAO, SaveByStateWithoutTransactions)
{
    TScriptDAO dao("NONE");
    TItem e;
    EXPECT_TRUE(dao.InternalGrava(e));
    EXPECT_EQ(e.InternalState(), oasCLEAN);
    e.SetInternalID("5");
    e.SetChanged(true);
    EXPECT_TRUE(dao.InternalGrava(e));
    EXPECT_FALSE(e.Changed());
    EXPECT_TRUE(dao.InternalGrava(e));  // unchanged stored entities are updated too
    EXPECT_EQ(dao.calls, QStringList({"I", "U5", "U5"}));

    dao.answer = false;
    TItem g;
    g.SetChanged(true);
    // When the DAO answers false, the flag and the state stay as they were, so the entity is still
    // pending as new.
    EXPECT_FALSE(dao.InternalGrava(g));
    EXPECT_TRUE(g.Changed());
    EXPECT_EQ(g.InternalState(), oasGHOST);
}

TEST(GenericDAO, BeginDAOClearsTheWorkQueries)
{
    TScriptDAO dao("NONE");
    // Both work queries are filled first, because a DAO reuses them between operations and
    // leftover text or parameters would get into the next statement.
    dao.TmpQuery().SetSQLText("SELECT :A");
    dao.TmpQuery().ParamByName("A").Value = 1;
    dao.TmpDataSet().SQL << "SELECT 1";
    dao.BeginDAO();
    EXPECT_TRUE(dao.TmpQuery().SQL.isEmpty());
    EXPECT_TRUE(dao.TmpQuery().Params().empty());
    EXPECT_TRUE(dao.TmpDataSet().SQL.isEmpty());
    // The cast selects the overload that takes a number instead of a sequence name; on this DAO
    // the call ends in an exception.
    EXPECT_THROW(dao.Sequencia(std::uint32_t(3)), Exception);
}

TEST(ClassMaps, RegistrationAndLookup)
{
    TKvGenericABSMapList maps;
    auto listRef = TKvGenericABSListclazz(TKvClassRef<TKvGenericABSList>::Of<TItemList>("TItemList"));
    auto *first = maps.AddClazz("Items", &TItem::StaticClass(), listRef, nullptr);
    // Registering a class twice is accepted and gives a second map, but the lookups below keep
    // answering the first one, whether by entity, by list or by list class.
    auto *second = maps.AddClazz("Items again", &TItem::StaticClass(), listRef, nullptr);
    EXPECT_NE(first, second);
    TItem item;
    TItemList list;
    EXPECT_EQ(maps.Find(item), first);
    EXPECT_EQ(maps.Find(list), first);
    EXPECT_EQ(maps.Find(listRef), first);
    EXPECT_EQ(maps.Find(&TKvGenericABS::StaticClass()), nullptr);
    // Supplies its own class description with TItem as parent, so the lookup would succeed if it
    // walked up to the parent class.
    struct TDerived : TItem {
        const platform::rtti::ClassInfo &classInfo() const override
        {
            static const platform::rtti::ClassInfo info("TDerived", &TItem::StaticClass(), {}, {});
            return info;
        }
    } derived;
    EXPECT_EQ(maps.Find(derived), nullptr) << "a derived class does not match";

    auto &props = first->PropList();
    props.AddProp("Codigo", "Código", 0, true, false, true, taRightJustify);
    props.AddProp("Nome", "Nombre", 60, false, true, false, taLeftJustify,
                  &TKvGenericREPO_Ativo_Inativo());
    EXPECT_EQ(props.Find("NOME"), props.Items(1));
    EXPECT_EQ(props.Find("x"), nullptr);
    // The visible list holds copies, as the differing pointers show. Codigo is left out because
    // the second of its three flags is false, while Nome has it true.
    auto visible = props.GetList_Visible();
    ASSERT_EQ(visible->Count(), 1);
    EXPECT_NE(visible->Items(0), props.Items(1));
    EXPECT_EQ(visible->Items(0)->FDisplay, "Nombre");
    EXPECT_EQ(visible->Items(0)->FPropRepoType->Items.at(2).Description, "Evaluando");
    props.Items(1)->FVisible = false;
    // The list is built anew on each call, so hiding the last visible property shows at once.
    EXPECT_EQ(props.GetList_Visible()->Count(), 0);
}

namespace {
// Has TItem's two properties plus Extra, but does not derive from the entity base, so it lacks the
// state properties that the last copy below trips over.
class TCopy : public TRttiUtilObjects
{
    OSTRIVO_RTTI(TCopy)
public:
    int Codigo = 0;
    QString Nome;
    QString Extra;
};
const platform::rtti::ClassInfo &TCopy::StaticClass()
{
    // Built once on first use. The builder collects name, parent and accessors, and its properties
    // are then taken out of it into the description, so the builder is not used afterwards.
    static const platform::rtti::ClassInfo info = [] {
        platform::rtti::ClassBuilder<TCopy> b("TCopy", TRttiUtilObjects::StaticClass());
        b.integer("Codigo", "Integer", platform::rtti::OrdType::S32,
                  [](const TCopy &o) { return o.Codigo; }, [](TCopy &o, int v) { o.Codigo = v; })
            .string("Nome", [](const TCopy &o) { return o.Nome; },
                    [](TCopy &o, const QString &v) { o.Nome = v; })
            .string("Extra", [](const TCopy &o) { return o.Extra; },
                    [](TCopy &o, const QString &v) { o.Extra = v; });
        return platform::rtti::ClassInfo(b.name(), b.parent(), b.takeProps(), b.factory());
    }();
    return info;
}
}  // namespace

TEST(ObjectCopy, ByPropertyName)
{
    TCopy a, b;
    a.Codigo = 7;
    a.Nome = "x";
    a.Extra = "e";
    b.AssignFromSource(a);
    EXPECT_EQ(b.Codigo, 7);
    EXPECT_EQ(b.Nome, "x");

    TCopy c;
    c.Nome = "keep";
    // AssignEx respects what the target already has: the name "keep" stays, while the code that
    // was still 0 becomes 7.
    c.AssignEx(a);
    EXPECT_EQ(c.Nome, "keep");
    EXPECT_EQ(c.Codigo, 7);

    // The item class has InternalState/InternalID/Changed the copy class lacks: alphabetical
    // order copies Changed first and fails on it, naming it.
    TItem item;
    TCopy d;
    // A try block is used because the message is checked as well as the exception; FAIL covers a
    // copy that does not throw.
    try {
        d.AssignFromSource(item);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Property Changed does not exist");
    }
}
