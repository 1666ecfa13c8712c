#pragma once

// Office formats: XLSX (libxlsxwriter, constant memory), ODS and ODT (libzip), and binary XLS
// (our BIFF8 writer).

#include "platform/report/export/Exporter.h"

namespace rpt {

class XlsxExporter : public Exporter
{
public:
    struct Settings
    {
        bool pageBreaks = true;
        bool emptyLines = true;
        bool pageHeadersFooters = true;
    };

    XlsxExporter() = default;
    explicit XlsxExporter(Settings settings) : m_settings(settings) { }

    // A report without pages gives a workbook with one empty sheet (answers 0).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

private:
    Settings m_settings;
};

// OpenDocument: "mimetype" stored first, every entry dated by the report's creation time.
class OdfExporter : public Exporter
{
public:
    enum class Kind { Spreadsheet, Text };
    struct Settings
    {
        bool background = true; // fills of boxes
        bool emptyLines = true;
        bool pageHeadersFooters = true;
    };

    explicit OdfExporter(Kind kind) : m_kind(kind) { }
    OdfExporter(Kind kind, Settings settings) : m_kind(kind), m_settings(settings) { }

    // A report without pages gives an empty spreadsheet or text document (answers 0).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

private:
    Kind m_kind;
    Settings m_settings;
};

// Binary XLS (BIFF8): the XLSX exporter's cell grid, typed numbers and dates, merged ranges for
// wide texts. A grid beyond the sheet's 65,536 rows or 256 columns is refused (ExportError
// naming the sizes; XLSX holds it): nothing is written.
class XlsExporter : public Exporter
{
public:
    using Settings = XlsxExporter::Settings;

    XlsExporter() = default;
    explicit XlsExporter(Settings settings) : m_settings(settings) { }

    // A report without pages gives a workbook with one empty sheet (answers 0).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

private:
    Settings m_settings;
};

} // namespace rpt
