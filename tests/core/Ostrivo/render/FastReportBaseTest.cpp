// The headless runner's rules that need no database: names, quoting, the export set, bank files
// and the dot-matrix accent translation.

#include "core/Ostrivo/render/UBIFastReportBase.h"

#include "platform/report/Layout.h"
#include "platform/report/export/Exporter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>

using ostrivo::TFBIFastReportBase;
using ostrivo::TFSExports;

TEST(FastReportBase, QueryComponentNames)
{
    EXPECT_EQ(TFBIFastReportBase::NomeComponenteQuery(QStringLiteral("Vendas por mes")),
              QStringLiteral("ODS_Vendas_por_mes"));
    EXPECT_EQ(TFBIFastReportBase::NomeComponenteQuery(QStringLiteral("Año")), QString());
    EXPECT_EQ(TFBIFastReportBase::NomeComponenteQuery(QStringLiteral("a-b")), QString());
}

TEST(FastReportBase, QuotedTextsDoubleTheirQuotes)
{
    EXPECT_EQ(TFBIFastReportBase::Quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(TFBIFastReportBase::Quoted(QString()), QStringLiteral("''"));
}

// The report service runs reports on machines without a display: nothing of the runner's
// library may bring Qt Widgets along.
TEST(FastReportBase, TheRunnerDoesNotLinkQtWidgets)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Gui"));
    EXPECT_FALSE(mapped.contains("libQt6Widgets"));
}

TEST(FastReportBase, DotMatrixAccentTranslation)
{
    const struct
    {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"a|b", u"a\u00B3b"},
        {u"N\u00BA 5", u"N\u00F8 5"},
        {u"ÀÁÂÃÄ Æ àáâãä", u"AAAAA a aaaaa"},
        {u"Ç ç ÈÉÊË èéêë", u"C c EEEE eeee"},
        {u"ÌÍÎÏ ìíîï ÒÓÔÕÖ òóôõö", u"IIII iiii OOOOO ooooo"},
        {u"ÙÚÛÜ ùúûü", u"UUUU uuuu"},
        {u"Ñoño Å ý ø ÿ", u"Ñoño Å ý ø ÿ"},
    };
    for (const auto &c : cases) {
        QString line = QString::fromUtf16(c.in);
        SCOPED_TRACE(line.toStdString());
        TFBIFastReportBase::TraduzAcentos(line);
        EXPECT_EQ(line, QString::fromUtf16(c.out));
    }
}

TEST(FastReportBase, BankFilesLoseTheirLastLineAndBecomeReadOnly)
{
    const struct
    {
        QByteArray in;
        bool hasLines;
        QByteArray out;
    } cases[] = {
        {"linea 1\r\nlinea 2\r\n\f\r\n", true, "linea 1\r\nlinea 2\r\n"},
        {"a;b\r\nc;d\r\ne;f", true, "a;b\r\nc;d\r\n"},
        {"uno\nsolo\n", true, "uno\r\n"},
        {"\f\r\n", true, ""},
        {"Jos\xE9 N\xBA 1\r\nfin\r\n", true, "Jos\xE9 N\xBA 1\r\n"},
        {"", false, ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString path = dir.filePath(QStringLiteral("banco%1.txt").arg(++n));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.in);
        }
        EXPECT_EQ(TFBIFastReportBase::RemoveUltimaLinha(path), c.hasLines);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.out);
    }
    const QString path = dir.filePath(QStringLiteral("banco1.txt"));
    ASSERT_TRUE(TFBIFastReportBase::SetReadOnlyFile(path));
    EXPECT_FALSE(QFileInfo(path).permissions()
                 & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_FALSE(TFBIFastReportBase::SetReadOnlyFile(dir.filePath(QStringLiteral("none.txt"))));
    EXPECT_THROW(TFBIFastReportBase::RemoveUltimaLinha(dir.filePath(QStringLiteral("none.txt"))),
                 rpt::ExportError);
}

TEST(FastReportBase, EveryExportGetsItsOwnExporterFromOneSetOfSettings)
{
    const TFSExports *seen[2] = {};
    std::thread a([&] { seen[0] = &ostrivo::SingletonExports(); });
    std::thread b([&] { seen[1] = &ostrivo::SingletonExports(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    const TFSExports &exports = ostrivo::SingletonExports();
    EXPECT_EQ(exports.CSV.separator, QStringLiteral(";"));
    EXPECT_FALSE(exports.CSV.forceQuotes);
    EXPECT_FALSE(exports.PDF.outline);
    EXPECT_TRUE(exports.HTML.fixedWidth);
    EXPECT_FALSE(exports.SimpleText.pageBreaks);

    for (const auto &format : rpt::exportFormats()) {
        SCOPED_TRACE(format.id.toStdString());
        auto first = exports.CriaExportador(format.id);
        auto second = exports.CriaExportador(format.id.toUpper());
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
    }
    EXPECT_TRUE(dynamic_cast<rpt::CsvExporter *>(exports.CriaExportador(u"csv"_qs).get()));
    try {
        exports.CriaExportador(QStringLiteral("docx"));
        FAIL() << "created";
    } catch (const rpt::ExportError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The export format 'docx' is not available."));
    }
}

namespace {

// A page whose title band prints one text line.
rpt::PrepareResult oneLineReport(const QString &text, int bandHeight)
{
    rpt::ReportOptions options;
    options.printIfEmpty = true;
    rpt::Report report(
        rpt::Layout::fromXml(QStringLiteral("<ReportLayout Version=\"1\"><Page Name=\"Page1\">"
                                            "<ReportTitle Name=\"T\" Height=\"%1\"><Memo Name=\"M\" "
                                            "Width=\"400\" Height=\"17\"><Text>%2</Text></Memo>"
                                            "</ReportTitle></Page></ReportLayout>")
                                 .arg(bandHeight)
                                 .arg(text.toHtmlEscaped())
                                 .toUtf8()),
        options);
    return report.prepare();
}

} // namespace

TEST(FastReportBase, BankFileExportThroughTheDotMatrixExporter)
{
    const auto prepared = oneLineReport(u"0001;PAGO;100;Acci\u00F3n|N\u00BA"_qs, 34);
    ASSERT_TRUE(prepared.report);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banco.txt"));
    TFBIFastReportBase runner(QStringLiteral("BI"), 1);
    EXPECT_FALSE(runner.GeraArquivoBancario()) << "no report loaded";
    EXPECT_TRUE(runner.ExportaArquivoBancario(*prepared.report, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Escape model 0: the accents, the bar and the ordinal sign stay as they are (Windows-1252).
    EXPECT_TRUE(text.contains("0001;PAGO;100;Acci\xF3n|N\xBA"));
    EXPECT_FALSE(text.contains('\f')) << "the page end went with the last line";
    EXPECT_FALSE(QFileInfo(path).permissions()
                 & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST(FastReportBase, DotMatrixExportTranslatesAccentsOnlyWithEscapeModelOneWithoutOem)
{
    const auto prepared = oneLineReport(u"Acci\u00F3n|N\u00BA \u00D1"_qs, 17);
    ASSERT_TRUE(prepared.report);
    const struct
    {
        int escapeModel;
        bool oem;
        QByteArray line;
    } cases[] = {
        {1, false, "Accion\xB3N\xF8 \xD1"}, // translated, then Windows-1252
        {0, false, "Acci\xF3n|N\xBA \xD1"}, // kept
        {1, true, "Acci\xA2n|N\xA7 \xA5"}, // kept, then code page 850
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        rpt::DotMatrixExporter::Settings settings;
        settings.escapeModel = c.escapeModel;
        settings.oemConvert = c.oem;
        const auto exporter = TFBIFastReportBase::CriaDotMatrixExport(settings);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        exporter->write(*prepared.report, out);
        EXPECT_TRUE(out.data().contains(c.line)) << out.data().toStdString();
    }
}
