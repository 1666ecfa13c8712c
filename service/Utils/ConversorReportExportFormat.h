#pragma once

#include <QString>

namespace service {

// Output formats of a report request; the ordinals are part of the request record.
enum class TReportExportFormat { rfPDF = 0, rfHTML = 1, rfCSV = 2 };

class TConversorReportExportFormat
{
public:
    // "pdf", "html", "csv"; any other ordinal raises "Invalid report format.".
    static QString ReportExportFormatParaTexto(TReportExportFormat AFormat);
    // Without regard to letter case; anything else raises EFormatoExportacaoInvalido.
    static TReportExportFormat TextoParaReportExportFormat(const QString &AFormat);
};

} // namespace service
