// Shapes, pictures, barcodes and check boxes: their display-list items, the barcode encoder
// against the standards' patterns, and how the renderers and exporters show them.

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "ReportFixtures.h"
#include "platform/report/BarcodeEncoder.h"
#include "platform/report/Report.h"
#include "platform/report/export/TextExport.h"

using namespace rpt;

namespace {

QString modulesText(const BarcodeModules &m)
{
    QString s(m.width, u'0');
    for (const BarcodeModules::Run &r : m.runs)
        for (int i = 0; i < r.length; ++i)
            s[r.start + i] = u'1';
    return s;
}

// EAN module patterns straight from the standard's tables.
const char *const kEanL[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                             "0110001", "0101111", "0111011", "0110111", "0001011"};
const char *const kEanG[] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                             "0111001", "0000101", "0010001", "0001001", "0010111"};
const char *const kEanR[] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                             "1001110", "1010000", "1000100", "1001000", "1110100"};
const char *const kEan13Parity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

QString eanPattern(const QString &digits)
{
    const bool ean13 = digits.size() == 13;
    const QString left = ean13 ? digits.mid(1, 6) : digits.left(4);
    const QString right = ean13 ? digits.mid(7) : digits.mid(4);
    QString s = QStringLiteral("101");
    for (qsizetype i = 0; i < left.size(); ++i) {
        const int d = left[i].digitValue();
        const bool g = ean13 && kEan13Parity[digits[0].digitValue()][i] == 'G';
        s += QLatin1String(g ? kEanG[d] : kEanL[d]);
    }
    s += QStringLiteral("01010");
    for (QChar c : right)
        s += QLatin1String(kEanR[c.digitValue()]);
    return s + QStringLiteral("101");
}

QByteArray pngBase64(QColor colour)
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(colour);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return b.data().toBase64();
}

// Rows of code, flag; each row shows a shape, the same picture, a barcode and a check box.
QByteArray objectsLayout(const QString &uncheckStyle = QStringLiteral("None"))
{
    return QStringLiteral("<ReportLayout Version=\"1\">\n"
                          "  <Page Name=\"Page1\">\n"
                          "    <MasterData Name=\"Rows\" Height=\"120\" DataSet=\"Items\">\n"
                          "      <Shape Name=\"Oval\" Width=\"60\" Height=\"30\" Kind=\"Ellipse\" "
                          "Color=\"#ffcc00\"/>\n"
                          "      <Picture Name=\"Logo\" Left=\"70\" Width=\"80\" Height=\"20\" "
                          "Center=\"true\"><Data>%1</Data></Picture>\n"
                          "      <Barcode Name=\"Code\" Left=\"160\" Width=\"200\" Height=\"60\" "
                          "Symbology=\"EAN13\"><Text>[Items.\"Code\"]</Text></Barcode>\n"
                          "      <CheckBox Name=\"Flag\" Left=\"380\" Width=\"16\" Height=\"16\" "
                          "Expression=\"&lt;Items.&quot;Active&quot;&gt;\" CheckStyle=\"Check\" "
                          "UncheckStyle=\"%2\" CheckColor=\"#008000\"/>\n"
                          "    </MasterData>\n"
                          "  </Page>\n"
                          "</ReportLayout>\n")
        .arg(QString::fromLatin1(pngBase64(Qt::red)), uncheckStyle)
        .toUtf8();
}

PrepareResult prepareObjects(int rowCount, const QByteArray &layout = objectsLayout(),
                             ReportOptions options = {})
{
    Report report(Layout::fromXml(layout), options);
    std::vector<std::vector<Value>> data;
    for (int i = 0; i < rowCount; ++i)
        data.push_back({QStringLiteral("40063813339%1").arg(i % 10), i % 2 == 0});
    report.dataSets().add(reporttest::rows(
        QStringLiteral("Items"), {QStringLiteral("Code"), QStringLiteral("Active")}, data));
    return report.prepare();
}

int countOf(const PreparedReport &r, ItemKind kind)
{
    int n = 0;
    for (const PreparedPage &p : r.pages)
        for (const Item &it : p.items)
            n += it.kind == kind;
    return n;
}

} // namespace

TEST(Barcodes, ModulesMatchTheStandardsPatterns)
{
    struct Case
    {
        Symbology symbology;
        const char *data;
        bool calc;
        const char *text;
    };
    const Case cases[] = {
        {Symbology::EAN13, "400638133393", true, "4006381333931"},
        {Symbology::EAN13, "4006381333931", false, "4006381333931"},
        {Symbology::EAN8, "9638507", true, "96385074"},
        {Symbology::EAN8, "96385074", false, "96385074"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const BarcodeModules m = encodeBarcode(c.symbology, QString::fromLatin1(c.data), c.calc);
        EXPECT_EQ(m.text, QString::fromLatin1(c.text));
        EXPECT_EQ(modulesText(m), eanPattern(QString::fromLatin1(c.text)));
    }
}

TEST(Barcodes, WidthsAndCheckCharactersOfTheOtherSymbologies)
{
    // Code 128: start, one symbol per character (code set B), check, stop: 11 modules each, the
    // stop 13.
    EXPECT_EQ(encodeBarcode(Symbology::Code128, QStringLiteral("Ab1"), true).width, 11 * 5 + 13);
    // Code 39 "A" is "*A*": 3 characters of 12 modules (wide = 2 narrow) with 1-module gaps;
    // the check character adds one more.
    EXPECT_EQ(encodeBarcode(Symbology::Code39, QStringLiteral("A"), false).width, 3 * 12 + 2);
    EXPECT_EQ(encodeBarcode(Symbology::Code39, QStringLiteral("A"), true).width, 4 * 12 + 3);
    // Interleaved 2 of 5 over "1234" (wide = 3 narrow): start 4, two pairs of 18, stop 5; with
    // a check digit the odd count gets a leading zero, so three pairs.
    EXPECT_EQ(encodeBarcode(Symbology::Interleaved2of5, QStringLiteral("1234"), false).width,
              4 + 2 * 18 + 5);
    EXPECT_EQ(encodeBarcode(Symbology::Interleaved2of5, QStringLiteral("1234"), true).width,
              4 + 3 * 18 + 5);
}

TEST(Barcodes, DataTheSymbologyCannotHoldIsRefused)
{
    EXPECT_THROW(encodeBarcode(Symbology::EAN13, QStringLiteral("12345"), true), BarcodeError);
    EXPECT_THROW(encodeBarcode(Symbology::EAN13, QStringLiteral("4006381333932"), false),
                 BarcodeError); // wrong check digit
    EXPECT_THROW(encodeBarcode(Symbology::Code39, QStringLiteral("a~"), true), BarcodeError);
    EXPECT_THROW(encodeBarcode(Symbology::Interleaved2of5, QStringLiteral("12a"), true),
                 BarcodeError);

    // In a report the error names the object.
    const QByteArray layout = objectsLayout();
    Report report(Layout::fromXml(layout));
    report.dataSets().add(reporttest::rows(QStringLiteral("Items"),
                                           {QStringLiteral("Code"), QStringLiteral("Active")},
                                           {{QStringLiteral("12AB"), true}}));
    try {
        report.prepare();
        FAIL() << "prepared";
    } catch (const PrepareError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Code: "))) << qPrintable(e.message());
    }
}

TEST(ObjectItems, EachRowGivesItsItemsAndThePictureIsStoredOnce)
{
    const PrepareResult r = prepareObjects(20);
    ASSERT_GT(r.report->pages.size(), 1u);
    EXPECT_EQ(countOf(*r.report, ItemKind::Shape), 20);
    EXPECT_EQ(countOf(*r.report, ItemKind::Image), 20);
    EXPECT_EQ(countOf(*r.report, ItemKind::Bars), 20);
    EXPECT_EQ(countOf(*r.report, ItemKind::CheckMark), 10); // unchecked rows show nothing
    EXPECT_EQ(r.report->images.size(), 1u);

    // Page margins of 10 mm put the first row at 37.80.
    const QString d = dump(*r.report);
    EXPECT_TRUE(d.contains(QStringLiteral(
        "S 37.80 37.80 60.00 30.00 Ellipse curve=0.00 fill=#FFCC00 p0 src=Oval/Rows#1\n")))
        << qPrintable(d);
    // 8 x 4 pixels centred in 80 x 20, keeping the aspect ratio: 40 x 20.
    EXPECT_TRUE(d.contains(QStringLiteral("I 127.80 37.80 40.00 20.00 img0 src=Logo/Rows#1\n")));
    EXPECT_TRUE(d.contains(QStringLiteral(
        "B 197.80 37.80 200.00 60.00 bars=30 s0 \"4006381333900\" src=Code/Rows#1\n")));
    EXPECT_TRUE(
        d.contains(QStringLiteral("C 417.80 37.80 16.00 16.00 Check #008000 src=Flag/Rows#1\n")));

    // The bars are the modules times ModuleWidth (1.5), above the text.
    for (const Item &it : r.report->pages[0].items) {
        if (it.kind != ItemKind::Bars)
            continue;
        EXPECT_EQ(it.bars.front().x, 0);
        EXPECT_EQ(it.bars.back().x + it.bars.back().w, 95 * 150);
        ASSERT_EQ(it.lines.size(), 1u);
        EXPECT_GT(it.lines[0].baseline, it.bars.front().h);
        EXPECT_LE(it.lines[0].baseline, it.h);
    }
}

TEST(ObjectItems, UncheckedBoxesShowTheirCrossWhenAsked)
{
    const PrepareResult r = prepareObjects(4, objectsLayout(QStringLiteral("Cross")));
    const QString d = dump(*r.report);
    EXPECT_EQ(d.count(QStringLiteral(" Check #008000 ")), 2);
    EXPECT_EQ(d.count(QStringLiteral(" Cross #008000 ")), 2);
}

TEST(ObjectItems, SurviveThePageFile)
{
    ReportOptions small;
    small.maxMemory = 1;
    const PrepareResult stored = prepareObjects(20, objectsLayout(), small);
    ASSERT_TRUE(stored.report->pages.stored());
    EXPECT_EQ(dump(*stored.report), dump(*prepareObjects(20).report));
}

TEST(ObjectItems, PicturesFromAFieldAndUnreadablePictures)
{
    const QByteArray layout
        = "<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n"
          "    <MasterData Name=\"Rows\" Height=\"40\" DataSet=\"Pics\">\n"
          "      <Picture Name=\"Pic\" Width=\"40\" Height=\"40\" Stretched=\"false\" "
          "DataSet=\"Pics\" DataField=\"Blob\"/>\n"
          "    </MasterData>\n  </Page>\n</ReportLayout>\n";
    Report report(Layout::fromXml(layout));
    QImage bmp(5, 3, QImage::Format_RGB32);
    bmp.fill(Qt::blue);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    bmp.save(&b, "BMP");
    report.dataSets().add(
        reporttest::rows(QStringLiteral("Pics"), {QStringLiteral("Blob")},
                         {{b.data()}, {QByteArray("not an image")}, {Value()}, {b.data()}}));
    QStringList warnings;
    ReportEvents events;
    events.warning = [&](const QString &w) {
        warnings << w;
    };
    report.setEvents(events);
    const PrepareResult r = report.prepare();
    // Natural size (5 x 3 units), re-encoded as PNG, stored once.
    EXPECT_EQ(countOf(*r.report, ItemKind::Image), 2);
    ASSERT_EQ(r.report->images.size(), 1u);
    EXPECT_TRUE(r.report->images[0].startsWith("\x89PNG"));
    EXPECT_TRUE(dump(*r.report).contains(QStringLiteral("I 37.80 37.80 5.00 3.00 img0")));
    EXPECT_EQ(warnings, QStringList {QStringLiteral("Pic: the picture is not a readable image")});
}

TEST(ObjectExports, HtmlEmbedsPicturesAndDrawsShapesAndBarsAsSvg)
{
    const PrepareResult r = prepareObjects(2, objectsLayout(QStringLiteral("Cross")));
    const QString html = QString::fromUtf8(
        exporttest::exportBytes(*findExportFormat(QStringLiteral("html"))->factory(), *r.report));
    // The picture is stored once and shown twice.
    EXPECT_EQ(html.count(QStringLiteral("href=\"data:image/png;base64,")), 1);
    EXPECT_EQ(html.count(QStringLiteral("<use href=\"#img0\"/>")), 2);
    EXPECT_FALSE(html.contains(QStringLiteral("http:")) || html.contains(QStringLiteral("https:")));
    EXPECT_EQ(html.count(QStringLiteral("<ellipse ")), 2);
    EXPECT_EQ(html.count(QStringLiteral("fill=\"#000000\"/>")), 2 * 30); // the bars
    EXPECT_EQ(html.count(QStringLiteral(">4006381333900</text>")), 1);
    EXPECT_EQ(html.count(QStringLiteral("<polyline ")), 1); // the check
    EXPECT_EQ(html.count(QStringLiteral("<path d=\"M")), 1); // the cross
}

TEST(ObjectExports, TextShowsTheBarcodeTextAndTheCheckMark)
{
    const PrepareResult r = prepareObjects(1);
    const QStringList rows = TextExporter(TextExporter::Settings {}).pageRows(*r.report, 0);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.join(u'\n').contains(QStringLiteral("4006381333900")))
        << qPrintable(rows.join(u'\n'));
    // The box's centre, 10 mm margin included, is at 425.8 units: column 44.
    const auto hasMark = [](const QString &row) {
        return row.size() > 44 && row[44] == u'X';
    };
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), hasMark)) << qPrintable(rows.join(u'\n'));
}

TEST(ObjectExports, PdfEmbedsARepeatedPictureOnceAndShowsTheBarcodeText)
{
    const PrepareResult r = prepareObjects(20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("objects.pdf"));
    findExportFormat(QStringLiteral("pdf"))->factory()->writeFile(*r.report, path);
    const QString images
        = exporttest::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Header lines, then one line per image drawn; the object numbers show what is embedded.
    QSet<QString> objects;
    int drawn = 0;
    for (const QString &line : images.split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() > 11) {
            ++drawn;
            objects.insert(f[10]);
        }
    }
    EXPECT_EQ(drawn, 20) << qPrintable(images);
    EXPECT_EQ(objects.size(), 1) << qPrintable(images);
    EXPECT_TRUE(exporttest::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
                    .contains(QStringLiteral("4006381333900")));
}

TEST(ObjectItems, ABarcodeTurnedAQuarterRunsAlongTheBoxHeight)
{
    const QByteArray layout
        = "<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n"
          "    <ReportTitle Name=\"Title\" Height=\"200\">\n"
          "      <Barcode Name=\"Code\" Width=\"70\" Height=\"200\" Symbology=\"EAN8\" "
          "Rotation=\"90\"><Text>9638507</Text></Barcode>\n"
          "    </ReportTitle>\n  </Page>\n</ReportLayout>\n";
    Report report(Layout::fromXml(layout));
    const PrepareResult r = report.prepare();
    const Item *bars = nullptr;
    for (const Item &it : r.report->pages[0].items)
        if (it.kind == ItemKind::Bars)
            bars = &it;
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->rotation, 90);
    EXPECT_EQ(bars->bars.back().x + bars->bars.back().w, 67 * 150); // 67 modules along 200
    ASSERT_EQ(bars->lines.size(), 1u);
    EXPECT_LT(bars->bars.front().h, 70 * 100); // the text takes the rest of the 70 across
    EXPECT_LE(bars->lines[0].baseline, 70 * 100);
}

TEST(ObjectItems, AnUnstretchedPictureIsCutToItsBox)
{
    // 8 x 4 pixels at their natural size in a 5 x 3 box: its top left 5 x 3 pixels.
    const QByteArray layout
        = "<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n"
          "    <ReportTitle Name=\"Title\" Height=\"20\">\n"
          "      <Picture Name=\"Pic\" Left=\"10\" Width=\"5\" Height=\"3\" Stretched=\"false\">"
          "<Data>"
        + pngBase64(Qt::red)
        + "</Data></Picture>\n"
          "    </ReportTitle>\n  </Page>\n</ReportLayout>\n";
    Report report(Layout::fromXml(layout));
    const PrepareResult r = report.prepare();
    EXPECT_TRUE(dump(*r.report).contains(QStringLiteral("I 47.80 37.80 5.00 3.00 img0")))
        << qPrintable(dump(*r.report));
    ASSERT_EQ(r.report->images.size(), 1u);
    const QImage stored = QImage::fromData(r.report->images[0]);
    EXPECT_EQ(stored.size(), QSize(5, 3));
}
