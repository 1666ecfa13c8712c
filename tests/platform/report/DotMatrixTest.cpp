// Dot-matrix pages and the dot-matrix exporter: cell placement, escape codes, code pages, the
// per-line hook and the single page-end line.

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "ReportFixtures.h"
#include "platform/report/Report.h"
#include "platform/report/export/DotMatrixExport.h"

using namespace rpt;

namespace {

// A page header with a bold title and a rule, then rows of account and underlined amount;
// 30 mm of paper hold the header and four rows.
std::shared_ptr<const PreparedReport> bankFile(int rowCount, const QByteArray &headerExtra = {})
{
    QByteArray layout = "<ReportLayout Version=\"1\" DotMatrix=\"true\">\n"
                        "  <DotMatrixPage Name=\"Page1\" PaperSize=\"Custom\" PaperWidth=\"50\" "
                        "PaperHeight=\"30\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" "
                        "BottomMargin=\"0\">\n"
                        "    <PageHeader Name=\"Head\" Height=\"34\">\n"
                        "      <DotMatrixMemo Name=\"Title\" Width=\"192\" Height=\"17\" "
                        "FontStyle=\"Bold\"><Text>Banco S&#xE3;o</Text></DotMatrixMemo>\n"
                        "      <DotMatrixLine Name=\"Rule\" Top=\"17\" Width=\"192\"/>\n"
                        "%HEADER%"
                        "    </PageHeader>\n"
                        "    <MasterData Name=\"Rows\" Top=\"40\" Height=\"17\" DataSet=\"Rows\">\n"
                        "      <DotMatrixMemo Name=\"Acc\" Width=\"96\" Height=\"17\">"
                        "<Text>[Rows.\"Acc\"]</Text></DotMatrixMemo>\n"
                        "      <DotMatrixMemo Name=\"Amt\" Left=\"96\" Width=\"96\" Height=\"17\" "
                        "HAlign=\"Right\" FontStyle=\"Underline\"><Text>[Rows.\"Amt\"]</Text>"
                        "</DotMatrixMemo>\n"
                        "    </MasterData>\n"
                        "  </DotMatrixPage>\n"
                        "</ReportLayout>\n";
    layout.replace("%HEADER%", headerExtra);
    Report report(Layout::fromXml(layout));
    report.dataSets().add(reporttest::bankRows(rowCount));
    return report.prepare().report;
}

QByteArray exported(const PreparedReport &r, DotMatrixExporter::Settings s = {})
{
    return exporttest::exportBytes(DotMatrixExporter(std::move(s)), r);
}

} // namespace

TEST(DotMatrixExport, CellsCodesAndCodePages)
{
    const auto r = bankFile(2);
    ASSERT_EQ(r->pages.size(), 1u);
    struct Case
    {
        int escapeModel;
        bool oem;
        QByteArray expected;
    };
    const Case cases[] = {
        {0, false,
         "Banco S\xE3o\r\n"
         "--------------------\r\n"
         "001             1,50\r\n"
         "002            \xD1\x61nd\xFA\r\n"
         "\f\r\n"},
        {0, true,
         "Banco S\xC6o\r\n"
         "--------------------\r\n"
         "001             1,50\r\n"
         "002            \xA5\x61nd\xA3\r\n"
         "\f\r\n"},
        {1, false,
         "\x1B"
         "EBanco S\xE3o\x1B"
         "F\r\n"
         "--------------------\r\n"
         "001             \x1B-11,50\x1B-0\r\n"
         "002            \x1B-1\xD1\x61nd\xFA\x1B-0\r\n"
         "\f\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.escapeModel * 10 + c.oem);
        DotMatrixExporter::Settings s;
        s.escapeModel = c.escapeModel;
        s.oemConvert = c.oem;
        EXPECT_EQ(exported(*r, s), c.expected);
    }
}

TEST(DotMatrixExport, ExactlyOnePageEndLineAtTheEnd)
{
    const auto r = bankFile(6); // 4 rows on the first page, 2 on the second
    ASSERT_EQ(r->pages.size(), 2u);
    DotMatrixExporter::Settings s;
    const QByteArray withBreaks = exported(*r, s);
    EXPECT_EQ(withBreaks.count("\f\r\n"), 2);
    EXPECT_TRUE(withBreaks.endsWith("006            \xD1\x61nd\xFA\r\n\f\r\n"));
    EXPECT_TRUE(withBreaks.contains("004            \xD1\x61nd\xFA\r\n\f\r\nBanco"));
    s.pageBreaks = false;
    const QByteArray without = exported(*r, s);
    EXPECT_EQ(without.count('\f'), 1);
    EXPECT_TRUE(without.endsWith("\r\n\f\r\n"));
    EXPECT_FALSE(without.endsWith("\r\n\r\n\f\r\n"));

    // No pages: an empty file.
    EXPECT_EQ(exported(*bankFile(0)), QByteArray());
}

TEST(DotMatrixExport, TranslateSeesEveryLineAndDataOnlyKeepsTheRows)
{
    const auto r = bankFile(2);
    DotMatrixExporter::Settings s;
    QStringList seen;
    s.onTranslate = [&](QString &line) {
        seen << line;
        line = line.toUpper();
    };
    s.dataOnly = true;
    const QByteArray out = exported(*r, s);
    EXPECT_EQ(seen.size(), 5); // two empty header rows, two data rows, the page end
    EXPECT_EQ(out,
              QByteArray("\r\n\r\n001             1,50\r\n002            \xD1\x41ND\xDA\r\n"
                         "\f\r\n"));
    EXPECT_NE(findExportFormat(QStringLiteral("dotmatrix")), nullptr);
}

TEST(DotMatrixExport, OurCodePage850MatchesTheSystemConverter)
{
    QString all;
    for (char16_t u = 0x20; u < 0x2600; ++u)
        all += QChar(u);
    const QByteArray ours = toCp850(all);
    // iconv is the reference: every byte we give must come back as the same character.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("CP850"), QStringLiteral("-t"),
                 QStringLiteral("UTF-16LE")});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(ours);
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    const QByteArray back = iconv.readAllStandardOutput();
    ASSERT_EQ(back.size(), 2 * ours.size());
    int mapped = 0;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const char16_t got = char16_t(uchar(back[2 * i]) | uchar(back[2 * i + 1]) << 8);
        if (ours[i] == '?' && all[i] != u'?')
            continue; // not in the code page
        ++mapped;
        ASSERT_EQ(got, all[i].unicode()) << "at U+" << std::hex << int(all[i].unicode());
    }
    EXPECT_EQ(mapped, 0x80 - 0x20 + 128);
}

TEST(DotMatrixExport, CommandsGoOutAsBytesAtTheirCell)
{
    // A reset before everything, condensed print (SI, 15) before the ninth cell of the title (its
    // last letter); bytes above 127 pass unencoded.
    const auto r = bankFile(
        1,
        "      <DotMatrixCommand Name=\"Reset\" Command=\"#27#64\"/>\n"
        "      <DotMatrixCommand Name=\"Condensed\" Left=\"76.8\" Command=\"#15#200\"/>\n");
    EXPECT_TRUE(dump(*r).contains(QStringLiteral("X 0.00 0.00 #27#64 src=Reset/Head#1\n")));
    QStringList seen;
    DotMatrixExporter::Settings s;
    s.onTranslate = [&](QString &line) {
        seen << line;
    };
    const QByteArray out = exported(*r, s);
    EXPECT_TRUE(out.startsWith("\x1B@Banco S\xE3\x0F\xC8o\r\n")) << out.toStdString();
    EXPECT_EQ(seen.size(), 4);

    EXPECT_THROW(bankFile(1, "      <DotMatrixCommand Name=\"Bad\" Command=\"ESC E\"/>\n"),
                 PrepareError);
}
