/*
 * Maps each export format to a newly built exporter, handed back through the shared interface so
 * callers never name the concrete class.
 */
#include "service/Factories/ReportExportFactory.h"

#include "framework/Session/KvExceptions.h"
#include "service/Services/ReportExportServices.h"

namespace service {

std::shared_ptr<IReportExporterService>
TReportExportFactory::CreateExporter(TReportExportFormat AFormat)
{
    switch (AFormat) {
    case TReportExportFormat::rfPDF:
        return std::make_shared<TReportExportPDF>();
    case TReportExportFormat::rfHTML:
        return std::make_shared<TReportExportHTML>();
    case TReportExportFormat::rfCSV:
        return std::make_shared<TReportExportCSV>();
    }
    // Reached when AFormat holds none of the three enumerators, for instance after a cast from an
    // integer.
    throw framework::Exception(QStringLiteral("Unsupported report format."));
}

} // namespace service
