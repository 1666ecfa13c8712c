// The engine's reference case: 10,000 rows x 6 memos, one group with a SUM footer and a
// late-bound "Página [Page] de [TotalPages]" footer, prepared and exported to PDF.
//   report_pdf_bench figures [--rows N]     prepare/export times, double pass and 16 threads
//   report_pdf_bench rss [--rows N]         peak RSS growth of one prepare + export (MB)
//   report_pdf_bench html --rows N -o file  the same rows as the plainest HTML table
//   report_pdf_bench pdf --rows N -o file   one prepare and export, for timing as a process
//                     [--writer qt]          (through QPdfWriter instead of the direct writer)
//   report_pdf_bench prepare|threads         five prepares / 16 reports at once, for profilers
// Figures are printed last as "name: value" lines.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"

namespace {

const QStringList kFields {"Grupo", "Codigo", "Cliente", "Ciudad", "Fecha", "Total"};

QString cell(int row, int field)
{
    switch (field) {
    case 0:
        return QStringLiteral("Grupo %1").arg(row / 500 + 1, 3, 10, QChar(u'0'));
    case 1:
        return QString::number(100000 + row);
    case 2:
        return QStringLiteral("Cliente %1 S.A.").arg(row * 7919 % 100000);
    case 3:
        return QStringLiteral("Ciudad %1").arg(row % 97);
    case 4:
        return QStringLiteral("2026-%1-%2")
            .arg(row % 12 + 1, 2, 10, QChar(u'0'))
            .arg(row % 28 + 1, 2, 10, QChar(u'0'));
    default:
        return QString::number((row * 37 % 100000) / 100.0, 'f', 2);
    }
}

std::shared_ptr<rpt::DataSet> dataSet(int rows)
{
    auto ds = std::make_shared<rpt::UserDataSet>(QStringLiteral("Ventas"), kFields);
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
    ds->onValue = [pos](const QString &f) -> rpt::Value {
        const int i = int(kFields.indexOf(f));
        if (i == 5)
            return (*pos * 37 % 100000) / 100.0;
        return cell(*pos, i);
    };
    return ds;
}

QByteArray layout(bool doublePass)
{
    QString memos;
    const int widths[] = {90, 70, 200, 120, 90, 100};
    int left = 0;
    for (int i = 0; i < 6; ++i) {
        const bool number = i == 5;
        memos += QStringLiteral(
                     "      <Memo Name=\"Memo%1\" Left=\"%2\" Width=\"%3\" Height=\"18\"%4>"
                     "<Text>[Ventas.\"%5\"]</Text></Memo>\n")
                     .arg(i + 1)
                     .arg(left)
                     .arg(widths[i])
                     .arg(number ? QStringLiteral(" HAlign=\"Right\" DisplayFormat.Kind=\"Number\" "
                                                  "DisplayFormat.Format=\"#,##0.00\"")
                                 : QString(),
                          kFields[i]);
        left += widths[i];
    }
    return QStringLiteral(
               "<ReportLayout Version=\"1\" Name=\"Ventas\"%1>\n"
               "  <Page Name=\"Page1\">\n"
               "    <PageHeader Name=\"PageHeader1\" Height=\"24\">\n"
               "      <Memo Name=\"Cab\" Width=\"670\" Height=\"22\" ParentFont=\"false\" "
               "Font.Size=\"12\" Font.Style=\"Bold\"><Text>Ventas por grupo</Text></Memo>\n"
               "    </PageHeader>\n"
               "    <GroupHeader Name=\"GroupHeader1\" Top=\"30\" Height=\"20\" "
               "Condition=\"&lt;Ventas.&quot;Grupo&quot;&gt;\">\n"
               "      <Memo Name=\"Grupo\" Width=\"400\" Height=\"18\"><Text>[Ventas.\"Grupo\"]"
               "</Text></Memo>\n"
               "    </GroupHeader>\n"
               "    <MasterData Name=\"MasterData1\" Top=\"60\" Height=\"18\" DataSet=\"Ventas\">\n"
               "%2"
               "    </MasterData>\n"
               "    <GroupFooter Name=\"GroupFooter1\" Top=\"90\" Height=\"20\">\n"
               "      <Memo Name=\"Suma\" Left=\"470\" Width=\"200\" Height=\"18\" "
               "HAlign=\"Right\" "
               "DisplayFormat.Kind=\"Number\" DisplayFormat.Format=\"@SUMFORMAT@\">"
               "<Text>[SUM(&lt;Ventas.\"Total\"&gt;, MasterData1)]</Text></Memo>\n"
               "    </GroupFooter>\n"
               "    <PageFooter Name=\"PageFooter1\" Top=\"130\" Height=\"20\">\n"
               "      <Memo Name=\"Pie\" Width=\"670\" Height=\"18\" HAlign=\"Right\">"
               "<Text>P&#xE1;gina [Page] de [TotalPages]</Text></Memo>\n"
               "    </PageFooter>\n"
               "  </Page>\n"
               "</ReportLayout>\n")
        .arg(doublePass ? QStringLiteral(" DoublePass=\"true\"") : QString(), memos)
        .replace(QStringLiteral("@SUMFORMAT@"), QStringLiteral("%2.2n"))
        .toUtf8();
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::shared_ptr<const rpt::PreparedReport> prepare(int rows, bool doublePass)
{
    rpt::Report report(rpt::Layout::fromXml(layout(doublePass)));
    report.dataSets().add(dataSet(rows));
    return report.prepare().report;
}

int exportPdf(const rpt::PreparedReport &r)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return rpt::PdfExporter().write(r, buffer);
}

double bestOf(int runs, const std::function<void()> &fn)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, seconds(t));
    }
    return best;
}

double peakRssMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

int figures(int rows)
{
    std::shared_ptr<const rpt::PreparedReport> report;
    const double prepareSeconds = bestOf(3, [&] { report = prepare(rows, false); });
    const double pdfSeconds = bestOf(3, [&] { exportPdf(*report); });
    const double doubleSeconds = bestOf(3, [&] { prepare(rows, true); });
    const double one = bestOf(2, [&] { exportPdf(*prepare(rows, false)); });
    const double sixteen = bestOf(1, [&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&] { exportPdf(*prepare(rows, false)); });
        for (auto &t : threads)
            t.join();
    });
    std::printf("pages: %zu\n", report->pages.size());
    std::printf("prepare_seconds: %.3f\n", prepareSeconds);
    std::printf("pdf_seconds: %.3f\n", pdfSeconds);
    std::printf("double_pass_ratio: %.2f\n", doubleSeconds / prepareSeconds);
    std::printf("threads16_ratio: %.2f\n", sixteen / one);
    return 0;
}

int rss(int rows)
{
    // Warm the process (fonts, Qt plugins) first, so only the report's own memory counts. The
    // PDF goes to a file, as a service writes it.
    exportPdf(*prepare(10, false));
    const double before = peakRssMb();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("report.pdf")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    rpt::PdfExporter().write(*prepare(rows, false), file);
    std::printf("peak_rss_mb: %.1f\n", peakRssMb());
    std::printf("peak_rss_growth_mb: %.1f\n", peakRssMb() - before);
    return 0;
}

int html(int rows, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ventas</title></head><body>"
            "<h3>Ventas por grupo</h3><table><thead><tr>");
    for (const QString &h : kFields)
        f.write(("<th>" + h + "</th>").toUtf8());
    f.write("</tr></thead><tbody>\n");
    for (int r = 0; r < rows; ++r) {
        QByteArray line = "<tr>";
        for (int c = 0; c < kFields.size(); ++c)
            line += "<td>" + cell(r, c).toUtf8() + "</td>";
        f.write(line + "</tr>\n");
    }
    f.write("</tbody></table></body></html>\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1, QStringLiteral("figures"));
    int rows = 10000;
    QString out;
    rpt::PdfExporter::Settings pdfSettings;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rows")
            rows = args[i + 1].toInt();
        else if (args[i] == u"-o")
            out = args[i + 1];
        else if (args[i] == u"--writer")
            pdfSettings.qtWriter = args[i + 1] == u"qt";
    }
    if (mode == u"figures")
        return figures(rows);
    if (mode == u"prepare") { // for profilers: prepare five times
        for (int i = 0; i < 5; ++i)
            prepare(rows, false);
        return 0;
    }
    if (mode == u"threads") { // for profilers: 16 reports on 16 threads
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&] { exportPdf(*prepare(rows, false)); });
        for (auto &t : threads)
            t.join();
        return 0;
    }
    if (mode == u"rss")
        return rss(rows);
    if (mode == u"pdf" && !out.isEmpty()) {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        return rpt::PdfExporter(pdfSettings).write(*prepare(rows, false), f) > 0 ? 0 : 1;
    }
    if (mode == u"html" && !out.isEmpty())
        return html(rows, out);
    std::fputs("usage: report_pdf_bench figures|rss|html|pdf|prepare [--rows N] [-o file] "
               "[--writer qt]\n",
               stderr);
    return 2;
}
