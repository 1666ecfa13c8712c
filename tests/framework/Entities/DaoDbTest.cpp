// An entity saved as new, changed and deleted through its DAO, journalled as it goes.

#include "framework/ErpTestDb.h"
#include "TestEntities.h"

#include "framework/Entities/UKvGenericDAO.h"
#include "framework/Session/UIntHist.h"

#include <gtest/gtest.h>

using namespace framework;
using h9test::TItem;
using h9test::TItemList;
using platform::rtl::Variant;

namespace {

// Journal texts carry this character around each parameter value, and a quote inside a value turns
// into two of them, so the expected statements are assembled with it.
const QString P(QChar(0x00B6));

// Saves TItem rows with the work query inherited from the base. The three operations share one
// frame: BeginDAO first, then run, which executes, journals and calls EndDAO. The base picks the
// operation from the entity's state, so these overrides never look at it.
class TItemDAO : public TKvGenericDAO
{
public:
    explicit TItemDAO(const QString &name) : TKvGenericDAO(name) {}
    QString refuse;  // an item of this name is not saved (the DAO answers False)

    bool Insert(TKvGenericABS &e) override
    {
        auto &item = static_cast<TItem &>(e);
        // The refusal comes before BeginDAO, so no sequence number is drawn and no work is begun
        // for a refused item.
        if (item.Nome == refuse)
            return false;
        BeginDAO();
        // The key must be drawn before run, because run binds item.Codigo to :CODIGO and later
        // turns the same number into the internal id.
        item.Codigo = int(Sequencia(QStringLiteral("h9_item_seq")));
        return run("INSERT INTO h9_item (codigo, nome) VALUES (:CODIGO, :NOME)", item, true);
    }
    bool Update(TKvGenericABS &e) override
    {
        auto &item = static_cast<TItem &>(e);
        if (item.Nome == refuse)
            return false;
        BeginDAO();
        return run("UPDATE h9_item SET nome = :NOME WHERE codigo = :CODIGO", item, false);
    }
    bool Delete(TKvGenericABS &e) override
    {
        BeginDAO();
        return run("DELETE FROM h9_item WHERE codigo = :CODIGO", static_cast<TItem &>(e), false);
    }

private:
    // Executes one statement for one item and answers true just when exactly one row was affected,
    // so an update or delete whose code matches no row counts as not saved.
    bool run(const char *sql, TItem &item, bool setId)
    {
        TKvQuery &q = TmpQuery();
        q.SetSQLText(QString::fromLatin1(sql));
        // Parameters are matched by name, and whatever is not CODIGO receives the item's name. A
        // statement with a third parameter would need a case of its own here.
        for (auto &p : q.Params())
            p.Value = p.Name == "CODIGO" ? Variant(item.Codigo) : Variant(item.Nome);
        const bool ok = q.ExecSQL() == 1;
        // The journal entry is produced from the query object itself, so it has to be written
        // while q still holds the statement and values just executed.
        UIntHist::GeraHist(q);
        // Receiving an id is what makes an entity count as stored, so it is set after a successful
        // insert alone; updates and deletes keep the id they have.
        if (ok && setId)
            item.SetInternalID(QString::number(item.Codigo));
        EndDAO();
        return ok;
    }
};

class DaoDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The DAO calls and journal() open their connection by the name "BI", so the definition
        // has to exist before a test body runs.
        erptest::registerDefinition();
        erptest::exec("CREATE TABLE IF NOT EXISTS h9_item (codigo integer PRIMARY KEY, nome text)");
        erptest::exec("CREATE SEQUENCE IF NOT EXISTS h9_item_seq");
        // The table outlives a run, so its rows are removed to make the counts exact. The sequence
        // is not reset, which is why tests compare with item.Codigo and not with fixed numbers.
        erptest::exec("DELETE FROM h9_item");
        erptest::exec("UPDATE CFGGERA SET CINTECFG = 'N', CMANUCFG = 'N'");
    }
    // Lists the entries written after fromHist that mention h9_item, oldest first, each as "call
    // number:statement". Taking lastHist() before the work keeps entries of earlier tests out.
    static QStringList journal(std::int64_t fromHist)
    {
        QStringList out;
        auto c = platform::sql::Connection::open("BI");
        auto cur = c.query("SELECT NNUCHHIST, CCSQLHIST FROM INTHIST WHERE NNUMEHIST > :N "
                           "AND CCSQLHIST LIKE '%h9_item%' ORDER BY NNUMEHIST",
                           {{"N", fromHist}});
        while (cur.next())
            out << cur[0].asString() + ":" + cur[1].asString();
        return out;
    }
    static std::int64_t lastHist()
    {
        return erptest::scalar("SELECT COALESCE(MAX(NNUMEHIST), 0) FROM INTHIST").toInt64();
    }
    static int count(const QString &where = "TRUE")
    {
        return erptest::scalar("SELECT COUNT(*) FROM h9_item WHERE " + where).toInteger();
    }
};

}  // namespace

TEST_F(DaoDb, NewChangedAndDeletedEntityWithItsJournal)
{
    const auto start = lastHist();
    TItem item;
    item.Nome = "Ana";
    TKvGenericDAO::DoInternalGrava<TItemDAO>("BI", item);
    ASSERT_EQ(item.InternalState(), oasCLEAN);
    const QString id = item.InternalID();
    EXPECT_EQ(id, QString::number(item.Codigo));
    EXPECT_EQ(count("nome = 'Ana'"), 1);

    // The quote shows that the value travels as a parameter. Nome is a plain field, so SetChanged
    // must follow to make the entity dirty.
    item.Nome = "Ana O'Hara";
    item.SetChanged(true);
    EXPECT_EQ(item.InternalState(), oasDIRTY);
    TKvGenericDAO::DoInternalGrava<TItemDAO>("BI", item);
    EXPECT_EQ(item.InternalState(), oasCLEAN);
    EXPECT_FALSE(item.Changed());
    EXPECT_EQ(count("nome = 'Ana O''Hara'"), 1);

    TKvGenericDAO::DoInternalDelete<TItemDAO>("BI", item);
    EXPECT_EQ(count(), 0);

    const QString v = P + id + P;
    // Three separate calls are three units of work, so the call number starts again at 1 in each
    // entry.
    EXPECT_EQ(journal(start),
              QStringList({"1:INSERT INTO h9_item (codigo, nome) VALUES (" + v + ", " + P + "Ana" + P + ")",
                           "1:UPDATE h9_item SET nome = " + P + "Ana O" + P + P + "Hara" + P
                               + " WHERE codigo = " + v,
                           "1:DELETE FROM h9_item WHERE codigo = " + v}));
}

TEST_F(DaoDb, ListSaveIsOneUnitOfWork)
{
    const auto start = lastHist();
    TItemList list;
    for (const char *n : {"a", "b", "c"}) {
        auto *e = new TItem;
        e->Nome = n;
        list.Add(e);
    }
    TKvGenericDAO::DoInternalGrava<TItemDAO>("BI", list);
    EXPECT_EQ(count(), 3);
    // One transaction: one package, calls 1..3.
    QStringList j = journal(start);
    ASSERT_EQ(j.size(), 3);
    EXPECT_TRUE(j[0].startsWith("1:") && j[1].startsWith("2:") && j[2].startsWith("3:")) << j.join("|").toStdString();

    // Remove one stored item and change another: the save deletes and updates together.
    TItem *removed = list.Item(0);
    // The entity is stored, so it moves to the delete cache for the next save. The former second
    // item, "b", is now at index 0 and gets renamed below.
    list.Deleta(removed);
    list.Item(0)->Nome = "b2";
    list.Item(0)->SetChanged(true);
    TKvGenericDAO::DoInternalGrava<TItemDAO>("BI", list);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count("nome = 'b2'"), 1);
    EXPECT_EQ(list.CachedDeletaCount(), 0);
    list.LimpaLista();
}

TEST_F(DaoDb, AnItemNotSavedFailsTheWholeListAndUndoesIt)
{
    TItemList list;
    for (const char *n : {"x", "y"}) {
        auto *e = new TItem;
        e->Nome = n;
        list.Add(e);
    }
    TKvGenericDAO::DoInternalGrava<TItemDAO>("BI", list);
    ASSERT_EQ(count(), 2);

    TItem *gone = list.Item(0);
    list.Deleta(gone);             // stored: to be deleted by the next save
    auto *fresh = new TItem;       // new: inserted before the refused one
    fresh->Nome = "z";
    list.Add(fresh);
    auto *bad = new TItem;
    bad->Nome = "refused";
    list.Add(bad);

    // DoInternalGrava receives just the DAO type and a name and creates the object itself, so the
    // refused name has to be set in the constructor.
    struct TRefusingDAO : TItemDAO
    {
        explicit TRefusingDAO(const QString &n) : TItemDAO(n) { refuse = "refused"; }
    };
    EXPECT_THROW(TKvGenericDAO::DoInternalGrava<TRefusingDAO>("BI", list), EKvGravaError);

    EXPECT_EQ(count(), 2) << "the delete and the insert before the refusal are rolled back";
    EXPECT_EQ(count("nome = 'x'"), 1);
    // run had already given this item an id before the refusal. The failed save takes it back;
    // otherwise the next save would update a row that was rolled back.
    EXPECT_EQ(fresh->InternalState(), oasGHOST);
    EXPECT_TRUE(fresh->InternalID().isEmpty());
    ASSERT_EQ(list.CachedDeletaCount(), 1) << "the removed entity waits for the next save";
    EXPECT_EQ(list.CachedDeleta(0), gone);

    // Without the refusal the same list saves.
    bad->Nome = "fine";
    TKvGenericDAO::DoInternalGrava<TItemDAO>("BI", list);
    // Item "x" is now deleted, "y" stays, and "z" and "fine" are inserted: three rows.
    EXPECT_EQ(count(), 3);
    list.LimpaLista();
}
