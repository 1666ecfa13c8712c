#pragma once

// The PDF, HTML and CSV exporters of the report service, with the report service's settings:
// PDF quality 95, compressed, fonts embedded, no background; HTML at its defaults; CSV with ";",
// not in the OEM code page, control characters removed.

#include "service/Services/IReportExporter.h"

namespace service {

class TReportExportPDF final : public IReportExporterService
{
public:
    void ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                      const QString &FileName) override;
};

class TReportExportHTML final : public IReportExporterService
{
public:
    void ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                      const QString &FileName) override;
};

class TReportExportCSV final : public IReportExporterService
{
public:
    void ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                      const QString &FileName) override;
};

} // namespace service
