#pragma once

#include <QString>

#include "platform/report/PreparedReport.h"

class QIODevice;

namespace rpt {

// Pages to export: "1,3,5-12" numbered from 1; out-of-range numbers are ignored; empty = all.
// Answers 0-based indexes in ascending order without duplicates.
std::vector<int> parsePageSelection(const QString &selection, int pageCount);

class PdfExporter
{
public:
    struct Settings
    {
        QString title;
        QString creator;
        bool outline = false;
        bool background = false;
        bool pdfA = false;
        int jpegQuality = 95;
    };

    PdfExporter() = default;
    explicit PdfExporter(Settings settings) : m_settings(std::move(settings)) { }

    // Answers the number of pages written. A report without pages gives one blank page of the
    // first layout page's size. Throws std::runtime_error on a write failure.
    int write(const PreparedReport &report, QIODevice &out, const QString &pages = {}) const;
    // Through a QSaveFile: a failure leaves no partial file.
    int writeFile(const PreparedReport &report, const QString &path,
                  const QString &pages = {}) const;

private:
    Settings m_settings;
};

} // namespace rpt
