// The table of export formats: one written list, no self-registration.

#include "platform/report/PdfExport.h"
#include "platform/report/export/CsvExport.h"
#include "platform/report/export/Exporter.h"
#include "platform/report/export/HtmlExport.h"

namespace rpt {

namespace {

template<class T>
std::function<std::unique_ptr<Exporter>()> make()
{
    return [] { return std::make_unique<T>(); };
}

} // namespace

const std::vector<ExportFormat> &exportFormats()
{
    static const std::vector<ExportFormat> formats {
        {QStringLiteral("pdf"), QStringLiteral("Adobe PDF"), QStringLiteral("pdf"),
         make<PdfExporter>()},
        {QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("html"),
         make<HtmlExporter>()},
        {QStringLiteral("csv"), QStringLiteral("CSV"), QStringLiteral("csv"),
         make<CsvExporter>()},
    };
    return formats;
}

const ExportFormat *findExportFormat(const QString &id)
{
    for (const ExportFormat &f : exportFormats()) {
        if (f.id.compare(id, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace rpt
