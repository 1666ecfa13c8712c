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
