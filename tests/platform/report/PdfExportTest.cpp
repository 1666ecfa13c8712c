// PDF output checked with the poppler and qpdf tools: text present, file valid, pages selected.

#include <QBuffer>
#include <QFile>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

#include "Printers.h"
#include "platform/report/Fonts.h"
#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"
#include "platform/report/export/PdfFinisher.h"
#include "support/TestSupport.h"

using namespace rpt;

namespace {

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

std::shared_ptr<const PreparedReport> listReport(int rows, ReportOptions options = {})
{
    QFile f(testsupport::sourcePath(QStringLiteral("tests/platform/report/fixtures/list.xml")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    Report report(Layout::fromXml(f.readAll()), options);
    auto ds = std::make_shared<UserDataSet>(
        QStringLiteral("Ventas"), QStringList {QStringLiteral("Cliente"), QStringLiteral("Total")});
    auto pos = std::make_shared<int>(0);
    ds->onFirst = [pos] {
        *pos = 0;
    };
    ds->onNext = [pos] {
        ++*pos;
    };
    ds->onEof = [pos, rows] {
        return *pos >= rows;
    };
    ds->onValue = [pos](const QString &field) -> Value {
        return field == u"Cliente" ? Value(QString::fromUtf8("Cliente Núñez %1").arg(*pos + 1))
                                   : Value(1000.5 * (*pos + 1));
    };
    report.dataSets().add(ds);
    return report.prepare().report;
}

// Qt stamps the creation time into the file; everything else must be byte for byte the same.
QByteArray withoutCreationDate(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[0-9Z+'-]*\\)"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

QByteArray pdfBytes(const PreparedReport &report)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PdfExporter().write(report, out);
    return withoutCreationDate(out.data());
}

// One page with one text item per string, a line each, 20 units apart.
PreparedReport textTable(const QStringList &texts, const TextStyle &style)
{
    PreparedReport report;
    report.textStyles.push_back(style);
    PreparedPage page;
    page.paperWidthMm = 210;
    page.paperHeightMm = 297;
    for (int i = 0; i < texts.size(); ++i) {
        Item it;
        it.kind = ItemKind::Text;
        it.x = toStored(40);
        it.y = toStored(40 + 20 * i);
        it.w = toStored(600);
        it.h = toStored(20);
        it.style = 0;
        it.clipped = i % 2 == 0; // both drawing paths: with and without a clip
        TextLine line;
        line.x = toStored(2);
        line.baseline = toStored(15);
        line.text = texts[i];
        it.lines.push_back(line);
        page.items.push_back(std::move(it));
    }
    report.pages.push_back(std::move(page));
    return report;
}

} // namespace

TEST(PdfExport, SixteenThreadsGiveTheBytesOfOne)
{
    // The renderer's shaping caches are per thread: threads that start empty, and threads whose
    // caches already hold the lines, must all write what one thread writes.
    const auto report = listReport(40);
    const QByteArray single = pdfBytes(*report);
    ASSERT_FALSE(single.isEmpty());
    std::vector<QByteArray> results(16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            results[size_t(t)] = pdfBytes(*report);
            if (t % 2)
                results[size_t(t)] = pdfBytes(*report);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < 16; ++t)
        EXPECT_TRUE(results[size_t(t)] == single) << "thread " << t;
}

TEST(PdfExport, GlyphRunsExtractLikeDrawnText)
{
    // Each string drawn by the renderer, and the same strings drawn with QPainter::drawText as
    // the renderer once did: pdftotext must read the same text in the same order from both.
    const QStringList texts {
        QStringLiteral("Factura 2026/001 AVATAR Toyota WAVE"),
        QString::fromUtf8("Ventas de São Paulo: ÁÉÍÓÚ ñÑ çÇ ü"),
        QString::fromUtf8("Importe: 1.234,56 € (IVA 21 %)"),
        QString::fromUtf8("office ﬁnal fluffy"),
        QString::fromUtf8("Clave 𝄞 fuera del plano básico"),
        QString::fromUtf8("Café ñ combinado"),
        QString::fromUtf8("مرحبا بالعالم 123"),
        QString::fromUtf8("שלום עולם"),
        QString::fromUtf8("Mixto: total שלום 42 fin"),
        QString(),
    };
    TextStyle style;
    style.requestedFamily = style.family = QStringLiteral("Liberation Sans");
    style.pointSize = 10;
    const PreparedReport report = textTable(texts, style);

    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    EXPECT_EQ(PdfExporter().writeFile(report, ours), 1);

    const QString reference = dir.filePath(QStringLiteral("reference.pdf"));
    {
        QPdfWriter writer(reference);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        painter.scale(writer.width() / mmToUnits(210), writer.height() / mmToUnits(297));
        painter.setFont(makeFont(style, style.pointSize * 96.0 / writer.logicalDpiY()));
        for (int i = 0; i < texts.size(); ++i)
            painter.drawText(QPointF(42, 55 + 20 * i), texts[i]);
    }

    for (const QStringList &mode : {QStringList {}, QStringList {QStringLiteral("-layout")}}) {
        const QString got = run(QStringLiteral("pdftotext"), mode + QStringList {ours, "-"});
        const QString want = run(QStringLiteral("pdftotext"), mode + QStringList {reference, "-"});
        EXPECT_EQ(got.toStdString(), want.toStdString());
        if (mode.isEmpty()) {
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(got.contains(texts[i])) << texts[i].toStdString();
        }
    }
    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), ours}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    for (const QString &line : run(QStringLiteral("pdffonts"), {ours}).split(u'\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
        }
    }
}

TEST(LineShaper, PlainTextTakesGlyphRunsAndComplexTextDrawText)
{
    TextStyle style;
    style.requestedFamily = style.family = QStringLiteral("Liberation Sans");
    QImage device(10, 10, QImage::Format_ARGB32);
    LineShaper &shaper = LineShaper::forThread();
    shaper.setStyle(style, style.pointSize, &device);
    struct Case
    {
        const char *text;
        bool glyphRuns;
    };
    for (const Case &c : {Case {"Cliente Núñez 14 €", true}, Case {"", true},
                          Case {"Clave 𝄞", false}, Case {"Cafe\u0301", false},
                          Case {"שלום", false}, Case {"مرحبا", false}}) {
        const QString text = QString::fromUtf8(c.text);
        const QList<QGlyphRun> *runs = shaper.glyphRuns(text);
        EXPECT_EQ(runs != nullptr, c.glyphRuns) << c.text;
        // Asked again, the same answer comes from the cache.
        EXPECT_EQ(shaper.glyphRuns(text), runs) << c.text;
        if (runs) {
            qsizetype glyphs = 0;
            for (const QGlyphRun &run : *runs)
                glyphs += run.glyphIndexes().size();
            EXPECT_EQ(glyphs, text.size()) << c.text;
        }
    }
}

TEST(PdfExport, TextIsPresentInOrderAndTheFileIsValid)
{
    const auto report = listReport(14);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    EXPECT_EQ(PdfExporter().writeFile(*report, pdf), 3);

    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();

    const QString text
        = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QString::fromUtf8("Ventas de São Paulo"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Cliente Núñez 14")));
    EXPECT_TRUE(text.contains(QStringLiteral("14.007,00")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Página 3 de 3")));
    EXPECT_LT(text.indexOf(QString::fromUtf8("Cliente Núñez 6")),
              text.indexOf(QString::fromUtf8("Página 1 de 3")));

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3"))));
    // Qt writes custom page sizes in whole points: 100 x 60 mm.
    EXPECT_TRUE(info.contains(QStringLiteral("283 x 170 pts"))) << info.toStdString();

    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationMono"))) << fonts.toStdString();
    for (const QString &line : fonts.split(u'\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QStringLiteral(" yes ")))
                << "not embedded: " << line.toStdString();
        }
    }
}

TEST(PdfExport, PageSelectionAndZeroPages)
{
    const auto report = listReport(14);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sel.pdf"));
    EXPECT_EQ(PdfExporter().writeFile(*report, pdf, QStringLiteral("3,9,2-2")), 2);
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_FALSE(text.contains(QString::fromUtf8("Página 1 de 3")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Página 2 de 3")));

    const auto empty = listReport(0);
    ASSERT_TRUE(empty->pages.empty());
    const QString blank = dir.filePath(QStringLiteral("blank.pdf"));
    EXPECT_EQ(PdfExporter().writeFile(*empty, blank), 1);
    const QString info = run(QStringLiteral("pdfinfo"), {blank});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1"))))
        << info.toStdString();
}

TEST(PdfExport, PageSelectionParsing)
{
    const struct
    {
        const char *text;
        std::vector<int> pages;
    } cases[] = {
        {"", {0, 1, 2, 3, 4}}, {"1,3,5-12", {0, 2, 4}}, {"0,7", {}}, {"2-3,3", {1, 2}},
        {"x,2", {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePageSelection(QString::fromUtf8(c.text), 5), c.pages);
    }
}

TEST(PdfExport, FailedWriteLeavesNoFile)
{
    const auto report = listReport(1);
    EXPECT_THROW(PdfExporter().writeFile(*report, QStringLiteral("/nonexistent-dir/x.pdf")),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-dir/x.pdf")));
}

TEST(PdfFinisher, RunsOnlyWhenSomethingIsSet)
{
    PdfFinisher::Settings s;
    EXPECT_FALSE(s.needed());
    s.allowCopy = false;
    EXPECT_TRUE(s.encrypted());
    EXPECT_TRUE(s.needed());
    PdfFinisher::Settings viewer;
    viewer.centerWindow = true;
    EXPECT_TRUE(viewer.needed());
    EXPECT_FALSE(viewer.encrypted());

    // Untouched settings leave Qt's own producer in place.
    const auto report = listReport(1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plain.pdf"));
    PdfExporter().writeFile(*report, pdf);
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {pdf})
                    .contains(QRegularExpression(QStringLiteral("Producer:\\s+Qt"))));
}

TEST(PdfFinisher, DocumentInformationOutlineAndViewer)
{
    auto prepared = std::make_shared<PreparedReport>(*listReport(14));
    prepared->outline = {
        {QStringLiteral("Clientes"), 0, 0, 0},
        {QString::fromUtf8("Página dos"), 1, 3000, 1},
        {QStringLiteral("Resumen"), 2, 0, 0},
    };
    PdfExporter::Settings s;
    s.outline = true;
    s.document.author = QString::fromUtf8("Núñez SA");
    s.document.subject = QStringLiteral("Ventas");
    s.document.keywords = QStringLiteral("ventas, 2026");
    s.document.producer = QStringLiteral("Ostrivo");
    s.document.hideToolbar = true;
    s.document.fitWindow = true;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("finished.pdf"));
    EXPECT_EQ(PdfExporter(s).writeFile(*prepared, pdf, QStringLiteral("1,3")), 2);

    int code = -1;
    EXPECT_EQ((run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code), code), 0);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const char *line :
         {"Author:\\s+Núñez SA", "Subject:\\s+Ventas", "Keywords:\\s+ventas, 2026",
          "Producer:\\s+Ostrivo", "Pages:\\s+2", "Title:\\s+Lista"})
        EXPECT_TRUE(info.contains(QRegularExpression(QString::fromUtf8(line))))
            << line << "\n"
            << info.toStdString();
    // Page 2 was not written: its bookmark goes, the others point at pages 1 and 2.
    const QString json
        = run(QStringLiteral("qpdf"),
              {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), pdf});
    EXPECT_TRUE(json.contains(QStringLiteral("\"title\": \"Clientes\""))) << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("\"title\": \"Resumen\"")));
    EXPECT_FALSE(json.contains(QStringLiteral("dos")));
    const QString catalog
        = run(QStringLiteral("qpdf"),
              {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf,
               QStringLiteral("-")});
    EXPECT_TRUE(catalog.contains(QStringLiteral("/HideToolbar true")));
    EXPECT_TRUE(catalog.contains(QStringLiteral("/FitWindow true")));
    EXPECT_TRUE(catalog.contains(QStringLiteral("/PageMode /UseOutlines")));

    // Text and fonts come through finishing unchanged.
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QString::fromUtf8("Página 3 de 3")));
    EXPECT_TRUE(run(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("LiberationSans")));
}

TEST(PdfFinisher, Aes256WithPermissions)
{
    const auto report = listReport(2);
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        const char *user;
        const char *owner;
        bool allowPrint;
        const char *openWith; // nullptr: opens without a password
    } cases[] = {
        {"user password, owner taken from it", "abrir", "", false, "abrir"},
        {"owner password only", "", "propietario", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PdfExporter::Settings s;
        s.document.userPassword = QString::fromUtf8(c.user);
        s.document.ownerPassword = QString::fromUtf8(c.owner);
        s.document.allowPrint = c.allowPrint;
        s.document.allowCopy = false;
        const QString pdf
            = dir.filePath(QString::fromUtf8(c.name).left(5) + QStringLiteral(".pdf"));
        PdfExporter(s).writeFile(*report, pdf);

        int code = -1;
        run(QStringLiteral("pdfinfo"), {pdf}, &code);
        EXPECT_EQ(code == 0, c.openWith == nullptr);
        const QStringList pw = c.openWith
            ? QStringList {QStringLiteral("-upw"), QString::fromUtf8(c.openWith)}
            : QStringList {};
        const QString info = run(QStringLiteral("pdfinfo"), pw + QStringList {pdf}, &code);
        EXPECT_EQ(code, 0) << info.toStdString();
        EXPECT_TRUE(
            info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+yes .*AES-256"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("copy:no")));
        EXPECT_TRUE(
            info.contains(c.allowPrint ? QStringLiteral("print:yes") : QStringLiteral("print:no")));
        const QString enc = run(
            QStringLiteral("qpdf"),
            {QStringLiteral("--show-encryption"),
             QStringLiteral("--password=") + QString::fromUtf8(c.openWith ? c.openWith : ""), pdf});
        EXPECT_TRUE(enc.contains(QStringLiteral("R = 6"))) << enc.toStdString();
        EXPECT_TRUE(enc.contains(QStringLiteral("AESv3")));
        const QString text
            = run(QStringLiteral("pdftotext"), pw + QStringList {pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QString::fromUtf8("Cliente Núñez 2")));
    }
}
