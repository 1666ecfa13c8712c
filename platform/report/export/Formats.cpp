// The table of export formats: one written list, no self-registration.

#include "platform/report/PdfExport.h"
#include "platform/report/export/CsvExport.h"
#include "platform/report/export/DotMatrixExport.h"
#include "platform/report/export/Exporter.h"
#include "platform/report/export/HtmlExport.h"
#include "platform/report/export/ImageExport.h"
#include "platform/report/export/OfficeExport.h"
#include "platform/report/export/TextExport.h"

namespace rpt {

namespace {

template<class T> std::function<std::unique_ptr<Exporter>()> make()
{
    return [] {
        return std::make_unique<T>();
    };
}

} // namespace

const std::vector<ExportFormat> &exportFormats()
{
    static const std::vector<ExportFormat> formats {
        {QStringLiteral("pdf"), QStringLiteral("Adobe PDF"), QStringLiteral("pdf"),
         make<PdfExporter>()},
        {QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("html"),
         make<HtmlExporter>()},
        {QStringLiteral("csv"), QStringLiteral("CSV"), QStringLiteral("csv"), make<CsvExporter>()},
        {QStringLiteral("txt"), QStringLiteral("Text"), QStringLiteral("txt"),
         make<TextExporter>()},
        {QStringLiteral("xlsx"), QStringLiteral("Excel (XLSX)"), QStringLiteral("xlsx"),
         make<XlsxExporter>()},
        {QStringLiteral("xls"), QStringLiteral("Excel 97-2003 (XLS)"), QStringLiteral("xls"),
         make<XlsExporter>()},
        {QStringLiteral("ods"), QStringLiteral("OpenDocument Spreadsheet"), QStringLiteral("ods"),
         [] {
             return std::make_unique<OdfExporter>(OdfExporter::Kind::Spreadsheet);
         }},
        {QStringLiteral("odt"), QStringLiteral("OpenDocument Text"), QStringLiteral("odt"),
         [] {
             return std::make_unique<OdfExporter>(OdfExporter::Kind::Text);
         }},
        {QStringLiteral("png"), QStringLiteral("PNG"), QStringLiteral("png"),
         [] {
             return std::make_unique<ImageExporter>();
         }},
        {QStringLiteral("jpeg"), QStringLiteral("JPEG"), QStringLiteral("jpg"),
         [] {
             ImageExporter::Settings s;
             s.format = ImageExporter::Format::Jpeg;
             return std::make_unique<ImageExporter>(s);
         }},
        {QStringLiteral("dotmatrix"), QStringLiteral("Dot-matrix printer"), QStringLiteral("prn"),
         make<DotMatrixExporter>()},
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
