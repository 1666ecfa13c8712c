// The BIFF8 writer read back by python3-xlrd: typed numbers, texts (accents, long texts, more
// strings than one record holds), date formats, several sheets and a large sheet that needs the
// container's extra allocation sectors.

#include "platform/grid/data/XlsWorkbook.h"
#include "platform/grid/data/Grouping.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::grid;

namespace {

// Dumps every sheet as "sheet!row,col:type:value" lines; dates as their format's date tuple.
const char *const kDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=False)
for sh in book.sheets():
    print('sheet', sh.name, sh.nrows, sh.ncols)
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else sh.nrows
    for r in range(min(sh.nrows, limit)):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            if cell.ctype == xlrd.XL_CELL_DATE:
                v = xlrd.xldate_as_tuple(cell.value, book.datemode)
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                v = repr(cell.value) if len(cell.value) < 60 else 'len%d:%s' % (len(cell.value), cell.value[-3:])
            else:
                v = repr(cell.value)
            print('%s!%d,%d:%d:%s' % (sh.name, r, c, cell.ctype, v))
)";

// Runs the script on one file and returns its output lines. A negative limit passes no third
// argument, so the script reads all rows. With a limit the sheet line still reports the full size,
// which lets a large file be checked from its first rows.
QStringList dump(const QString &path, int limit = -1)
{
    QProcess p;
    QStringList args {QStringLiteral("-c"), QString::fromLatin1(kDump), path};
    if (limit >= 0)
        args << QString::number(limit);
    p.start(QStringLiteral("/usr/bin/python3"), args); // the Debian package's interpreter
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a list. After a failure the caller therefore still gets whatever was
    // printed.
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The output ends with a line break, and skipping empty parts keeps that from adding an empty
    // last entry.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(XlsWorkbook, CellsReadBackTyped)
{
    XlsWorkbook book;
    // The colon and the slash are replaced by underscores on writing, as the expected sheet name
    // below shows. The accent and the space stay.
    const int s = book.addSheet(QString::fromUtf8("Ventas: año/2026"));
    // Formats are registered first, because setNumber takes the returned number to refer to them.
    const int money = book.addNumberFormat(xlsNumberFormat(QStringLiteral(",0.00")));
    const int date = book.addNumberFormat(QStringLiteral("dd/mm/yyyy"));
    book.setText(s, 0, 0, QString::fromUtf8("Región"), true);
    book.setText(s, 0, 1, QStringLiteral("Importe"), true);
    book.setText(s, 1, 0, QString::fromUtf8("Ñemby"));
    book.setNumber(s, 1, 1, 1234.5, money);
    // The cell stores a plain number, and only its date format makes the reader report type 3
    // instead of 2.
    book.setNumber(s, 1, 2, 46373, date); // 2026-12-17
    // Column 1 is filled before column 0 in this row, so cells need not arrive in column order.
    book.setNumber(s, 2, 1, -7);
    // At 303 characters the script prints only the length and the last three characters, which is
    // enough to show that the text was not cut.
    book.setText(s, 2, 0, QString(300, QLatin1Char('x')) + QStringLiteral("end"));
    book.setText(s, 3, 0, QString::fromUtf8("Ñemby")); // shared with row 1
    const int second = book.addSheet(QStringLiteral("Otra"));
    book.setText(second, 0, 0, QStringLiteral("hola"));
    // Both calls are one past the last valid index, 65535 for rows and 255 for columns. The same
    // workbook is saved afterwards, so a rejected call must leave nothing behind in it.
    EXPECT_THROW(book.setNumber(s, 65536, 0, 1), EGridError);
    EXPECT_THROW(book.setText(s, 0, 256, QStringLiteral("x")), EGridError);

    // The directory is deleted when this object goes out of scope, so it has to live until the
    // file has been read back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    book.saveAs(path);
    // The whole list is compared, so an extra or missing cell fails too. The digit after the
    // position is the cell type: 1 text, 2 number, 3 date. The size 4 3 follows from the highest
    // row 3 and the highest column 2.
    EXPECT_EQ(
        dump(path),
        (QStringList {QString::fromUtf8("sheet Ventas_ año_2026 4 3"),
                      QString::fromUtf8("Ventas_ año_2026!0,0:1:'Región'"),
                      QString::fromUtf8("Ventas_ año_2026!0,1:1:'Importe'"),
                      QString::fromUtf8("Ventas_ año_2026!1,0:1:'Ñemby'"),
                      QString::fromUtf8("Ventas_ año_2026!1,1:2:1234.5"),
                      QString::fromUtf8("Ventas_ año_2026!1,2:3:(2026, 12, 17, 0, 0, 0)"),
                      QString::fromUtf8("Ventas_ año_2026!2,0:1:len303:end"),
                      QString::fromUtf8("Ventas_ año_2026!2,1:2:-7.0"),
                      QString::fromUtf8("Ventas_ año_2026!3,0:1:'Ñemby'"),
                      QStringLiteral("sheet Otra 1 1"), QStringLiteral("Otra!0,0:1:'hola'")}));
}

TEST(XlsWorkbook, LargeSheetWithManyStringsSpansContinueRecordsAndExtraFatSectors)
{
    // 65,536 rows of eight columns: about 9 MB, beyond the 109 allocation sectors of the header.
    XlsWorkbook book;
    const int s = book.addSheet(QStringLiteral("Big"));
    for (int r = 0; r < XlsWorkbook::kMaxRows; ++r) {
        book.setNumber(s, r, 0, r);
        // Every text is different, so none can be shared and the string table gets 65,536 entries.
        book.setText(s, r, 1, QStringLiteral("texto %1").arg(r));
        for (int c = 2; c < 8; ++c)
            book.setNumber(s, r, c, r * 0.5);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    book.saveAs(path);
    // An allocation sector of 512 bytes holds 128 entries, each standing for one 512-byte sector.
    // The 109 listed in the header thus cover 7,143,424 bytes, and only a larger file exercises
    // the rest.
    EXPECT_GT(QFileInfo(path).size(), 109 * 128 * 512);
    // Two rows are enough here; printing all of them would produce over half a million lines.
    const QStringList lines = dump(path, 2);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("sheet Big 65536 8"));
    EXPECT_EQ(lines[1], QStringLiteral("Big!0,0:2:0.0"));
    EXPECT_EQ(lines[2], QStringLiteral("Big!0,1:1:'texto 0'"));
    // The last row's string sits in a CONTINUE record far down the table.
    QProcess p;
    // A separate script reads the last row directly, since a limit in dump can only keep rows from
    // the top. The number expected there is 65535 * 0.5 = 32767.5.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,xlrd; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                            "print(s.cell_value(65535,1), s.cell_value(65535,2))"),
             path});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("texto 65535 32767.5"));
}

// A leading comma becomes the thousands pattern, a text prefix such as SUM= and the negative
// section after the semicolon are dropped, and an empty mask stays empty.
TEST(XlsWorkbook, NumberFormatsFromFormatFloatMasks)
{
    EXPECT_EQ(xlsNumberFormat(QStringLiteral(",0.00")), QStringLiteral("#,##0.00"));
    EXPECT_EQ(xlsNumberFormat(QStringLiteral(",0.######")), QStringLiteral("#,##0.######"));
    EXPECT_EQ(xlsNumberFormat(QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(xlsNumberFormat(QStringLiteral("SUM=0.0;-0.0")), QStringLiteral("0.0"));
    EXPECT_EQ(xlsNumberFormat(QString()), QString());
}

// ---- the grid's XLS export ----

#include "platform/grid/data/GridExport.h"
#include "platform/grid/data/Pivot.h"

TEST(GridXlsExport, TypedCellsAndTheSplitIntoParts)
{
    // Parts are counted by rounding up in steps of 65,000 rows: 130,000 fills exactly two, and one
    // row more opens a third.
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
        // The amounts are 10.5, 21, 31.5, 42 and 52.5, which add up to the 157.5 expected in the
        // footer.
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
    // The group footer counts while the grid footer sums, so the two kinds of footer row can be
    // told apart in the output.
    s.columns[1].summaries[int(SummaryPosition::GroupFooter)] = {SummaryKind::Count, {}};
    // Grouping removes REGION from the shown columns, so IMPORTE is exported as column 0 and FECHA
    // as column 1. It has to happen before the spec is taken from the state in the next step.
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
    // No display format was set for FECHA; its column kind alone must make it a date cell.
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!2,1:3:(2026, 12, 17, 0, 0, 0)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!4,0:2:2.0"))); // the group footer's count
    EXPECT_TRUE(lines.contains(QStringLiteral("Sheet1!10,0:2:157.5"))); // the footer's sum

    GridExportOptions o;
    // Nine rows are shown between header and footer: two group rows, five records and two group
    // footers. In parts of four they split into 4, 4 and 1.
    o.xlsRowsPerFile = 4;
    const QStringList parts = exportXls(g, s, fs, o, dir.filePath(QStringLiteral("big.xls")));
    ASSERT_EQ(parts.size(), 3); // 9 shown rows in parts of 4
    EXPECT_TRUE(parts[0].endsWith(QStringLiteral("big_01.xls")));
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("big_03.xls")));
    // The first part has the header and four rows but no footer, which comes only in the last
    // part.
    EXPECT_EQ(dump(parts[0]).front(), QStringLiteral("sheet Sheet1 5 2"));
    const QStringList last = dump(parts[2]);
    EXPECT_EQ(last.front(), QStringLiteral("sheet Sheet1 3 2")); // header, one row, footer
    // The footer of the last part still sums all five records, not just the row that part
    // contains.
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
    // The fraction .5 is half a day, so the value must read back as 12:00:00.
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
    // The script prints each cell as type, value and number format. The line break before the loop
    // is needed because Python does not allow a for statement after a semicolon.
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
    // The amount keeps its converted display format, and the date gets a date and time format
    // although none was set on the column.
    EXPECT_EQ(rows[1],
              QString::fromUtf8("str:Ñandutí:General|float:1234.5:#,##0.00|"
                                "datetime:2026-12-17 12:00:00:dd/mm/yyyy hh:mm:ss"));
    // Columns without a summary stay empty in the footer row, and the sum repeats the single
    // amount in the same format.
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
    // There is no column field, so the figures sit in a single column headed Grand Total.
    spec.fields = {pivotField(0, PivotArea::Row, 0), pivotField(1, PivotArea::Data, 0)};
    spec.fields[0].caption = QStringLiteral("Region");
    const PivotResult p = pivot(m, spec);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("p.xls"));
    exportPivotXls(p, platform::rtl::FormatSettings::defaults(), {}, xls);
    // The two Sur rows, 3.0 and 4.5, merge into 7.5, and with Norte's 1.5 the total is 9.0. The
    // caption set on the row field appears in the top left corner.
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
    // No file with the .part suffix may remain beside the result once the export has finished.
    EXPECT_FALSE(QFileInfo::exists(xlsx + QStringLiteral(".part")));
}
