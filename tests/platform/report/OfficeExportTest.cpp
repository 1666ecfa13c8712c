// Text, image, spreadsheet and document exports, checked in the files themselves: grid text,
// image sizes and names, typed cells inside the unzipped XLSX and ODS and the XLS read back by
// xlrd, ODF packaging, and a report without pages in every registered format; several exports
// of one report at once.

#include <map>
#include <thread>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "Printers.h"
#include "platform/report/export/ImageExport.h"
#include "platform/report/export/OfficeExport.h"
#include "platform/report/export/SheetGrid.h"
#include "platform/report/export/TextExport.h"

using namespace rpt;
using namespace exporttest;

namespace {

void expectValidZip(const QString &zip)
{
    int code = -1;
    const QString out = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
}

// The first local header of the archive: "mimetype", stored (method 0), holding the type.
void expectMimetypeFirstAndStored(const QByteArray &zip, const QByteArray &mime)
{
    ASSERT_GT(zip.size(), 38 + mime.size());
    EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
    const auto u16 = [&](int at) {
        return uchar(zip[at]) | (uchar(zip[at + 1]) << 8);
    };
    EXPECT_EQ(u16(8), 0) << "compression method";
    const int nameLength = u16(26), extraLength = u16(28);
    EXPECT_EQ(zip.mid(30, nameLength), QByteArray("mimetype"));
    EXPECT_EQ(zip.mid(30 + nameLength + extraLength, mime.size()), mime);
}

} // namespace

TEST(TextExport, CharacterGridKeepsRowsAndRightEdges)
{
    const auto report = listReport(numberedClients(14));
    const struct
    {
        const char *name;
        TextExporter::Settings settings;
        int formFeeds;
        bool emptyRows;
    } cases[] = {
        {"defaults", {}, 0, false},
        {"page breaks", {false, false, true}, 2, false},
        {"empty lines", {false, true, false}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        const QString text
            = QString::fromUtf8(exportBytes(TextExporter(c.settings), *report, {}, &count));
        EXPECT_EQ(count, 3);
        EXPECT_EQ(text.count(u'\f'), c.formFeeds);
        EXPECT_EQ(text.contains(QStringLiteral("\r\n\r\n")), c.emptyRows);
        EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n")));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // Every row of data is there once, on its own line, in order.
        qsizetype previous = -1;
        for (int i = 1; i <= 14; ++i) {
            const QString client = QString::fromUtf8("Cliente Núñez %1 ").arg(i);
            const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString &l) {
                return l.trimmed().startsWith(client);
            });
            ASSERT_NE(found, lines.end()) << i;
            EXPECT_GT(found - lines.begin(), previous);
            previous = found - lines.begin();
        }
        // Right-aligned texts keep their right edge: the amounts end under "Total".
        const QString header = *std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.contains(QStringLiteral("Total"));
        });
        const qsizetype totalEnd = header.indexOf(QStringLiteral("Total")) + 5;
        const QString row1 = *std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.contains(QString::fromUtf8("Núñez 1 "));
        });
        EXPECT_EQ(row1.indexOf(QStringLiteral("1.000,50")) + 8, totalEnd) << row1.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("Página 3 de 3")));
    }
}

TEST(TextExport, FramesDrawnOnlyWhenAsked)
{
    const auto report = listReport({QStringLiteral("A")});
    EXPECT_FALSE(exportBytes(TextExporter(), *report).contains("---"));
    EXPECT_TRUE(exportBytes(TextExporter({true, false, false}), *report).contains("---"));
}

TEST(ImageExport, OnePngPerPageNamedByPageNumber)
{
    const auto report = listReport(numberedClients(14));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.png"));
    EXPECT_EQ(ImageExporter().writeFile(*report, path, QStringLiteral("1,3")), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList {QStringLiteral("list_1.png"), QStringLiteral("list_3.png")}));
    QImage page(dir.filePath(QStringLiteral("list_3.png")));
    ASSERT_FALSE(page.isNull());
    // 100 x 60 mm at 150 dpi, white paper with some ink on it.
    EXPECT_EQ(page.size(), QSize(591, 354));
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));
    bool ink = false;
    for (int y = 0; y < page.height() && !ink; ++y) {
        for (int x = 0; x < page.width() && !ink; ++x)
            ink = page.pixelColor(x, y).lightness() < 100;
    }
    EXPECT_TRUE(ink);

    // One page: the name itself. JPEG through the registry.
    const QString single = dir.filePath(QStringLiteral("one.jpg"));
    EXPECT_EQ(findExportFormat(QStringLiteral("jpeg"))
                  ->factory()
                  ->writeFile(*report, single, QStringLiteral("2")),
              1);
    QImage jpeg(single);
    EXPECT_EQ(jpeg.size(), QSize(591, 354));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("one_2.jpg"))));
    EXPECT_EQ(ImageExporter::fileNames(QStringLiteral("/x/a.b.png"), {2, 10}),
              (QStringList {QStringLiteral("/x/a.b_2.png"), QStringLiteral("/x/a.b_10.png")}));
}

TEST(XlsxExport, NumbersAreTypedCellsWithTheirFormat)
{
    const auto report = listReport(numberedClients(14));
    QTemporaryDir dir;
    int count = 0;
    const QString path = writeTemp(dir, QStringLiteral("list.xlsx"),
                                   exportBytes(XlsxExporter(), *report, {}, &count));
    EXPECT_EQ(count, 3);
    expectValidZip(path);
    const QString sheet = unzipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString styles = unzipEntry(path, QStringLiteral("xl/styles.xml"));
    // Amounts and line numbers are numbers, not texts; the client names are texts.
    EXPECT_TRUE(sheet.contains(
        QRegularExpression(QStringLiteral("<c r=\"B\\d+\" s=\"(\\d+)\"><v>14007</v></c>"))))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(
        QRegularExpression(QStringLiteral("<c r=\"C\\d+\" s=\"\\d+\"><v>14</v></c>"))));
    EXPECT_FALSE(sheet.contains(QStringLiteral("<t>14.007,00</t>")));
    EXPECT_TRUE(sheet.contains(QString::fromUtf8("<t>Cliente Núñez 14</t>")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"#,##0.00\""))) << styles.toStdString();
    // Wide texts are merged ranges; each page starts after a page break.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:B1\"/>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks count=\"2\"")));
    // The reprinted header is part of each page's picture here (unlike CSV).
    EXPECT_EQ(sheet.count(QStringLiteral("<t>Listado (cont.)</t>")), 3);
}

TEST(SheetFormats, DisplayFormatsTranslate)
{
    const struct
    {
        FormatKind kind;
        const char *format;
        QVariant value;
        const char *expected;
    } cases[] = {
        {FormatKind::Number, "%2.2n", 1.5, "#,##0.00"},
        {FormatKind::Number, "%.0n", 1.5, "#,##0"},
        {FormatKind::Number, "%2.3f", 1.5, "0.000"},
        {FormatKind::Number, "%d", 1, "0"},
        {FormatKind::Number, "#,##0.00", 1.5, "#,##0.00"},
        {FormatKind::Auto, "", 1.5, ""},
        {FormatKind::Date, "dd/mm/yyyy hh:nn:ss", QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
         "dd/mm/yyyy hh:mm:ss"},
        {FormatKind::Auto, "", QDateTime(QDate(2026, 1, 2), QTime(3, 4)), "dd/mm/yyyy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(spreadsheetFormat(c.kind, QString::fromLatin1(c.format), c.value),
                  QString::fromLatin1(c.expected));
    }
}

TEST(OdsExport, MimetypeFirstStoredAndNumbersTyped)
{
    const auto report = listReport(numberedClients(3));
    QTemporaryDir dir;
    const QByteArray bytes = exportBytes(OdfExporter(OdfExporter::Kind::Spreadsheet), *report);
    expectMimetypeFirstAndStored(bytes, "application/vnd.oasis.opendocument.spreadsheet");
    const QString path = writeTemp(dir, QStringLiteral("list.ods"), bytes);
    expectValidZip(path);
    const QString content = unzipEntry(path, QStringLiteral("content.xml"));
    EXPECT_TRUE(content.contains(QRegularExpression(QStringLiteral(
        "office:value-type=\"float\" office:value=\"3001.5\"[^>]*><text:p>3.001,50<"))))
        << content.toStdString();
    EXPECT_TRUE(content.contains(
        QString::fromUtf8("office:value-type=\"string\"><text:p>Cliente Núñez 3</text:p>")));
    EXPECT_TRUE(content.contains(QStringLiteral("number:grouping=\"true\"")));
    EXPECT_TRUE(content.contains(QStringLiteral("table:number-columns-spanned=\"2\"")));
    // Same report, same bytes: entries are dated by the report, not the clock.
    EXPECT_EQ(exportBytes(OdfExporter(OdfExporter::Kind::Spreadsheet), *report), bytes);
}

TEST(OdtExport, OnePageAnchoredFramePerText)
{
    const auto report = listReport(numberedClients(14));
    QTemporaryDir dir;
    const QByteArray bytes = exportBytes(OdfExporter(OdfExporter::Kind::Text), *report);
    expectMimetypeFirstAndStored(bytes, "application/vnd.oasis.opendocument.text");
    const QString path = writeTemp(dir, QStringLiteral("list.odt"), bytes);
    expectValidZip(path);
    const QString content = unzipEntry(path, QStringLiteral("content.xml"));
    qsizetype texts = 0;
    for (const PreparedPage &p : report->pages) {
        for (const Item &it : p.items)
            texts += it.kind == ItemKind::Text;
    }
    EXPECT_EQ(content.count(QStringLiteral("<draw:frame ")), texts);
    EXPECT_TRUE(content.contains(QStringLiteral("text:anchor-page-number=\"3\"")));
    EXPECT_TRUE(content.contains(QString::fromUtf8(">Página 3 de 3</text:p>")));
    EXPECT_TRUE(unzipEntry(path, QStringLiteral("styles.xml"))
                    .contains(QStringLiteral("fo:page-width=\"100.00mm\"")));
}

// Reads an XLS back with xlrd: "merged r0,r1,c0,c1" lines, then "r,c:type:value" per cell
// (dates as their tuple).
QStringList readXls(const QString &path)
{
    static const char *const script = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
print('sheet', sh.name, sh.nrows, sh.ncols)
for m in sh.merged_cells:
    print('merged %d,%d,%d,%d' % m)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
            continue
        v = xlrd.xldate_as_tuple(cell.value, book.datemode) if cell.ctype == xlrd.XL_CELL_DATE else cell.value
        fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        print('%d,%d:%d:%r:%s' % (r, c, cell.ctype, v, fmt))
)";
    return pythonLines(script, {path});
}

QStringList matching(const QStringList &lines, const QString &pattern)
{
    return lines.filter(QRegularExpression(pattern));
}

TEST(XlsExport, TypedCellsMergedRangesAndPagesOnOneSheet)
{
    const auto report = listReport(numberedClients(14));
    QTemporaryDir dir;
    int count = 0;
    const QString path = writeTemp(dir, QStringLiteral("list.xls"),
                                   exportBytes(XlsExporter(), *report, {}, &count));
    EXPECT_EQ(count, 3);
    const QStringList lines = readXls(path);
    const QString all = lines.join(u'\n');
    // Amounts are numbers (type 2) with their format, line numbers plain numbers; names texts.
    EXPECT_EQ(matching(lines, QStringLiteral("^\\d+,1:2:14007\\.0:#,##0\\.00$")).size(), 1) << all.toStdString();
    EXPECT_EQ(matching(lines, QStringLiteral("^\\d+,2:2:14\\.0:")).size(), 1) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("14.007,00")));
    EXPECT_EQ(matching(lines, QString::fromUtf8("^\\d+,\\d+:1:'Cliente Núñez 14':")).size(), 1);
    // Wide texts are merged ranges (the same first one as the XLSX's A1:B1).
    EXPECT_TRUE(lines.contains(QStringLiteral("merged 0,1,0,2"))) << all.toStdString();
    // Three pages stacked on one sheet, each with its reprinted header.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("sheet Sheet1 ")));
    EXPECT_EQ(matching(lines, QStringLiteral(":1:'Listado \\(cont\\.\\)':")).size(), 3);
}

TEST(XlsExport, DatesAreDateCells)
{
    // The first amount of the list turned into a date of the layout's format.
    const auto source = listReport(numberedClients(2));
    PreparedReport report = *source;
    PreparedPage page = report.pages[0];
    bool changed = false;
    for (Item &item : page.items) {
        if (!changed && item.value.typeId() == QMetaType::Double) {
            item.value = QDateTime(QDate(2026, 3, 15), QTime(8, 30));
            item.valueKind = FormatKind::Date;
            item.valueFormat = QStringLiteral("dd/mm/yyyy hh:nn");
            changed = true;
        }
    }
    ASSERT_TRUE(changed);
    report.pages.clear();
    report.pages.push_back(page);
    QTemporaryDir dir;
    const QString path
        = writeTemp(dir, QStringLiteral("dates.xls"), exportBytes(XlsExporter(), report));
    const QStringList lines = readXls(path);
    EXPECT_EQ(matching(lines, QStringLiteral(":3:\\(2026, 3, 15, 8, 30, 0\\):dd/mm/yyyy hh:mm$")).size(), 1)
        << lines.join(u'\n').toStdString();
}

TEST(XlsExport, MoreRowsThanASheetHoldsAreRefused)
{
    // One page of the list holds a handful of rows; enough clients pass 65,536 sheet rows.
    const auto report = listReport(numberedClients(70000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    try {
        findExportFormat(QStringLiteral("xls"))->factory()->writeFile(*report, path);
        FAIL() << "no error";
    } catch (const ExportError &e) {
        EXPECT_TRUE(e.message().contains(
            QStringLiteral("more than an XLS sheet holds (65536 and 256); export it as XLSX")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ExportFormats, ZeroPageReportInEveryFormat)
{
    const auto empty = listReport({});
    ASSERT_TRUE(empty->pages.empty());
    QTemporaryDir dir;
    for (const ExportFormat &f : exportFormats()) {
        SCOPED_TRACE(f.id.toStdString());
        const QString path = dir.filePath(QStringLiteral("empty.") + f.extension);
        const int n = f.factory()->writeFile(*empty, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (f.id == u"csv" || f.id == u"txt" || f.id == u"dotmatrix") {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(bytes.isEmpty());
        } else if (f.id == u"html") {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(bytes.contains("<body>\n</body>"));
        } else if (f.id == u"pdf") {
            EXPECT_EQ(n, 1);
            EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path})
                            .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
        } else if (f.id == u"png" || f.id == u"jpeg") {
            EXPECT_EQ(n, 1); // a blank sheet of the layout's paper
            EXPECT_EQ(QImage(path).size(), QSize(591, 354));
        } else if (f.id == u"xls") {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(readXls(path).contains(QStringLiteral("sheet Sheet1 0 0")));
        } else {
            EXPECT_EQ(n, 0);
            expectValidZip(path);
        }
    }
}

TEST(ExportFormats, ConcurrentExportsOfOneReportGiveTheSameBytes)
{
    // One immutable display list, exported on several threads at once, each export with its
    // own instance: the file formats that carry no clock give the single-thread bytes.
    const auto report = listReport(numberedClients(30));
    const QStringList ids {QStringLiteral("html"), QStringLiteral("csv"), QStringLiteral("txt"),
                           QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("ods"),
                           QStringLiteral("odt")};
    std::map<QString, QByteArray> expected;
    for (const QString &id : ids)
        expected[id] = exportBytes(*findExportFormat(id)->factory(), *report);
    std::vector<std::map<QString, QByteArray>> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (const QString &id : ids)
                    results[t][id] = exportBytes(*findExportFormat(id)->factory(), *report);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const auto &r : results) {
        for (const QString &id : ids)
            EXPECT_EQ(r.at(id), expected[id]) << id.toStdString();
    }
}
