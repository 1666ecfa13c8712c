#include "platform/sql/ConnectionPool.h"

#include "platform/sql/Backend.h"
#include "platform/sql/ConnectionDefinition.h"
#include "platform/sql/SqlError.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace platform::sql {

namespace detail {

using Clock = std::chrono::steady_clock;

// An idle connection unused this long gets a round trip to the server before it is handed out.
constexpr auto kPingAfterIdle = std::chrono::seconds(30);
constexpr auto kParkedCheckEvery = std::chrono::milliseconds(100);

struct IdleEntry
{
    std::unique_ptr<BackendConnection> conn;
    std::thread::id owner; // meaningful for thread-bound connections
    Clock::time_point since;
};

struct PoolState
{
    QString name;
    bool pooled = true;
    int maxItems = 100;
    int expireMs = 60000;
    int cleanupMs = 15000;
    int waitMs = 30000;
    bool retired = false; // replaced by closeAll: returning connections are closed
    int total = 0; // open connections counted against maxItems: busy, idle and parked
    std::list<IdleEntry> idle;
    std::condition_variable freed;
    // When a connection of this pool was last found lost: the idle ones older than that are
    // checked with a round trip before use (a restarted server drops them all).
    Clock::time_point lastLoss{};
};

// Thread-bound connections may only be closed by their own thread: the pool parks them until
// the owner closes them, at its next pool call or when it ends. A parked connection is still
// open, so it keeps its place in its pool's count until then.
struct Parked
{
    std::unique_ptr<BackendConnection> conn;
    std::shared_ptr<PoolState> pool;
};

} // namespace detail

using namespace detail;

struct ConnectionPool::Impl
{
    mutable std::mutex mutex;
    std::map<QString, std::shared_ptr<PoolState>> pools; // key: lower-case name
    std::multimap<std::thread::id, Parked> parked; // by owner thread
    std::condition_variable wake;
    bool cleanerStarted = false;
    int cleanupEveryMs = 15000;

    // Closes a connection that has left its pool's idle list (under mutex): now by the caller,
    // outside the lock, after which uncount() gives its place back; or, for a thread-bound
    // connection of another thread, parked for its owner, still counted.
    void dispose(std::unique_ptr<BackendConnection> conn, std::thread::id owner,
                 const std::shared_ptr<PoolState> &pool, std::vector<Parked> &closeNow)
    {
        if (conn->threadBound() && owner != std::this_thread::get_id())
            parked.emplace(owner, Parked{std::move(conn), pool});
        else
            closeNow.push_back(Parked{std::move(conn), pool});
    }
    bool hasOwnParked() const { return parked.count(std::this_thread::get_id()) > 0; }
    // Moves this thread's parked connections to closeNow (under mutex).
    void takeOwnParked(std::vector<Parked> &closeNow)
    {
        auto range = parked.equal_range(std::this_thread::get_id());
        for (auto it = range.first; it != range.second; ++it)
            closeNow.push_back(std::move(it->second));
        parked.erase(range.first, range.second);
    }
    // Closes the connections (outside the lock), then gives their places back.
    void closeAndUncount(std::vector<Parked> &closeNow)
    {
        if (closeNow.empty())
            return;
        for (Parked &p : closeNow)
            p.conn.reset();
        std::lock_guard lock(mutex);
        for (Parked &p : closeNow) {
            if (!p.pool->retired)
                --p.pool->total;
            p.pool->freed.notify_all();
        }
        closeNow.clear();
    }
    void buryOwn()
    {
        std::vector<Parked> mine;
        {
            std::lock_guard lock(mutex);
            takeOwnParked(mine);
        }
        closeAndUncount(mine);
    }
    void startCleaner(int everyMs);
};

namespace {

// Closes this thread's parked and idle thread-bound connections when the thread ends.
struct ThreadExitGuard
{
    ConnectionPool::Impl *impl = nullptr;
    ~ThreadExitGuard();
};
thread_local ThreadExitGuard t_exitGuard;

} // namespace

ConnectionLease::ConnectionLease(std::unique_ptr<BackendConnection> conn,
                                 std::shared_ptr<PoolState> pool)
    : m_conn(std::move(conn)), m_pool(std::move(pool))
{
}

ConnectionLease::~ConnectionLease()
{
    // Never back to the pool with a transaction or a result open.
    bool reusable = false;
    try {
        reusable = m_conn->resetForReuse();
    } catch (...) {
        reusable = false;
    }
    std::unique_ptr<BackendConnection> closeNow;
    {
        std::lock_guard lock(ConnectionPool::instance().d->mutex);
        if (m_conn->isBroken())
            m_pool->lastLoss = Clock::now();
        if (reusable && m_pool->pooled && !m_pool->retired) {
            m_pool->idle.push_front({std::move(m_conn), std::this_thread::get_id(), Clock::now()});
        } else {
            if (!m_pool->retired)
                --m_pool->total;
            closeNow = std::move(m_conn);
        }
        m_pool->freed.notify_all();
    }
}

ConnectionPool &ConnectionPool::instance()
{
    static auto *pool = new ConnectionPool; // lives for the process, see ConnectionLease
    return *pool;
}

ConnectionPool::ConnectionPool() : d(new Impl) { }

void ConnectionPool::Impl::startCleaner(int everyMs)
{
    cleanupEveryMs = std::min(cleanupEveryMs, std::max(everyMs, 100));
    if (cleanerStarted)
        return;
    cleanerStarted = true;
    std::thread([this] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, std::chrono::milliseconds(cleanupEveryMs));
            lock.unlock();
            ConnectionPool::instance().cleanup();
            lock.lock();
        }
    }).detach();
}

ThreadExitGuard::~ThreadExitGuard()
{
    if (!impl)
        return;
    std::vector<Parked> mine;
    {
        std::lock_guard lock(impl->mutex);
        for (auto &[key, pool] : impl->pools) {
            for (auto it = pool->idle.begin(); it != pool->idle.end();) {
                if (it->conn->threadBound() && it->owner == std::this_thread::get_id()) {
                    mine.push_back(Parked{std::move(it->conn), pool});
                    it = pool->idle.erase(it);
                } else {
                    ++it;
                }
            }
        }
        impl->takeOwnParked(mine);
    }
    impl->closeAndUncount(mine);
}

std::shared_ptr<ConnectionLease> ConnectionPool::acquire(const QString &definitionName)
{
    d->buryOwn();
    const auto def = DefinitionRegistry::instance().find(definitionName);
    if (!def)
        throw EDatabaseError(
            QStringLiteral("Connection definition \"%1\" is not registered").arg(definitionName));

    std::shared_ptr<PoolState> pool;
    std::vector<Parked> closeNow;
    {
        std::unique_lock lock(d->mutex);
        auto &slot = d->pools[definitionName.toLower()];
        if (!slot) {
            slot = std::make_shared<PoolState>();
            slot->name = def->name;
            slot->pooled = def->boolParam(QStringLiteral("Pooled"), false);
            const int maxItems = def->intParam(QStringLiteral("PoolMaximumItems"), 0);
            slot->maxItems = maxItems > 0 ? maxItems : 50;
            const int cleanup = def->intParam(QStringLiteral("PoolCleanupTimeout"), 0);
            slot->cleanupMs = cleanup > 0 ? cleanup : 30000;
            const int expire = def->intParam(QStringLiteral("PoolExpireTimeout"), 0);
            slot->expireMs = expire > 0 ? expire : 90000;
            slot->waitMs = def->options.poolWaitTimeoutMs;
            if (slot->pooled)
                d->startCleaner(slot->cleanupMs);
        }
        pool = slot;

        const auto deadline = Clock::now() + std::chrono::milliseconds(pool->waitMs);
        const auto self = std::this_thread::get_id();
        bool parkedOne = false;
        for (;;) {
            // This thread's parked connections first: closing them makes room.
            if (d->hasOwnParked()) {
                d->takeOwnParked(closeNow);
                lock.unlock();
                d->closeAndUncount(closeNow);
                lock.lock();
                continue;
            }
            auto it = pool->idle.begin();
            while (it != pool->idle.end() && it->conn->threadBound() && it->owner != self)
                ++it;
            if (it != pool->idle.end()) {
                IdleEntry entry = std::move(*it);
                pool->idle.erase(it);
                // A connection may have died while idle (a restarted or stopped server):
                // checked before use, with a round trip when it is suspect.
                const bool ping
                    = entry.since <= pool->lastLoss || Clock::now() - entry.since >= kPingAfterIdle;
                lock.unlock();
                bool alive = false;
                try {
                    alive = entry.conn->checkAlive(ping);
                } catch (...) {
                    alive = false;
                }
                if (alive)
                    return std::make_shared<ConnectionLease>(std::move(entry.conn), pool);
                closeNow.push_back(Parked{std::move(entry.conn), pool});
                d->closeAndUncount(closeNow);
                lock.lock();
                pool->lastLoss = Clock::now();
                continue;
            }
            if (!pool->pooled || pool->total < pool->maxItems)
                break;
            // Full: an idle connection of another thread gives its place up. A thread-bound one
            // is parked for its owner and keeps the place until the owner closes it.
            // One parked victim per call is enough: its owner's next call frees the place.
            if (!pool->idle.empty() && !parkedOne) {
                IdleEntry victim = std::move(pool->idle.back());
                pool->idle.pop_back();
                d->dispose(std::move(victim.conn), victim.owner, pool, closeNow);
                parkedOne = closeNow.empty();
                if (!closeNow.empty()) {
                    lock.unlock();
                    d->closeAndUncount(closeNow);
                    lock.lock();
                }
                continue;
            }
            const auto usableIdle = [&] {
                for (const IdleEntry &e : pool->idle)
                    if (!e.conn->threadBound() || e.owner == self)
                        return true;
                return false;
            };
            // Woken when a place frees up; at least every 100 ms, since a connection parked
            // for this thread meanwhile (by a caller of any pool) is closed only at the top.
            pool->freed.wait_until(lock, std::min(deadline, Clock::now() + kParkedCheckEvery));
            if (Clock::now() >= deadline && pool->total >= pool->maxItems && !usableIdle()
                && !d->hasOwnParked())
                throw EDatabaseError(
                    QStringLiteral("No free connection of \"%1\": all %2 pooled connections stayed "
                                   "busy for %3 ms")
                        .arg(pool->name)
                        .arg(pool->maxItems)
                        .arg(pool->waitMs));
        }
        ++pool->total;
    }
    try {
        auto conn = detail::connectBackend(*def);
        if (conn->threadBound())
            t_exitGuard.impl = d;
        return std::make_shared<ConnectionLease>(std::move(conn), pool);
    } catch (...) {
        std::lock_guard lock(d->mutex);
        if (!pool->retired)
            --pool->total;
        pool->freed.notify_all();
        throw;
    }
}

std::shared_ptr<ConnectionLease> ConnectionPool::connectStandalone(const ConnectionDefinition &def)
{
    auto state = std::make_shared<PoolState>();
    state->name = def.name;
    state->pooled = false;
    state->retired = true; // not counted anywhere
    return std::make_shared<ConnectionLease>(detail::connectBackend(def), state);
}

void ConnectionPool::closeAll(const QString &definitionName)
{
    std::vector<Parked> closeNow;
    {
        std::lock_guard lock(d->mutex);
        auto it = d->pools.find(definitionName.toLower());
        if (it == d->pools.end())
            return;
        std::shared_ptr<PoolState> pool = it->second;
        d->pools.erase(it);
        pool->retired = true;
        for (auto &entry : pool->idle)
            d->dispose(std::move(entry.conn), entry.owner, pool, closeNow);
        pool->idle.clear();
        pool->freed.notify_all();
    }
    d->closeAndUncount(closeNow);
}

void ConnectionPool::cleanup()
{
    d->buryOwn();
    std::vector<Parked> closeNow;
    {
        std::lock_guard lock(d->mutex);
        const auto now = Clock::now();
        for (auto &[key, pool] : d->pools) {
            for (auto it = pool->idle.begin(); it != pool->idle.end();) {
                if (now - it->since >= std::chrono::milliseconds(pool->expireMs)) {
                    d->dispose(std::move(it->conn), it->owner, pool, closeNow);
                    it = pool->idle.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    d->closeAndUncount(closeNow);
}

ConnectionPool::Stats ConnectionPool::stats(const QString &definitionName) const
{
    std::lock_guard lock(d->mutex);
    Stats s;
    auto it = d->pools.find(definitionName.toLower());
    if (it != d->pools.end()) {
        s.total = it->second->total;
        s.idle = int(it->second->idle.size());
        for (const auto &[owner, p] : d->parked)
            s.parked += p.pool == it->second ? 1 : 0;
    }
    return s;
}

} // namespace platform::sql
