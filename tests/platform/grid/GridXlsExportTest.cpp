// The grid's and the pivot's XLS exports read back by python3-xlrd (and the XLSX export by
// openpyxl): typed cells, the split into parts, totals.

#include "platform/grid/data/GridExport.h"
#include "platform/grid/data/Grouping.h"
#include "platform/grid/data/Pivot.h"
#include "platform/xls/XlsWorkbook.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../xls/XlsDump.h"

using namespace platform::grid;
using xlstest::dump;

TEST(GridXlsExport, TypedCellsAndTheSplitIntoParts)
{
    EXPECT_EQ(xlsPartCount(65000), 1);
    EXPECT_EQ(xlsPartCount(130000), 2);
    EXPECT_EQ(xlsPartCount(130001), 3);

    DataModel m;
    m.addColumn(QStringLiteral("REGION"), ColumnKind::Text);
    m.addColumn(QStringLiteral("IMPORTE"), ColumnKind::Float);
    m.addColumn(QStringLiteral("FECHA"), ColumnKind::DateTime);
    const char *regions[] = {"Norte", "Norte", "Sur", "Sur", "Sur"};
    for (int i = 0; i < 5; ++i) {
        m.column(0).appendText(regions[i]);
        m.column(1).appendReal(10.5 * (i + 1));
        m.column(2).appendReal(46373 + i);
    }
    GridState s;
    for (const char *f : {"REGION", "IMPORTE", "FECHA"}) {
        GridColumn c;
        c.fieldName = QString::fromLatin1(f);
        c.caption = QString::fromLatin1(f).toLower();
        s.columns.push_back(c);
    }
    s.columns[1].displayFormat = QStringLiteral(",0.00");
    s.columns[1].summaries[int(SummaryPosition::Footer)]
        = {SummaryKind::Sum, QStringLiteral(",0.00")};
    s.columns[1].summaries[int(SummaryPosition::GroupFooter)] = {SummaryKind::Count, {}};
    s.groupBy(0);
    const GroupingResult g = group(m, s.spec(m));
    const auto &fs = platform::rtl::FormatSettings::defaults();
    QTemporaryDir dir;

    const QStringList one = exportXls(g, s, fs, {}, dir.filePath(QStringLiteral("v.xls")));
    ASSERT_EQ(one.size(), 1);
    const QStringList lines = dump(one[0]);
    // Header, Norte, 2 rows, its footer, Sur, 3 rows, its footer, the footer: 11 rows.
    EXPECT_EQ(lines[0], QStringLiteral("sheet Sheet1 11 2"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!1,0:1:'Norte : Norte'"))
                || lines.contains(QStringLiteral("Sheet1!1,0:1:'region : Norte'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!2,0:2:10.5")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!2,1:3:(2026, 12, 17, 0, 0, 0)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!4,0:2:2.0"))); // the group footer's count
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!10,0:2:157.5"))); // the footer's sum

    GridExportOptions o;
    o.xlsRowsPerFile = 4;
    const QStringList parts = exportXls(g, s, fs, o, dir.filePath(QStringLiteral("big.xls")));
    ASSERT_EQ(parts.size(), 3); // 9 shown rows in parts of 4
    EXPECT_TRUE(parts[0].endsWith(QStringLiteral("big_01.xls")));
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("big_03.xls")));
    EXPECT_EQ(dump(parts[0]).front(), QStringLiteral("sheet Sheet1 5 2"));
    const QStringList last = dump(parts[2]);
    EXPECT_EQ(last.front(), QStringLiteral("sheet Sheet1 3 2")); // header, one row, footer
    EXPECT_TRUE(last.contains(QStringLiteral("Sheet1!2,0:2:157.5")));
}

TEST(GridXlsxExport, TypedCellsReadBackWithOpenpyxl)
{
    DataModel m;
    m.addColumn(QStringLiteral("NOMBRE"), ColumnKind::Text);
    m.addColumn(QStringLiteral("IMPORTE"), ColumnKind::Float);
    m.addColumn(QStringLiteral("FECHA"), ColumnKind::DateTime);
    m.column(0).appendText("Ñandutí");
    m.column(1).appendReal(1234.5);
    m.column(2).appendReal(46373.5);
    GridState s;
    for (const char *f : {"NOMBRE", "IMPORTE", "FECHA"}) {
        GridColumn c;
        c.fieldName = QString::fromLatin1(f);
        c.caption = QString::fromLatin1(f);
        s.columns.push_back(c);
    }
    s.columns[1].displayFormat = QStringLiteral(",0.00");
    s.columns[1].summaries[int(SummaryPosition::Footer)]
        = {SummaryKind::Sum, QStringLiteral(",0.00")};
    const GroupingResult g = group(m, s.spec(m));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.xlsx"));
    exportXlsx(g, s, platform::rtl::FormatSettings::defaults(), {}, path);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,openpyxl; ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                            "for row in ws.iter_rows():\n"
                            "    print('|'.join('%s:%s:%s' % (type(c.value).__name__, c.value, "
                            "c.number_format) for c in row))"),
             path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList rows
        = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringLiteral("str:NOMBRE:General|str:IMPORTE:General|str:FECHA:General"));
    EXPECT_EQ(rows[1],
              QString::fromUtf8("str:Ñandutí:General|float:1234.5:#,##0.00|"
                                "datetime:2026-12-17 12:00:00:dd/mm/yyyy hh:mm:ss"));
    EXPECT_EQ(rows[2],
              QStringLiteral("NoneType:None:General|float:1234.5:#,##0.00|NoneType:None:General"));
}

TEST(PivotXlsExport, TotalsAndTypedCells)
{
    DataModel m;
    m.addColumn(QStringLiteral("REGION"), ColumnKind::Text);
    m.addColumn(QStringLiteral("IMPORTE"), ColumnKind::Float);
    const char *regions[] = {"Norte", "Sur", "Sur"};
    for (int i = 0; i < 3; ++i) {
        m.column(0).appendText(regions[i]);
        m.column(1).appendReal(1.5 * (i + 1));
    }
    PivotSpec spec;
    spec.fields = {pivotField(0, PivotArea::Row, 0), pivotField(1, PivotArea::Data, 0)};
    spec.fields[0].caption = QStringLiteral("Region");
    const PivotResult p = pivot(m, spec);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("p.xls"));
    exportPivotXls(p, platform::rtl::FormatSettings::defaults(), {}, xls);
    EXPECT_EQ(
        dump(xls),
        (QStringList {QStringLiteral("sheet Sheet1 4 2"), QStringLiteral("Sheet1!0,0:1:'Region'"),
                      QStringLiteral("Sheet1!0,1:1:'Grand Total'"),
                      QStringLiteral("Sheet1!1,0:1:'Norte'"), QStringLiteral("Sheet1!1,1:2:1.5"),
                      QStringLiteral("Sheet1!2,0:1:'Sur'"), QStringLiteral("Sheet1!2,1:2:7.5"),
                      QStringLiteral("Sheet1!3,0:1:'Grand Total'"),
                      QStringLiteral("Sheet1!3,1:2:9.0")}));
    const QString xlsx = dir.filePath(QStringLiteral("p.xlsx"));
    exportPivotXlsx(p, platform::rtl::FormatSettings::defaults(), {}, xlsx);
    EXPECT_TRUE(QFileInfo(xlsx).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(xlsx + QStringLiteral(".part")));
}
