#pragma once

// A workbook in the binary spreadsheet format of 1997 (BIFF8) inside its compound-file
// container, written by us since no library here writes it. Cells are numbers (with a number
// or date format) and texts (bold optional); texts go through the shared string table, so any
// length up to the format's 32,767 characters is kept. A sheet holds at most 65,536 rows and
// 256 columns. The grid's XLS export and the report engine's XLS exporter use it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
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

class XlsWorkbook
{
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    // Answers the sheet's index; the name is cut to the format's 31 characters.
    int addSheet(const QString &name);
    // A number format in the spreadsheet's own notation ("#,##0.00", "dd/mm/yyyy"); answers the
    // style to give setNumber. Style 0 is the general format.
    int addNumberFormat(const QString &format);
    // Throw XlsError outside the sheet's limits.
    void setNumber(int sheet, int row, int column, double value, int style = 0);
    void setText(int sheet, int row, int column, const QString &text, bool bold = false);
    // One cell over the range; its value is the first cell's.
    void mergeCells(int sheet, int firstRow, int firstColumn, int lastRow, int lastColumn);
    // Width in characters of the default font (about 7 pixels each).
    void setColumnWidth(int sheet, int column, double characters);

    QByteArray save() const;
    // Through a save file: nothing half written is left; throws XlsError naming the file.
    void saveAs(const QString &path) const;

private:
    struct Cell
    {
        uint16_t row, column;
        uint16_t xf;
        bool isText;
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
    };
    Sheet &sheetAt(int sheet);
    void checkCell(int row, int column) const;
    Cell &place(int sheet, int row, int column);

    std::vector<Sheet> m_sheets;
    std::vector<QString> m_formats;
    std::vector<QString> m_strings;
    uint32_t m_stringRefs = 0;
};

// A FormatFloat mask (",0.00", "0.###") as a spreadsheet number format ("#,##0.00", "0.###");
// empty for an empty mask. Literal parts are dropped.
QString xlsNumberFormat(const QString &formatFloatMask);

// A date and time as the sheet's serial number (days since 1899-12-30, 1900 date system).
double xlsDateSerial(const QDateTime &dateTime);

} // namespace platform::xls
