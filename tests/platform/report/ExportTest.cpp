// The export formats: the registry, page selection, CSV and HTML content, zero-page reports.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "Printers.h"
#include "platform/report/PdfExport.h"
#include "platform/report/export/CsvExport.h"
#include "platform/report/export/HtmlExport.h"

using namespace rpt;
using namespace exporttest;

namespace {

QByteArray exportBytes(const Exporter &e, const PreparedReport &r, const PageSelection &pages = {},
                       int *count = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int n = e.write(r, buffer, pages);
    if (count)
        *count = n;
    return buffer.data();
}

} // namespace

TEST(ExportFormats, EachIdOnceAndEveryExportGetsItsOwnInstance)
{
    QStringList ids;
    for (const ExportFormat &f : exportFormats()) {
        EXPECT_FALSE(ids.contains(f.id)) << f.id.toStdString();
        ids << f.id;
        EXPECT_FALSE(f.description.isEmpty());
        EXPECT_FALSE(f.extension.isEmpty());
        const auto a = f.factory(), b = f.factory();
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get());
    }
    for (const char *id : {"pdf", "html", "csv"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
    ASSERT_NE(findExportFormat(QStringLiteral("HTML")), nullptr);
    EXPECT_EQ(findExportFormat(QStringLiteral("HTML"))->id, QStringLiteral("html"));
    EXPECT_EQ(findExportFormat(QStringLiteral("docx")), nullptr);
}

TEST(ExportFormats, CurrentPageSelection)
{
    EXPECT_EQ(PageSelection::currentPage(2).resolve(3), std::vector<int> {1});
    EXPECT_TRUE(PageSelection::currentPage(4).resolve(3).empty());
    EXPECT_TRUE(PageSelection::currentPage(0).resolve(3).empty());
    EXPECT_EQ(PageSelection(QStringLiteral("1,3,5-12")).resolve(6), (std::vector<int> {0, 2, 4, 5}));
}

TEST(CsvExport, TableOfBandInstancesWithQuotingAndCleaning)
{
    // 14 rows fill three pages: the page header and footer repeat on each, the data header is
    // reprinted on pages 2 and 3.
    QStringList clients = numberedClients(14);
    clients[0] = QStringLiteral("Semi;colon");
    clients[1] = QStringLiteral("Say \"hi\"");
    clients[2] = QStringLiteral("Two\r\nlines");
    clients[3] = QString::fromUtf8("Ctl\x01\x07" "a\tb\x7F" "c");
    const auto report = listReport(clients);
    ASSERT_EQ(report->pages.size(), 3u);

    int count = 0;
    const QByteArray bytes = exportBytes(CsvExporter(), *report, {}, &count);
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    QStringList expected {
        QString::fromUtf8("Ventas de São Paulo"),
        QStringLiteral("Listado (cont.)"),
        QStringLiteral("\"Semi;colon\";1.000,50;1"),
        QStringLiteral("\"Say \"\"hi\"\"\";2.001,00;2"),
        QStringLiteral("\"Two\r\nlines\";3.001,50;3"),
        QStringLiteral("Ctlabc;4.002,00;4"),
    };
    for (int i = 5; i <= 14; ++i)
        expected << QString::fromUtf8("Cliente Núñez %1;%2;%1")
                        .arg(i)
                        .arg(QString::number(i * 1000.5, 'f', 2)
                                 .replace(u'.', u',')
                                 .replace(QRegularExpression(QStringLiteral("^(\\d+)(\\d{3}),")),
                                          QStringLiteral("\\1.\\2,")));
    expected << QStringLiteral("Fin del listado");
    EXPECT_EQ(csv, expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_FALSE(csv.contains(QStringLiteral("Cliente;Total"))); // page header
    EXPECT_FALSE(csv.contains(QString::fromUtf8("Página"))); // page footer
    EXPECT_EQ(csv.count(QStringLiteral("Listado (cont.)")), 1);
}

TEST(CsvExport, SettingsAndSelection)
{
    const auto report = listReport({QString::fromUtf8("Núñez"), QStringLiteral("B")});
    const struct
    {
        const char *name;
        CsvExporter::Settings settings;
        QByteArray expected;
    } cases[] = {
        {"data only, no BOM",
         {QStringLiteral(";"), true, false, CsvExporter::Encoding::Utf8},
         "N\xC3\xBA\xC3\xB1" "ez;1.000,50;1\r\nB;2.001,00;2\r\n"},
        {"forced quotes, Windows-1252",
         {QStringLiteral(";"), true, true, CsvExporter::Encoding::Windows1252},
         "\"N\xFA\xF1" "ez\";\"1.000,50\";\"1\"\r\n\"B\";\"2.001,00\";\"2\"\r\n"},
        {"another separator quotes the value holding it",
         {QStringLiteral(","), true, false, CsvExporter::Encoding::Utf8},
         "N\xC3\xBA\xC3\xB1" "ez,\"1.000,50\",1\r\nB,\"2.001,00\",2\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportBytes(CsvExporter(c.settings), *report), c.expected);
    }
    // Page 2 of a one-page report selects nothing: an empty file.
    int count = -1;
    EXPECT_EQ(exportBytes(CsvExporter(), *report, QStringLiteral("2"), &count), QByteArray());
    EXPECT_EQ(count, 0);
}

TEST(CsvExport, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    const auto report = listReport({QStringLiteral("A")});
    EXPECT_THROW(CsvExporter().writeFile(*report, QStringLiteral("/nonexistent-dir/x.csv")),
                 ExportError);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-dir/x.csv")));

    // An exporter that fails half-way: the file that was there stays as it was.
    struct Failing : Exporter
    {
        int write(const PreparedReport &, QIODevice &out, const PageSelection &) const override
        {
            writeAll(out, "partial");
            throw ExportError(QStringLiteral("broken"));
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_THROW(Failing().writeFile(*report, path), ExportError);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(HtmlExport, OneSelfContainedFileWithEveryTextPositioned)
{
    const auto report = listReport(numberedClients(14));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.html"));
    EXPECT_EQ(HtmlExporter().writeFile(*report, path, QStringLiteral("1,3")), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(),
              1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());

    // Nothing is fetched: no URL of any scheme, no protocol-relative reference.
    for (const char *bad : {"http:", "https:", "file:", "//", "url(", "@import", "<link", "<script"})
        EXPECT_FALSE(html.contains(QString::fromLatin1(bad), Qt::CaseInsensitive)) << bad;

    size_t texts = 0;
    for (int p : {0, 2}) {
        for (const Item &it : report->pages[size_t(p)].items)
            texts += it.kind == ItemKind::Text;
    }
    EXPECT_EQ(size_t(html.count(QStringLiteral("<div class=\"t s"))), texts);
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"p\"")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"page3\"")));
    EXPECT_FALSE(html.contains(QStringLiteral("id=\"page2\"")));
    EXPECT_TRUE(html.contains(QString::fromUtf8(">Página 3 de 3<")));
    EXPECT_TRUE(html.contains(QStringLiteral("break-after:page")));
    // 100 x 60 mm in CSS px, fonts as classes with fallbacks, frames and lines as SVG.
    EXPECT_TRUE(html.contains(QStringLiteral("width:377.95px;height:226.77px")));
    EXPECT_TRUE(html.contains(
        QStringLiteral(".s2{font-family:\"Liberation Mono\",\"Courier New\",monospace;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<svg class=\"g\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("background:#eeeeee")));
}

TEST(HtmlExport, TextIsEscapedAndDeterministic)
{
    const auto report = listReport({QStringLiteral("<b>&\"x\"</b>")});
    const QByteArray a = exportBytes(HtmlExporter(), *report);
    EXPECT_TRUE(a.contains("&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;"));
    EXPECT_FALSE(a.contains("<b>"));
    EXPECT_EQ(exportBytes(HtmlExporter(), *report), a);
}
