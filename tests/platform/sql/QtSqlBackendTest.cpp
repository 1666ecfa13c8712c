// The QtSql road, exercised with SQLite: binding, typed reads, per-thread pooling, and the
// rule that a connection never goes back to the pool with a transaction open.

#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionPool.h"
#include "platform/sql/SqlError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QSqlDatabase>

#include <atomic>
#include <future>
#include <thread>

using namespace platform::sql;

namespace {

class SqliteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        name = QStringLiteral("sqlite_%1").arg(++counter);
        DefinitionRegistry::instance().setup(name, [&](ConnectionDefinition &d) {
            d.setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
            d.setParam(QStringLiteral("Database"), dir.filePath(QStringLiteral("t.db")));
            d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
            d.setParam(QStringLiteral("PoolMaximumItems"), QStringLiteral("2"));
            d.options.poolWaitTimeoutMs = 200;
        });
        Connection c = Connection::open(name);
        c.exec(QStringLiteral(
            "CREATE TABLE T (ID INTEGER, NAME TEXT, AMOUNT REAL, WHEN_ TEXT, FLAG INTEGER)"));
    }

    QTemporaryDir dir;
    QString name;
    static inline int counter = 0;
};

TEST_F(SqliteTest, BindsNamedParametersAndReadsTypedValues)
{
    Connection c = Connection::open(name);
    EXPECT_EQ(c.driver(), DriverKind::SQLite);
    const Params row {{QStringLiteral("id"), 7},
                      {QStringLiteral("name"), QStringLiteral("Año ':x'")},
                      {QStringLiteral("amount"), -12.5},
                      {QStringLiteral("when"), QStringLiteral("2024-03-15 18:00:00")},
                      {QStringLiteral("flag"), true}};
    EXPECT_EQ(
        c.exec(QStringLiteral("INSERT INTO T VALUES (:id, :name, :amount, :when, :flag)"), row), 1);
    EXPECT_EQ(c.exec(QStringLiteral("INSERT INTO T VALUES (:id, NULL, NULL, NULL, NULL)"),
                     {{QStringLiteral("ID"), 8}}),
              1);

    Cursor cur
        = c.query(QStringLiteral("SELECT * FROM T WHERE ID >= :min AND ':min' <> '' ORDER BY ID"),
                  {{QStringLiteral("MIN"), 7}});
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur[QStringLiteral("id")].asInt64(), 7);
    EXPECT_EQ(cur[QStringLiteral("NAME")].asString(), QStringLiteral("Año ':x'"));
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("AMOUNT")].asDouble(), -12.5);
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("WHEN_")].asDateTime(), 45366.75);
    EXPECT_TRUE(cur[QStringLiteral("FLAG")].asBool());
    ASSERT_TRUE(cur.next());
    EXPECT_TRUE(cur[QStringLiteral("NAME")].isNull());
    EXPECT_TRUE(cur[QStringLiteral("NAME")].value().isNull());
    EXPECT_EQ(cur[QStringLiteral("AMOUNT")].asDouble(), 0.0);
    EXPECT_FALSE(cur.next());
}

TEST_F(SqliteTest, MissingParameterValueIsAnError)
{
    Connection c = Connection::open(name);
    try {
        c.exec(QStringLiteral("INSERT INTO T (ID) VALUES (:missing)"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing")));
    }
}

TEST_F(SqliteTest, OpenTransactionIsRolledBackOnRelease)
{
    {
        Connection c = Connection::open(name);
        c.begin();
        c.exec(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
        // Given back with the transaction open.
    }
    Connection c = Connection::open(name); // the same pooled connection, on this thread
    EXPECT_FALSE(c.inTransaction());
    Cursor cur = c.query(QStringLiteral("SELECT COUNT(*) FROM T"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInt64(), 0);
}

TEST_F(SqliteTest, TransactionGuardCommitsOrRollsBack)
{
    Connection c = Connection::open(name);
    {
        Transaction tx(c);
        c.exec(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    }
    {
        Transaction tx(c);
        c.exec(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
        tx.commit();
    }
    Cursor cur = c.query(QStringLiteral("SELECT ID FROM T"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInt64(), 2);
    EXPECT_FALSE(cur.next());
}

TEST_F(SqliteTest, ConnectionsAreReusedPerThreadAndTheFullPoolTimesOut)
{
    {
        Connection a = Connection::open(name);
    }
    {
        Connection b = Connection::open(name); // reuses the idle one
        EXPECT_EQ(ConnectionPool::instance().stats(name).total, 1);
    }
    // Another thread gets its own connection: Qt connections stay with their thread.
    std::thread other([&] {
        Connection c = Connection::open(name);
        Cursor cur = c.query(QStringLiteral("SELECT COUNT(*) FROM T"));
        EXPECT_TRUE(cur.next());
        EXPECT_EQ(ConnectionPool::instance().stats(name).total, 2);
    });
    other.join();
    // The ending thread closed its own connection.
    EXPECT_EQ(ConnectionPool::instance().stats(name).total, 1);

    Connection x = Connection::open(name);
    Connection y = Connection::open(name);
    try {
        Connection z = Connection::open(name);
        FAIL() << "pool of 2 gave a third connection";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
    }
}

// Open QtSql connections of this process, whoever counts them.
int openQtConnections()
{
    int n = 0;
    for (const QString &c : QSqlDatabase::connectionNames())
        n += c.startsWith(QStringLiteral("ostrivo-sql-")) ? 1 : 0;
    return n;
}

TEST_F(SqliteTest, ManyThreadsTakingEachOthersPlacesStayWithinThePool)
{
    // Threads of a job pool: a full pool hands a place over by parking another thread's idle
    // connection for its owner, which alone may close it. Until then it is still open and must
    // still count.
    DefinitionRegistry::instance().setup(name + QStringLiteral("_many"), [&](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
        d.setParam(QStringLiteral("Database"), dir.filePath(QStringLiteral("t.db")));
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
        d.setParam(QStringLiteral("PoolMaximumItems"), QStringLiteral("3"));
        d.options.poolWaitTimeoutMs = 30000;
    });
    const QString many = name + QStringLiteral("_many");
    const int before = openQtConnections(); // the fixture's own idle one
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, mostOpen{0};
    std::thread watcher([&] {
        while (!done) {
            const int open = openQtConnections() - before;
            int seen = mostOpen.load();
            while (open > seen && !mostOpen.compare_exchange_weak(seen, open)) { }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> jobs;
    for (int t = 0; t < 16; ++t) {
        jobs.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                try {
                    Connection c = Connection::open(many);
                    Cursor cur = c.query(QStringLiteral("SELECT :v * 2"),
                                         {{QStringLiteral("v"), t * 1000 + i}});
                    if (!cur.next() || cur.field(0).asInt64() != 2 * (t * 1000 + i))
                        ++failures;
                    const auto st = ConnectionPool::instance().stats(many);
                    if (st.total > 3)
                        ++failures;
                } catch (const std::exception &) {
                    ++failures;
                }
            }
        });
    }
    for (auto &j : jobs)
        j.join();
    done = true;
    watcher.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(mostOpen.load(), 3) << "never more open than the pool allows";
    // Every job thread has ended and closed what it owned, parked ones included.
    EXPECT_EQ(ConnectionPool::instance().stats(many).total, 0);
    EXPECT_EQ(ConnectionPool::instance().stats(many).parked, 0);
    EXPECT_EQ(openQtConnections(), before);
}

TEST_F(SqliteTest, AParkedConnectionKeepsItsPlaceUntilItsThreadClosesIt)
{
    const int before = openQtConnections(); // with the fixture's idle one of this thread
    // A job thread that leaves an idle connection and then stays away from the pool.
    std::promise<void> goOn;
    std::promise<void> left;
    std::thread job([&] {
        { Connection c = Connection::open(name); }
        left.set_value();
        goOn.get_future().wait();
    });
    left.get_future().wait();
    ASSERT_EQ(ConnectionPool::instance().stats(name).total, 2);

    Connection a = Connection::open(name); // this thread's own idle one
    // The pool is full: the job's idle connection is parked for it, still open and counted,
    // so this thread waits and gets none.
    EXPECT_THROW(Connection::open(name), EDatabaseError);
    const auto st = ConnectionPool::instance().stats(name);
    EXPECT_EQ(st.parked, 1);
    EXPECT_EQ(st.total, 2);
    EXPECT_EQ(openQtConnections(), before + 1);

    goOn.set_value();
    job.join(); // the ending thread closes what was parked for it
    EXPECT_EQ(ConnectionPool::instance().stats(name).parked, 0);
    EXPECT_EQ(openQtConnections(), before);
    Connection b = Connection::open(name);
    EXPECT_EQ(ConnectionPool::instance().stats(name).total, 2);
}

TEST_F(SqliteTest, MetadataQueries)
{
    Connection c = Connection::open(name);
    EXPECT_TRUE(c.tableNames().contains(QStringLiteral("T")));
    const auto fields = c.tableFields(QStringLiteral("T"));
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].name, QStringLiteral("ID"));
}

TEST(QtSqlBackend, UnregisteredDefinitionAndOracleWithoutDriverAreClearErrors)
{
    EXPECT_THROW(Connection::open(QStringLiteral("NoSuchDefinition")), EDatabaseError);
    DefinitionRegistry::instance().setup(
        QStringLiteral("ORA_NO_DRIVER"), [](ConnectionDefinition &d) {
            d.setParam(QStringLiteral("DriverID"), QStringLiteral("Ora"));
            d.setParam(QStringLiteral("Database"), QStringLiteral("host:1521/svc"));
        });
    qunsetenv("OSTRIVO_ODBC_ORACLE_DRIVER");
    try {
        Connection::open(QStringLiteral("ORA_NO_DRIVER"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ORA_NO_DRIVER")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Oracle ODBC driver")));
    }
    EXPECT_EQ(ConnectionPool::instance().stats(QStringLiteral("ORA_NO_DRIVER")).total, 0);
}

} // namespace
