#pragma once

// The "BI" definition on the test cluster's database `bi`, and small SQL helpers.

#include "framework/Compression/KorvaneStringUtils.h"
#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionDefinition.h"
#include "support/TestSupport.h"

#include <QString>

namespace storagetest {

inline void registerBI()
{
    const auto c = testsupport::requireCluster();
    platform::sql::DefinitionRegistry::instance().setup(
        QStringLiteral("BI"), [&](platform::sql::ConnectionDefinition &d) {
            d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
            d.setParam(QStringLiteral("Server"), c.host);
            d.setParam(QStringLiteral("Port"), QString::number(c.port));
            d.setParam(QStringLiteral("Database"), QStringLiteral("bi"));
            d.setParam(QStringLiteral("User_Name"), c.user);
            d.setParam(QStringLiteral("Password"), c.password);
            d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
            d.setParam(QStringLiteral("PoolMaximumItems"), QStringLiteral("40"));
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

inline QString newUid()
{
    return framework::TKrvStringUtils::GetNewGuid();
}

} // namespace storagetest
