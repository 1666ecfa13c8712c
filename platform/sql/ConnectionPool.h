#pragma once

#include <QString>

#include <memory>

namespace platform::sql {

namespace detail {
class BackendConnection;
struct PoolState;
} // namespace detail

// A connection borrowed from a definition's pool; it goes back when the lease is destroyed,
// after any open result is ended and any open transaction is rolled back.
class ConnectionLease
{
public:
    ConnectionLease(std::unique_ptr<detail::BackendConnection> conn,
                    std::shared_ptr<detail::PoolState> pool);
    ~ConnectionLease();
    ConnectionLease(const ConnectionLease &) = delete;
    ConnectionLease &operator=(const ConnectionLease &) = delete;

    detail::BackendConnection &backend() const { return *m_conn; }

private:
    std::unique_ptr<detail::BackendConnection> m_conn;
    std::shared_ptr<detail::PoolState> m_pool;
};

// Pools per definition name: at most PoolMaximumItems connections (busy and idle), idle ones
// closed after PoolExpireTimeout, checked every PoolCleanupTimeout. A definition that is not
// pooled gets a fresh connection per lease.
class ConnectionPool
{
public:
    static ConnectionPool &instance();

    // Borrows a connection of the named definition: an idle one when there is one (for a
    // thread-bound driver, one opened by this thread), else a new one while below the maximum,
    // else waits up to the definition's pool wait time-out. Throws EDatabaseError.
    std::shared_ptr<ConnectionLease> acquire(const QString &definitionName);

    // A connection of an unregistered definition, outside every pool; closed on release.
    std::shared_ptr<ConnectionLease> connectStandalone(const class ConnectionDefinition &def);

    // Closes the idle connections of a name; busy ones are closed when they come back.
    void closeAll(const QString &definitionName);

    // Closes idle connections past their expiry now (also runs periodically).
    void cleanup();

    struct Stats
    {
        int total = 0; // open connections: busy, idle and parked
        int idle = 0;
        int parked = 0; // thread-bound, waiting for their own thread to close them
    };
    Stats stats(const QString &definitionName) const;

    struct Impl;

private:
    friend class ConnectionLease;
    ConnectionPool();
    Impl *d; // lives for the process
};

} // namespace platform::sql
