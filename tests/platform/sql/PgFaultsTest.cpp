// Database faults the pool must ride out: sessions ended by the server (a restart terminates
// every one of them), and a server that stops answering.

#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionPool.h"
#include "platform/sql/SqlError.h"

#include "support/ClusterDb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace platform::sql;
using Clock = std::chrono::steady_clock;

namespace {

// Each test's sessions carry an application name of their own, so terminating them never
// touches another test's sessions running at the same time.
QString appName(const char *test)
{
    // The process id also keeps apart two test runs against one cluster: process 4711 gets
    // "faults_idle_4711".
    return QStringLiteral("faults_%1_%2").arg(QLatin1String(test)).arg(QCoreApplication::applicationPid());
}

// Registers a pooled definition for the cluster, or for another server when a test puts a relay or
// a silent socket in between. An empty server or a port of 0 means the cluster's own. Time-outs
// are in seconds; the pool wait is in milliseconds.
void registerDefinition(const QString &name, const QString &app, int maxItems,
                        const QString &server = {}, int port = 0, int commandTimeout = 60)
{
    const auto cluster = testsupport::requireCluster();
    DefinitionRegistry::instance().setup(name, [&](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
        d.setParam(QStringLiteral("Database"), cluster.database);
        d.setParam(QStringLiteral("Server"), server.isEmpty() ? cluster.host : server);
        d.setParam(QStringLiteral("Port"), QString::number(port ? port : cluster.port));
        d.setParam(QStringLiteral("ApplicationName"), app);
        d.setParam(QStringLiteral("User_Name"), cluster.user);
        d.setParam(QStringLiteral("Password"), cluster.password);
        d.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("2"));
        d.setParam(QStringLiteral("CommandTimeout"), QString::number(commandTimeout));
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
        d.setParam(QStringLiteral("PoolMaximumItems"), QString::number(maxItems));
        d.options.poolWaitTimeoutMs = 5000;
    });
}

// A session outside the pools that ends other sessions, as a server restart does.
class Terminator
{
public:
    Terminator()
    {
        testsupport::registerClusterDefinition(QStringLiteral("FAULTS_ADMIN"),
                                               testsupport::requireCluster().database, 2);
        // Opened here and not in an initializer, since the definition has to be registered first.
        // The session belongs to another definition, so it does not end itself when it ends those
        // of a test.
        m_conn = std::make_unique<Connection>(Connection::open(QStringLiteral("FAULTS_ADMIN")));
    }
    // Ends the sessions of an application name (or one session) and waits until they are gone.
    int terminate(const QString &app, int pid = 0)
    {
        // A pid takes precedence, and the application name is then ignored. Both values are passed
        // either way, though the text uses just one of them.
        const QString where = pid ? QStringLiteral("pid = :pid") : QStringLiteral("application_name = :app");
        const Params p{{QStringLiteral("app"), app}, {QStringLiteral("pid"), pid}};
        Cursor ended = m_conn->query(
            QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE ")
                + where,
            p);
        // The number of sessions that were told to end. pg_terminate_backend only sends a signal
        // and returns at once, so they may still be running at this point.
        const int n = ended.next() ? ended.field(0).asInteger() : 0;
        // Polls up to 500 times with 10 ms between, about 5 seconds. Without the wait, a test
        // could use a connection before its session is really dead.
        for (int i = 0; i < 500; ++i) {
            Cursor left = m_conn->query(
                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ") + where, p);
            if (left.next() && left.field(0).asInt64() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return n;
    }

    Connection &conn() { return *m_conn; }

private:
    std::unique_ptr<Connection> m_conn;
};

int backendPid(Connection &c)
{
    Cursor cur = c.query(QStringLiteral("SELECT pg_backend_pid()"));
    return cur.next() ? cur.field(0).asInteger() : 0;
}

TEST(PgFaults, IdleConnectionsEndedByTheServerFailNoRequest)
{
    const QString def = QStringLiteral("FAULTS_IDLE");
    const QString app = appName("idle");
    registerDefinition(def, app, 10);
    {
        // All five are held at once, which forces the pool to open five sessions; opened and
        // released one by one, they would be a single session reused. They go back together when
        // the vector is destroyed.
        std::vector<Connection> busy;
        for (int i = 0; i < 5; ++i) {
            busy.push_back(Connection::open(def));
            busy.back().query(QStringLiteral("SELECT 1")).next();
        }
    }
    ASSERT_EQ(ConnectionPool::instance().stats(def).idle, 5);

    Terminator admin;
    ASSERT_EQ(admin.terminate(app), 5);

    int failed = 0;
    // Keeps each connection while the next one is opened, so that the loop gets to all five dead
    // ones and not to the same healed one five times.
    std::vector<Connection> again;
    for (int i = 0; i < 5; ++i) {
        try {
            again.push_back(Connection::open(def));
            Cursor cur = again.back().query(QStringLiteral("SELECT :n::int"), {{QStringLiteral("n"), i}});
            if (!cur.next() || cur.field(0).asInteger() != i)
                ++failed;
        } catch (const EDatabaseError &e) {
            ++failed;
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    EXPECT_EQ(failed, 0);
    // Returned to the pool before counting. Dead connections that were replaced but still counted
    // would push the total above 5.
    again.clear();
    EXPECT_LE(ConnectionPool::instance().stats(def).total, 5) << "the dead ones were closed";
}

TEST(PgFaults, OnlyAReadOnlyStatementOutsideATransactionRunsAgainOnALostConnection)
{
    const QString def = QStringLiteral("FAULTS_RETRY");
    const QString app = appName("retry");
    registerDefinition(def, app, 10);
    Terminator admin;
    // In a transaction, a repeat would run without the earlier work that was lost with the
    // session. Outside one, a statement that writes may have taken effect before the connection
    // broke, so repeating it could do the work twice.
    struct Case
    {
        const char *what;
        QString sql;
        bool inTransaction;
        bool runsAgain;
    };
    const Case cases[] = {
        {"a query", QStringLiteral("SELECT 40 + 2"), false, true},
        {"a query in a transaction", QStringLiteral("SELECT 40 + 2"), true, false},
        {"a statement that writes", QStringLiteral("CREATE TEMP TABLE lost (x int)"), false, false},
        {"a query that takes a sequence value",
         QStringLiteral("SELECT nextval('pg_catalog.nonexistent')"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Connection conn = Connection::open(def);
        // Read before begin(), so that asking for it is not part of the transaction under test.
        const int pid = backendPid(conn);
        if (c.inTransaction)
            conn.begin();
        // Ends this one session only; exactly one must be hit for the case to mean anything.
        ASSERT_EQ(admin.terminate(app, pid), 1);
        if (c.runsAgain) {
            Cursor cur = conn.query(c.sql);
            ASSERT_TRUE(cur.next());
            EXPECT_EQ(cur.field(0).asInteger(), 42);
            // 42 alone would not show that the connection was replaced; the changed process id
            // does.
            EXPECT_NE(backendPid(conn), pid) << "a fresh session";
        } else {
            EXPECT_THROW(conn.exec(c.sql), EDatabaseError);
        }
    }
}

// A socket listening on a free loopback port.
int listenOnLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname reads back below.
    a.sin_port = 0;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // From here on the kernel completes connections by itself, up to the backlog, even if accept
    // is not called. The test of the silent server depends on it.
    EXPECT_EQ(::listen(fd, 16), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Relays TCP between clients and the cluster; stalled, it passes nothing on, like a server
// that hangs with its connections open.
class StallingRelay
{
public:
    explicit StallingRelay(int upstreamPort) : m_upstreamPort(upstreamPort)
    {
        m_listen = listenOnLoopback(m_port);
        // Started last, once the listening socket exists, because the thread uses it at once.
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~StallingRelay()
    {
        // The order matters. The flag stops the loops and the shutdown wakes the acceptor; once
        // that is joined, no pump can be added, so the list can be walked and joined. The
        // listening socket is closed last, when no thread uses it.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        for (auto &t : m_pumps)
            t.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    void stall(bool on) { m_stalled = on; }
    // Holds every chunk this long before passing it on, like a slow network.
    void delay(int ms) { m_delayMs = ms; }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // Wakes every 50 ms even without a client, so that m_stop is noticed.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            // Each client gets its own connection to the cluster, so sessions do not mix.
            const int up = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(m_upstreamPort));
            if (::connect(up, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(up);
                ::close(client);
                continue;
            }
            m_pumps.emplace_back([this, client, up] { pump(client, up); });
        }
    }
    // Copies bytes both ways for one client and owns both sockets, which it closes on leaving.
    void pump(int a, int b)
    {
        char buf[16384];
        while (!m_stop) {
            // Nothing is read during a stall. The bytes wait in the kernel's buffers and both
            // connections stay open, so neither side sees an error; when the stall ends, they are
            // passed on.
            if (m_stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n > 0 && m_delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
                // p[1 - i] is the other side. A read of 0 or an error ends the pair, and the write
                // is then skipped, so a negative n is not turned into a huge size. A short write
                // ends it too.
                closed = n <= 0 || ::write(p[1 - i].fd, buf, size_t(n)) != n;
            }
            if (closed)
                break;
        }
        ::close(a);
        ::close(b);
    }

    int m_upstreamPort;
    int m_listen = -1;
    int m_port = 0;
    // Set by the test's thread while the relay's threads read them, hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<int> m_delayMs{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_pumps; // touched by the acceptor only until the destructor
};

TEST(PgFaults, AServerThatStopsAnsweringEndsTheStatementWithinTheCommandTimeout)
{
    const auto cluster = testsupport::requireCluster();
    StallingRelay relay(cluster.port);
    const QString def = QStringLiteral("FAULTS_STALL");
    registerDefinition(def, appName("stall"), 5, QStringLiteral("127.0.0.1"), relay.port(), 1);
    auto open = std::make_shared<Connection>(Connection::open(def));
    // Proves the way through the relay works before the stall, so a later failure comes from the
    // stall and not from the login.
    ASSERT_TRUE(open->query(QStringLiteral("SELECT 1")).next());
    relay.stall(true);
    const auto start = Clock::now();
    // Run on another thread so the test can give up after 20 seconds. The lambda holds its own
    // share of the connection, which therefore outlives the call.
    auto run = std::async(std::launch::async, [open] {
        open->query(QStringLiteral("SELECT 1")).next();
    });
    const bool ended = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    relay.stall(false); // lets a hung call of the old kind finish before the relay goes
    ASSERT_TRUE(ended) << "still waiting after 20 s";
    try {
        // get() rethrows on this thread what the statement threw on the other.
        run.get();
        ADD_FAILURE() << "a stalled server answered";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("time-out"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(cluster.password));
    }
    // Gives up the test's hold on the broken connection, so that the total at the end counts only
    // the new one.
    open.reset();
    // Time-out 1 s, the server's own margin 2 s, and room for a slow machine.
    EXPECT_LT(seconds, 6.0);

    // The dropped connection left the pool; the next one works.
    Connection c = Connection::open(def);
    Cursor cur = c.query(QStringLiteral("SELECT 2"));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asInteger(), 2);
    EXPECT_EQ(ConnectionPool::instance().stats(def).total, 1);
}

TEST(PgFaults, AServerThatNeverGreetsFailsWithinTheLoginTimeout)
{
    // Accepted by the kernel's backlog, never answered.
    int port = 0;
    const int fd = listenOnLoopback(port);
    const QString def = QStringLiteral("FAULTS_SILENT");
    // The 1 is the command time-out; the login time-out is the 2 seconds set in
    // registerDefinition. The limit of 6 below leaves room for a slow machine.
    registerDefinition(def, appName("silent"), 5, QStringLiteral("127.0.0.1"), port, 1);
    const auto start = Clock::now();
    auto run = std::async(std::launch::async, [&] { Connection::open(def); });
    const bool ended = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::close(fd);
    // The socket is closed before this check: that breaks off a login still waiting, so the
    // future's destructor, which waits for the task, does not hang.
    ASSERT_TRUE(ended);
    EXPECT_THROW(run.get(), EDatabaseError);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 6.0);
}

TEST(PgFaults, AWriteByAQueryIsSeenByOthersOnceItsRowsAreRead)
{
    // A query that writes (here a function, as the row-lock package does) runs in the
    // cursor's own transaction; its end must be confirmed before the caller has the rows,
    // or another session may not see the write yet (a slow link shows it every time).
    const auto cluster = testsupport::requireCluster();
    Terminator admin;
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString table = QStringLiteral("faults_written_") + suffix;
    const QString note = QStringLiteral("faults_note_") + suffix;
    admin.conn().exec(QStringLiteral("CREATE TABLE %1 (tag text)").arg(table));
    // By its text the call is a plain SELECT, so only running it reveals the write. The function
    // inserts the tag and returns 1, giving one row.
    admin.conn().exec(QStringLiteral("CREATE FUNCTION %1(p text) RETURNS int LANGUAGE sql AS "
                                     "'INSERT INTO %2 VALUES (p) RETURNING 1'")
                          .arg(note, table));
    StallingRelay relay(cluster.port);
    const QString def = QStringLiteral("FAULTS_SLOW");
    registerDefinition(def, appName("slow"), 2, QStringLiteral("127.0.0.1"), relay.port());
    {
        Connection slow = Connection::open(def);
        // Switched on after the login, so only the statements are slowed: 100 ms for each chunk in
        // either direction.
        relay.delay(100);
        for (const char *tag : {"first", "second"}) {
            Cursor cur = slow.query(QStringLiteral("SELECT %1(:tag)").arg(note),
                                    {{QStringLiteral("tag"), QString::fromLatin1(tag)}});
            ASSERT_TRUE(cur.next());
            // Reading past the last row is the moment the write must be committed. The cursor
            // still exists here, so the commit cannot be left to its destructor.
            EXPECT_FALSE(cur.next());
            // This session goes straight to the cluster, not through the relay, so its query
            // arrives well before a commit still held up on the slow link.
            Cursor seen = admin.conn().query(
                QStringLiteral("SELECT count(*) FROM %1 WHERE tag = :tag").arg(table),
                {{QStringLiteral("tag"), QString::fromLatin1(tag)}});
            ASSERT_TRUE(seen.next());
            EXPECT_EQ(seen.field(0).asInteger(), 1) << tag;
        }
        relay.delay(0);
    }
    // The slow connection has left its block by now, so it no longer holds a lock on the table or
    // function to be dropped.
    admin.conn().exec(QStringLiteral("DROP FUNCTION %1(text)").arg(note));
    admin.conn().exec(QStringLiteral("DROP TABLE %1").arg(table));
}

} // namespace
