#pragma once

// One exporter per output format: writes a prepared report to Directory/FileName with no
// dialog and nothing opened afterwards. Every export has an exporter of its own, so concurrent
// runs share nothing; a failure raises and leaves no partial file behind.

#include <QString>

namespace rpt {
struct PreparedReport;
}

namespace service {

class IReportExporterService
{
public:
    virtual ~IReportExporterService() = default;
    virtual void ExportReport(const rpt::PreparedReport &AReport, const QString &Directory,
                              const QString &FileName)
        = 0;
};

// Directory and FileName joined with "/"; a NUL in either part, or a path separator or a
// "."/".." name in FileName, raises EInOutError "Invalid character in path: ..." (the file name
// must stay inside the folder).
QString JuntarCaminhoArquivo(const QString &Directory, const QString &FileName);

} // namespace service
