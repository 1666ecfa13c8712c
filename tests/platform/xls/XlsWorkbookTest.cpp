// The BIFF8 writer read back by python3-xlrd: typed numbers, texts (accents, long texts, more
// strings than one record holds), date formats, several sheets and a large sheet that needs the
// container's extra allocation sectors.

#include "platform/xls/XlsWorkbook.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "XlsDump.h"

using namespace platform::xls;
using xlstest::dump;

TEST(XlsWorkbook, CellsReadBackTyped)
{
    XlsWorkbook book;
    const int s = book.addSheet(QString::fromUtf8("Ventas: año/2026"));
    const int money = book.addNumberFormat(xlsNumberFormat(QStringLiteral(",0.00")));
    const int date = book.addNumberFormat(QStringLiteral("dd/mm/yyyy"));
    book.setText(s, 0, 0, QString::fromUtf8("Región"), true);
    book.setText(s, 0, 1, QStringLiteral("Importe"), true);
    book.setText(s, 1, 0, QString::fromUtf8("Ñemby"));
    book.setNumber(s, 1, 1, 1234.5, money);
    book.setNumber(s, 1, 2, 46373, date); // 2026-12-17
    book.setNumber(s, 2, 1, -7);
    book.setText(s, 2, 0, QString(300, QLatin1Char('x')) + QStringLiteral("end"));
    book.setText(s, 3, 0, QString::fromUtf8("Ñemby")); // shared with row 1
    const int second = book.addSheet(QStringLiteral("Otra"));
    book.setText(second, 0, 0, QStringLiteral("hola"));
    EXPECT_THROW(book.setNumber(s, 65536, 0, 1), XlsError);
    EXPECT_THROW(book.setText(s, 0, 256, QStringLiteral("x")), XlsError);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    book.saveAs(path);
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
        book.setRowHeight(s, r, 15); // a ROW record for every row, as the report export writes
        book.setNumber(s, r, 0, r);
        book.setText(s, r, 1, QStringLiteral("texto %1").arg(r));
        for (int c = 2; c < 8; ++c)
            book.setNumber(s, r, c, r * 0.5);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    book.saveAs(path);
    EXPECT_GT(QFileInfo(path).size(), 109 * 128 * 512);
    const QStringList lines = dump(path, 2);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("sheet Big 65536 8"));
    EXPECT_EQ(lines[1], QStringLiteral("Big!0,0:2:0.0"));
    EXPECT_EQ(lines[2], QStringLiteral("Big!0,1:1:'texto 0'"));
    // The last row's string sits in a CONTINUE record far down the table.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,xlrd; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                            "print(s.cell_value(65535,1), s.cell_value(65535,2))"),
             path});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("texto 65535 32767.5"));
}

TEST(XlsWorkbook, NumberFormatsFromFormatFloatMasks)
{
    EXPECT_EQ(xlsNumberFormat(QStringLiteral(",0.00")), QStringLiteral("#,##0.00"));
    EXPECT_EQ(xlsNumberFormat(QStringLiteral(",0.######")), QStringLiteral("#,##0.######"));
    EXPECT_EQ(xlsNumberFormat(QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(xlsNumberFormat(QStringLiteral("SUM=0.0;-0.0")), QStringLiteral("0.0"));
    EXPECT_EQ(xlsNumberFormat(QString()), QString());
}

namespace {

XlsCellStyle header()
{
    XlsCellStyle s;
    s.font.name = QStringLiteral("Liberation Serif");
    s.font.points = 14;
    s.font.bold = true;
    s.font.italic = true;
    s.font.underline = true;
    s.font.color = 0xFF0000; // in the default palette
    s.fill = 0x123456; // not in it: takes a palette entry
    s.bottom = {XlsBorderStyle::Double, 0x0000FF};
    s.left = {XlsBorderStyle::Thin, std::nullopt};
    s.hAlign = XlsHAlign::Center;
    s.vAlign = XlsVAlign::Center;
    s.wrap = true;
    return s;
}

QString lineAt(const QStringList &lines, const QString &prefix)
{
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            return l;
    return QStringLiteral("<no line %1>").arg(prefix);
}

} // namespace

TEST(XlsWorkbook, StylesReadBackWithFontsFillsBordersAlignmentAndFormats)
{
    XlsWorkbook book;
    const int s = book.addSheet(QStringLiteral("Estilos"));
    const int head = book.addStyle(header());
    EXPECT_EQ(book.addStyle(header()), head); // interned
    XlsCellStyle money;
    money.numberFormat = QStringLiteral("#,##0.00");
    money.hAlign = XlsHAlign::Right;
    money.top = {XlsBorderStyle::Dashed, 0x00FF00};
    money.right = {XlsBorderStyle::Medium, 0x808080};
    const int moneyStyle = book.addStyle(money);
    XlsCellStyle when;
    when.font.strikeOut = true;
    const int whenStyle = book.addStyle(when);

    book.setText(s, 0, 0, QString::fromUtf8("Título\nlargo"), head);
    book.setBlank(s, 0, 1, head);
    book.mergeCells(s, 0, 0, 0, 1);
    book.setNumber(s, 1, 0, 1234.5, moneyStyle);
    book.setNumber(s, 1, 1, -2, moneyStyle);
    book.setDate(s, 2, 0, QDateTime(QDate(2026, 3, 15), QTime(8, 30)), whenStyle);
    book.setDate(s, 2, 1, QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    book.setNumber(s, 3, 0, 99, moneyStyle);
    book.setText(s, 3, 0, QStringLiteral("plain")); // replaces the number
    book.setRowHeight(s, 0, 30);
    book.setRowHeight(s, 40, 12); // the second block of 32 rows
    book.setRowHeight(s, 40, 9); // the last height wins
    book.setText(s, 40, 3, QStringLiteral("abajo"));
    book.setColumnWidth(s, 1, 20);
    EXPECT_THROW(book.setText(s, 4, 0, QStringLiteral("x"), 99), XlsError);
    EXPECT_THROW(book.style(-1), XlsError);
    EXPECT_EQ(book.style(moneyStyle).numberFormat, QStringLiteral("#,##0.00"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("styles.xls"));
    book.saveAs(path);
    const QStringList lines = xlstest::formatDump(path);
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("merged 0,1,0,2"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("row 0 height=600"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("row 40 height=180"))) << all.toStdString();
    EXPECT_TRUE(
        lineAt(lines, QStringLiteral("40,3:")).startsWith(QStringLiteral("40,3:1:'abajo'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("col 1 width=5120"))) << all.toStdString();
    // Font, fill (a colour outside the default palette), borders (one automatic),
    // alignment and wrap; the blank rest of the merged range carries the same XF.
    const QString title = lineAt(lines, QStringLiteral("0,0:"));
    EXPECT_TRUE(title.contains(QString::fromUtf8(
        ":1:'Título\\nlargo' xf=16 font=Liberation Serif/280/1/1/1/0/FF0000 fmt=General "
        "fill=123456 border=1/auto,0/-,0/-,6/0000FF align=2,1,1")))
        << title.toStdString();
    EXPECT_TRUE(lineAt(lines, QStringLiteral("0,1:")).startsWith(QStringLiteral("0,1:6:'' xf=16 ")))
        << all.toStdString();
    // Number format, right alignment, dashed and medium borders in their colours.
    EXPECT_TRUE(lineAt(lines, QStringLiteral("1,0:"))
                    .contains(QStringLiteral(":2:1234.5 xf=17 font=Arial/200/0/0/0/0/auto "
                                             "fmt=#,##0.00 fill=- "
                                             "border=0/-,3/00FF00,2/808080,0/- align=3,2,0")))
        << all.toStdString();
    EXPECT_TRUE(lineAt(lines, QStringLiteral("1,1:")).contains(QStringLiteral(" xf=17 ")));
    // Dates are date cells; without a format of their own they get the day's format.
    EXPECT_TRUE(lineAt(lines, QStringLiteral("2,0:"))
                    .contains(QStringLiteral(":3:(2026, 3, 15, 8, 30, 0) xf=")))
        << all.toStdString();
    EXPECT_TRUE(lineAt(lines, QStringLiteral("2,0:")).contains(QStringLiteral("/0/0/0/1/auto ")));
    EXPECT_TRUE(
        lineAt(lines, QStringLiteral("2,0:")).contains(QStringLiteral("fmt=dd/mm/yyyy hh:mm:ss")));
    EXPECT_TRUE(lineAt(lines, QStringLiteral("2,1:"))
                    .contains(QStringLiteral(":3:(2026, 3, 15, 0, 0, 0) xf=")));
    EXPECT_TRUE(lineAt(lines, QStringLiteral("2,1:")).contains(QStringLiteral("fmt=dd/mm/yyyy ")));
    EXPECT_TRUE(
        lineAt(lines, QStringLiteral("3,0:")).startsWith(QStringLiteral("3,0:1:'plain' xf=15 ")));
    // One record for the cell: no NUMBER record (type, length 14, row 3, column 0) is left.
    const QByteArray bytes = book.save();
    EXPECT_EQ(bytes.count(QByteArray::fromHex("03020E0003000000")), 0);
    EXPECT_EQ(bytes.count(QByteArray::fromHex("FD000A0003000000")), 1);
}

TEST(XlsWorkbook, PaletteTakesNewColoursThenFallsBackToTheNearest)
{
    // 60 distinct greys: more than the palette holds. The first ones get exact entries, the
    // later ones the nearest colour; every cell still reads back.
    XlsWorkbook book;
    const int s = book.addSheet(QStringLiteral("Colores"));
    for (int i = 0; i < 60; ++i) {
        XlsCellStyle st;
        const uint32_t v = uint32_t(3 + i * 4);
        st.fill = v << 16 | v << 8 | v;
        book.setNumber(s, i, 0, i, book.addStyle(st));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("colores.xls"));
    book.saveAs(path);
    const QStringList lines = xlstest::formatDump(path);
    ASSERT_EQ(lines.size(), 60) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("fill=030303"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[40].contains(QStringLiteral("fill=A3A3A3"))) << lines[40].toStdString();
    // The last grey (0xEF) no longer finds a free entry: the nearest one left, white, stands
    // for it.
    EXPECT_TRUE(lines[59].contains(QStringLiteral("fill=FFFFFF"))) << lines[59].toStdString();
}

TEST(XlsWorkbook, BoldTextAndNumberFormatsKeepTheirOldCalls)
{
    // The calls the grid export makes: addNumberFormat's style to setNumber, bold setText.
    XlsWorkbook book;
    const int s = book.addSheet(QStringLiteral("Grid"));
    const int money = book.addNumberFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(book.addNumberFormat(QStringLiteral("#,##0.00")), money);
    EXPECT_EQ(book.addNumberFormat(QString()), 0);
    book.setText(s, 0, 0, QStringLiteral("Total"), true);
    book.setNumber(s, 0, 1, 10, money);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.xls"));
    book.saveAs(path);
    const QStringList lines = xlstest::formatDump(path);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("font=Arial/200/1/0/0/0/auto fmt=General")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("font=Arial/200/0/0/0/0/auto fmt=#,##0.00")));
}
