#pragma once

// Connection definitions on the test cluster for the ERP-schema stand-in, and small SQL helpers,
// shared by the database tests of the framework folders.

#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionDefinition.h"
#include "support/TestSupport.h"

#include <QString>

namespace erptest {

// Registers `name` (default "BI") on the cluster's database `bi`, pooled.
inline void registerDefinition(const QString &name = QStringLiteral("BI"),
                               const QString &database = QStringLiteral("bi"))
{
    const auto c = testsupport::requireCluster();
    platform::sql::DefinitionRegistry::instance().setup(name, [&](platform::sql::ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
        d.setParam(QStringLiteral("Server"), c.host);
        d.setParam(QStringLiteral("Port"), QString::number(c.port));
        d.setParam(QStringLiteral("Database"), database);
        d.setParam(QStringLiteral("User_Name"), c.user);
        d.setParam(QStringLiteral("Password"), c.password);
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
        d.setParam(QStringLiteral("PoolMaximumItems"), QStringLiteral("20"));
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

}  // namespace erptest
