// The grid's and the pivot's XLS exports read back by python3-xlrd (and the XLSX export by
// openpyxl): typed cells, the split into parts, totals.

#include "platform/grid/data/GridExport.h"
#include "platform/grid/data/Grouping.h"
#include "platform/grid/data/Pivot.h"
#include "platform/xls/XlsWorkbook.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../xls/XlsDump.h"
#include "GridDemoData.h"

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

namespace {

// The first sheet's formatting dump (column widths as "col C width=1/256") with each cell's
// line cut to what these exports set: "r,c:type:value b=bold fmt=code fill=RRGGBB|- h=align
// i=indent t=top border".
QStringList styleDump(const QString &path)
{
    static const QRegularExpression cell(QStringLiteral(
        R"(^(\d+,\d+:.*) xf=\d+ font=(\S+) fmt=(.*) fill=(\S+) border=(\S+) align=(\d+),\d+,\d+(?: indent=(\d+))?$)"));
    QStringList out;
    for (const QString &line : xlstest::formatDump(path)) {
        const QRegularExpressionMatch m = cell.match(line);
        if (!m.hasMatch()) {
            out << line;
            continue;
        }
        out << QStringLiteral("%1 b=%2 fmt=%3 fill=%4 h=%5 i=%6 t=%7")
                   .arg(m.captured(1), m.captured(2).section(u'/', 2, 2), m.captured(3),
                        m.captured(4), m.captured(6))
                   .arg(m.captured(7).isEmpty() ? QStringLiteral("0") : m.captured(7))
                   .arg(m.captured(5).section(u',', 1, 1).section(u'/', 0, 0));
    }
    return out;
}

// The dump's line of a cell ("" when the cell is empty).
QString cellLine(const QStringList &lines, int row, int column)
{
    const QString prefix = QStringLiteral("%1,%2:").arg(row).arg(column);
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            return l.mid(prefix.size());
    return QString();
}

// The first row whose first cell's line contains `text`, -1 when none.
int rowOf(const QStringList &lines, const QString &text)
{
    for (const QString &l : lines)
        if (l.contains(text) && l.section(u':', 0, 0).section(u',', 1) == QStringLiteral("0"))
            return l.section(u',', 0, 0).toInt();
    return -1;
}

// Sales by region and city: amounts, a date with its own mask, a date shown through a date
// editor, quantities through a centring editor; footers and group footers.
struct StyledGrid
{
    DataModel model;
    GridState state;
    GroupingResult result;
};

StyledGrid styledGrid()
{
    StyledGrid g;
    DataModel &m = g.model;
    for (auto [name, kind] :
         {std::pair {"REGION", ColumnKind::Text}, std::pair {"CIUDAD", ColumnKind::Text},
          std::pair {"IMPORTE", ColumnKind::Float}, std::pair {"FECHA", ColumnKind::DateTime},
          std::pair {"ALTA", ColumnKind::DateTime}, std::pair {"CANT", ColumnKind::Integer}})
        m.addColumn(QString::fromLatin1(name), kind);
    const struct
    {
        const char *region, *city;
        double amount, date, alta;
        int qty;
    } rows[] = {{"Norte", "Luque", 1234.5, 46373, 46373.75, 3},
                {"Norte", "Luque", 10, 46374, 46374.5, 4},
                {"Sur", "Encarnación", 99.25, 46375, 46375.25, 5}};
    for (const auto &r : rows) {
        m.column(0).appendText(r.region);
        m.column(1).appendText(r.city);
        m.column(2).appendReal(r.amount);
        m.column(3).appendReal(r.date);
        m.column(4).appendReal(r.alta);
        m.column(5).appendInt(r.qty);
    }
    GridState &s = g.state;
    const int widths[] = {100, 100, 140, 84, 126, 70};
    for (int i = 0; i < 6; ++i) {
        GridColumn c;
        c.fieldName = m.column(i).name();
        c.caption = c.fieldName.toLower();
        c.width = widths[i];
        s.columns.push_back(c);
    }
    s.columns[2].displayFormat = QStringLiteral(",0.00");
    s.columns[2].summaries[int(SummaryPosition::Footer)] = {SummaryKind::Sum, {}};
    s.columns[2].summaries[int(SummaryPosition::GroupFooter)] = {SummaryKind::Count, {}};
    s.columns[3].displayFormat = QStringLiteral("dd/mm/yy");
    s.columns[3].summaries[int(SummaryPosition::Footer)] = {SummaryKind::Max, {}};
    CellEditor date;
    date.kind = CellEditorKind::Date;
    date.displayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
    s.columns[4].editor = date;
    CellEditor centred;
    centred.horizontalAlignment = 2;
    s.columns[5].editor = centred;
    s.columns[5].summaries[int(SummaryPosition::Footer)] = {SummaryKind::Sum, QStringLiteral(",0")};
    s.groupBy(0);
    s.groupBy(1);
    g.result = group(m, s.spec(m));
    return g;
}

} // namespace

TEST(GridXlsExport, NativeFormatLooksLikeTheGrid)
{
    const StyledGrid g = styledGrid();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("styled.xls"));
    ASSERT_EQ(exportXls(g.result, g.state, platform::rtl::FormatSettings::defaults(), {}, path),
              QStringList {path});
    const QStringList d = styleDump(path);

    // Widths: the grid's pixels over seven, in 1/256 characters; captions bold on the header
    // fill with a rule above, numbers right (3), the editor's centring (2) kept.
    EXPECT_TRUE(d.contains(QStringLiteral("col 0 width=5120")));
    EXPECT_TRUE(d.contains(QStringLiteral("col 1 width=3072")));
    EXPECT_TRUE(d.contains(QStringLiteral("col 3 width=2560")));
    EXPECT_EQ(cellLine(d, 0, 0), QStringLiteral("1:'importe' b=1 fmt=General fill=DDE3EA h=3 i=0 t=1"));
    EXPECT_EQ(cellLine(d, 0, 1), QStringLiteral("1:'fecha' b=1 fmt=General fill=DDE3EA h=1 i=0 t=1"));
    EXPECT_EQ(cellLine(d, 0, 3), QStringLiteral("1:'cant' b=1 fmt=General fill=DDE3EA h=2 i=0 t=1"));

    // Group rows: bold on grey, indented by level, the fill carried across as blanks.
    const int norte = rowOf(d, QStringLiteral("Norte'"));
    const int luque = rowOf(d, QStringLiteral("Luque'"));
    ASSERT_EQ(norte, 1);
    ASSERT_EQ(luque, 2);
    EXPECT_TRUE(cellLine(d, norte, 0).endsWith(QStringLiteral("b=1 fmt=General fill=EEEEEE h=1 i=0 t=0")));
    EXPECT_TRUE(cellLine(d, luque, 0).endsWith(QStringLiteral("b=1 fmt=General fill=EEEEEE h=1 i=1 t=0")));
    EXPECT_EQ(cellLine(d, luque, 3), QStringLiteral("6:'' b=1 fmt=General fill=EEEEEE h=1 i=0 t=0"));

    // Data rows: typed in the columns' formats, every other row striped; dates in their masks,
    // the editor's date typed with its mask.
    EXPECT_EQ(cellLine(d, 3, 0), QStringLiteral("2:1234.5 b=0 fmt=#,##0.00 fill=- h=3 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 3, 1),
              QStringLiteral("3:(2026, 12, 17, 0, 0, 0) b=0 fmt=dd/mm/yy fill=- h=1 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 3, 2),
              QStringLiteral("3:(2026, 12, 17, 18, 0, 0) b=0 fmt=dd/mm/yyyy hh:mm fill=- h=1 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 3, 3), QStringLiteral("1:'3' b=0 fmt=General fill=- h=2 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 4, 0), QStringLiteral("2:10.0 b=0 fmt=#,##0.00 fill=E9FFEC h=3 i=0 t=0"));

    // Luque's footer: the count in the general format, bold with a rule above; Norte's footer
    // follows it.
    EXPECT_EQ(cellLine(d, 5, 0), QStringLiteral("2:2.0 b=1 fmt=General fill=E0E6EE h=3 i=0 t=1"));
    EXPECT_EQ(cellLine(d, 5, 1), QStringLiteral("6:'' b=1 fmt=General fill=E0E6EE h=1 i=0 t=1"));
    EXPECT_EQ(cellLine(d, 6, 0), QStringLiteral("2:2.0 b=1 fmt=General fill=E0E6EE h=3 i=0 t=1"));

    // The grid's footer, last: the sum without a format of its own in the column's format,
    // the latest date in the date column's mask, the quantity in its own format.
    const int footer = d.last().section(u',', 0, 0).toInt();
    EXPECT_EQ(footer, 12);
    EXPECT_EQ(cellLine(d, footer, 0),
              QStringLiteral("2:1343.75 b=1 fmt=#,##0.00 fill=E0E6EE h=3 i=0 t=1"));
    EXPECT_EQ(cellLine(d, footer, 1),
              QStringLiteral("3:(2026, 12, 19, 0, 0, 0) b=1 fmt=dd/mm/yy fill=E0E6EE h=1 i=0 t=1"));
    EXPECT_EQ(cellLine(d, footer, 3),
              QStringLiteral("2:12.0 b=1 fmt=#,##0 fill=E0E6EE h=2 i=0 t=1"));

    // Split into parts, each part keeps the header's look and the widths.
    GridExportOptions o;
    o.xlsRowsPerFile = 5;
    const QStringList parts = exportXls(g.result, g.state, platform::rtl::FormatSettings::defaults(),
                                        o, dir.filePath(QStringLiteral("parts.xls")));
    ASSERT_EQ(parts.size(), 3); // 11 shown rows
    const QStringList second = styleDump(parts[1]);
    EXPECT_TRUE(second.contains(QStringLiteral("col 0 width=5120")));
    EXPECT_EQ(cellLine(second, 0, 0),
              QStringLiteral("1:'importe' b=1 fmt=General fill=DDE3EA h=3 i=0 t=1"));
    EXPECT_EQ(cellLine(styleDump(parts[2]), 2, 0).left(12), QStringLiteral("2:1343.75 b="));
}

TEST(GridXlsExport, WithoutNativeFormatCellsStayPlain)
{
    const StyledGrid g = styledGrid();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.xls"));
    GridExportOptions o;
    o.nativeFormat = false;
    exportXls(g.result, g.state, platform::rtl::FormatSettings::defaults(), o, path);
    const QStringList d = styleDump(path);
    // No widths, fills, borders or indents; the header and group rows bold; data cells as their
    // display texts, one cell per group row, summaries typed as before.
    for (const QString &line : d) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("col "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("fill=- h=0 i=0 t=0"))) << line.toStdString();
    }
    EXPECT_EQ(cellLine(d, 0, 0), QStringLiteral("1:'importe' b=1 fmt=General fill=- h=0 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 1, 0).left(17), QStringLiteral("1:'region : Norte"));
    EXPECT_EQ(cellLine(d, 1, 1), QString());
    EXPECT_EQ(cellLine(d, 3, 0), QStringLiteral("1:'1.234,50' b=0 fmt=General fill=- h=0 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 3, 1), QStringLiteral("1:'17/12/26' b=0 fmt=General fill=- h=0 i=0 t=0"));
    EXPECT_EQ(cellLine(d, 12, 0), QStringLiteral("2:1343.75 b=0 fmt=General fill=- h=0 i=0 t=0"));
}

TEST(PivotXlsExport, NativeFormatLooksLikeThePivot)
{
    const DataModel m = griddemo::salesModel(30);
    PivotSpec spec = griddemo::salesPivot();
    spec.fields[0].width = 140;
    spec.fields[3].width = 91;
    const PivotResult p = pivot(m, spec);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xls"));
    exportPivotXls(p, platform::rtl::FormatSettings::defaults(), {}, path);
    const QStringList d = styleDump(path);
    EXPECT_TRUE(d.contains(QStringLiteral("col 0 width=5120")));
    EXPECT_TRUE(d.contains(QStringLiteral("col 2 width=3328")));
    EXPECT_EQ(cellLine(d, 0, 0), QString::fromUtf8("1:'Región' b=1 fmt=General fill=DDE3EA h=1 i=0 t=1"));
    EXPECT_TRUE(cellLine(d, 0, 2).endsWith(QStringLiteral("b=1 fmt=General fill=DDE3EA h=2 i=0 t=1")));
    // A seller's line: its row headers bold on their fill, amounts right in the field's format.
    EXPECT_TRUE(cellLine(d, 1, 0).endsWith(QStringLiteral("b=1 fmt=General fill=EEF1F5 h=1 i=0 t=1")));
    // An empty cell keeps its borders as a blank.
    EXPECT_EQ(cellLine(d, 1, 3), QStringLiteral("2:904.33 b=0 fmt=#,##0.00 fill=- h=3 i=0 t=1"));
    EXPECT_EQ(cellLine(d, 1, 2), QStringLiteral("6:'' b=0 fmt=General fill=- h=3 i=0 t=1"));
    // Totals: a region's total line, the grand-total line and the grand-total column, bold on
    // the totals' fill, typed in the field's format.
    const int last = d.last().section(u',', 0, 0).toInt();
    const int lastColumn = d.last().section(u',', 1).section(u':', 0, 0).toInt();
    EXPECT_EQ(cellLine(d, last, 0),
              QStringLiteral("1:'Grand Total' b=1 fmt=General fill=F4F6E8 h=1 i=0 t=1"));
    EXPECT_TRUE(cellLine(d, last, lastColumn).contains(QStringLiteral("b=1 fmt=#,##0.00 fill=F4F6E8 h=3")));
    EXPECT_TRUE(cellLine(d, 1, lastColumn).contains(QStringLiteral("b=1 fmt=#,##0.00 fill=F4F6E8 h=3")));
    bool regionTotal = false;
    for (const QString &l : d)
        regionTotal = regionTotal
            || (l.contains(QStringLiteral(" Total'")) && !l.contains(QStringLiteral("Grand"))
                && l.contains(QStringLiteral("fill=F4F6E8")));
    EXPECT_TRUE(regionTotal);

    // Without the native format the pivot stays plain.
    GridExportOptions plain;
    plain.nativeFormat = false;
    exportPivotXls(p, platform::rtl::FormatSettings::defaults(), plain, path);
    for (const QString &line : styleDump(path))
        EXPECT_TRUE(line.contains(QStringLiteral("fill=- h=0 i=0 t=0"))) << line.toStdString();
}
