// Different reports prepared and exported on sixteen threads at once, each run with its own
// Report and exporters: every display list and every file equals the one made alone.

#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/CsvDataSet.h"

using namespace rpt;
using namespace exporttest;

namespace {

QString samplePath(const QString &name)
{
    return testsupport::sourcePath(QStringLiteral("docs/report-samples/") + name);
}

// Orders, each with the same lines printed inside its band by a subreport; the bands split over
// pages between the lines.
QByteArray ordersLayout()
{
    return QByteArrayLiteral(
        "<ReportLayout Version=\"1\">\n"
        "  <Page Name=\"Page1\" PaperSize=\"A5\">\n"
        "    <MasterData Name=\"Orders\" Height=\"30\" AllowSplit=\"true\" DataSet=\"Orders\">\n"
        "      <Memo Name=\"OrderNo\" Width=\"100\" Height=\"20\"><Text>Order "
        "[Orders.\"No\"]</Text></Memo>\n"
        "      <Subreport Name=\"Sub1\" Left=\"40\" Top=\"20\" Width=\"300\" Height=\"10\" "
        "Page=\"LinesPage\" PrintOnParent=\"true\"/>\n"
        "    </MasterData>\n"
        "  </Page>\n"
        "  <Page Name=\"LinesPage\">\n"
        "    <MasterData Name=\"LineRows\" Height=\"16\" DataSet=\"Lines\">\n"
        "      <Memo Name=\"Item\" Width=\"200\" "
        "Height=\"16\"><Text>[Lines.\"Item\"]</Text></Memo>\n"
        "    </MasterData>\n"
        "  </Page>\n"
        "</ReportLayout>\n");
}

// The office files carry the report's creation time, read from its clock: runs a second apart
// must not differ by it.
void stopClock(Report &report)
{
    report.setClock([] { return 46024.5; });
}

// A layout of docs/report-samples over its CSV data sets.
std::shared_ptr<const PreparedReport>
sample(const char *layout, std::initializer_list<std::pair<const char *, const char *>> data)
{
    Report report(Layout::fromXml(reporttest::readFile(samplePath(QString::fromLatin1(layout)))));
    stopClock(report);
    for (const auto &[name, file] : data)
        report.dataSets().add(
            csvDataSet(QString::fromLatin1(name), samplePath(QString::fromLatin1(file))));
    return report.prepare().report;
}

using Build = std::function<std::shared_ptr<const PreparedReport>()>;

const std::vector<std::pair<const char *, Build>> &fixtures()
{
    static const std::vector<std::pair<const char *, Build>> all {
        {"invoice",
         [] {
             return sample("factura.xml",
                           {{"Factura", "factura.csv"}, {"Lineas", "factura-lineas.csv"}});
         }},
        {"grouped",
         [] {
             Report report(Layout::fromXml(reporttest::fixture(QStringLiteral("grouped.xml"))));
             stopClock(report);
             report.dataSets().add(
                 csvDataSet(QStringLiteral("Ventas"), reporttest::fixturePath("grouped.csv")));
             return report.prepare().report;
         }},
        {"orders sample",
         [] {
             return sample("pedidos.xml",
                           {{"Pedidos", "pedidos.csv"}, {"Lineas", "pedidos-lineas.csv"}});
         }},
        {"orders",
         [] {
             Report report(Layout::fromXml(ordersLayout()));
             stopClock(report);
             std::vector<std::vector<Value>> orders, lines;
             for (int i = 1; i <= 12; ++i)
                 orders.push_back({qint64(i)});
             for (int i = 1; i <= 9; ++i)
                 lines.push_back({QStringLiteral("line %1").arg(i)});
             report.dataSets().add(
                 reporttest::rows(QStringLiteral("Orders"), {QStringLiteral("No")}, orders));
             report.dataSets().add(
                 reporttest::rows(QStringLiteral("Lines"), {QStringLiteral("Item")}, lines));
             return report.prepare().report;
         }},
    };
    return all;
}

// The dump and the bytes of every format.
std::map<QString, QByteArray> outputs(size_t fixture)
{
    const auto report = fixtures()[fixture].second();
    std::map<QString, QByteArray> out {{QStringLiteral("dump"), dump(*report).toUtf8()}};
    for (const char *id : {"html", "csv", "txt", "xlsx", "ods", "odt"}) {
        const QString format = QString::fromLatin1(id);
        out[format] = exportBytes(*findExportFormat(format)->factory(), *report);
    }
    return out;
}

} // namespace

TEST(Threads, SixteenThreadsPrepareAndExportDifferentReports)
{
    std::vector<std::map<QString, QByteArray>> expected;
    for (size_t f = 0; f < fixtures().size(); ++f) {
        expected.push_back(outputs(f));
        // The fixtures are what they claim: pictures, and a band split over pages.
        EXPECT_GT(expected.back().at(QStringLiteral("dump")).size(), 1000) << fixtures()[f].first;
    }
    EXPECT_TRUE(expected[0].at(QStringLiteral("dump")).contains("\nI "));
    EXPECT_TRUE(expected[2].at(QStringLiteral("dump")).contains("\npage 2 "));
    EXPECT_TRUE(expected[3].at(QStringLiteral("dump")).contains("\npage 2 "));

    std::vector<std::map<QString, QByteArray>> results(16);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] { results[t] = outputs(t % fixtures().size()); });
    for (std::thread &t : threads)
        t.join();
    for (size_t t = 0; t < results.size(); ++t) {
        const size_t f = t % fixtures().size();
        for (const auto &[format, bytes] : expected[f])
            EXPECT_TRUE(results[t].at(format) == bytes)
                << "thread " << t << ", " << fixtures()[f].first << ", " << format.toStdString();
    }
}
