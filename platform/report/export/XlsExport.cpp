// Binary XLS through our BIFF8 writer: the spreadsheet grid of the XLSX exporter, each cell
// with the look of its object (font, fill, frame, alignment) as an interned cell style.

#include "platform/report/export/OfficeExport.h"

#include <QDateTime>

#include "platform/report/export/SheetGrid.h"
#include "platform/xls/XlsWorkbook.h"

namespace rpt {

namespace {

using platform::xls::XlsBorder;
using platform::xls::XlsBorderStyle;
using platform::xls::XlsCellStyle;
using platform::xls::XlsHAlign;
using platform::xls::XlsVAlign;
using platform::xls::XlsWorkbook;

std::optional<uint32_t> rgb(const QColor &c)
{
    if (!c.isValid() || c.alpha() == 0)
        return std::nullopt;
    return uint32_t(c.rgb() & 0xFFFFFF);
}

// A frame pen as the sheet's line: its style, heavier for pens of 2 units and more.
XlsBorder border(const PenStyle &pen)
{
    const bool medium = pen.width >= 200, thick = pen.width >= 300;
    XlsBorderStyle style = XlsBorderStyle::Thin;
    switch (pen.style) {
    case FrameStyle::Solid:
        style = thick ? XlsBorderStyle::Thick
            : medium  ? XlsBorderStyle::Medium
                      : XlsBorderStyle::Thin;
        break;
    case FrameStyle::Dash:
        style = medium ? XlsBorderStyle::MediumDashed : XlsBorderStyle::Dashed;
        break;
    case FrameStyle::Dot:
        style = XlsBorderStyle::Dotted;
        break;
    case FrameStyle::DashDot:
        style = medium ? XlsBorderStyle::MediumDashDot : XlsBorderStyle::DashDot;
        break;
    case FrameStyle::Double:
        style = XlsBorderStyle::Double;
        break;
    }
    return {style, rgb(pen.color)};
}

XlsCellStyle cellStyle(const PreparedReport &report, const SheetCell &c,
                       const QString &numberFormat)
{
    XlsCellStyle s;
    if (c.style >= 0) {
        const TextStyle &t = report.textStyles[size_t(c.style)];
        // The family the layout asked for: the sheet is read where that font is installed.
        s.font.name = t.requestedFamily.isEmpty() ? t.family : t.requestedFamily;
        s.font.points = t.pointSize;
        s.font.bold = t.style & fontstyle::Bold;
        s.font.italic = t.style & fontstyle::Italic;
        s.font.underline = t.style & fontstyle::Underline;
        s.font.strikeOut = t.style & fontstyle::StrikeOut;
        // Black is the automatic colour.
        if (t.color.isValid() && (t.color.rgb() & 0xFFFFFF) != 0)
            s.font.color = rgb(t.color);
    }
    static constexpr XlsHAlign h[]
        = {XlsHAlign::Left, XlsHAlign::Center, XlsHAlign::Right, XlsHAlign::Justify};
    static constexpr XlsVAlign v[] = {XlsVAlign::Top, XlsVAlign::Center, XlsVAlign::Bottom};
    s.hAlign = h[int(c.hAlign)];
    s.vAlign = v[int(c.vAlign)];
    s.wrap = c.text.contains(u'\n');
    s.fill = rgb(c.fill);
    if (c.frameLines && c.pen >= 0) {
        const XlsBorder b = border(report.pens[size_t(c.pen)]);
        if (c.frameLines & framelines::Left)
            s.left = b;
        if (c.frameLines & framelines::Top)
            s.top = b;
        if (c.frameLines & framelines::Right)
            s.right = b;
        if (c.frameLines & framelines::Bottom)
            s.bottom = b;
    }
    s.numberFormat = numberFormat;
    return s;
}

} // namespace

int XlsExporter::write(const PreparedReport &report, QIODevice &out,
                       const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    const SheetGrid grid = SheetGrid::build(
        report, selected,
        {m_settings.pageBreaks, m_settings.emptyLines, m_settings.pageHeadersFooters});
    if (grid.rows.size() > size_t(XlsWorkbook::kMaxRows)
        || grid.columnWidths.size() > size_t(XlsWorkbook::kMaxColumns))
        throw ExportError(
            QStringLiteral("The report needs %1 rows and %2 columns, more than an XLS "
                           "sheet holds (%3 and %4); export it as XLSX")
                .arg(grid.rows.size())
                .arg(grid.columnWidths.size())
                .arg(XlsWorkbook::kMaxRows)
                .arg(XlsWorkbook::kMaxColumns));

    try {
        XlsWorkbook book;
        const int sheet = book.addSheet(QStringLiteral("Sheet1"));
        // Widths and heights are units (pixels at 96 dpi): a character of the default font is
        // about 7 pixels, a point 4/3 of a pixel.
        for (size_t c = 0; c < grid.columnWidths.size(); ++c)
            book.setColumnWidth(sheet, int(c), grid.columnWidths[c] / 7.0);
        for (size_t r = 0; r < grid.rows.size(); ++r) {
            const int row = int(r);
            const SheetRow &sheetRow = grid.rows[r];
            book.setRowHeight(sheet, row, sheetRow.height * 0.75);
            if (sheetRow.pageBreakBefore && row > 0)
                book.addRowPageBreak(sheet, row);
            for (const SheetCell &c : sheetRow.cells) {
                const SheetCell::Type type = c.type();
                const QString numberFormat = type == SheetCell::Type::Text
                    ? QString()
                    : spreadsheetFormat(c.valueKind, c.valueFormat, c.value);
                const int style = book.addStyle(cellStyle(report, c, numberFormat));
                const int lastColumn = std::min(c.col + c.colSpan, XlsWorkbook::kMaxColumns) - 1;
                if (lastColumn > c.col) {
                    book.mergeCells(sheet, row, c.col, row, lastColumn);
                    // The rest of the range shows the same fill and frame.
                    if (style != 0)
                        for (int col = c.col + 1; col <= lastColumn; ++col)
                            book.setBlank(sheet, row, col, style);
                }
                switch (type) {
                case SheetCell::Type::Date:
                    book.setDate(sheet, row, c.col, c.value.toDateTime(), style);
                    break;
                case SheetCell::Type::Number:
                    book.setNumber(sheet, row, c.col, c.value.toDouble(), style);
                    break;
                case SheetCell::Type::Text:
                    if (!c.text.isEmpty())
                        book.setText(sheet, row, c.col, c.text, style);
                    else if (style != 0)
                        book.setBlank(sheet, row, c.col, style);
                    break;
                }
            }
        }
        writeAll(out, book.save());
    } catch (const platform::xls::XlsError &e) {
        throw ExportError(QStringLiteral("The XLS export failed: %1").arg(e.message()));
    }
    return int(selected.size());
}

} // namespace rpt
