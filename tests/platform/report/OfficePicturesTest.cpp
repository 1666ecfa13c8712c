// Pictures in the XLSX, ODS and ODT exports: each picture file is in the archive once, the
// document's XML points at it, and it is anchored where the picture object starts (read back
// with openpyxl for XLSX and by walking the ODS table for ODS).

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/export/OfficeExport.h"
#include "platform/report/export/SheetGrid.h"

using namespace rpt;
using namespace exporttest;

namespace {

QByteArray encoded(QColor colour, QSize size, const char *format)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return b.data();
}

QByteArray photo()
{
    return encoded(Qt::blue, {8, 8}, "JPEG");
}

// A4, 10 mm margins (37.80 units). A logo (60 x 30, stretched from 12 x 6 pixels) at the top
// left of the page header, above and left of every text; the title right of it. Rows of name
// and amount, with a 16 x 16 photo from the data inside the amount's column (50 units in, 2
// down) on rows 1 and 3.
std::shared_ptr<const PreparedReport> picturesReport()
{
    const QString layout
        = QStringLiteral(
              "<ReportLayout Version=\"1\">\n"
              "  <Page Name=\"Page1\">\n"
              "    <PageHeader Name=\"Head\" Height=\"40\">\n"
              "      <Picture Name=\"Logo\" Width=\"60\" Height=\"30\" "
              "KeepAspectRatio=\"false\"><Data>%1</Data></Picture>\n"
              "      <Memo Name=\"Title\" Left=\"100\" Top=\"10\" Width=\"300\" "
              "Height=\"20\"><Text>Listado</Text></Memo>\n"
              "    </PageHeader>\n"
              "    <MasterData Name=\"Rows\" Top=\"50\" Height=\"20\" DataSet=\"Items\">\n"
              "      <Memo Name=\"Name\" Width=\"200\" Height=\"20\"><Text>[Items.\"Name\"]"
              "</Text></Memo>\n"
              "      <Memo Name=\"Amount\" Left=\"200\" Width=\"100\" Height=\"20\" "
              "HAlign=\"Right\"><Text>[Items.\"Amount\"]</Text></Memo>\n"
              "      <Picture Name=\"Photo\" Left=\"250\" Top=\"2\" Width=\"16\" Height=\"16\" "
              "KeepAspectRatio=\"false\" DataSet=\"Items\" DataField=\"Photo\"/>\n"
              "    </MasterData>\n"
              "  </Page>\n"
              "</ReportLayout>\n")
              .arg(QString::fromLatin1(encoded(Qt::red, {12, 6}, "PNG").toBase64()));
    Report report(Layout::fromXml(layout.toUtf8()));
    const QByteArray photo = ::photo();
    report.dataSets().add(reporttest::rows(
        QStringLiteral("Items"),
        {QStringLiteral("Name"), QStringLiteral("Amount"), QStringLiteral("Photo")},
        {{QStringLiteral("Uno"), 1.5, photo},
         {QStringLiteral("Dos"), 2.5, Value()},
         {QStringLiteral("Tres"), 3.5, photo}}));
    const PrepareResult r = report.prepare();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(u'\n').toStdString();
    return r.report;
}

// "name method" of every entry, in archive order ("stored" or "defN"/"defX"...).
QStringList zipEntries(const QString &zip)
{
    QStringList out;
    for (const QString &line : run(QStringLiteral("zipinfo"), {zip}).split(u'\n')) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() >= 9 && (f[0].startsWith(u'-') || f[0].startsWith(u'?')))
            out << f.last() + u' ' + f[5];
    }
    return out;
}

// The images of the first sheet as "row,col rowOff,colOff", offsets in pixels, read by
// openpyxl.
QStringList xlsxAnchors(const QString &path)
{
    static const char *const script = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for img in ws._images:
    f = img.anchor._from
    print('%d,%d %d,%d' % (f.row, f.col, round(f.rowOff / 9525), round(f.colOff / 9525)))
)";
    return pythonLines(script, {path});
}

// The frames of an ODS file's table as "row,col x,y widthxheight href": the cell each frame
// sits in, counting repeated and covered cells.
QStringList odsFrames(const QString &path)
{
    static const char *const script = R"(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
      'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
      'xlink': 'http://www.w3.org/1999/xlink'}
q = lambda p, n: '{%s}%s' % (ns[p], n)
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('content.xml'))
for r, row in enumerate(root.iter(q('table', 'table-row'))):
    col = 0
    for cell in row:
        for frame in cell.findall(q('draw', 'frame')):
            image = frame.find(q('draw', 'image'))
            print('%d,%d %s,%s %sx%s %s' % (r, col, frame.get(q('svg', 'x')), frame.get(q('svg', 'y')),
                  frame.get(q('svg', 'width')), frame.get(q('svg', 'height')), image.get(q('xlink', 'href'))))
        col += int(cell.get(q('table', 'number-columns-repeated'), '1'))
)";
    return pythonLines(script, {path});
}

} // namespace

TEST(OfficePictures, XlsxAnchorsEachPictureAtItsCell)
{
    const auto report = picturesReport();
    // The logo and the photo, which came from the data byte for byte.
    ASSERT_EQ(report->images.size(), 2u);
    EXPECT_EQ(report->images[1], photo());
    QTemporaryDir dir;
    const QString path
        = writeTemp(dir, QStringLiteral("pictures.xlsx"), exportBytes(XlsxExporter(), *report));
    // Rows: the logo's own (above the title), the title, the gap, then one per data row.
    // Columns: one per text edge, so the logo starts at A1 and each photo 50 units into the
    // amount's column, 2 into its row.
    EXPECT_EQ(xlsxAnchors(path),
              (QStringList {QStringLiteral("0,0 0,0"), QStringLiteral("3,2 2,50"),
                            QStringLiteral("5,2 2,50")}));
    const QStringList entries = zipEntries(path);
    EXPECT_EQ(entries.filter(QStringLiteral("xl/media/")).size(), 2)
        << entries.join(u'\n').toStdString();
    // Drawn at the object's size (EMU: 9525 a unit), not the picture's pixels.
    const QString drawing = unzipEntry(path, QStringLiteral("xl/drawings/drawing1.xml"));
    EXPECT_TRUE(drawing.contains(QStringLiteral("<a:ext cx=\"571500\" cy=\"285750\"/>")))
        << drawing.toStdString();
    EXPECT_EQ(drawing.count(QStringLiteral("<a:ext cx=\"152400\" cy=\"152400\"/>")), 2);
    EXPECT_TRUE(unzipEntry(path, QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"))
                    .contains(QStringLiteral("Target=\"../media/image1.png\"")));
    // The cells are unchanged by the pictures: the amount stays one typed cell.
    const QString sheet = unzipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(
        sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C4\" s=\"\\d+\"><v>1.5</v>"))))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("<drawing r:id=")));
}

TEST(OfficePictures, OdfStoresEachPictureOnceAndPointsAtIt)
{
    const auto report = picturesReport();
    const struct
    {
        OdfExporter::Kind kind;
        const char *name, *mime;
    } kinds[] = {
        {OdfExporter::Kind::Spreadsheet, "pictures.ods",
         "application/vnd.oasis.opendocument.spreadsheet"},
        {OdfExporter::Kind::Text, "pictures.odt", "application/vnd.oasis.opendocument.text"},
    };
    QTemporaryDir dir;
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        const QByteArray bytes = exportBytes(OdfExporter(k.kind), *report);
        const QString path = writeTemp(dir, QString::fromLatin1(k.name), bytes);
        // mimetype first and stored; each picture once, stored as it is in the display list.
        const QStringList entries = zipEntries(path);
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.first(), QStringLiteral("mimetype stor"));
        EXPECT_EQ(unzipEntry(path, QStringLiteral("mimetype")), QString::fromLatin1(k.mime));
        EXPECT_TRUE(entries.contains(QStringLiteral("Pictures/image1.png stor")))
            << entries.join(u'\n').toStdString();
        EXPECT_TRUE(entries.contains(QStringLiteral("Pictures/image2.jpg stor")));
        EXPECT_EQ(entries.filter(QStringLiteral("Pictures/")).size(), 2);
        EXPECT_EQ(unzipBytes(path, QStringLiteral("Pictures/image2.jpg")), photo());
        const QString manifest = unzipEntry(path, QStringLiteral("META-INF/manifest.xml"));
        EXPECT_TRUE(manifest.contains(QStringLiteral("manifest:full-path=\"Pictures/image1.png\" "
                                                     "manifest:media-type=\"image/png\"")))
            << manifest.toStdString();
        EXPECT_TRUE(manifest.contains(QStringLiteral("manifest:full-path=\"Pictures/image2.jpg\" "
                                                     "manifest:media-type=\"image/jpeg\"")));
        const QString content = unzipEntry(path, QStringLiteral("content.xml"));
        EXPECT_EQ(content.count(QStringLiteral("xlink:href=\"Pictures/image1.png\"")), 1);
        EXPECT_EQ(content.count(QStringLiteral("xlink:href=\"Pictures/image2.jpg\"")), 2);
        EXPECT_EQ(exportBytes(OdfExporter(k.kind), *report), bytes);
    }
}

TEST(OfficePictures, OdsFramesSitInTheCellWherePicturesStart)
{
    const auto report = picturesReport();
    QTemporaryDir dir;
    const QString path
        = writeTemp(dir, QStringLiteral("pictures.ods"),
                    exportBytes(OdfExporter(OdfExporter::Kind::Spreadsheet), *report));
    // Columns of 100 units from the left margin; rows of 10 (the logo's own, above the title),
    // 20 (title), 10 (the gap to the first row) and 20 per data row. Positions count from the
    // sheet's top left corner; the photos are 50 units into the amount's column.
    EXPECT_EQ(odsFrames(path),
              (QStringList {
                  QStringLiteral("0,0 0.0000in,0.0000in 0.6250inx0.3125in Pictures/image1.png"),
                  QStringLiteral("3,2 2.6042in,0.4375in 0.1667inx0.1667in Pictures/image2.jpg"),
                  QStringLiteral("5,2 2.6042in,0.8542in 0.1667inx0.1667in Pictures/image2.jpg"),
              }));
}

TEST(OfficePictures, OdtFramesArePageAnchoredAtTheObject)
{
    const auto report = picturesReport();
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("pictures.odt"),
                                   exportBytes(OdfExporter(OdfExporter::Kind::Text), *report));
    const QString content = unzipEntry(path, QStringLiteral("content.xml"));
    static const QRegularExpression frame(QStringLiteral(
        "<draw:frame [^>]*text:anchor-page-number=\"(\\d+)\" svg:x=\"([^\"]+)\" svg:y=\"([^\"]+)\" "
        "svg:width=\"([^\"]+)\" svg:height=\"([^\"]+)\"><draw:image xlink:href=\"([^\"]+)\""));
    QStringList frames;
    for (auto it = frame.globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        frames << QStringList {m.captured(1), m.captured(2), m.captured(3),
                               m.captured(4), m.captured(5), m.captured(6)}
                      .join(u' ');
    }
    // The logo at the page's margins; the photos 250 units right of them, 2 into their rows.
    EXPECT_EQ(frames,
              (QStringList {
                  QStringLiteral("1 0.3937in 0.3937in 0.6250in 0.3125in Pictures/image1.png"),
                  QStringLiteral("1 2.9979in 0.8312in 0.1667in 0.1667in Pictures/image2.jpg"),
                  QStringLiteral("1 2.9979in 1.2479in 0.1667in 0.1667in Pictures/image2.jpg"),
              }))
        << content.toStdString();
}

TEST(OfficePictures, SheetGridAnchorsFollowTheRowsKept)
{
    const auto report = picturesReport();
    auto anchors = [&](const SheetGrid::Options &options) {
        const SheetGrid g = SheetGrid::build(*report, {0}, options);
        QStringList out {QStringLiteral("%1 rows").arg(g.rows.size())};
        for (const SheetImage &i : g.images)
            out << QStringLiteral("%1,%2 +%3,%4").arg(i.row).arg(i.col).arg(i.dx).arg(i.dy);
        return out.join(u' ');
    };
    // Pictures asked for: the logo gets a row above the title.
    EXPECT_EQ(anchors({true, true, true, true}),
              QStringLiteral("6 rows 0,0 +0,0 3,2 +50,2 5,2 +50,2"));
    // Without empty lines the gap before the rows goes and the photos move up with their
    // rows; the logo's row stays, as it holds the logo.
    EXPECT_EQ(anchors({true, false, true, true}),
              QStringLiteral("5 rows 0,0 +0,0 2,2 +50,2 4,2 +50,2"));
    // Without page headers and footers the logo goes with the title (and the title's column
    // edges: the amount is the second column).
    EXPECT_EQ(anchors({true, true, false, true}), QStringLiteral("3 rows 0,1 +50,2 2,1 +50,2"));
    // Without pictures (the XLS export) the grid is the texts' alone.
    EXPECT_EQ(anchors({true, true, true, false}), QStringLiteral("5 rows"));
}
