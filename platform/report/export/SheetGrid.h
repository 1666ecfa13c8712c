#pragma once

// The spreadsheet grid shared by the XLSX and ODS exporters: columns and rows come from the
// items' x and y edges (edges within 2 units merged); a text wider than its column spans a
// merged range of columns. Pages are stacked one below the other on one sheet. Pictures, when
// asked for, float over the grid: their top and left edges are grid edges too, so each is
// anchored at the cell where it starts.

#include <vector>

#include <QColor>
#include <QVariant>

#include "platform/report/PreparedReport.h"

namespace rpt {

struct SheetCell
{
    int col = 0, colSpan = 1;
    QString text;
    QVariant value; // raw number or date, or null: the text is written
    FormatKind valueKind = FormatKind::Auto;
    QString valueFormat;
    int style = -1; // text style, -1 = none
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    QColor fill;
    int frameLines = 0;
    int pen = -1;

    enum class Type { Text, Number, Date };
    // Number or Date when a raw value is there and the memo does not ask for text.
    Type type() const;
    // What sets the cell's format apart, for interning formats and styles.
    QString formatKey(const QString &numberFormat) const;
};

struct SheetRow
{
    double height = 0; // units
    bool pageBreakBefore = false;
    std::vector<SheetCell> cells; // ascending col, no overlaps
};

// A picture anchored at the cell (row, col), dx and dy units into it, drawn width x height
// units.
struct SheetImage
{
    int row = 0, col = 0;
    double dx = 0, dy = 0;
    double width = 0, height = 0;
    int image = -1; // index into the report's images
};

struct SheetGrid
{
    std::vector<double> columnWidths; // units
    std::vector<SheetRow> rows;
    std::vector<SheetImage> images; // in page and drawing order

    struct Options
    {
        bool pageBreaks = true;
        bool emptyLines = true;
        bool pageHeadersFooters = true;
        bool pictures = false;
    };
    static SheetGrid build(const PreparedReport &report, const std::vector<int> &pages,
                           const Options &options);
};

// A display format of the layout as a spreadsheet number format code ("%2.2n" -> "#,##0.00",
// "dd/mm/yyyy hh:nn:ss" -> "dd/mm/yyyy hh:mm:ss"); empty = the spreadsheet's general format.
QString spreadsheetFormat(FormatKind kind, const QString &format, const QVariant &value);

} // namespace rpt
