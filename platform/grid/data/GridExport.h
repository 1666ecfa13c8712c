#pragma once

// The grid view's rows written as CSV, HTML or plain text, from the grouping result and the
// column state (no widgets). What each format holds, top to bottom:
//   - a header line with the captions of the shown (visible, ungrouped) columns;
//   - the shown rows in display order: all groups expanded when `expandAll`, else as the
//     result's expanded flags have them. A group row holds its text ("Caption : value" and the
//     group-row summaries in brackets) in the first field; a group-footer row holds the
//     group-footer summary texts under their columns; a data row holds the cells' display texts
//     (the columns' display formats), or with `rawValues` numbers with "." and no grouping and
//     dates as yyyy-mm-dd[ hh:nn:ss];
//   - the footer line with the footer summaries, when the state shows the footer.
// CSV: fields separated by the separator (";" by the viewer), a field holding the separator, a
// quote, CR or LF is quoted with quotes doubled; lines end in CR LF; UTF-8 with a byte-order
// mark so spreadsheet programs read the accents. HTML: one UTF-8 page with a table; group rows
// span the table; even and odd data rows carry the classes "even" and "odd". Text: columns
// padded to their widest text (numbers right-aligned), separated by two blanks; group rows
// indented by two blanks per level; lines end in CR LF.

#include "platform/grid/data/GridState.h"
#include "platform/grid/data/Pivot.h"

#include <QByteArray>
#include <QString>

namespace platform::grid {

struct GridExportOptions
{
    bool expandAll = true;
    bool rawValues = false;
    // XLS and XLSX: false writes the data cells as their display texts (numbers still typed,
    // in the general format, with rawValues); true types them in their formats, and the XLS
    // also takes the grid's look (exportXls).
    bool nativeFormat = true;
    QChar separator = QLatin1Char(';');
    QString title; // HTML page title
    int xlsRowsPerFile = 65000; // shown rows per XLS file before the export splits
};

QByteArray exportCsv(const GroupingResult &result, const GridState &state,
                     const platform::rtl::FormatSettings &fs,
                     const GridExportOptions &options = {});
QByteArray exportHtml(const GroupingResult &result, const GridState &state,
                      const platform::rtl::FormatSettings &fs,
                      const GridExportOptions &options = {});
QByteArray exportText(const GroupingResult &result, const GridState &state,
                      const platform::rtl::FormatSettings &fs,
                      const GridExportOptions &options = {});

// The pivot as shown (its lines follow the values' expanded state): a header line with the row
// fields' captions and one header per column line and data field ("<column> - <data field>"
// when there are several data fields), then one line per row line with its row headers and
// cells, totals included. CSV repeats the row values on every line, so each line stands alone
// in a spreadsheet; HTML and text show a value only on the first line it heads, as the view.
QByteArray exportPivotCsv(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                          const GridExportOptions &options = {});
QByteArray exportPivotHtml(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                           const GridExportOptions &options = {});
QByteArray exportPivotText(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                           const GridExportOptions &options = {});

// XLS: the grid's lines as above in one sheet, typed: numbers and date-times as numbers with the
// columns' formats (the general format with `rawValues`), summaries as numbers with their
// items' formats, texts (group rows, headers in bold) as texts; a column with an editor writes
// its display texts unless `rawValues`. When the shown rows (group rows included, the header and
// footer not) are more than `xlsRowsPerFile`, they go in parts of that many rows to
// "<path without .xls>_01.xls", "_02.xls"..., each with the header, the footer in the last.
// Answers the files written, in order.
// With `nativeFormat` the sheet also looks like the grid (without it cells are plain, as
// before). Inside each file: row 0 the captions, bold on a blue-grey fill with thin borders;
// group rows bold on grey, their text in the first column indented by its group level, the
// fill running across every column; data rows with every other one on the light green stripe;
// group footers and the footer bold on a grey-blue fill with a rule above (the footer also
// below), their summaries typed in the summary's format, or the column's display format when
// the summary has none and is no count. Numbers take the column's FormatFloat mask as a number
// format, dates are date cells in the column's FormatDateTime mask as a date format, cells of
// date and currency editors the same from the editor's format. Numeric columns right-aligned,
// others left, unless the column's editor aligns right or centred. Column widths: the grid's
// pixels over seven.
QStringList exportXls(const GroupingResult &result, const GridState &state,
                      const platform::rtl::FormatSettings &fs, const GridExportOptions &options,
                      const QString &path);
// XLSX: the same typed sheet in one file (no split), written beside the target and renamed.
void exportXlsx(const GroupingResult &result, const GridState &state,
                const platform::rtl::FormatSettings &fs, const GridExportOptions &options,
                const QString &path);
// The number of XLS files for `rows` shown rows.
int xlsPartCount(int64_t rows, int rowsPerFile = 65000);

// The pivot as a typed sheet (row values on every line, totals in bold, cells as numbers with
// the data fields' formats). An XLS sheet holds 65,536 lines and 256 columns: a larger pivot is
// refused with EGridError naming the limits (XLSX holds it). With `nativeFormat` the sheet is
// drawn as the pivot: every cell with thin borders; row 0 (the row fields' captions and the
// column headers) bold on a blue-grey fill; the row-header columns bold on a pale fill; total and
// grand-total lines and columns bold on a pale yellow fill; data cells right-aligned in their
// data field's format. Column widths: the row fields' and data fields' widths over seven.
void exportPivotXls(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                    const GridExportOptions &options, const QString &path);
void exportPivotXlsx(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                     const GridExportOptions &options, const QString &path);

// Writes `bytes` to `path` through a temporary file renamed into place, so a failed export
// never leaves half a file; throws EGridError naming the file on failure.
void writeExportFile(const QString &path, const QByteArray &bytes);

} // namespace platform::grid
