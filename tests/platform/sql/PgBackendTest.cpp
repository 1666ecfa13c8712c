// The PostgreSQL backend against the test cluster: session settings, decoding of the text
// format, streaming cursors, transactions and pooling.

#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionPool.h"
#include "platform/sql/SqlError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace platform::sql;

namespace {

const QString kDef = QStringLiteral("PG_BACKEND_TEST");

// Registers a pooled definition for the test cluster under the given name. maxItems bounds the
// pool, waitMs is how long an open may wait while every connection is out, and expireMs is the
// idle time after which cleanup() may close a connection. Each name has a pool of its own, so
// tests that count connections register separate names.
void registerCluster(const QString &name, int maxItems, int waitMs, int expireMs = 60000)
{
    const auto cluster = testsupport::requireCluster();
    DefinitionRegistry::instance().setup(name, [&](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
        d.setParam(QStringLiteral("Database"), cluster.database);
        d.setParam(QStringLiteral("Server"), cluster.host);
        d.setParam(QStringLiteral("Port"), QString::number(cluster.port));
        d.setParam(QStringLiteral("ApplicationName"), QStringLiteral("BI"));
        // Run when a session is opened. The date style and time zone are read back by the tests
        // below, both on a first open and after a pooled connection was used by someone else.
        d.setParam(QStringLiteral("ConnSettings"),
                   QStringLiteral("SET log_statement=none;SET log_min_duration_statement=-1;"
                                  "SET lc_messages='es_PY.UTF-8';SET datestyle='ISO, DMY';"
                                  "SET timezone='America/Asuncion'"));
        d.setParam(QStringLiteral("User_Name"), cluster.user);
        d.setParam(QStringLiteral("Password"), cluster.password);
        d.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("30"));
        // In seconds. It reaches the server as statement_timeout, which the server prints as
        // "1min".
        d.setParam(QStringLiteral("CommandTimeout"), QStringLiteral("60"));
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
        d.setParam(QStringLiteral("PoolMaximumItems"), QString::number(maxItems));
        d.setParam(QStringLiteral("PoolExpireTimeout"), QString::number(expireMs));
        // The wait limit goes in through the options, in milliseconds, and not as a text parameter
        // like the rest.
        d.options.poolWaitTimeoutMs = waitMs;
    });
}

class PgTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so its tests share one definition and one
    // pool. With room for 100 connections none of them has to wait for a free one.
    static void SetUpTestSuite() { registerCluster(kDef, 100, 30000); }
};

TEST_F(PgTest, SessionSettingsAreApplied)
{
    Connection c = Connection::open(kDef);
    EXPECT_EQ(c.driver(), DriverKind::PostgreSQL);
    Cursor cur = c.query(
        QStringLiteral("SELECT current_setting('DateStyle'), current_setting('TimeZone'), "
                       "current_setting('statement_timeout'), current_setting('application_name'), "
                       "current_setting('client_encoding')"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asString(), QStringLiteral("ISO, DMY"));
    EXPECT_EQ(cur.field(1).asString(), QStringLiteral("America/Asuncion"));
    EXPECT_EQ(cur.field(2).asString(), QStringLiteral("1min"));
    EXPECT_EQ(cur.field(3).asString(), QStringLiteral("BI"));
    EXPECT_EQ(cur.field(4).asString(), QStringLiteral("UTF8"));
}

TEST_F(PgTest, DecodesTheTextFormat)
{
    Connection c = Connection::open(kDef);
    Cursor cur = c.query(QStringLiteral(
        "SELECT 42::int4 AS i, -9000000000::int8 AS big, (-12.345)::numeric(10,3) AS num, "
        "1.5::float8 AS f, 't'::bool AS yes, 'f'::bool AS no, NULL::int4 AS nothing, "
        "'2024-03-15 18:00:00'::timestamp AS ts, '2024-03-15 06:00:00.5'::timestamp AS tsf, "
        "'2024-03-15'::date AS d, '12:00:00'::time AS t, "
        "'2024-03-15 18:00:00'::timestamptz AS tz, 'Ñandú ☺'::varchar(20) AS txt"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur[QStringLiteral("i")].asInt64(), 42);
    EXPECT_EQ(cur[QStringLiteral("i")].type(), FieldType::Integer);
    // Beyond the 32-bit range of about plus or minus 2.1 billion, hence LargeInt where the int4
    // column above gives Integer.
    EXPECT_EQ(cur[QStringLiteral("big")].asInt64(), -9000000000LL);
    EXPECT_EQ(cur[QStringLiteral("big")].type(), FieldType::LargeInt);
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("num")].asDouble(), -12.345);
    EXPECT_EQ(cur[QStringLiteral("num")].type(), FieldType::Float);
    // Column 2, counted from zero, is num. Precision 10 and scale 3 come from the declared
    // numeric(10,3), not from the digits of the value.
    EXPECT_EQ(cur.fieldInfo(2).precision, 10);
    EXPECT_EQ(cur.fieldInfo(2).scale, 3);
    EXPECT_TRUE(cur[QStringLiteral("num")].value().isDouble());
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("f")].asDouble(), 1.5);
    EXPECT_TRUE(cur[QStringLiteral("yes")].asBool());
    EXPECT_FALSE(cur[QStringLiteral("no")].asBool());
    // The server sends "t" in the text format, but callers see the word "True".
    EXPECT_EQ(cur[QStringLiteral("yes")].asString(), QStringLiteral("True"));
    EXPECT_TRUE(cur[QStringLiteral("nothing")].isNull());
    // NULL reads as 0 here instead of throwing, so a caller that must tell NULL from a real 0 has
    // to ask isNull().
    EXPECT_EQ(cur[QStringLiteral("nothing")].asInt64(), 0);
    EXPECT_TRUE(cur[QStringLiteral("nothing")].value().isNull());
    // Dates are days since 30 December 1899 with the time as a fraction: 15 March 2024 is day
    // 45366, and 18:00 is 18/24 = 0.75.
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("ts")].asDateTime(), 45366.75);
    // 06:00 gives 0.25 and half a second adds 0.5/86400, about 0.0000058 of a day. That sum has no
    // exact binary form, so a tolerance of roughly 9 microseconds is used.
    EXPECT_NEAR(cur[QStringLiteral("tsf")].asDateTime(), 45366.25 + 0.5 / 86400, 1e-10);
    EXPECT_EQ(cur[QStringLiteral("ts")].asQDateTime(), QDateTime(QDate(2024, 3, 15), QTime(18, 0)));
    EXPECT_TRUE(cur[QStringLiteral("ts")].value().isDateTime());
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("d")].asDateTime(), 45366.0);
    EXPECT_EQ(cur[QStringLiteral("d")].type(), FieldType::Date);
    // A time without a date is just the fraction of a day, so noon is 0.5.
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("t")].asDateTime(), 0.5);
    // Wall time of the session's zone, whatever the offset.
    EXPECT_DOUBLE_EQ(cur[QStringLiteral("tz")].asDateTime(), 45366.75);
    EXPECT_EQ(cur[QStringLiteral("txt")].asString(), QStringLiteral("Ñandú ☺"));
    // The declared length of varchar(20), not the 7 characters the value has.
    EXPECT_EQ(cur[QStringLiteral("txt")].size(), 20);
    // Text that is no number throws, unlike NULL, which converts to 0.
    EXPECT_THROW(cur[QStringLiteral("txt")].asInt64(), EDatabaseError);
    EXPECT_FALSE(cur.next());
}

TEST_F(PgTest, BindsValuesOfEveryKind)
{
    // One value of each kind goes out as a bound parameter and comes back through a cast or an
    // expression, so both the encoding and the type the server settles on are checked. :i and :s
    // occur more than once but are given once.
    Connection c = Connection::open(kDef);
    // Values travel apart from the text: a quote in a value is data, not SQL.
    Cursor cur = c.query(
        QStringLiteral("SELECT :i + 1, :f * 2, :s::text, :d::timestamp, :b, :n::int IS NULL, "
                       "substr('abcdef', :i), :s = 'it''s'"),
        {{QStringLiteral("i"), 2},
         {QStringLiteral("f"), 1.25},
         {QStringLiteral("s"), QStringLiteral("it's")},
         {QStringLiteral("d"), Variant::fromDateTime(45366.75)},
         {QStringLiteral("b"), true},
         {QStringLiteral("n"), Variant::null()}});
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInt64(), 3);
    EXPECT_DOUBLE_EQ(cur.field(1).asDouble(), 2.5);
    EXPECT_EQ(cur.field(2).asString(), QStringLiteral("it's"));
    EXPECT_DOUBLE_EQ(cur.field(3).asDateTime(), 45366.75);
    EXPECT_TRUE(cur.field(4).asBool());
    EXPECT_TRUE(cur.field(5).asBool());
    // :i is 2 here as well, and substr counts from 1, so the text starts at "b".
    EXPECT_EQ(cur.field(6).asString(), QStringLiteral("bcdef"));
    // The bound value holds one quote and the SQL literal writes it doubled. They are equal only
    // if the value was not escaped a second time on its way.
    EXPECT_TRUE(cur.field(7).asBool());
}

TEST_F(PgTest, StreamsLargeResultsAndSettlesWhenAnotherStatementRuns)
{
    Connection c = Connection::open(kDef);
    c.exec(QStringLiteral("DROP TABLE IF EXISTS pg_backend_stream"));
    c.exec(QStringLiteral("CREATE TABLE pg_backend_stream (n int)"));
    Cursor cur = c.query(QStringLiteral("SELECT g FROM generate_series(1, :n) g ORDER BY g"),
                         {{QStringLiteral("n"), 25000}});
    // Counts the rows and is also the next value expected, so a row that is lost, repeated or out
    // of order after the interruption fails at once.
    int64_t expected = 0;
    while (cur.next()) {
        ++expected;
        ASSERT_EQ(cur.field(0).asInt64(), expected);
        if (expected == 1500) {
            // A statement on the same connection in the middle of a streamed result.
            EXPECT_EQ(c.exec(QStringLiteral("INSERT INTO pg_backend_stream VALUES (:v)"),
                             {{QStringLiteral("v"), 1500}}),
                      1);
        }
    }
    // Checked apart from the loop, because a cursor that ended early would leave the loop without
    // any failure.
    EXPECT_EQ(expected, 25000);
    // The insert was not held in the cursor's transaction.
    EXPECT_FALSE(c.inTransaction());
    {
        // c is still held, so this is a second session. It sees committed rows only, which makes a
        // count of 1 proof that the insert was committed while the cursor was being read.
        Connection other = Connection::open(kDef);
        Cursor check = other.query(QStringLiteral("SELECT count(*) FROM pg_backend_stream"));
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.field(0).asInt64(), 1);
    }
    // The block above has ended the other session's cursor by now. A transaction still reading the
    // table would hold a lock that DROP TABLE has to wait for.
    c.exec(QStringLiteral("DROP TABLE pg_backend_stream"));
}

TEST_F(PgTest, AbandonedCursorLeavesTheConnectionClean)
{
    Connection c = Connection::open(kDef);
    {
        // Only one of 50000 rows is read before the cursor goes out of scope. Its destructor has
        // to end the streaming and the transaction opened for it, or the next statement would run
        // inside that leftover transaction.
        Cursor cur = c.query(QStringLiteral("SELECT g FROM generate_series(1, 50000) g"));
        ASSERT_TRUE(cur.next());
    }
    EXPECT_FALSE(c.inTransaction());
    Cursor cur = c.query(QStringLiteral("SELECT 1"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInt64(), 1);
}

TEST_F(PgTest, StatementsACursorCannotHoldRunPlainly)
{
    Connection c = Connection::open(kDef);
    c.exec(QStringLiteral("DROP TABLE IF EXISTS pg_backend_cte"));
    c.exec(QStringLiteral("CREATE TABLE pg_backend_cte (n int)"));
    // PostgreSQL refuses to declare a cursor for a WITH that modifies data, and for INSERT ...
    // RETURNING below. query() still has to return their rows, so they are run without a server
    // cursor.
    Cursor cur = c.query(QStringLiteral("WITH ins AS (INSERT INTO pg_backend_cte VALUES (1), (2) "
                                        "RETURNING n) SELECT sum(n) FROM ins"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInt64(), 3);
    Cursor ret = c.query(QStringLiteral("INSERT INTO pg_backend_cte VALUES (5) RETURNING n * 2"));
    ASSERT_TRUE(ret.next());
    EXPECT_EQ(ret.field(0).asInt64(), 10);
    // exec() returns the number of affected rows. The rows are 1, 2 and 5; had the WITH been
    // carried out twice on its way to a plain run, there would be five.
    EXPECT_EQ(c.exec(QStringLiteral("DELETE FROM pg_backend_cte")), 3);
    c.exec(QStringLiteral("DROP TABLE pg_backend_cte"));
}

TEST_F(PgTest, ErrorsCarryTheServerMessageAndLeaveTheConnectionUsable)
{
    Connection c = Connection::open(kDef);
    try {
        // The error must come from query() itself. No row is asked for, so a failure put off until
        // next() would end in FAIL().
        c.query(QStringLiteral("SELECT * FROM no_such_table_here"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        // The SQLSTATE for an undefined table. Unlike the message text, it does not change with
        // the session's lc_messages.
        EXPECT_EQ(e.sqlState(), QStringLiteral("42P01"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("no_such_table_here")));
    }
    EXPECT_FALSE(c.inTransaction());
    // For a SELECT the result is the number of rows returned, here 1.
    EXPECT_EQ(c.exec(QStringLiteral("SELECT 1")), 1);
}

TEST_F(PgTest, TransactionLeftOpenIsRolledBackOnRelease)
{
    {
        Connection c = Connection::open(kDef);
        c.exec(QStringLiteral("DROP TABLE IF EXISTS pg_backend_tx"));
        c.exec(QStringLiteral("CREATE TABLE pg_backend_tx (n int)"));
        // Begun after the table was created, so that the rollback takes back the insert but leaves
        // the table there to be counted.
        c.begin();
        c.exec(QStringLiteral("INSERT INTO pg_backend_tx VALUES (1)"));
        EXPECT_TRUE(c.inTransaction());
    }
    // The first connection went back to the pool with its transaction open. The rollback has to
    // happen on release, or this job could inherit the transaction along with the session.
    Connection c = Connection::open(kDef);
    EXPECT_FALSE(c.inTransaction());
    Cursor cur = c.query(QStringLiteral("SELECT count(*) FROM pg_backend_tx"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInt64(), 0);
    c.exec(QStringLiteral("DROP TABLE pg_backend_tx"));
}

TEST_F(PgTest, StreamingInsideAnExplicitTransactionKeepsIt)
{
    Connection c = Connection::open(kDef);
    Transaction tx(c);
    // Created inside the transaction, so the rollback further down removes the table as well. The
    // last line of the test relies on that.
    c.exec(QStringLiteral(
        "CREATE TEMP TABLE pg_backend_tmp AS SELECT g FROM generate_series(1, 30000) g"));
    {
        // Larger than one batch: the cursor streams inside the caller's transaction.
        Cursor cur = c.query(QStringLiteral("SELECT g FROM pg_backend_tmp ORDER BY g"));
        int64_t n = 0;
        while (cur.next()) {
            ASSERT_EQ(cur.field(0).asInt64(), ++n);
            if (n == 2000) {
                EXPECT_TRUE(c.inTransaction());
            }
        }
        EXPECT_EQ(n, 30000);
    }
    // Finishing the cursor must not end a transaction it did not start; commit or rollback stays
    // with the caller.
    EXPECT_TRUE(c.inTransaction());
    tx.rollback();
    EXPECT_FALSE(c.inTransaction());
    // The temporary table is gone, which shows that rollback() undid the work on the server and
    // did not just reset the flag.
    EXPECT_THROW(c.exec(QStringLiteral("SELECT 1 FROM pg_backend_tmp")), EDatabaseError);
}

TEST_F(PgTest, DataModifyingWithInsideTheCallersTransaction)
{
    Connection c = Connection::open(kDef);
    c.exec(QStringLiteral("DROP TABLE IF EXISTS pg_backend_cte_tx"));
    c.exec(QStringLiteral("CREATE TABLE pg_backend_cte_tx (n int)"));
    c.begin();
    {
        // No server cursor can hold this statement, and a refused DECLARE would normally abort the
        // open transaction. The rows must arrive and the transaction must still be fit to commit
        // afterwards.
        Cursor cur = c.query(QStringLiteral("WITH ins AS (INSERT INTO pg_backend_cte_tx VALUES "
                                            "(1), (2) RETURNING n) SELECT n FROM ins ORDER BY n"));
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.field(0).asInt64(), 1);
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.field(0).asInt64(), 2);
        EXPECT_FALSE(cur.next());
    }
    {
        // A read-only WITH larger than a batch still streams, in the same transaction.
        Cursor cur = c.query(QStringLiteral(
            "WITH s AS (SELECT g FROM generate_series(1, 25000) g) SELECT g FROM s ORDER BY g"));
        int64_t n = 0;
        while (cur.next())
            ASSERT_EQ(cur.field(0).asInt64(), ++n);
        EXPECT_EQ(n, 25000);
    }
    EXPECT_TRUE(c.inTransaction());
    c.commit();
    Cursor count = c.query(QStringLiteral("SELECT count(*) FROM pg_backend_cte_tx"));
    ASSERT_TRUE(count.next());
    // Two rows and not four: the insert took effect once, however the backend found out that a
    // cursor would not do.
    EXPECT_EQ(count.field(0).asInt64(), 2);

    // Any other failure of a WITH still fails the caller's transaction, as a plain run would.
    c.begin();
    EXPECT_THROW(c.query(QStringLiteral("WITH z AS (SELECT 1 / 0 AS v) SELECT v FROM z")),
                 EDatabaseError);
    // PostgreSQL answers COMMIT in a failed transaction with a rollback and no error. commit()
    // must throw, or the caller would take lost work for saved.
    EXPECT_THROW(c.commit(), EDatabaseError);
    // Succeeds only if the failed commit ended the transaction, since an aborted one refuses
    // ordinary statements.
    c.exec(QStringLiteral("DROP TABLE pg_backend_cte_tx"));
}

TEST_F(PgTest, TableMetadata)
{
    Connection c = Connection::open(kDef);
    c.exec(QStringLiteral("DROP TABLE IF EXISTS pg_backend_meta"));
    c.exec(QStringLiteral("CREATE TABLE pg_backend_meta (id int NOT NULL, name varchar(30), "
                          "amount numeric(12,2), at timestamp)"));
    EXPECT_TRUE(c.tableNames().contains(QStringLiteral("pg_backend_meta")));
    // The server folded the unquoted name to lower case when it created the table; the lookup
    // accepts it in upper case.
    const auto fields = c.tableFields(QStringLiteral("PG_BACKEND_META"));
    // Stops the test on a wrong count, because the lines below index elements 0 to 3.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].name, QStringLiteral("id"));
    EXPECT_FALSE(fields[0].nullable);
    EXPECT_EQ(fields[1].type, FieldType::String);
    EXPECT_EQ(fields[1].size, 30);
    EXPECT_TRUE(fields[1].nullable);
    EXPECT_EQ(fields[2].scale, 2);
    EXPECT_EQ(fields[3].type, FieldType::DateTime);
    c.exec(QStringLiteral("DROP TABLE pg_backend_meta"));
}

TEST(PgPool, ReusesConnectionsAndFailsClearlyWhenFullTooLong)
{
    const QString name = QStringLiteral("PG_POOL_TEST");
    // Room for two connections and a wait of only 300 ms, so the test of the full pool fails
    // quickly instead of blocking.
    registerCluster(name, 2, 300);
    // The server process id identifies a session: the same id on a later open means the same
    // connection was handed out again.
    int pid = 0;
    {
        Connection a = Connection::open(name);
        Cursor cur = a.query(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(cur.next());
        pid = cur.field(0).asInteger();
    }
    {
        Connection b = Connection::open(name);
        Cursor cur = b.query(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.field(0).asInteger(), pid);
    }
    EXPECT_EQ(ConnectionPool::instance().stats(name).total, 1);
    EXPECT_EQ(ConnectionPool::instance().stats(name).idle, 1);

    Connection x = Connection::open(name);
    // x takes the idle connection and y opens the second, so the pool is now full.
    Connection y = Connection::open(name);
    try {
        Connection z = Connection::open(name);
        FAIL() << "third connection from a pool of two";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(name));
    }
    // Hands the connection back early, without waiting for x to leave scope, so the next open
    // finds room.
    x.close();
    Connection z = Connection::open(name); // freed room
    EXPECT_EQ(ConnectionPool::instance().stats(name).total, 2);
}

TEST(PgPool, ReusedConnectionKeepsOnlyItsConnectSettings)
{
    const QString name = QStringLiteral("PG_POOL_RESET_TEST");
    registerCluster(name, 5, 30000);
    int pid = 0;
    {
        Connection a = Connection::open(name);
        Cursor cur = a.query(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(cur.next());
        pid = cur.field(0).asInteger();
        // One job's session state: a session variable and changed connect settings (a statement
        // time-out long enough that the next statements finish on a busy machine).
        a.exec(QStringLiteral("SELECT set_config('tessamo_pack.cod_userlogin', 'user-A', false)"));
        a.exec(QStringLiteral("SET datestyle = 'SQL, MDY'; SET timezone = 'UTC'; "
                              "SET statement_timeout = 5000; SET cursor_tuple_fraction = 0.1"));
        // ... and what else a session keeps: a temporary table and a session advisory lock.
        a.exec(QStringLiteral("CREATE TEMP TABLE pool_reset_left_over (x int)"));
        a.exec(QStringLiteral("SELECT pg_advisory_lock(4242)"));
    }
    // The pool may hold five connections, but an idle one is reused before another is opened.
    Connection b = Connection::open(name);
    // With true as its second argument, current_setting gives NULL for a variable the session does
    // not know, so a missing one does not fail the whole query.
    Cursor cur = b.query(QStringLiteral(
        "SELECT pg_backend_pid(), coalesce(current_setting('tessamo_pack.cod_userlogin', true), "
        "''), current_setting('DateStyle'), current_setting('TimeZone'), "
        "current_setting('statement_timeout'), current_setting('cursor_tuple_fraction'), "
        "current_setting('application_name')"));
    ASSERT_TRUE(cur.next());
    // Stops here if the session is another one: a new session would pass the checks below without
    // any reset having taken place.
    ASSERT_EQ(cur.field(0).asInteger(), pid) << "not the pooled connection";
    EXPECT_EQ(cur.field(1).asString(), QString());
    EXPECT_EQ(cur.field(2).asString(), QStringLiteral("ISO, DMY"));
    EXPECT_EQ(cur.field(3).asString(), QStringLiteral("America/Asuncion"));
    EXPECT_EQ(cur.field(4).asString(), QStringLiteral("1min"));
    // PostgreSQL's built-in default is 0.1, the very value the first job set, so 1 can only be the
    // setting made on connecting.
    EXPECT_EQ(cur.field(5).asString(), QStringLiteral("1"));
    EXPECT_EQ(cur.field(6).asString(), QStringLiteral("BI"));
    // to_regclass gives NULL for a missing table instead of an error. The lock query is limited to
    // this session's own process, as other sessions may hold advisory locks.
    Cursor left
        = b.query(QStringLiteral("SELECT to_regclass('pg_temp.pool_reset_left_over') IS NULL, "
                                 "NOT EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' "
                                 "AND pid = pg_backend_pid())"));
    ASSERT_TRUE(left.next());
    EXPECT_TRUE(left.field(0).asBool()) << "temporary table of the previous job";
    EXPECT_TRUE(left.field(1).asBool()) << "advisory lock of the previous job";
}

TEST(PgPool, ThreadsShareABoundedPoolAndIdleConnectionsExpire)
{
    const QString name = QStringLiteral("PG_POOL_THREADS");
    // Three connections for eight threads that open 120 times in all, so threads have to wait for
    // each other. Idle connections expire after 50 ms.
    registerCluster(name, 3, 30000, 50);
    std::atomic<int> failures {0};
    std::atomic<int> maxSeen {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                try {
                    Connection c = Connection::open(name);
                    Cursor cur = c.query(QStringLiteral("SELECT :v::int * 2"),
                                         {{QStringLiteral("v"), t * 100 + i}});
                    // t * 100 + i differs for each thread and round, as i stays below 100: thread
                    // 3 in round 4 sends 304 and expects 608. An answer meant for another thread
                    // would show up as a failure.
                    if (!cur.next() || cur.field(0).asInt64() != 2 * (t * 100 + i))
                        ++failures;
                    const int total = ConnectionPool::instance().stats(name).total;
                    int seen = maxSeen.load();
                    // Raises the maximum without a lock. A failed exchange loads the current value
                    // into seen, so the loop ends as soon as another thread has stored a total at
                    // least as large.
                    while (total > seen && !maxSeen.compare_exchange_weak(seen, total)) { }
                } catch (const std::exception &) {
                    // Counted rather than passed on, because an exception that leaves a thread
                    // function ends the whole process.
                    ++failures;
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(maxSeen.load(), 3);
    EXPECT_GE(ConnectionPool::instance().stats(name).idle, 1);

    // Longer than the 50 ms expiry, so every idle connection is due when cleanup() runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    ConnectionPool::instance().cleanup();
    EXPECT_EQ(ConnectionPool::instance().stats(name).total, 0);
    EXPECT_EQ(ConnectionPool::instance().stats(name).idle, 0);
}

TEST(PgPool, BadLoginIsReportedWithoutThePassword)
{
    const auto cluster = testsupport::requireCluster();
    // Not put in the registry: openStandalone() takes the definition itself. The name is set by
    // hand because the error message has to contain it.
    ConnectionDefinition d;
    d.name = QStringLiteral("PG_BAD_LOGIN");
    d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
    d.setParam(QStringLiteral("Database"), cluster.database);
    d.setParam(QStringLiteral("Server"), cluster.host);
    d.setParam(QStringLiteral("Port"), QString::number(cluster.port));
    d.setParam(QStringLiteral("User_Name"), cluster.user);
    // The test needs a cluster that checks passwords. One that lets local users in without a check
    // would accept this login and end in FAIL().
    d.setParam(QStringLiteral("Password"), QStringLiteral("Wrong-Secret-123"));
    try {
        Connection::openStandalone(d);
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("PG_BAD_LOGIN")));
        EXPECT_FALSE(e.message().contains(QStringLiteral("Wrong-Secret-123")));
    }
}

} // namespace
