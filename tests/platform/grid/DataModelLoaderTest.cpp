// Loading a model from a PostgreSQL cursor: every column kind, Nulls, and paged fetching that
// continues where the last page stopped.

#include "platform/grid/data/DataModelLoader.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/sql/Connection.h"

#include "support/ClusterDb.h"

#include <gtest/gtest.h>

using namespace platform::grid;
using platform::sql::Connection;

// Reads 2,500 generated rows in two fetches through one loader, so the second fetch has to append
// where the first ended.
TEST(DataModelLoader, LoadsEveryKindWithNullsInPages)
{
    testsupport::registerClusterDefinition();
    Connection c = Connection::open(QStringLiteral("BI"));
    // The rows are ordered by g, which starts at 1, so model row r holds g = r + 1 and every
    // expected value below can be worked out from its row.
    auto cur = c.query(QStringLiteral(
        "SELECT g AS id, CASE WHEN g % 4 = 0 THEN NULL ELSE 'r' || (g % 3) END AS region, "
        "(g * 1.5)::numeric(12,2) AS amount, g % 2 = 0 AS even, "
        "timestamp '2026-12-17 10:30:00' + g * interval '1 day' AS ts "
        "FROM generate_series(1, 2500) g ORDER BY g"));
    DataModel m;
    // Constructing the loader already adds the columns to the model; their kinds are checked
    // before any row is fetched.
    DataModelLoader loader(cur, m);
    ASSERT_EQ(m.columnCount(), 5);
    EXPECT_EQ(m.column(0).kind(), ColumnKind::Integer);
    EXPECT_EQ(m.column(1).kind(), ColumnKind::Text);
    EXPECT_EQ(m.column(2).kind(), ColumnKind::Float);
    EXPECT_EQ(m.column(3).kind(), ColumnKind::Boolean);
    EXPECT_EQ(m.column(4).kind(), ColumnKind::DateTime);
    int64_t progress = 0;
    loader.setProgress([&](int64_t rows) { progress = rows; }, 500);

    EXPECT_EQ(loader.fetch(1000), 1000);
    EXPECT_FALSE(loader.finished());
    EXPECT_EQ(m.rowCount(), 1000);
    // Without a count, fetch reads everything left: 2,500 - 1,000 = 1,500 rows.
    EXPECT_EQ(loader.fetch(), 1500);
    EXPECT_TRUE(loader.finished());
    // Fetching past the end is allowed and adds nothing.
    EXPECT_EQ(loader.fetch(), 0);
    EXPECT_EQ(progress, 2500);
    ASSERT_EQ(m.rowCount(), 2500);

    EXPECT_EQ(m.value(1499, 0).intValue(), 1500);
    // Row 3 has g = 4, a multiple of 4, so its region is Null; row 4 has g = 5 and 5 % 3 = 2 gives
    // "r2".
    EXPECT_TRUE(m.value(3, 1).isNull());
    EXPECT_EQ(m.value(4, 1).toString(), QStringLiteral("r2"));
    EXPECT_EQ(m.column(1).dictionary().size(), 4u); // r0, r1, r2 and the text behind Nulls
    EXPECT_DOUBLE_EQ(m.value(9, 2).toDouble(), 15.0);
    EXPECT_TRUE(m.value(1, 3).boolValue());
    // Row 0 has g = 1, which moves the start date one day on, to the 18th.
    EXPECT_DOUBLE_EQ(m.value(0, 4).dateTimeValue(),
                     platform::rtl::EncodeDate(2026, 12, 18)
                         + platform::rtl::EncodeTime(10, 30, 0, 0));
    const KeyIndex &k = m.column(1).keys();
    EXPECT_EQ(k.size(), 4u); // Null, r0, r1, r2
}
