#pragma once

// A workbook in the binary spreadsheet format of 1997 (BIFF8) inside its compound-file
// container, written by us since no library here writes it. Cells are numbers (with a number
// or date format) and texts (bold optional); texts go through the shared string table, so any
// length up to the format's 32,767 characters is kept. A sheet holds at most 65,536 rows and
// 256 columns. The grid's XLS export uses it; the report engine's XLS exporter can too.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace platform::grid {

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
    // Throw EGridError outside the sheet's limits.
    void setNumber(int sheet, int row, int column, double value, int style = 0);
    void setText(int sheet, int row, int column, const QString &text, bool bold = false);

    QByteArray save() const;
    // Through a save file: nothing half written is left; throws EGridError naming the file.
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
    struct Sheet
    {
        QString name;
        std::vector<Cell> cells;
    };
    Cell &place(int sheet, int row, int column);

    std::vector<Sheet> m_sheets;
    std::vector<QString> m_formats;
    std::vector<QString> m_strings;
    uint32_t m_stringRefs = 0;
};

// A FormatFloat mask (",0.00", "0.###") as a spreadsheet number format ("#,##0.00", "0.###");
// empty for an empty mask. Literal parts are dropped.
QString xlsNumberFormat(const QString &formatFloatMask);

} // namespace platform::grid
