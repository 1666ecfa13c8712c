#pragma once

// A pooled PostgreSQL definition on the test cluster and small SQL helpers, shared by the
// database tests (header only: tests that include it link platform_sql themselves).

#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionDefinition.h"
#include "support/TestSupport.h"

#include <QString>

namespace testsupport {

// Registers `name` on the cluster's `database`, pooled with at most `poolSize` connections.
inline void registerClusterDefinition(const QString &name = QStringLiteral("BI"),
                                      const QString &database = QStringLiteral("bi"),
                                      int poolSize = 20)
{
    const auto c = requireCluster();
    platform::sql::DefinitionRegistry::instance().setup(
        name, [&](platform::sql::ConnectionDefinition &d) {
            d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
            d.setParam(QStringLiteral("Server"), c.host);
            d.setParam(QStringLiteral("Port"), QString::number(c.port));
            d.setParam(QStringLiteral("Database"), database);
            d.setParam(QStringLiteral("User_Name"), c.user);
            d.setParam(QStringLiteral("Password"), c.password);
            d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
            d.setParam(QStringLiteral("PoolMaximumItems"), QString::number(poolSize));
        });
}

inline std::int64_t exec(const QString &sql, const platform::sql::Params &p = {})
{
    auto c = platform::sql::Connection::open(QStringLiteral("BI"));
    return c.exec(sql, p);
}

inline platform::rtl::Variant scalar(const QString &sql, const platform::sql::Params &p = {})
{
    auto c = platform::sql::Connection::open(QStringLiteral("BI"));
    auto cur = c.query(sql, p);
    return cur.next() ? cur.field(0).value() : platform::rtl::Variant::null();
}

} // namespace testsupport
