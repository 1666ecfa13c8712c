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
    int total = 0; // open connections counted against maxItems
    std::list<IdleEntry> idle;
    std::condition_variable freed;
};

// Thread-bound connections may only be closed by their own thread: the pool parks them here
// and the owner closes them at its next pool call or when it ends.
struct Graveyard
{
    std::mutex mutex;
    std::multimap<std::thread::id, std::unique_ptr<BackendConnection>> parked;
};

} // namespace detail

using namespace detail;

struct ConnectionPool::Impl
{
    mutable std::mutex mutex;
    std::map<QString, std::shared_ptr<PoolState>> pools; // key: lower-case name
    Graveyard graveyard;
    std::condition_variable wake;
    bool cleanerStarted = false;
    int cleanupEveryMs = 15000;

    void park(std::thread::id owner, std::unique_ptr<BackendConnection> conn)
    {
        std::lock_guard lock(graveyard.mutex);
        graveyard.parked.emplace(owner, std::move(conn));
    }
    void buryOwn()
    {
        std::vector<std::unique_ptr<BackendConnection>> mine;
        {
            std::lock_guard lock(graveyard.mutex);
            auto range = graveyard.parked.equal_range(std::this_thread::get_id());
            for (auto it = range.first; it != range.second; ++it)
                mine.push_back(std::move(it->second));
            graveyard.parked.erase(range.first, range.second);
        }
        // Closed outside the lock.
    }
    // Takes a connection out of the idle list to be closed (under mutex); closing happens by
    // the caller, outside the lock, or by the owner thread for thread-bound connections.
    void dispose(std::unique_ptr<BackendConnection> conn, std::thread::id owner,
                 std::vector<std::unique_ptr<BackendConnection>> &closeNow)
    {
        if (conn->threadBound() && owner != std::this_thread::get_id())
            park(owner, std::move(conn));
        else
            closeNow.push_back(std::move(conn));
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
    std::vector<std::unique_ptr<BackendConnection>> mine;
    {
        std::lock_guard lock(impl->mutex);
        for (auto &[key, pool] : impl->pools) {
            for (auto it = pool->idle.begin(); it != pool->idle.end();) {
                if (it->conn->threadBound() && it->owner == std::this_thread::get_id()) {
                    mine.push_back(std::move(it->conn));
                    --pool->total;
                    it = pool->idle.erase(it);
                    pool->freed.notify_all();
                } else {
                    ++it;
                }
            }
        }
    }
    mine.clear();
    impl->buryOwn();
}

std::shared_ptr<ConnectionLease> ConnectionPool::acquire(const QString &definitionName)
{
    d->buryOwn();
    const auto def = DefinitionRegistry::instance().find(definitionName);
    if (!def)
        throw EDatabaseError(
            QStringLiteral("Connection definition \"%1\" is not registered").arg(definitionName));

    std::shared_ptr<PoolState> pool;
    std::vector<std::unique_ptr<BackendConnection>> closeNow;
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
        for (;;) {
            for (auto it = pool->idle.begin(); it != pool->idle.end(); ++it) {
                if (!it->conn->threadBound() || it->owner == self) {
                    auto conn = std::move(it->conn);
                    pool->idle.erase(it);
                    lock.unlock();
                    return std::make_shared<ConnectionLease>(std::move(conn), pool);
                }
            }
            if (!pool->pooled || pool->total < pool->maxItems)
                break;
            // Full: an idle connection of another thread makes room for this one.
            if (!pool->idle.empty()) {
                IdleEntry victim = std::move(pool->idle.back());
                pool->idle.pop_back();
                --pool->total;
                d->dispose(std::move(victim.conn), victim.owner, closeNow);
                break;
            }
            if (pool->freed.wait_until(lock, deadline) == std::cv_status::timeout
                && pool->total >= pool->maxItems && pool->idle.empty())
                throw EDatabaseError(
                    QStringLiteral("No free connection of \"%1\": all %2 pooled connections stayed "
                                   "busy for %3 ms")
                        .arg(pool->name)
                        .arg(pool->maxItems)
                        .arg(pool->waitMs));
        }
        ++pool->total;
    }
    closeNow.clear();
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
    std::vector<std::unique_ptr<BackendConnection>> closeNow;
    {
        std::lock_guard lock(d->mutex);
        auto it = d->pools.find(definitionName.toLower());
        if (it == d->pools.end())
            return;
        std::shared_ptr<PoolState> pool = it->second;
        d->pools.erase(it);
        pool->retired = true;
        for (auto &entry : pool->idle)
            d->dispose(std::move(entry.conn), entry.owner, closeNow);
        pool->idle.clear();
        pool->freed.notify_all();
    }
}

void ConnectionPool::cleanup()
{
    d->buryOwn();
    std::vector<std::unique_ptr<BackendConnection>> closeNow;
    {
        std::lock_guard lock(d->mutex);
        const auto now = Clock::now();
        for (auto &[key, pool] : d->pools) {
            for (auto it = pool->idle.begin(); it != pool->idle.end();) {
                if (now - it->since >= std::chrono::milliseconds(pool->expireMs)) {
                    --pool->total;
                    d->dispose(std::move(it->conn), it->owner, closeNow);
                    it = pool->idle.erase(it);
                    pool->freed.notify_all();
                } else {
                    ++it;
                }
            }
        }
    }
}

ConnectionPool::Stats ConnectionPool::stats(const QString &definitionName) const
{
    std::lock_guard lock(d->mutex);
    Stats s;
    auto it = d->pools.find(definitionName.toLower());
    if (it != d->pools.end()) {
        s.total = it->second->total;
        s.idle = int(it->second->idle.size());
    }
    return s;
}

} // namespace platform::sql
