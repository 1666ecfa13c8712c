#pragma once

#include "service/Services/IReportExporter.h"
#include "service/Utils/ConversorReportExportFormat.h"

#include <memory>

namespace service {

class TReportExportFactory
{
public:
    // A new exporter of the format; a value outside the three raises "Unsupported report
    // format.".
    static std::shared_ptr<IReportExporterService> CreateExporter(TReportExportFormat AFormat);
};

} // namespace service
