// The direct PDF writer against the poppler and qpdf tools, and against what QPdfWriter draws for
// the same display list.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "Printers.h"
#include "platform/report/PdfExport.h"
#include "platform/report/pdf/PdfDocumentWriter.h"

using namespace rpt;

namespace {

using exporttest::run;

TextStyle sans(int bits = 0, double size = 10)
{
    TextStyle s;
    s.requestedFamily = s.family = QStringLiteral("Liberation Sans");
    s.pointSize = size;
    s.style = bits;
    return s;
}

Item textItem(double x, double y, double w, const QString &text, int style,
              HAlign align = HAlign::Left)
{
    Item it;
    it.kind = ItemKind::Text;
    it.x = toStored(x);
    it.y = toStored(y);
    it.w = toStored(w);
    it.h = toStored(20);
    it.style = style;
    it.clipped = false;
    TextLine l;
    // Right-aligned lines end 2 units in from the box's right edge, as the build places them:
    // a rough width is enough, the test compares both writers on the same list.
    l.x = toStored(align == HAlign::Right ? w - 2 - 6.2 * text.size() : 2);
    l.baseline = toStored(15);
    l.text = text;
    it.lines.push_back(l);
    return it;
}

// A page with every kind of item the direct writer draws.
PreparedReport everyKind()
{
    PreparedReport r;
    r.title = QString::fromUtf8("Señales");
    r.textStyles = {sans(), sans(fontstyle::Bold, 12),
                    sans(fontstyle::Italic | fontstyle::Underline), sans(fontstyle::StrikeOut)};
    r.textStyles.push_back(sans());
    r.textStyles.back().family = QStringLiteral("Liberation Mono");
    r.textStyles.back().color = QColor(200, 0, 0);
    r.pens = {{100, QColor(Qt::black), FrameStyle::Solid},
              {200, QColor(0, 0, 255), FrameStyle::Dash},
              {100, QColor(0, 128, 0), FrameStyle::DashDot}};
    PreparedPage p;
    p.items.push_back(
        textItem(40, 40, 600, QString::fromUtf8("Título de la sección: año 2026"), 1));
    p.items.push_back(
        textItem(40, 70, 600, QString::fromUtf8("Cliente Núñez: á é í ó ú ñ Ñ ü"), 0));
    p.items.push_back(
        textItem(40, 90, 600, QString::fromUtf8("Importe: 1.234,56 € (IVA 21 %)"), 2));
    p.items.push_back(textItem(40, 110, 600, QStringLiteral("Anulado AVATAR WAVE Toyota"), 3));
    p.items.push_back(textItem(40, 130, 600, QStringLiteral("Monoespaciado 0123456789"), 4));
    Item clipped = textItem(40, 150, 60, QStringLiteral("Recortado fuera de la caja"), 0);
    clipped.clipped = true;
    p.items.push_back(clipped);
    Item rotated = textItem(400, 150, 120, QStringLiteral("Girado"), 0);
    rotated.rotation = 90;
    p.items.push_back(rotated);

    Item line;
    line.kind = ItemKind::Line;
    line.x = toStored(40);
    line.y = toStored(300);
    line.w = toStored(600);
    line.pen = 1;
    p.items.push_back(line);
    Item frame;
    frame.kind = ItemKind::Rect;
    frame.x = toStored(40);
    frame.y = toStored(320);
    frame.w = toStored(200);
    frame.h = toStored(40);
    frame.fill = QColor(230, 230, 230);
    frame.frameLines = framelines::Left | framelines::Top | framelines::Right | framelines::Bottom;
    frame.pen = 2;
    p.items.push_back(frame);
    for (ShapeKind k : {ShapeKind::Rectangle, ShapeKind::RoundRect, ShapeKind::Ellipse,
                        ShapeKind::Triangle, ShapeKind::Diamond}) {
        Item s;
        s.kind = ItemKind::Shape;
        s.shape = k;
        s.x = toStored(40 + 70 * int(k));
        s.y = toStored(380);
        s.w = toStored(60);
        s.h = toStored(40);
        s.curve = toStored(8);
        s.pen = 0;
        s.fill = int(k) % 2 ? QColor(255, 200, 0) : QColor();
        p.items.push_back(s);
    }
    Item bars;
    bars.kind = ItemKind::Bars;
    bars.x = toStored(40);
    bars.y = toStored(440);
    bars.w = toStored(120);
    bars.h = toStored(50);
    for (int i = 0; i < 20; ++i)
        bars.bars.push_back({toStored(4 + 5 * i), 0, toStored(i % 3 + 1), toStored(34)});
    bars.style = 0;
    TextLine code;
    code.x = toStored(20);
    code.baseline = toStored(48);
    code.text = QStringLiteral("1234567");
    bars.lines.push_back(code);
    p.items.push_back(bars);
    for (CheckStyle c : {CheckStyle::Cross, CheckStyle::Check}) {
        Item m;
        m.kind = ItemKind::CheckMark;
        m.mark = c;
        m.x = toStored(200 + 40 * int(c));
        m.y = toStored(440);
        m.w = m.h = toStored(30);
        p.items.push_back(m);
    }
    r.pages.push_back(p);
    PreparedPage landscape;
    landscape.paperWidthMm = 297;
    landscape.paperHeightMm = 210;
    landscape.items.push_back(textItem(40, 40, 600, QStringLiteral("Segunda hoja"), 0));
    r.pages.push_back(landscape);
    return r;
}

QByteArray directBytes(const PreparedReport &r, int threads)
{
    PdfExporter::Settings s;
    s.threads = threads;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PdfExporter(s).write(r, out);
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[0-9Z+'-]*\\)"));
    return QString::fromLatin1(out.data()).remove(date).toLatin1();
}

QImage firstPage(const QString &pdf)
{
    QTemporaryDir dir;
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
         dir.filePath(QStringLiteral("p"))});
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("p*.png")});
    EXPECT_EQ(files.size(), 1);
    return QImage(dir.filePath(files.value(0))).convertToFormat(QImage::Format_Grayscale8);
}

// The box around the pixels darker than threshold inside region; null when there are none.
QRect inkBox(const QImage &img, const QRect &region, int threshold = 128)
{
    QRect box;
    const QRect r = region.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar *row = img.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            if (row[x] < threshold)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Edges within a pixel (at 96 dpi a unit is about a pixel).
void expectNear(const QRect &got, const QRect &want)
{
    EXPECT_EQ(got.isNull(), want.isNull());
    if (got.isNull() || want.isNull())
        return;
    EXPECT_NEAR(got.left(), want.left(), 1);
    EXPECT_NEAR(got.right(), want.right(), 1);
    EXPECT_NEAR(got.top(), want.top(), 1);
    EXPECT_NEAR(got.bottom(), want.bottom(), 1);
}

} // namespace

TEST(PdfDocumentWriter, EveryItemKindMakesAValidFileWithEmbeddedSubsetsAndText)
{
    const PreparedReport r = everyKind();
    const pdf::DocumentWriter writer(r, {r.title, QStringLiteral("pruebas")});
    ASSERT_TRUE(writer.canWrite({0, 1}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("every.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(writer.write(f, {0, 1}), 2);
    }
    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();

    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char *want : {"Título de la sección: año 2026", "Cliente Núñez: á é í ó ú ñ Ñ ü",
                             "Importe: 1.234,56 € (IVA 21 %)", "Anulado AVATAR WAVE Toyota",
                             "Monoespaciado 0123456789", "1234567", "Segunda hoja"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();

    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    // Regular, bold, italic and mono faces, each once however many styles use it.
    EXPECT_EQ(rows.size(), 4) << fonts.toStdString();
    for (const QString &row : rows) {
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+Liberation"))))
            << row.toStdString();
        EXPECT_TRUE(row.contains(
            QRegularExpression(QStringLiteral("CID TrueType\\s+Identity-H\\s+yes yes yes"))))
            << row.toStdString();
    }

    const QString info = run(QStringLiteral("pdfinfo"),
                             {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                              QStringLiteral("2"), pdf});
    EXPECT_TRUE(info.contains(QString::fromUtf8("Title:           Señales"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Creator:         pruebas")));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +1 size: +595 x 842 pts"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +2 size: +842 x 595 pts"))));
}

TEST(PdfDocumentWriter, TheBytesDoNotDependOnTheThreadCount)
{
    PreparedReport r;
    r.created = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC); // the document's date
    r.textStyles = {sans(), sans(fontstyle::Bold)};
    for (int page = 0; page < 40; ++page) {
        PreparedPage p;
        for (int row = 0; row < 30; ++row) {
            // Pages share most glyphs, and each brings a few of its own.
            const QString text = QString::fromUtf8("Fila %1 de la página %2 %3")
                                     .arg(row)
                                     .arg(page)
                                     .arg(QChar(u'A' + (page + row) % 26));
            p.items.push_back(textItem(40, 40 + 20 * row, 600, text, row % 2));
        }
        r.pages.push_back(p);
    }
    const QByteArray one = directBytes(r, 1);
    ASSERT_TRUE(one.startsWith("%PDF-1.4"));
    for (int threads : {2, 3, 4, 7})
        EXPECT_TRUE(directBytes(r, threads) == one) << threads << " threads";
}

TEST(PdfDocumentWriter, GlyphsStandWhereQtDrawsThem)
{
    // The same lines through both writers, rendered at 96 dpi: each line's ink must start and
    // end within a pixel of Qt's (sizes rounded as Qt rounds them, kerning as Qt shapes).
    PreparedReport r;
    r.textStyles = {sans(), sans(fontstyle::Bold, 12), sans(0, 8), sans(fontstyle::Italic, 14)};
    const QStringList texts {
        QString::fromUtf8("Cliente Núñez S.A. — Córdoba"),
        QStringLiteral("AVATAR WAVE Toyota LTA"),
        QStringLiteral("1.234.567,89"),
        QString::fromUtf8("Página 12 de 183"),
    };
    PreparedPage p;
    int row = 0;
    for (int style = 0; style < 4; ++style) {
        for (const QString &t : texts) {
            const HAlign align = row % 2 ? HAlign::Right : HAlign::Left;
            p.items.push_back(textItem(40, 40 + 30 * row, 600, t, style, align));
            ++row;
        }
    }
    r.pages.push_back(p);

    QTemporaryDir dir;
    const QString direct = dir.filePath(QStringLiteral("direct.pdf"));
    const QString qt = dir.filePath(QStringLiteral("qt.pdf"));
    PdfExporter().writeFile(r, direct);
    PdfExporter::Settings s;
    s.qtWriter = true;
    PdfExporter(s).writeFile(r, qt);
    EXPECT_NE(run(QStringLiteral("pdffonts"), {direct}), run(QStringLiteral("pdffonts"), {qt}))
        << "both files came from the same writer";

    const QImage got = firstPage(direct);
    const QImage want = firstPage(qt);
    for (int i = 0; i < row; ++i) {
        SCOPED_TRACE(i);
        const QRect line(0, 40 + 30 * i, got.width(), 25);
        EXPECT_FALSE(inkBox(want, line).isNull());
        expectNear(inkBox(got, line), inkBox(want, line));
    }
}

TEST(PdfDocumentWriter, LeavesToQtWhatItCannotDrawExactly)
{
    const struct
    {
        const char *name;
        const char *text;
        bool direct;
    } cases[] = {
        {"Latin with accents and the euro", "Núñez 1.234,56 €", true},
        {"empty line", "", true},
        {"right to left", "שלום עולם", false},
        {"Arabic digits among Latin", "Total مرحبا 12", false},
        {"outside the basic plane", "Clave 𝄞", false},
        {"combining accent", "Cafe\u0301", false},
        {"a character the font lacks", "Zeichen \u2603 fehlt", false},
        {"a control character", "tab\there", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedReport r;
        r.textStyles = {sans()};
        PreparedPage p;
        p.items.push_back(textItem(40, 40, 600, QString::fromUtf8(c.text), 0));
        r.pages.push_back(p);
        EXPECT_EQ(pdf::DocumentWriter(r, {}).canWrite({0}), c.direct);
    }
    PreparedReport twoPages;
    twoPages.textStyles = {sans()};
    for (const char *text : {"Núñez", "שלום"}) {
        PreparedPage p;
        p.items.push_back(textItem(40, 40, 600, QString::fromUtf8(text), 0));
        twoPages.pages.push_back(p);
    }
    // Pages not selected do not count.
    EXPECT_TRUE(pdf::DocumentWriter(twoPages, {}).canWrite({0}));
    EXPECT_FALSE(pdf::DocumentWriter(twoPages, {}).canWrite({0, 1}));

    // Translucent colours are blended by Qt; opaque and fully transparent ones are drawn here.
    for (int alpha : {255, 0, 128}) {
        SCOPED_TRACE(alpha);
        const QColor color(10, 20, 30, alpha);
        PreparedReport r;
        r.textStyles = {sans()};
        r.textStyles[0].color = color;
        r.pens = {{100, color, FrameStyle::Solid}};
        for (ItemKind kind : {ItemKind::Text, ItemKind::Line, ItemKind::Rect}) {
            PreparedPage p;
            Item it = textItem(40, 40, 600, QStringLiteral("Texto"), 0);
            it.kind = kind;
            if (kind != ItemKind::Text)
                it.lines.clear();
            it.pen = kind == ItemKind::Line ? 0 : -1;
            it.fill = kind == ItemKind::Rect ? color : QColor();
            p.items.push_back(it);
            r.pages.push_back(p);
        }
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(pdf::DocumentWriter(r, {}).canWrite({page}), alpha != 128) << page;
    }
}

TEST(PdfDocumentWriter, PicturesAreEmbeddedOnceAndDrawnInTheirBoxes)
{
    auto encoded = [](QImage img, const char *format) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        img.save(&b, format);
        return b.data();
    };
    QImage opaque(40, 20, QImage::Format_RGB32);
    opaque.fill(QColor(200, 0, 0));
    QImage translucent(30, 30, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 0, 160, 128));
    QImage photo(64, 32, QImage::Format_RGB32);
    photo.fill(QColor(20, 90, 20));

    PreparedReport r;
    r.images = {encoded(opaque, "PNG"), encoded(translucent, "PNG"), encoded(photo, "JPEG"),
                QByteArray("not a picture")};
    PreparedPage p;
    const struct
    {
        int image;
        double x, y, w, h;
    } draws[] = {{0, 40, 40, 200, 60},
                 {0, 40, 300, 100, 30},
                 {1, 300, 40, 90, 90},
                 {2, 300, 200, 128, 64},
                 {3, 40, 500, 50, 50}};
    for (const auto &d : draws) {
        Item it;
        it.kind = ItemKind::Image;
        it.image = d.image;
        it.x = toStored(d.x);
        it.y = toStored(d.y);
        it.w = toStored(d.w);
        it.h = toStored(d.h);
        p.items.push_back(it);
    }
    r.pages.push_back(p);
    ASSERT_TRUE(pdf::DocumentWriter(r, {}).canWrite({0}));

    QTemporaryDir dir;
    const QString direct = dir.filePath(QStringLiteral("direct.pdf"));
    PdfExporter().writeFile(r, direct);
    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), direct}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();

    // page num type width height color comp bpc enc interp object ...
    QStringList rows;
    QHash<QString, QString> objectOf;
    for (const QString &line :
         run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), direct}).split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() > 11) {
            rows << f[2] + u' ' + f[3] + u'x' + f[4] + u' ' + f[5] + u' ' + f[8];
            objectOf.insert(f[3] + u'x' + f[4] + f[2], f[10]);
        }
    }
    EXPECT_EQ(rows,
              QStringList({QStringLiteral("image 40x20 rgb image"),
                           QStringLiteral("image 40x20 rgb image"),
                           QStringLiteral("image 30x30 rgb image"),
                           QStringLiteral("smask 30x30 gray image"),
                           QStringLiteral("image 64x32 rgb jpeg")}))
        << rows.join(u'\n').toStdString();
    EXPECT_EQ(objectOf.size(), 4) << "a picture drawn twice is embedded once";

    // Placement as QPdfWriter's, pixel for pixel at 96 dpi (the translucent picture included).
    PdfExporter::Settings s;
    s.qtWriter = true;
    const QString qt = dir.filePath(QStringLiteral("qt.pdf"));
    PdfExporter(s).writeFile(r, qt);
    const QImage got = firstPage(direct);
    const QImage want = firstPage(qt);
    for (const auto &d : draws) {
        SCOPED_TRACE(d.image);
        const QRect box = QRectF(d.x, d.y, d.w, d.h).toRect().adjusted(-5, -5, 5, 5);
        expectNear(inkBox(got, box, 200), inkBox(want, box, 200));
    }
}
