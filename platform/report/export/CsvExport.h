#pragma once

#include "platform/report/export/Exporter.h"

namespace rpt {

// One row per accepted band instance in print order; its cells are the instance's texts ordered
// by top, then left. Page and column headers and footers, overlays and objects placed on the
// page itself are left out; a header reprinted on a new page appears once. The separator is
// fixed (never the locale's); lines end in CR LF.
class CsvExporter : public Exporter
{
public:
    enum class Encoding { Utf8Bom, Utf8, Windows1252 };
    struct Settings
    {
        QString separator = QStringLiteral(";");
        bool dataOnly = false; // true: data bands only
        bool forceQuotes = false;
        Encoding encoding = Encoding::Utf8Bom;
    };

    CsvExporter() = default;
    explicit CsvExporter(Settings settings) : m_settings(std::move(settings)) { }

    // A report without pages gives an empty file (no BOM either).
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

    // The rows as cell texts, before quoting and encoding.
    static std::vector<QStringList> rows(const PreparedReport &report,
                                         const std::vector<int> &pages, bool dataOnly);

private:
    QString cell(const QString &text) const;

    Settings m_settings;
};

// True for bands that belong to the page frame rather than to the report's content.
bool isPageFrameBand(const QString &bandClass);
bool isDataBand(const QString &bandClass);

} // namespace rpt
