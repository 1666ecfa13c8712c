/*
 * Writes a prepared report as PDF, HTML or CSV. Each exporter sets its format's options, has
 * JuntarCaminhoArquivo check and build the target path, and leaves the writing to the matching
 * platform exporter. A bad name raises while the path is built, before writeFile is entered, so no
 * file is touched.
 */
#include "service/Services/ReportExportServices.h"

#include "framework/Session/KvExceptions.h"
#include "platform/report/PdfExport.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/export/CsvExport.h"
#include "platform/report/export/HtmlExport.h"

namespace service {

namespace {

bool nomeValido(const QString &name)
{
    // Both slash kinds are refused, so "a/b.pdf" and "a\b.pdf" fail on every platform, while
    // "a..b.pdf" passes because only the exact names "." and ".." are barred.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

QString JuntarCaminhoArquivo(const QString &Directory, const QString &FileName)
{
    // The name is copied because replace works in place; showing NUL as "?" keeps the message
    // readable.
    if (Directory.contains(QChar(0)) || !nomeValido(FileName))
        throw framework::Exception(QStringLiteral("Invalid character in path: %1")
                                       .arg(QString(FileName).replace(QChar(0), u'?')));
    // Adding "/" to an empty folder would point at the root; the bare name stays relative to the
    // working directory.
    if (Directory.isEmpty())
        return FileName;
    // "/tmp/out" and "/tmp/out/" both give "/tmp/out/a.pdf".
    return Directory.endsWith(u'/') ? Directory + FileName : Directory + u'/' + FileName;
}

void TReportExportPDF::ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                                    const QString &FileName)
{
    rpt::PdfExporter::Settings settings;
    settings.jpegQuality = 95;
    settings.background = false;
    rpt::PdfExporter(settings).writeFile(AReport, JuntarCaminhoArquivo(Directory, FileName));
}

void TReportExportHTML::ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                                     const QString &FileName)
{
    rpt::HtmlExporter().writeFile(AReport, JuntarCaminhoArquivo(Directory, FileName));
}

void TReportExportCSV::ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                                    const QString &FileName)
{
    rpt::CsvExporter::Settings settings;
    settings.separator = QStringLiteral(";");
    settings.encoding = rpt::CsvExporter::Encoding::Utf8Bom; // not the OEM code page
    settings.forceQuotes = false;
    rpt::CsvExporter(settings).writeFile(AReport, JuntarCaminhoArquivo(Directory, FileName));
}

} // namespace service
