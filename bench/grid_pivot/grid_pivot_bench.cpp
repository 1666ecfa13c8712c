// The grid's data model over 1,000,000 rows x 8 columns of a table on the cluster (created here
// when missing): loading it against psql's "\copy" of the same rows, grouping by two columns with
// sums, and a pivot of two row fields by one column field with SUM and COUNT, subtotals and grand
// totals, against PostgreSQL's GROUPING SETS computing the same figures. Each timing is the best
// of a few runs; the grouping and pivot runs start with no keys built (cold), as after a fetch.
//
// Usage: grid_pivot_bench [output-folder]   (PGHOST, PGPORT, OSTRIVO_BI_USER, OSTRIVO_BI_PASSWORD)
// Prints its figures last: load_copy_ratio, group_ms, pivot_postgres_ratio, bytes_per_row.

#include "platform/grid/data/DataModelLoader.h"
#include "platform/grid/data/Grouping.h"
#include "platform/grid/data/Pivot.h"
#include "platform/sql/Connection.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace platform::grid;
using namespace platform::sql;

namespace {

constexpr int64_t kRows = 1000000;
constexpr int kRuns = 3;
const char *const kTable = "grid_pivot_bench";

// 8 regions x 200 sellers per region, 10 categories, a year of days and three measures.
const char *const kCreate
    = "CREATE TABLE grid_pivot_bench AS SELECT g AS id, 'Region ' || (g % 8) AS region, "
      "'Seller ' || (g % 8) || '-' || ((g / 8) % 200) AS seller, "
      "'Category ' || ((g / 7) % 10) AS category, date '2026-01-01' + (g % 365) AS day, "
      "(g % 50) AS qty, ((g % 100000) * 0.01)::numeric(12,2) AS amount, "
      "((g % 997) / 7.0)::float8 AS price FROM generate_series(1, 1000000) g";

const char *const kGroupingSets
    = "SELECT region, seller, category, SUM(amount), COUNT(*) FROM grid_pivot_bench "
      "GROUP BY GROUPING SETS ((region, seller, category), (region, category), (category), "
      "(region, seller), (region), ())";

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

template<typename F> double bestOf(int runs, F &&f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t = std::chrono::steady_clock::now();
        f();
        best = std::min(best, msSince(t));
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString host = qEnvironmentVariable("PGHOST");
    const QString port = qEnvironmentVariable("PGPORT");
    const QString user = qEnvironmentVariable("OSTRIVO_BI_USER", QStringLiteral("bi"));
    const QString password = qEnvironmentVariable("OSTRIVO_BI_PASSWORD");
    if (host.isEmpty() || port.isEmpty()) {
        std::fprintf(stderr, "PGHOST/PGPORT are not set (source build/pg/env)\n");
        return 2;
    }
    DefinitionRegistry::instance().setup(QStringLiteral("BENCH"), [&](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
        d.setParam(QStringLiteral("Database"), QStringLiteral("bi"));
        d.setParam(QStringLiteral("Server"), host);
        d.setParam(QStringLiteral("Port"), port);
        d.setParam(QStringLiteral("User_Name"), user);
        d.setParam(QStringLiteral("Password"), password);
        d.setParam(QStringLiteral("CommandTimeout"), QStringLiteral("600"));
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
    });

    try {
        {
            Connection c = Connection::open(QStringLiteral("BENCH"));
            auto count = c.query(QStringLiteral(
                "SELECT (SELECT count(*) FROM pg_tables WHERE tablename = 'grid_pivot_bench')"));
            count.next();
            bool ready = count.field(0).asInt64() == 1;
            if (ready) {
                auto rows = c.query(QStringLiteral("SELECT count(*) FROM grid_pivot_bench"));
                rows.next();
                ready = rows.field(0).asInt64() == kRows;
            }
            if (!ready) {
                c.exec(QStringLiteral("DROP TABLE IF EXISTS grid_pivot_bench"));
                c.exec(QString::fromLatin1(kCreate));
                c.exec(QStringLiteral("ANALYZE grid_pivot_bench"));
            }
        }

        // psql's \copy of the same rows to a CSV file.
        const QString csvPath = QDir(folder).filePath(QStringLiteral("grid_pivot.csv"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password);
        const double copyMs = bestOf(kRuns, [&] {
            QProcess psql;
            psql.setProcessEnvironment(env);
            psql.start(QStringLiteral("psql"),
                       {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), host,
                        QStringLiteral("-p"), port, QStringLiteral("-U"), user,
                        QStringLiteral("-d"), QStringLiteral("bi"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                        QStringLiteral("\\copy %1 to '%2' csv")
                            .arg(QString::fromLatin1(kTable), csvPath)});
            if (!psql.waitForFinished(600000) || psql.exitCode() != 0) {
                std::fprintf(stderr, "psql failed: %s\n", psql.readAllStandardError().constData());
                std::exit(1);
            }
        });
        const double csvBytesPerRow = double(QFileInfo(csvPath).size()) / double(kRows);

        // Our load: the same rows through platform/sql into the model.
        DataModel model;
        const double loadMs = bestOf(kRuns, [&] {
            Connection c = Connection::open(QStringLiteral("BENCH"));
            Cursor cur = c.query(QStringLiteral("SELECT * FROM grid_pivot_bench"));
            model = loadAll(cur);
        });
        if (model.rowCount() != kRows) {
            std::fprintf(stderr, "loaded %lld rows\n", static_cast<long long>(model.rowCount()));
            return 1;
        }
        const int region = model.columnIndex(QStringLiteral("region"));
        const int seller = model.columnIndex(QStringLiteral("seller"));
        const int category = model.columnIndex(QStringLiteral("category"));
        const int amount = model.columnIndex(QStringLiteral("amount"));
        const int qty = model.columnIndex(QStringLiteral("qty"));

        // Grouping by region and seller with sums in the group rows and the footer.
        GroupingSpec gs;
        gs.groups = {{region, SortOrder::Ascending}, {seller, SortOrder::Ascending}};
        gs.summaries = {{amount, SummaryPosition::Group, SummaryKind::Sum, {}},
                        {qty, SummaryPosition::Group, SummaryKind::Sum, {}},
                        {amount, SummaryPosition::Footer, SummaryKind::Sum, {}}};
        size_t groups = 0;
        Variant groupedTotal;
        const double groupMs = bestOf(kRuns, [&] {
            model.releaseKeys();
            const GroupingResult g = group(model, gs);
            groups = g.nodes().size();
            groupedTotal = g.footerSummary(2);
        });

        // The pivot: region and seller by category, SUM(amount) and COUNT, all totals.
        PivotSpec ps;
        ps.fields = {pivotField(region, PivotArea::Row, 0, PivotSummaryType::Sum),
                     pivotField(seller, PivotArea::Row, 1, PivotSummaryType::Sum),
                     pivotField(category, PivotArea::Column, 0, PivotSummaryType::Sum),
                     pivotField(amount, PivotArea::Data, 0, PivotSummaryType::Sum),
                     pivotField(amount, PivotArea::Data, 1, PivotSummaryType::Count)};
        size_t cells = 0;
        Variant pivotTotal;
        const double pivotMs = bestOf(kRuns, [&] {
            model.releaseKeys();
            const PivotResult p = pivot(model, ps);
            cells = p.lines(PivotAxis::Rows).size() * p.lines(PivotAxis::Columns).size();
            pivotTotal = p.cell(int(p.lines(PivotAxis::Rows).size()) - 1,
                                int(p.lines(PivotAxis::Columns).size()) - 1, 0);
        });

        // The same with the keys already built (a second grouping or pivot of the same rows).
        const double groupWarmMs = bestOf(kRuns, [&] { group(model, gs); });
        const double pivotWarmMs = bestOf(kRuns, [&] { pivot(model, ps); });

        // PostgreSQL computing the same figures, all rows of the answer read.
        Variant postgresTotal;
        int64_t postgresRows = 0;
        const double postgresMs = bestOf(kRuns, [&] {
            Connection c = Connection::open(QStringLiteral("BENCH"));
            Cursor cur = c.query(QString::fromLatin1(kGroupingSets));
            postgresRows = 0;
            while (cur.next()) {
                ++postgresRows;
                if (cur.field(0).isNull() && cur.field(2).isNull())
                    postgresTotal = cur.field(3).value();
            }
        });
        if (std::fabs(pivotTotal.toDouble() - postgresTotal.toDouble()) > 0.5
            || std::fabs(groupedTotal.toDouble() - postgresTotal.toDouble()) > 0.5) {
            std::fprintf(stderr, "totals differ: pivot %.2f, grouping %.2f, PostgreSQL %.2f\n",
                         pivotTotal.toDouble(), groupedTotal.toDouble(), postgresTotal.toDouble());
            return 1;
        }

        const double bytesPerRow = double(model.memoryBytes()) / double(kRows);
        std::printf("rows: %lld\n", static_cast<long long>(kRows));
        std::printf("psql_copy_ms: %.1f\n", copyMs);
        std::printf("load_ms: %.1f\n", loadMs);
        std::printf("groups: %zu\n", groups);
        std::printf("pivot_ms: %.2f\n", pivotMs);
        std::printf("pivot_cells: %zu\n", cells);
        std::printf("group_warm_ms: %.2f\n", groupWarmMs);
        std::printf("pivot_warm_ms: %.2f\n", pivotWarmMs);
        std::printf("postgres_grouping_sets_ms: %.1f\n", postgresMs);
        std::printf("postgres_rows: %lld\n", static_cast<long long>(postgresRows));
        std::printf("csv_bytes_per_row: %.1f\n", csvBytesPerRow);
        std::printf("bytes_per_row_csv_ratio: %.3f\n", bytesPerRow / csvBytesPerRow);
        std::printf("load_copy_ratio: %.3f\n", loadMs / copyMs);
        std::printf("group_ms: %.2f\n", groupMs);
        std::printf("pivot_postgres_ratio: %.4f\n", pivotMs / postgresMs);
        std::printf("bytes_per_row: %.1f\n", bytesPerRow);
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
