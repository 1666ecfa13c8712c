// The session context, the replication journal and row locks against the ERP stand-in.

#include "framework/ErpTestDb.h"

#include "framework/Services/CFGMOED.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/ServiceContainer.h"
#include "framework/Session/UIntHist.h"
#include "framework/Session/UKvLockTables.h"
#include "framework/Session/UKvSessionContext.h"
#include "framework/Rotinas/UKvAuditBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace framework;
using platform::rtl::Variant;

namespace {

const QChar P(0x00B6);

// Brings the process-wide and stored state that these tests share back to a known start: the
// integration and maintenance flags in CFGGERA, the lock package factory and the journal's default
// values. Tests that change one of them rely on TearDown to undo it.
class SessionDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        erptest::registerDefinition();
        erptest::exec("UPDATE CFGGERA SET CINTECFG = 'N', CMANUCFG = 'N'");
        // With an empty factory no lock service can be made. Tests that need locks install their
        // own factory first.
        SetLockPackageFactory({});
    }
    void TearDown() override
    {
        erptest::exec("UPDATE CFGGERA SET CINTECFG = 'N', CMANUCFG = 'N'");
        // The lock tests use table names starting with H9_, so only their rows are removed,
        // including those left by a test that stopped early.
        erptest::exec("DELETE FROM QLK_LOCKED_ROW WHERE QLR_TABLE_NAME LIKE 'H9_%'");
        SetLockPackageFactory({});
        // Switches single-session mode off again through the fourth argument, since
        // ConcurrentJobsShareTheSingleSessionRecordSafely switches it on for the whole process.
        UIntHist::SetdefValues(0, QString(), QString(), false, 0);
    }

    // One stored journal slice. The fields are filled by position, so their order must match the
    // columns selected in rows().
    struct Row
    {
        std::int64_t numeHist;
        int slice;
        std::int64_t pacote;
        int chamada;
        QString sql;
        QString done;
    };
    // Reads through a connection of its own and so sees only what has been committed. The tests
    // use this to tell whether a journal row is already visible outside its transaction.
    static std::vector<Row> rows(std::int64_t pacote)
    {
        std::vector<Row> out;
        auto c = platform::sql::Connection::open("BI");
        auto cur = c.query("SELECT NNUMEHIST, NNSLIHIST, NNUTRHIST, NNUCHHIST, CCSQLHIST, "
                           "COALESCE(CUTCHHIST, '') AS DONE FROM INTHIST WHERE NNUTRHIST = :P "
                           "ORDER BY NNUMEHIST, NNSLIHIST",
                           {{"P", pacote}});
        while (cur.next())
            out.push_back({cur[0].asInt64(), cur[1].asInteger(), cur[2].asInt64(), cur[3].asInteger(),
                           cur[4].asString(), cur[5].asString()});
        return out;
    }
};

}  // namespace

TEST_F(SessionDb, OneContextPerConnectionObject)
{
    TKvConnection a("BI"), b("BI");
    EXPECT_EQ(&GetContext(a), &GetContext(a));
    // Both connections open the same database, yet each has its own context: the connection object
    // is the key, not the database name.
    EXPECT_NE(&GetContext(a), &GetContext(b));
    EXPECT_EQ(&GetContext(a).GetOracleSession(), &a);
}

TEST_F(SessionDb, CommitWithoutLocksDoesNotCreateTheLockService)
{
    TKvConnection a("BI");
    auto &ctx = GetContext(a);
    a.StartTransaction();
    a.ExecSQL("SELECT 1");
    ctx.CommitTransaction();
    // Asking for the lock service would throw here, as SetUp left the factory empty. The commit
    // must therefore check whether the service exists instead of requesting it.
    EXPECT_FALSE(ctx.HasLockTables());
    // The commit goes through the journal service even though no statement was journalled.
    EXPECT_TRUE(ctx.HasIntHist());
    EXPECT_FALSE(a.Connected());
    EXPECT_FALSE(a.InTransaction());
}

TEST_F(SessionDb, TheProductsLockServiceCannotBeCreated)
{
    TKvConnection a("BI");
    for (int i = 0; i < 2; ++i) {  // nothing is cached: every request fails again
        try {
            GetContext(a).GetLockTables();
            FAIL();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), "Error Message");
        }
    }
}

TEST_F(SessionDb, JournalOfOneTransactionCommitsAndRollsBackWithIt)
{
    for (const bool commit : {true, false}) {
        TKvConnection a("BI");
        auto &ctx = GetContext(a);
        a.StartTransaction();
        TKvQuery &q = ctx.CreateNewQuery();
        // The column is set to itself, so no data changes. The flag value contains a quote to test
        // the doubling in the journal.
        q.SetSQLText("UPDATE CFGGERA SET CVERSCFG = CVERSCFG WHERE CINTECFG = :FLAG");
        q.ParamByName("FLAG").Value = Variant("N'X");
        q.ExecSQL();
        // Journalling the same statement twice must give two calls, numbered 1 and 2, each with
        // its own NNUMEHIST and a single slice.
        ctx.GetIntHist().GeraHist(q);
        ctx.GetIntHist().GeraHist(q);
        ASSERT_TRUE(a.InTransaction()) << "the journal's disconnects wait for the transaction";
        // Taken while the transaction is open, because ending it through EndOFTransaction drops
        // the record and the number with it.
        const std::int64_t pacote = UIntHist::FindTransactionRecord(a)->Pacote;

        // Not visible to others before the end of the transaction.
        EXPECT_TRUE(rows(pacote).empty());
        if (commit)
            ctx.CommitTransaction();
        else
            ctx.RollbackTransaction();
        EXPECT_FALSE(a.Connected());

        const auto r = rows(pacote);
        // After a rollback the journal rows must be gone along with the transaction, so there is
        // nothing more to compare or delete.
        if (!commit) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].chamada, 1);
        EXPECT_EQ(r[1].chamada, 2);
        EXPECT_NE(r[0].numeHist, r[1].numeHist);
        // The value N'X is stored as N, two pilcrows and X, with one more pilcrow on each side.
        EXPECT_EQ(r[0].slice, 1);
        EXPECT_EQ(r[0].sql, QString("UPDATE CFGGERA SET CVERSCFG = CVERSCFG WHERE CINTECFG = ")
                                + P + "N" + P + P + "X" + P);
        // The committed rows outlive the test's connection and have to be deleted by hand.
        erptest::exec("DELETE FROM INTHIST WHERE NNUTRHIST = :P", {{"P", pacote}});
    }
}

TEST_F(SessionDb, LongStatementsAreSlicedAndEndOfTransactionClosesTheLastCall)
{
    // No transaction is started here, so the slices are already visible to rows() before
    // EndOFTransaction is called.
    TKvConnection a("BI");
    TKvQuery q(a);
    // Each line has 405 characters, such as "-- 0 " plus 400 x. Ten of them come to over 4000,
    // enough for at least three slices at a cut of 1900.
    for (int i = 0; i < 10; ++i)
        q.SQL << QString("-- %1 ").arg(i) + QString(400, 'x');
    q.SQL << "SELECT 1";
    UIntHist::GeraHist(q);
    const std::int64_t pacote = UIntHist::FindTransactionRecord(a)->Pacote;
    auto r = rows(pacote);
    ASSERT_GE(r.size(), 3u);
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].slice, int(i) + 1);
        EXPECT_EQ(r[i].numeHist, r[0].numeHist);
        // A slice closes only once it has reached the cut, so its last line may carry it past
        // 1900. With 405 characters and a line break that is at most 1899 + 407 = 2306.
        EXPECT_LE(r[i].sql.size(), 2400);
    }
    EXPECT_TRUE(r.back().sql.endsWith("SELECT 1"));

    // Ending the transaction marks every slice of the last call with S, stores the number of
    // slices in NQTREHIST, drops the record and disconnects.
    UIntHist::EndOFTransaction(a, true);
    EXPECT_EQ(UIntHist::FindTransactionRecord(a), nullptr);
    EXPECT_FALSE(a.Connected());
    for (const auto &row : rows(pacote))
        EXPECT_EQ(row.done, "S");
    EXPECT_EQ(erptest::scalar("SELECT MAX(NQTREHIST) FROM INTHIST WHERE NNUTRHIST = :P",
                              {{"P", pacote}}).toInteger(), int(r.size()));
    // Without a record it only disconnects.
    a.Connect();
    UIntHist::EndOFTransaction(a, true);
    EXPECT_FALSE(a.Connected());
    erptest::exec("DELETE FROM INTHIST WHERE NNUTRHIST = :P", {{"P", pacote}});
}

TEST_F(SessionDb, ConcurrentJobsShareTheSingleSessionRecordSafely)
{
    // Jobs on pool threads, each with its own session, all journalling through the one
    // process-wide record of single-session mode: each must get a whole record of its own
    // session, never another job's or a freed one.
    UIntHist::SetdefValues(0, QString(), QString(), true, 0);
    // The jobs only count problems, and the main thread checks the totals after joining them.
    std::atomic<int> wrong{0}, failures{0};
    std::vector<std::thread> jobs;
    for (int t = 0; t < 12; ++t) {
        jobs.emplace_back([&] {
            // An exception leaving a thread function would end the whole program, so it is caught
            // and counted instead.
            try {
                TKvConnection session("BI");
                for (int i = 0; i < 25; ++i) {
                    // This is a copy, so another job ending or replacing the shared record can't
                    // change the values being checked.
                    const TTransationsList rec = UIntHist::GetTransactionID(session);
                    if (rec.Sessao != &session || rec.Pacote <= 0 || rec.NumChamada < 1)
                        ++wrong;
                    // Finding no record is accepted, since another job may just have ended the
                    // shared one. A record that is found must have a valid package number.
                    if (auto now = UIntHist::FindTransactionRecord(session))
                        wrong += now->Pacote <= 0 ? 1 : 0;
                    // Ends the transaction at i = 4, 9, 14, 19 and 24, so that records are created
                    // and dropped while other jobs are using them.
                    if (i % 5 == 4)
                        UIntHist::EndOFTransaction(session, false);
                }
                // The loop has already ended the transaction at i = 24, so this call also covers
                // ending when there may be no record left.
                UIntHist::EndOFTransaction(session, false);
            } catch (const std::exception &) {
                ++failures;
            }
        });
    }
    for (auto &j : jobs)
        j.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SessionDb, BlobIsJournalledAsMarkerAndHexSlices)
{
    TKvConnection a("BI");
    // 2000 bytes become 4000 hex digits, stored as slices of 3000 and 1000. Together with the
    // marker line that makes three rows.
    UIntHist::GeraHistBLOB(a, "blayout", QByteArray(2000, '\xAB'), "bicfgus", "WHERE X = 1");
    const std::int64_t pacote = UIntHist::FindTransactionRecord(a)->Pacote;
    const auto r = rows(pacote);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].sql.startsWith("<BLOB_UPDATE_FIELD><TABLE=BICFGUS/><FIELD=BLAYOUT/>"));
    EXPECT_TRUE(r[0].sql.contains("<SIZE=2000/>"));
    EXPECT_EQ(r[1].sql.size(), 3000);
    EXPECT_TRUE(r[1].sql.startsWith("ABAB"));
    EXPECT_EQ(r[2].sql.size(), 1000);
    erptest::exec("DELETE FROM INTHIST WHERE NNUTRHIST = :P", {{"P", pacote}});
}

TEST_F(SessionDb, IntegrationAndMaintenanceStopTheJournalBeforeWriting)
{
    struct Case
    {
        const char *inte, *manu;
        const char *expected;  // null: nothing raised
    };
    // The lines of the message are separated by a bare carriage return, and maintenance adds a
    // suffix to the same text.
    const QString m = "Sistema esta en Integración!\rNo se puede realizar ninguna operación.\r"
                      "Intente nuevamente dentro de algunos instantes";
    // The texts maint and inte only select which message is expected. The X row raises nothing,
    // but its statement must not be journalled either.
    const std::vector<Case> cases = {{"N", "S", "maint"}, {"S", "N", "inte"}, {"X", "N", nullptr}};
    for (const auto &c : cases) {
        erptest::exec("UPDATE CFGGERA SET CINTECFG = :I, CMANUCFG = :M", {{"I", c.inte}, {"M", c.manu}});
        const auto before = erptest::scalar("SELECT COUNT(*) FROM INTHIST").toInt64();
        TKvConnection a("BI");
        TKvQuery q(a);
        q.SQL << "SELECT 1";
        if (!c.expected) {
            EXPECT_NO_THROW(UIntHist::GeraHist(q));
        } else {
            try {
                UIntHist::GeraHist(q);
                // FAIL would leave the test function here. ADD_FAILURE records the problem and
                // lets the remaining cases run.
                ADD_FAILURE() << c.inte << c.manu;
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), QString(c.expected) == "maint"
                                           ? m + " ->( EN MANTENIMIENTO )"
                                           : m);
            }
        }
        // Compared for each case, including the one that raises nothing: the number of journal
        // rows must stay the same.
        EXPECT_EQ(erptest::scalar("SELECT COUNT(*) FROM INTHIST").toInt64(), before);
    }
}

TEST_F(SessionDb, CommitAndRollbackReleaseThisSessionsLocks)
{
    // Must be installed before the first GetLockTables call, which fails with the empty factory
    // from SetUp.
    SetLockPackageFactory([](TKvConnection &c) { return std::make_unique<TPgPackLockTables>(c); });
    for (const bool commit : {true, false}) {
        TKvConnection a("BI");
        auto &ctx = GetContext(a);
        a.StartTransaction();
        auto r = ctx.GetLockTables().LockRow("H9_T", "1", "edit");
        ASSERT_TRUE(r.IsSuccessful()) << r.RESULT_MSG.toStdString();
        EXPECT_EQ(ctx.GetLockTables().LockCount(), 1);
        if (commit)
            ctx.CommitTransaction();
        else
            ctx.RollbackTransaction();
        // The lock row has to be gone after either ending, and the next round can then lock the
        // same key again.
        EXPECT_EQ(erptest::scalar("SELECT COUNT(*) FROM QLK_LOCKED_ROW WHERE QLR_TABLE_NAME = 'H9_T'")
                      .toInt64(),
                  0);
    }
}

TEST_F(SessionDb, ALockHeldByAnotherSessionIsReported)
{
    SetLockPackageFactory([](TKvConnection &c) { return std::make_unique<TPgPackLockTables>(c); });
    TKvConnection holder("BI"), other("BI");
    holder.Connect();  // two live sessions
    other.Connect();
    // The lock objects are built directly on their connections with no session context, so one
    // thread can play both sessions.
    TKvLockTables mine(nullptr, holder);
    ASSERT_TRUE(mine.LockRow("H9_U", "7", "mine").IsSuccessful());
    TKvLockTables theirs(nullptr, other);
    const auto r = theirs.LockRow("H9_U", "7", "theirs");
    EXPECT_TRUE(r.HasError());
    // A refused lock returns the holder's row, so the caller can show why it is locked. The reason
    // is "mine", not the one just passed in.
    EXPECT_EQ(r.RESULT_ROW.QLR_MOTIVO, "mine");
    // A refused lock is not counted as held by this session.
    EXPECT_EQ(theirs.LockCount(), 0);
    // Once the holder lets go, the same request on the same row succeeds.
    mine.ClearMyLocks();
    EXPECT_TRUE(theirs.LockRow("H9_U", "7", "theirs").IsSuccessful());
    theirs.ClearMyLocks();
}

namespace {
struct CountingMoed : ICFGMOEDControlContract
{
    static inline int made = 0;
    void ClearListMoeda() override {}
    void LoadDataFromDB() override {}
    void LoadItemsInTStrings(std::vector<TMoedaItem> &) override {}
    std::unique_ptr<TCfgMoedEntity> GetCfgMoedByPk(int) override { return nullptr; }
    QString GetNameMoeda(int) override { return {}; }
    double FormatarMoeda(double v, int) override { return v; }
    double FormatarMoedaCached(int, double v) override { return v; }
    QString FormatarMoedaCachedStr(int, double, bool, TTipoDecimais) override { return {}; }
    TMascaraMoed MascaraMoeda(int, bool, TTipoDecimais) override { return {}; }
};
}  // namespace

TEST_F(SessionDb, ServicesAreResolvedOncePerContext)
{
    // Registered without a name, which is how the context's GetMoedaMoedaCtrl finds it. It has to
    // be in place before the first request.
    GlobalContainer().RegisterType<ICFGMOEDControlContract>([](TKvConnection &) {
        ++CountingMoed::made;
        return std::make_shared<CountingMoed>();
    });
    // The counter is static and would keep its value if the test were repeated in the same
    // process.
    CountingMoed::made = 0;
    TKvConnection a("BI");
    auto first = GetContext(a).GetMoedaMoedaCtrl();
    EXPECT_EQ(GetContext(a).GetMoedaMoedaCtrl(), first);
    EXPECT_EQ(CountingMoed::made, 1);
    // Reset makes the context forget its services, so the next request runs the factory a second
    // time and the count goes from 1 to 2.
    GetContext(a).Reset();
    GetContext(a).GetMoedaMoedaCtrl();
    EXPECT_EQ(CountingMoed::made, 2);
    GlobalContainer().Unregister<ICFGMOEDControlContract>();
}

TEST_F(SessionDb, DestroyingAConnectionInATransactionRollsItBack)
{
    {
        // The inner block ends the connection's life before the check below, so the destructor has
        // to do the rollback.
        TKvConnection a("BI");
        a.StartTransaction();
        a.ExecSQL("UPDATE CFGGERA SET CVERSCFG = 'h9-uncommitted'");
        a.Disconnect();  // deferred: the transaction is still open
        EXPECT_TRUE(a.InTransaction());
    }
    EXPECT_NE(erptest::scalar("SELECT CVERSCFG FROM CFGGERA").toString(), "h9-uncommitted");
    // The pool's connection is clean: a new transaction can start on it.
    TKvConnection b("BI");
    EXPECT_NO_THROW(b.StartTransaction());
    b.Rollback();
}

TEST_F(SessionDb, FacadeReadsTheDatabaseTimeAndDisconnectsTheGivenSession)
{
    TKvConnection a("BI");
    a.Connect();
    EXPECT_GT(DataBanco(&a), 40000.0);
    // The session was connected before the call, so this shows that DataBanco disconnects the
    // session it is given.
    EXPECT_FALSE(a.Connected());
    // A null session is allowed, and the time is still returned.
    EXPECT_GT(DataBanco(nullptr), 40000.0);
}
