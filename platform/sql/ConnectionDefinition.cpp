/*
 * Maps driver ids to database kinds and holds the process-wide table of named connection
 * definitions. The typed parameter readers go through param(), so a missing key reaches them as an
 * empty string. The registry stores definitions under the lower-cased name behind one recursive
 * mutex, and find() hands out a copy that does not follow later changes. Changing or clearing
 * definitions also retires their pools, so the registry lock is held while the pool lock is taken;
 * pool code must look definitions up before locking its own mutex.
 */
#include "platform/sql/ConnectionDefinition.h"

#include "platform/sql/ConnectionPool.h"

namespace platform::sql {

DriverKind driverKindFromId(const QString &driverId)
{
    static const struct
    {
        const char *id;
        DriverKind kind;
    } table[] = {
        {"PG", DriverKind::PostgreSQL},   {"SQLite", DriverKind::SQLite},
        {"MySQL", DriverKind::MySQL},     {"FB", DriverKind::Firebird},
        {"MSSQL", DriverKind::SQLServer}, {"Ora", DriverKind::Oracle},
    };
    for (const auto &row : table) {
        if (driverId.compare(QLatin1String(row.id), Qt::CaseInsensitive) == 0)
            return row.kind;
    }
    return DriverKind::Unknown;
}

QString driverKindName(DriverKind kind)
{
    switch (kind) {
    case DriverKind::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    case DriverKind::SQLite:
        return QStringLiteral("SQLite");
    case DriverKind::MySQL:
        return QStringLiteral("MySQL");
    case DriverKind::Firebird:
        return QStringLiteral("Firebird");
    case DriverKind::SQLServer:
        return QStringLiteral("SQL Server");
    case DriverKind::Oracle:
        return QStringLiteral("Oracle");
    case DriverKind::Unknown:
        // There is no default label, so compilers can warn when a new kind has no name here.
        break;
    }
    return QStringLiteral("Unknown");
}

bool ConnectionDefinition::hasParam(const QString &key) const
{
    for (const auto &p : params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ConnectionDefinition::param(const QString &key, const QString &fallback) const
{
    // If the public list holds a key twice, the first entry wins; setParam() changes that same
    // entry.
    for (const auto &p : params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return fallback;
}

int ConnectionDefinition::intParam(const QString &key, int fallback) const
{
    bool ok = false;
    // An absent, empty or out-of-range value fails the conversion too: " 50 " reads as 50, "50ms"
    // gives the fallback.
    const int v = param(key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

bool ConnectionDefinition::boolParam(const QString &key, bool fallback) const
{
    const QString v = param(key).trimmed();
    if (v.isEmpty())
        return fallback;
    // Other non-empty text is false even when the fallback is true: "on" gives false.
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1")
        || v.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
}

void ConnectionDefinition::setParam(const QString &key, const QString &value)
{
    for (auto &p : params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    params.append({key, value});
}

QStringList ConnectionDefinition::paramNames() const
{
    QStringList out;
    for (const auto &p : params)
        out << p.first;
    return out;
}

DefinitionRegistry &DefinitionRegistry::instance()
{
    // Leaked on purpose: pooled connections may still be released while statics go away.
    static auto *registry = new DefinitionRegistry;
    return *registry;
}

bool DefinitionRegistry::contains(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_defs.count(key(name)) != 0;
}

std::optional<ConnectionDefinition> DefinitionRegistry::find(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_defs.find(key(name));
    if (it == m_defs.end())
        return std::nullopt;
    return it->second;
}

QStringList DefinitionRegistry::names() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto &[k, def] : m_defs)
        out << def.name;
    // The hash map has no useful order, so the names are sorted, in the spelling they were
    // registered with.
    out.sort(Qt::CaseInsensitive);
    return out;
}

void DefinitionRegistry::setup(const QString &name,
                               const std::function<void(ConnectionDefinition &)> &fill)
{
    // The mutex is recursive because registerOnce() calls this method with the lock already held.
    std::lock_guard lock(m_mutex);
    // A pool copies its settings when it is created, so the old one has to go for changed
    // parameters to take effect.
    ConnectionPool::instance().closeAll(name);
    auto it = m_defs.find(key(name));
    if (it == m_defs.end()) {
        ConnectionDefinition def;
        def.name = name;
        it = m_defs.emplace(key(name), std::move(def)).first;
    }
    if (fill)
        fill(it->second);
}

bool DefinitionRegistry::registerOnce(const QString &name,
                                      const std::function<void(ConnectionDefinition &)> &fill)
{
    std::lock_guard lock(m_mutex);
    if (m_defs.count(key(name)) != 0)
        return false;
    setup(name, fill);
    return true;
}

void DefinitionRegistry::clear()
{
    std::lock_guard lock(m_mutex);
    for (const auto &[k, def] : m_defs)
        ConnectionPool::instance().closeAll(def.name);
    m_defs.clear();
}

} // namespace platform::sql
