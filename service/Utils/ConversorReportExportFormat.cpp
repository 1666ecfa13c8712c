/*
 * Maps report export formats to their texts and back through one table, kFormats, which both
 * directions search from the top, so an enum value without a row here fails in both.
 */
#include "service/Utils/ConversorReportExportFormat.h"

#include "service/Exceptions/ExcecoesRelatorio.h"

namespace service {

namespace {
struct FormatText
{
    TReportExportFormat format;
    const char *text;
};
constexpr FormatText kFormats[] = {
    {TReportExportFormat::rfPDF, "pdf"},
    {TReportExportFormat::rfHTML, "html"},
    {TReportExportFormat::rfCSV, "csv"},
};
} // namespace

QString TConversorReportExportFormat::ReportExportFormatParaTexto(TReportExportFormat AFormat)
{
    for (const auto &item : kFormats) {
        if (item.format == AFormat)
            return QString::fromLatin1(item.text);
    }
    // Reached when no row matches, for instance by an integer outside 0 to 2 cast to the enum.
    throw framework::Exception(QStringLiteral("Invalid report format."));
}

TReportExportFormat
TConversorReportExportFormat::TextoParaReportExportFormat(const QString &AFormat)
{
    for (const auto &item : kFormats) {
        if (AFormat.compare(QLatin1String(item.text), Qt::CaseInsensitive) == 0)
            return item.format;
    }
    throw EFormatoExportacaoInvalido(QStringLiteral("Invalid export format: ") + AFormat);
}

} // namespace service
