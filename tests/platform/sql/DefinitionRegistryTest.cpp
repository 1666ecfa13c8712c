/*
 * Checks how connection definitions are stored and read back. One shared registry finds them by
 * name in any letter case, and each definition keeps its parameters in the order they were first
 * set. The driver kind follows from the DriverID text. The registry outlives a single test, so a
 * name registered here stays taken for later tests in the process.
 */
#include "platform/sql/ConnectionDefinition.h"

#include <gtest/gtest.h>

using namespace platform::sql;

namespace {

TEST(DefinitionRegistry, NamesMatchWithoutCaseAndRegisterOnceKeepsTheFirst)
{
    auto &reg = DefinitionRegistry::instance();
    EXPECT_TRUE(reg.registerOnce(QStringLiteral("RegTest_A"), [](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
        d.setParam(QStringLiteral("Database"), QStringLiteral("first"));
    }));
    EXPECT_FALSE(reg.registerOnce(QStringLiteral("regtest_a"), [](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("Database"), QStringLiteral("second"));
    }));
    const auto def = reg.find(QStringLiteral("REGTEST_A"));
    ASSERT_TRUE(def.has_value());
    // The spelling of the first registration is kept, although both later calls used another one.
    EXPECT_EQ(def->name, QStringLiteral("RegTest_A"));
    EXPECT_EQ(def->param(QStringLiteral("database")), QStringLiteral("first"));
    EXPECT_EQ(def->kind(), DriverKind::PostgreSQL);
    EXPECT_FALSE(reg.find(QStringLiteral("RegTest_B")).has_value());
}

TEST(DefinitionRegistry, ParametersKeepTheirOrderWhenReplaced)
{
    ConnectionDefinition d;
    d.setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    d.setParam(QStringLiteral("Database"), QStringLiteral("a.db"));
    d.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("30"));
    // Matches "Database" from two lines above: the value changes in place, while position and
    // spelling stay.
    d.setParam(QStringLiteral("database"), QStringLiteral("b.db"));
    EXPECT_EQ(d.paramNames(),
              (QStringList {QStringLiteral("DriverID"), QStringLiteral("Database"),
                            QStringLiteral("LoginTimeout")}));
    EXPECT_EQ(d.param(QStringLiteral("Database")), QStringLiteral("b.db"));
    EXPECT_EQ(d.intParam(QStringLiteral("LoginTimeout"), 0), 30);
    // Port was not set, so the caller's default comes back.
    EXPECT_EQ(d.intParam(QStringLiteral("Port"), 7), 7);
}

TEST(DefinitionRegistry, DriverKinds)
{
    EXPECT_EQ(driverKindFromId(QStringLiteral("pg")), DriverKind::PostgreSQL);
    EXPECT_EQ(driverKindFromId(QStringLiteral("MSSQL")), DriverKind::SQLServer);
    EXPECT_EQ(driverKindFromId(QStringLiteral("FB")), DriverKind::Firebird);
    EXPECT_EQ(driverKindFromId(QStringLiteral("Ora")), DriverKind::Oracle);
    EXPECT_EQ(driverKindFromId(QStringLiteral("Postgres")), DriverKind::Unknown);
}

} // namespace
