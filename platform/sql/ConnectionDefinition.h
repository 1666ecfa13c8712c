#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform::sql {

// The database kind a driver id stands for; callers pick their SQL dialect from it.
enum class DriverKind { PostgreSQL, SQLite, MySQL, Firebird, SQLServer, Oracle, Unknown };

// "PG", "SQLite", "MySQL", "FB", "MSSQL", "Ora" (any case); anything else is Unknown.
DriverKind driverKindFromId(const QString &driverId);
QString driverKindName(DriverKind kind);

// Connection options kept with a definition.
struct ConnectionOptions
{
    bool fetchAll = true; // a query delivers every row; the caller never pages
    bool autoClose = true; // the server-side cursor is released once the last row is read
    bool autoConnect = true; // connect on first use, keep open between statements
    bool mapBcdToDouble = true; // fixed-point decimals are read as double
    int poolWaitTimeoutMs = 30000; // how long an acquire waits for a full pool
};

// One named definition: ordered parameters (the driver id is the parameter "DriverID") and
// options.
class ConnectionDefinition
{
public:
    using Parameter = QPair<QString, QString>;

    QString name;
    QList<Parameter> params; // in the order they were written
    ConnectionOptions options;

    QString driverId() const { return param(QStringLiteral("DriverID")); }
    DriverKind kind() const { return driverKindFromId(driverId()); }
    bool hasParam(const QString &key) const;
    QString param(const QString &key, const QString &fallback = QString()) const;
    int intParam(const QString &key, int fallback) const;
    bool boolParam(const QString &key, bool fallback) const;
    // Replaces the value of an existing key (keeping its place) or appends it.
    void setParam(const QString &key, const QString &value);
    QStringList paramNames() const;
};

// The process-wide registry of named definitions. Names match without regard to case.
class DefinitionRegistry
{
public:
    static DefinitionRegistry &instance();

    bool contains(const QString &name) const;
    std::optional<ConnectionDefinition> find(const QString &name) const;
    QStringList names() const;

    // Creates the definition when absent, then lets the callback fill or change it; the whole
    // step runs under the registry lock. Open connections of the name are closed first.
    void setup(const QString &name, const std::function<void(ConnectionDefinition &)> &fill);

    // Adds the definition only when no definition of that name exists, in one locked step.
    // Answers true when it was added; an existing definition stays unchanged.
    bool registerOnce(const QString &name, const std::function<void(ConnectionDefinition &)> &fill);

    // Test support: forget every definition.
    void clear();

private:
    DefinitionRegistry() = default;
    static QString key(const QString &name) { return name.toLower(); }

    mutable std::recursive_mutex m_mutex;
    std::unordered_map<QString, ConnectionDefinition> m_defs;
};

} // namespace platform::sql
