#pragma once

// A workbook in the binary spreadsheet format of 1997 (BIFF8) inside its compound-file
// container, written by us since no library here writes it. Cells are numbers (with a number
// or date format), texts and styled blanks; texts go through the shared string table, so any
// length up to the format's 32,767 characters is kept. A sheet holds at most 65,536 rows and
// 256 columns. The grid's XLS export and the report engine's XLS exporter use it.
//
// Cell styles (XlsCellStyle: font, fill, borders, alignment, wrap, indent, number format) are interned:
// addStyle answers a style id that setNumber, setText, setDate and setBlank take; equal styles
// share one id (at most 3,985 styles a workbook). Colours are 0xRRGGBB; the workbook's 56-colour
// palette takes each colour used: a colour of the default palette keeps its entry, another takes
// an entry no style uses (from the last one back; the eight basic colours stay), and once none is
// left a colour takes the nearest entry.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::xls {

class XlsError : public std::runtime_error
{
public:
    explicit XlsError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct XlsFont
{
    QString name = QStringLiteral("Arial");
    double points = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::optional<uint32_t> color; // 0xRRGGBB; none = automatic (black)
    friend bool operator==(const XlsFont &, const XlsFont &) = default;
};

enum class XlsHAlign : uint8_t { General, Left, Center, Right, Fill, Justify };
enum class XlsVAlign : uint8_t { Top, Center, Bottom, Justify };
// The format's line styles, in its own numbering.
enum class XlsBorderStyle : uint8_t {
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    Hair,
    MediumDashed,
    DashDot,
    MediumDashDot,
    DashDotDot,
    MediumDashDotDot,
    SlantedDashDot
};

struct XlsBorder
{
    XlsBorderStyle style = XlsBorderStyle::None;
    std::optional<uint32_t> color; // none = automatic (black)
    friend bool operator==(const XlsBorder &, const XlsBorder &) = default;
};

struct XlsCellStyle
{
    XlsFont font;
    std::optional<uint32_t> fill; // solid background; none = no fill
    XlsBorder left, top, right, bottom;
    XlsHAlign hAlign = XlsHAlign::General;
    XlsVAlign vAlign = XlsVAlign::Bottom;
    bool wrap = false;
    int indent = 0; // levels of about three characters from the left edge (0 to 15)
    // In the spreadsheet's notation ("#,##0.00", "dd/mm/yyyy hh:mm"); empty = General.
    QString numberFormat;
    friend bool operator==(const XlsCellStyle &, const XlsCellStyle &) = default;
};

class XlsWorkbook
{
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    // Answers the sheet's index; the name is cut to the format's 31 characters.
    int addSheet(const QString &name);
    // A number format in the spreadsheet's own notation ("#,##0.00", "dd/mm/yyyy"); answers the
    // style (default font, that format) to give setNumber. Style 0 is the general format.
    int addNumberFormat(const QString &format);
    // Answers the id of a style, the same id for an equal style; 0 is the default style.
    int addStyle(const XlsCellStyle &style);
    // The style of an id given by addStyle or addNumberFormat; throws XlsError for another id.
    const XlsCellStyle &style(int style) const;
    // Throw XlsError outside the sheet's limits or for a style id that was not given out. A cell
    // set again keeps the last value and style.
    void setNumber(int sheet, int row, int column, double value, int style = 0);
    void setText(int sheet, int row, int column, const QString &text, bool bold = false);
    void setText(int sheet, int row, int column, const QString &text, int style);
    // A date cell: the serial number, in the style's number format, or "dd/mm/yyyy" (with
    // " hh:mm:ss" when the time is not midnight) when the style has none.
    void setDate(int sheet, int row, int column, const QDateTime &value, int style = 0);
    // An empty cell that shows its style (fill, borders), e.g. the rest of a merged range.
    void setBlank(int sheet, int row, int column, int style);
    // One cell over the range; its value is the first cell's.
    void mergeCells(int sheet, int firstRow, int firstColumn, int lastRow, int lastColumn);
    // Width in characters of the default font (about 7 pixels each).
    void setColumnWidth(int sheet, int column, double characters);
    // Height of a row in points (0 to 409.5).
    void setRowHeight(int sheet, int row, double points);
    // A printed page starts at this row (row > 0); beyond the format's 1,026 breaks a sheet
    // they are dropped.
    void addRowPageBreak(int sheet, int row);

    QByteArray save() const;
    // Through a save file: nothing half written is left; throws XlsError naming the file.
    void saveAs(const QString &path) const;

private:
    struct Cell
    {
        enum class Kind : uint8_t { Number, Text, Blank };
        uint16_t row, column;
        uint16_t xf;
        Kind kind;
        double number;
        uint32_t sst; // index into m_strings
    };
    struct Range
    {
        uint16_t firstRow, lastRow, firstColumn, lastColumn;
    };
    struct Sheet
    {
        QString name;
        std::vector<Cell> cells;
        std::vector<Range> merged;
        std::vector<std::pair<uint16_t, uint16_t>> widths; // column, 1/256 characters
        std::vector<std::pair<uint16_t, uint16_t>> heights; // row, twentieths of a point
        std::vector<uint16_t> pageBreaks; // rows that start a page
    };
    Sheet &sheetAt(int sheet);
    void checkCell(int row, int column) const;
    void checkStyle(int style) const;
    Cell &place(int sheet, int row, int column, int style);

    std::vector<Sheet> m_sheets;
    std::vector<XlsCellStyle> m_styles {XlsCellStyle {}}; // id = index; 0 the default
    std::vector<QString> m_strings;
    uint32_t m_stringRefs = 0;
};

// A FormatFloat mask (",0.00", "0.###") as a spreadsheet number format ("#,##0.00", "0.###");
// empty for an empty mask. Literal parts are dropped.
QString xlsNumberFormat(const QString &formatFloatMask);

// A date and time as the sheet's serial number (days since 1899-12-30, 1900 date system).
double xlsDateSerial(const QDateTime &dateTime);

} // namespace platform::xls
