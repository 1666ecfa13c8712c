#pragma once

// The exporter interface and the table of export formats. Every exporter renders from the
// display list only, has a plain Settings struct, and is made new for each export, so several
// exports may run at once on different threads over the same PreparedReport.

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QString>

#include "platform/report/PreparedReport.h"

class QIODevice;

namespace rpt {

// An export that cannot be written; the message names what failed (never a password).
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Pages to export: "1,3,5-12" numbered from 1, or the current page; out-of-range numbers are
// ignored; empty = all.
class PageSelection
{
public:
    PageSelection() = default;
    PageSelection(QString ranges) : m_ranges(std::move(ranges)) { } // NOLINT: "1,3" converts
    PageSelection(const char *ranges) : m_ranges(QString::fromUtf8(ranges)) { } // NOLINT
    // The page shown in a preview, numbered from 1.
    static PageSelection currentPage(int pageNumber);

    // 0-based indexes in ascending order without duplicates.
    std::vector<int> resolve(int pageCount) const;
    const QString &ranges() const { return m_ranges; }

private:
    QString m_ranges;
};

// The parser behind PageSelection, kept for callers that hold the text.
std::vector<int> parsePageSelection(const QString &selection, int pageCount);

class Exporter
{
public:
    virtual ~Exporter() = default;

    // Writes the selected pages; answers the number of pages written (a PDF of a report
    // without pages answers 1, its blank page). Throws ExportError.
    virtual int write(const PreparedReport &report, QIODevice &out,
                      const PageSelection &pages = {}) const = 0;
    // Through a QSaveFile: a failure leaves no partial file and keeps an older file as it was.
    virtual int writeFile(const PreparedReport &report, const QString &path,
                          const PageSelection &pages = {}) const;
};

struct ExportFormat
{
    QString id; // "pdf", "html", "csv", ...
    QString description; // for menus and save dialogs
    QString extension; // without the dot
    std::function<std::unique_ptr<Exporter>()> factory; // a new instance with default settings
};

// The formats in menu order; built once, never changed.
const std::vector<ExportFormat> &exportFormats();
// The format with that id (case-insensitive), or nullptr.
const ExportFormat *findExportFormat(const QString &id);

// Writes a whole buffer or throws ExportError naming the output.
void writeAll(QIODevice &out, const QByteArray &bytes);

} // namespace rpt
