// The XLS exporter's cell styles read back by python3-xlrd with formatting: each object's font,
// fill, frame and alignment, typed numbers and dates with their formats, merged wide texts, row
// heights and page breaks.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../xls/XlsDump.h"
#include "ExportFixtures.h"
#include "ReportFixtures.h"
#include "platform/report/Report.h"
#include "platform/report/export/OfficeExport.h"

using namespace rpt;

namespace {

std::shared_ptr<const PreparedReport> styledReport()
{
    Report report(Layout::fromXml(reporttest::fixture(QStringLiteral("styled-sheet.xml"))));
    report.dataSets().add(reporttest::rows(
        QStringLiteral("Ventas"),
        {QStringLiteral("Cliente"), QStringLiteral("Total"), QStringLiteral("Fecha")},
        {{QString::fromUtf8("Núñez\nhijos"), 1234.5, QDateTime(QDate(2026, 3, 15), QTime(0, 0))},
         {QStringLiteral("Pérez"), -7.25, QDateTime(QDate(2026, 4, 1), QTime(0, 0))}}));
    return report.prepare().report;
}

QString cellWith(const QStringList &lines, const QString &part)
{
    for (const QString &l : lines)
        if (l.contains(part) && !l.startsWith(QLatin1String("merged")))
            return l;
    return QStringLiteral("<no cell with %1>").arg(part);
}

} // namespace

TEST(XlsExportStyles, ObjectsKeepTheirLookInCellStyles)
{
    const auto report = styledReport();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("styled.xls"));
    EXPECT_EQ(XlsExporter().writeFile(*report, path), 1);
    const QStringList lines = xlstest::formatDump(path);
    const std::string all = lines.join(u'\n').toStdString();

    // The title: its requested font, bold italic 14 pt in its colour, a fill, a 2-unit frame
    // (medium lines) in blue, centred both ways, over a merged range whose rest shows the same
    // style.
    const QString title = cellWith(lines, QStringLiteral(":1:'Ventas' "));
    EXPECT_TRUE(title.contains(
        QStringLiteral("font=Times New Roman/280/1/1/0/0/C00000 fmt=General fill=FFFF99 "
                       "border=2/0000FF,2/0000FF,2/0000FF,2/0000FF align=2,1,0")))
        << all;
    EXPECT_TRUE(lines.contains(QStringLiteral("merged 0,1,0,3"))) << all;
    const QString titleXf = title.section(u' ', 1, 1);
    EXPECT_TRUE(cellWith(lines, QStringLiteral("0,2:6:")).contains(u' ' + titleXf + u' ')) << all;
    EXPECT_TRUE(lines.contains(QStringLiteral("row 0 height=360"))) << all; // 24 units = 18 pt

    // A text with a line break wraps; a dashed bottom frame in the automatic black.
    const QString client = cellWith(lines, QString::fromUtf8("'Núñez\\nhijos'"));
    EXPECT_TRUE(client.contains(QStringLiteral("border=0/-,0/-,0/-,3/000000 align=1,0,1"))) << all;
    // Amounts are numbers in their format, underlined, right and bottom aligned.
    const QString amount = cellWith(lines, QStringLiteral(":2:1234.5 "));
    EXPECT_TRUE(amount.contains(
        QStringLiteral("/200/0/0/1/0/auto fmt=#,##0.00 fill=- border=0/-,0/-,0/-,0/- align=3,2,0")))
        << all;
    EXPECT_EQ(cellWith(lines, QStringLiteral(":2:-7.25 ")).section(u' ', 1, 1),
              amount.section(u' ', 1, 1)); // one style for equal looks
    // Dates are date cells with the layout's format.
    EXPECT_TRUE(cellWith(lines, QStringLiteral(":3:(2026, 3, 15, 0, 0, 0) "))
                    .contains(QStringLiteral("fmt=dd/mm/yyyy ")))
        << all;
}

TEST(XlsExportStyles, PagesStartAfterPageBreaks)
{
    const auto report = exporttest::listReport(exporttest::numberedClients(14));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xls"));
    // The rows that start a page, as xlrd reads the sheet's page breaks.
    auto breaks = [&path] {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, xlrd\n"
                                "s = xlrd.open_workbook(sys.argv[1], formatting_info=True)"
                                ".sheet_by_index(0)\n"
                                "print(' '.join(s.cell_value(r, 0) for r, c0, c1 in "
                                "s.horizontal_page_breaks))"),
                 path});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(XlsExporter().writeFile(*report, path), 3);
    // Pages 2 and 3 begin with their page header.
    EXPECT_EQ(breaks(), QStringLiteral("Cliente Cliente"));

    XlsExporter::Settings noBreaks;
    noBreaks.pageBreaks = false;
    EXPECT_EQ(XlsExporter(noBreaks).writeFile(*report, path), 3);
    EXPECT_EQ(breaks(), QString());
}
