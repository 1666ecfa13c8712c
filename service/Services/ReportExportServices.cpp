#include "service/Services/ReportExportServices.h"

#include "framework/Session/KvExceptions.h"
#include "platform/report/PdfExport.h"
#include "platform/report/PreparedReport.h"

namespace service {

namespace {

bool nomeValido(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

[[noreturn]] void indisponivel(const char *format)
{
    throw framework::Exception(
        QStringLiteral("The %1 export is not available yet.").arg(QLatin1String(format)));
}

} // namespace

QString JuntarCaminhoArquivo(const QString &Directory, const QString &FileName)
{
    if (Directory.contains(QChar(0)) || !nomeValido(FileName))
        throw framework::Exception(QStringLiteral("Invalid character in path: %1")
                                       .arg(QString(FileName).replace(QChar(0), u'?')));
    if (Directory.isEmpty())
        return FileName;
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

void TReportExportHTML::ExportReport(const rpt::PreparedReport &, const QString &Directory,
                                     const QString &FileName)
{
    JuntarCaminhoArquivo(Directory, FileName);
    indisponivel("HTML");
}

void TReportExportCSV::ExportReport(const rpt::PreparedReport &, const QString &Directory,
                                    const QString &FileName)
{
    JuntarCaminhoArquivo(Directory, FileName);
    indisponivel("CSV");
}

} // namespace service
