// A fixture report over a PostgreSQL query on the test cluster, exported to PDF.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Printers.h"
#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"
#include "platform/report/SqlQueryDataSet.h"
#include "platform/sql/ConnectionPool.h"
#include "support/TestSupport.h"

using namespace rpt;

namespace {

const QString kDef = QStringLiteral("REPORT_ENGINE_TEST");

void registerCluster()
{
    const auto cluster = testsupport::requireCluster();
    platform::sql::DefinitionRegistry::instance().setup(
        kDef, [&](platform::sql::ConnectionDefinition &d) {
            d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
            d.setParam(QStringLiteral("Database"), cluster.database);
            d.setParam(QStringLiteral("Server"), cluster.host);
            d.setParam(QStringLiteral("Port"), QString::number(cluster.port));
            d.setParam(QStringLiteral("User_Name"), cluster.user);
            d.setParam(QStringLiteral("Password"), cluster.password);
            d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
        });
}

// Rows from generate_series, so the test needs no table; the filter is a bound parameter.
const QString kSql = QStringLiteral(
    "SELECT 'Cliente ' || n || CASE WHEN n = 2 THEN ' Peña' ELSE '' END AS \"Cliente\", "
    "(n * 1000.25)::numeric(12,2) AS \"Total\" FROM generate_series(1, :ultimo) AS n ORDER BY n");

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

TEST(SqlReport, FixtureReportFromPostgreSqlToPdf)
{
    registerCluster();
    QFile f(testsupport::sourcePath(QStringLiteral("tests/platform/report/fixtures/list.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Report report(Layout::fromXml(f.readAll()));
    auto ds
        = std::make_shared<SqlQueryDataSet>(QStringLiteral("Ventas"), kDef, kSql,
                                            platform::sql::Params {{QStringLiteral("ultimo"), 14}});
    ds->open();
    report.dataSets().add(ds);
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.report->pages.size(), 3u);
    const QString d = dump(*r.report);
    EXPECT_TRUE(d.contains(QString::fromUtf8("\"Cliente 2 Peña\"")));
    EXPECT_TRUE(d.contains(QStringLiteral("\"14.003,50\"")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ventas.pdf"));
    EXPECT_EQ(PdfExporter().writeFile(*r.report, pdf), 3);
    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QString::fromUtf8("Cliente 2 Peña"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("14.003,50")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Página 3 de 3")));
}

TEST(SqlReport, FirstRerunsTheQueryWithTheHooksParameters)
{
    registerCluster();
    SqlQueryDataSet ds(QStringLiteral("Ventas"), kDef, kSql,
                       platform::sql::Params {{QStringLiteral("ultimo"), 3}});
    ds.open();
    auto count = [&] {
        int n = 0;
        for (ds.first(); !ds.eof(); ds.next())
            ++n;
        return n;
    };
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count(), 3) << "a second pass reads the rows again";
    ds.setFirstHook([](SqlQueryDataSet &s) { s.params().set(QStringLiteral("ultimo"), 5); });
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(ds.field(ds.indexOf(u"total")).type, FieldType::Float);
}
