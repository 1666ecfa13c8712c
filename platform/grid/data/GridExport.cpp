#include "platform/grid/data/GridExport.h"

#include "platform/grid/data/PivotText.h"
#include "platform/xls/XlsWorkbook.h"
#include "platform/rtl/DateTimeUtils.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <QSaveFile>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

#include <xlsxwriter.h>

namespace platform::grid {

using platform::xls::XlsBorder;
using platform::xls::XlsBorderStyle;
using platform::xls::XlsCellStyle;
using platform::xls::XlsHAlign;
using platform::xls::XlsVAlign;
using platform::xls::XlsWorkbook;
using platform::xls::xlsNumberFormat;

namespace {

enum class LineKind { Header, Group, GroupFooter, Data, Footer };

struct Line
{
    explicit Line(LineKind k, int l = 0) : kind(k), level(l) { }
    LineKind kind;
    int level;
    QString groupText;
    QStringList cells;
    int dataIndex = 0; // data rows: their place among the data rows of the export
    int node = -1; // group and group-footer rows
    int64_t record = -1; // data rows
};

struct Table
{
    std::vector<int> columns; // state columns
    std::vector<bool> numeric;
    std::vector<Line> lines;
};

QString rawText(const DataModel &model, int64_t record, int column)
{
    const Column &c = model.column(column);
    if (c.isNull(record))
        return QString();
    switch (c.kind()) {
    case ColumnKind::Integer:
        return QString::number(c.intAt(record));
    case ColumnKind::Float:
        return QString::number(c.realAt(record), 'g', 15);
    case ColumnKind::DateTime: {
        const double v = c.realAt(record);
        int y, m, d, h, n, s, ms;
        platform::rtl::DecodeDateTime(v, y, m, d, h, n, s, ms);
        QString t = QStringLiteral("%1-%2-%3")
                        .arg(y, 4, 10, QLatin1Char('0'))
                        .arg(m, 2, 10, QLatin1Char('0'))
                        .arg(d, 2, 10, QLatin1Char('0'));
        if (h || n || s)
            t += QStringLiteral(" %1:%2:%3")
                     .arg(h, 2, 10, QLatin1Char('0'))
                     .arg(n, 2, 10, QLatin1Char('0'))
                     .arg(s, 2, 10, QLatin1Char('0'));
        return t;
    }
    case ColumnKind::Boolean:
    case ColumnKind::Text:
        break;
    }
    return GridState::cellText(model, record, column, QString(),
                               platform::rtl::FormatSettings::defaults());
}

Table buildTable(const GroupingResult &result, const GridState &state,
                 const platform::rtl::FormatSettings &fs, const GridExportOptions &options)
{
    const DataModel &model = result.model();
    Table t;
    t.columns = state.shownColumns(model);
    std::vector<int> modelColumns;
    Line header {LineKind::Header};
    for (int c : t.columns) {
        const int mc = model.columnIndex(state.columns[size_t(c)].fieldName);
        modelColumns.push_back(mc);
        const ColumnKind k = model.column(mc).kind();
        t.numeric.push_back(k == ColumnKind::Integer || k == ColumnKind::Float);
        header.cells << state.columns[size_t(c)].caption;
    }
    t.lines.push_back(header);

    std::vector<ViewRow> rows;
    if (options.expandAll) {
        GroupingResult expanded = result;
        expanded.expandAll(true);
        rows = expanded.viewRows(state.groupFooters);
    } else {
        rows = result.viewRows(state.groupFooters);
    }
    int dataIndex = 0;
    for (const ViewRow &r : rows) {
        Line line {LineKind::Data, r.level};
        line.node = r.node;
        line.record = r.record;
        switch (r.kind) {
        case ViewRowKind::Group:
            line.kind = LineKind::Group;
            line.groupText = state.groupText(result, r.node, fs);
            break;
        case ViewRowKind::GroupFooter:
            line.kind = LineKind::GroupFooter;
            for (int c : t.columns)
                line.cells << state.summaryCell(result, r.node, c, SummaryPosition::GroupFooter,
                                                fs);
            break;
        case ViewRowKind::Data:
            line.dataIndex = dataIndex++;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                line.cells << (options.rawValues
                                   ? rawText(model, r.record, modelColumns[i])
                                   : state.columnText(model, r.record, t.columns[i], fs));
            }
            break;
        }
        t.lines.push_back(std::move(line));
    }
    if (state.footerVisible) {
        Line footer {LineKind::Footer};
        for (int c : t.columns)
            footer.cells << state.summaryCell(result, -1, c, SummaryPosition::Footer, fs);
        t.lines.push_back(std::move(footer));
    }
    return t;
}

// The page up to the table's opening tag; `style` adds the export's own rules.
QString htmlHead(const QString &title, const QString &style)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
               "<style>\ntable{border-collapse:collapse;font-family:sans-serif;"
               "font-size:10pt}\nth,td{border:1px solid #A0A8B4;padding:2px 6px}\n"
               "th{background:#DDE3EA}\ntd.n{text-align:right}\n%2</style>\n</head>\n"
               "<body>\n<table>\n")
        .arg(title.toHtmlEscaped(), style);
}

QString csvField(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray exportCsv(const GroupingResult &result, const GridState &state,
                     const platform::rtl::FormatSettings &fs, const GridExportOptions &options)
{
    const Table t = buildTable(result, state, fs, options);
    QString out;
    for (const Line &line : t.lines) {
        QStringList fields;
        if (line.kind == LineKind::Group) {
            fields << line.groupText;
            for (size_t i = 1; i < t.columns.size(); ++i)
                fields << QString();
        } else {
            fields = line.cells;
        }
        for (QString &f : fields)
            f = csvField(f, options.separator);
        out += fields.join(options.separator) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray exportHtml(const GroupingResult &result, const GridState &state,
                      const platform::rtl::FormatSettings &fs, const GridExportOptions &options)
{
    const Table t = buildTable(result, state, fs, options);
    const int span = std::max<int>(1, int(t.columns.size()));
    QString out = htmlHead(options.title,
                           QStringLiteral("tr.odd td{background:#E9FFEC}\n"
                                          "tr.group td{background:#EEEEEE;font-weight:bold}\n"
                                          "tr.gfooter td,tr.footer td{background:#E0E6EE;"
                                          "font-weight:bold}\n"));
    auto cells = [&](const Line &line, const char *tag) {
        QString row;
        for (int i = 0; i < line.cells.size(); ++i)
            row += QStringLiteral("<%1%2>%3</%1>")
                       .arg(QLatin1String(tag),
                            t.numeric[size_t(i)] && line.kind != LineKind::Header
                                ? QStringLiteral(" class=\"n\"")
                                : QString(),
                            line.cells[i].toHtmlEscaped());
        return row;
    };
    for (const Line &line : t.lines) {
        switch (line.kind) {
        case LineKind::Header:
            out += QStringLiteral("<thead><tr>") + cells(line, "th")
                + QStringLiteral("</tr></thead>\n<tbody>\n");
            break;
        case LineKind::Group:
            out += QStringLiteral("<tr class=\"group\"><td colspan=\"%1\" "
                                  "style=\"padding-left:%2px\">%3</td></tr>\n")
                       .arg(span)
                       .arg(6 + 16 * line.level)
                       .arg(line.groupText.toHtmlEscaped());
            break;
        case LineKind::GroupFooter:
            out += QStringLiteral("<tr class=\"gfooter\">") + cells(line, "td")
                + QStringLiteral("</tr>\n");
            break;
        case LineKind::Data:
            out += QStringLiteral("<tr class=\"%1\">")
                       .arg(line.dataIndex % 2 ? QStringLiteral("odd") : QStringLiteral("even"))
                + cells(line, "td") + QStringLiteral("</tr>\n");
            break;
        case LineKind::Footer:
            out += QStringLiteral("</tbody>\n<tfoot><tr class=\"footer\">") + cells(line, "td")
                + QStringLiteral("</tr></tfoot>\n");
            break;
        }
    }
    if (!state.footerVisible)
        out += QStringLiteral("</tbody>\n");
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray exportText(const GroupingResult &result, const GridState &state,
                      const platform::rtl::FormatSettings &fs, const GridExportOptions &options)
{
    const Table t = buildTable(result, state, fs, options);
    std::vector<int> widths(t.columns.size(), 0);
    for (const Line &line : t.lines)
        for (int i = 0; i < line.cells.size(); ++i)
            widths[size_t(i)] = std::max<int>(widths[size_t(i)], int(line.cells[i].size()));
    QString out;
    for (const Line &line : t.lines) {
        QString text;
        if (line.kind == LineKind::Group) {
            text = QString(line.level * 2, QLatin1Char(' ')) + line.groupText;
        } else {
            QStringList fields;
            for (int i = 0; i < line.cells.size(); ++i)
                fields << (t.numeric[size_t(i)] && line.kind != LineKind::Header
                               ? line.cells[i].rightJustified(widths[size_t(i)])
                               : line.cells[i].leftJustified(widths[size_t(i)]));
            text = fields.join(QStringLiteral("  "));
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

namespace {

// The pivot's lines as text cells; numeric[i] marks the data columns.
struct PivotTable
{
    std::vector<QStringList> rows; // the first is the header
    std::vector<bool> numeric;
    std::vector<bool> totals; // per row: a total or grand-total line
    int headerColumns = 1;
};

PivotTable pivotTable(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                      bool repeat)
{
    PivotTable t;
    const auto &rowLines = pivot.lines(PivotAxis::Rows);
    const auto &colLines = pivot.lines(PivotAxis::Columns);
    const int levels = int(pivot.rowFields().size());
    t.headerColumns = std::max(1, levels);
    const int data = int(pivot.dataFields().size());
    QStringList header;
    for (int l = 0; l < t.headerColumns; ++l) {
        header << (l < levels ? pivot.spec().fields[size_t(pivot.rowFields()[size_t(l)])].caption
                              : QString());
        t.numeric.push_back(false);
    }
    for (int c = 0; c < int(colLines.size()); ++c)
        for (int d = 0; d < data; ++d) {
            header << pivotColumnHeader(pivot, c, d, fs)
                          .replace(QLatin1Char('\n'), QStringLiteral(" - "));
            t.numeric.push_back(true);
        }
    t.rows.push_back(header);
    t.totals.push_back(false);
    for (int r = 0; r < int(rowLines.size()); ++r) {
        QStringList line;
        for (int l = 0; l < t.headerColumns; ++l)
            line << pivotRowHeader(pivot, r, l,
                                   repeat || rowLines[size_t(r)].kind != PivotLineKind::Value, fs);
        for (int c = 0; c < int(colLines.size()); ++c)
            for (int d = 0; d < data; ++d)
                line << pivotCellText(pivot, r, c, d, fs);
        t.rows.push_back(line);
        t.totals.push_back(rowLines[size_t(r)].kind != PivotLineKind::Value);
    }
    return t;
}

} // namespace

QByteArray exportPivotCsv(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                          const GridExportOptions &options)
{
    const PivotTable t = pivotTable(pivot, fs, true);
    QString out;
    for (QStringList fields : t.rows) {
        for (QString &f : fields)
            f = csvField(f, options.separator);
        out += fields.join(options.separator) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray exportPivotHtml(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                           const GridExportOptions &options)
{
    const PivotTable t = pivotTable(pivot, fs, false);
    QString out = htmlHead(options.title,
                           QStringLiteral("td.h{background:#EEF1F5}\n"
                                          "tr.total td{font-weight:bold;background:#F4F6E8}\n"));
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const QStringList &row = t.rows[r];
        if (r == 0) {
            out += QStringLiteral("<thead><tr>");
            for (const QString &h : row)
                out += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
            out += QStringLiteral("</tr></thead>\n<tbody>\n");
            continue;
        }
        out += t.totals[r] ? QStringLiteral("<tr class=\"total\">") : QStringLiteral("<tr>");
        for (int i = 0; i < row.size(); ++i)
            out += QStringLiteral("<td class=\"%1\">%2</td>")
                       .arg(t.numeric[size_t(i)] ? QStringLiteral("n") : QStringLiteral("h"),
                            row[i].toHtmlEscaped());
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray exportPivotText(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                           const GridExportOptions &)
{
    const PivotTable t = pivotTable(pivot, fs, false);
    std::vector<int> widths(t.numeric.size(), 0);
    for (const QStringList &row : t.rows)
        for (int i = 0; i < row.size(); ++i)
            widths[size_t(i)] = std::max<int>(widths[size_t(i)], int(row[i].size()));
    QString out;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        QStringList fields;
        for (int i = 0; i < t.rows[r].size(); ++i)
            fields << (t.numeric[size_t(i)] && r > 0
                           ? t.rows[r][i].rightJustified(widths[size_t(i)])
                           : t.rows[r][i].leftJustified(widths[size_t(i)]));
        QString text = fields.join(QStringLiteral("  "));
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

int xlsPartCount(int64_t rows, int rowsPerFile)
{
    if (rowsPerFile <= 0 || rows <= rowsPerFile)
        return 1;
    return int((rows + rowsPerFile - 1) / rowsPerFile);
}

namespace {

// A spreadsheet being written row by row: the XLS workbook or an XLSX file.
class SheetSink
{
public:
    virtual ~SheetSink() = default;
    virtual void number(int row, int column, double value, const QString &format) = 0;
    virtual void text(int row, int column, const QString &text, bool bold) = 0;
    // Around the cells of one sheet row.
    virtual void startLine(int /*row*/) { }
    virtual void endLine(int /*row*/) { }
};

class XlsSink : public SheetSink
{
public:
    explicit XlsSink(XlsWorkbook &book) : m_book(book) { }
    void number(int row, int column, double value, const QString &format) override
    {
        m_book.setNumber(0, row, column, value, m_book.addNumberFormat(format));
    }
    void text(int row, int column, const QString &text, bool bold) override
    {
        m_book.setText(0, row, column, text, bold);
    }

private:
    XlsWorkbook &m_book;
};

// The styled XLS of the native format. Every cell takes its look from `look` (row, column,
// whether it holds a number) with the writer's number format on top; a cell the line leaves
// empty is written as a blank when its look has a fill or borders, so bands and stripes run
// across the sheet. Looks are interned here, since the workbook searches its styles in turn.
class XlsStyledSink : public SheetSink
{
public:
    using Look = std::function<XlsCellStyle(int row, int column, bool number)>;
    XlsStyledSink(XlsWorkbook &book, int columns, Look look)
        : m_book(book), m_written(size_t(std::max(columns, 0))), m_look(std::move(look))
    {
    }
    void number(int row, int column, double value, const QString &format) override
    {
        XlsCellStyle s = m_look(row, column, true);
        if (!format.isEmpty())
            s.numberFormat = format;
        m_book.setNumber(0, row, column, value, styleId(s));
        written(column);
    }
    void text(int row, int column, const QString &text, bool bold) override
    {
        XlsCellStyle s = m_look(row, column, false);
        s.font.bold = s.font.bold || bold;
        m_book.setText(0, row, column, text, styleId(s));
        written(column);
    }
    void startLine(int) override { std::fill(m_written.begin(), m_written.end(), false); }
    void endLine(int row) override
    {
        for (size_t c = 0; c < m_written.size(); ++c) {
            if (m_written[c])
                continue;
            const XlsCellStyle s = m_look(row, int(c), false);
            if (s.fill || s.left.style != XlsBorderStyle::None
                || s.top.style != XlsBorderStyle::None || s.right.style != XlsBorderStyle::None
                || s.bottom.style != XlsBorderStyle::None)
                m_book.setBlank(0, row, int(c), styleId(s));
        }
    }

private:
    void written(int column)
    {
        if (column >= 0 && size_t(column) < m_written.size())
            m_written[size_t(column)] = true;
    }
    int styleId(const XlsCellStyle &s)
    {
        auto it = m_ids.find(s);
        if (it == m_ids.end())
            it = m_ids.emplace(s, m_book.addStyle(s)).first;
        return it->second;
    }
    struct LookHash
    {
        size_t operator()(const XlsCellStyle &s) const
        {
            return qHashMulti(0, s.font.bold, s.fill.value_or(0x1000000), int(s.hAlign),
                              s.indent, s.numberFormat, int(s.top.style), int(s.left.style));
        }
    };

    XlsWorkbook &m_book;
    std::vector<bool> m_written;
    Look m_look;
    std::unordered_map<XlsCellStyle, int, LookHash> m_ids;
};

// libxlsxwriter in constant memory: rows go out in order, formats are interned.
class XlsxSink : public SheetSink
{
public:
    XlsxSink(const QString &path, const QString &sheetName)
    {
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        m_tmpdir = QDir::tempPath().toUtf8();
        options.tmpdir = m_tmpdir.data();
        m_path = path.toUtf8();
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            throw EGridError(QStringLiteral("Cannot write the export file %1").arg(path));
        const QByteArray name = sheetName.left(31).toUtf8();
        m_sheet = workbook_add_worksheet(m_book, name.isEmpty() ? nullptr : name.constData());
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
    }
    ~XlsxSink() override
    {
        if (m_book)
            workbook_close(m_book);
    }
    void number(int row, int column, double value, const QString &format) override
    {
        worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, formatOf(format));
    }
    void text(int row, int column, const QString &text, bool bold) override
    {
        const QByteArray utf8 = text.toUtf8();
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(),
                               bold ? m_bold : nullptr);
    }
    void close(const QString &path)
    {
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        if (e != LXW_NO_ERROR)
            throw EGridError(QStringLiteral("Cannot write the export file %1: %2")
                                 .arg(path, QString::fromUtf8(lxw_strerror(e))));
    }

private:
    lxw_format *formatOf(const QString &format)
    {
        if (format.isEmpty())
            return nullptr;
        lxw_format *&f = m_formats[format];
        if (!f) {
            f = workbook_add_format(m_book);
            const QByteArray utf8 = format.toUtf8();
            format_set_num_format(f, utf8.constData());
        }
        return f;
    }

    QByteArray m_path, m_tmpdir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

// A FormatDateTime mask as the spreadsheet's date format: minutes ("n", "nn") become "m", "mm",
// the named forms ("c", "ddddd", "dddddd", "t", "tt") their patterns, milliseconds "z" digits,
// quoted and other letters literal text. An empty mask gives "dd/mm/yyyy", with " hh:mm:ss"
// when `serial` holds a time of day.
QString xlsDateFormat(const QString &mask, double serial)
{
    if (mask.isEmpty())
        return serial != std::floor(serial) ? QStringLiteral("dd/mm/yyyy hh:mm:ss")
                                            : QStringLiteral("dd/mm/yyyy");
    QString out;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar ch = mask[i];
        const QChar lower = ch.toLower();
        qsizetype run = 1;
        while (i + run < mask.size() && mask[i + run].toLower() == lower)
            ++run;
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const qsizetype end = mask.indexOf(ch, i + 1);
            const qsizetype stop = end < 0 ? mask.size() : end;
            out += QLatin1Char('"') + mask.mid(i + 1, stop - i - 1) + QLatin1Char('"');
            i = stop + 1;
            continue;
        }
        if (mask.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("AM/PM");
            i += 5;
            continue;
        }
        if (mask.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("A/P");
            i += 3;
            continue;
        }
        if (lower == QLatin1Char('d'))
            out += run == 5 ? QStringLiteral("dd/mm/yyyy")
                : run >= 6  ? QStringLiteral("dddd, d mmmm yyyy")
                            : QString(run, QLatin1Char('d'));
        else if (lower == QLatin1Char('n'))
            out += QString(std::min<qsizetype>(run, 2), QLatin1Char('m'));
        else if (lower == QLatin1Char('c'))
            out += QStringLiteral("dd/mm/yyyy hh:mm:ss");
        else if (lower == QLatin1Char('t'))
            out += run == 1 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss");
        else if (lower == QLatin1Char('z'))
            out += QString(run, QLatin1Char('0'));
        else if (lower == QLatin1Char('m') || lower == QLatin1Char('y') || lower == QLatin1Char('h')
                 || lower == QLatin1Char('s'))
            out += QString(run, lower);
        else if (ch.isLetter())
            out += QLatin1Char('"') + mask.mid(i, run) + QLatin1Char('"');
        else
            out += mask.mid(i, run);
        i += run;
    }
    return out;
}

// A cell shown through a date or currency editor as a typed value with the editor's format;
// false for another editor or value, which the caller writes as its text.
bool writeEditorValue(SheetSink &sink, int row, int column, const CellEditor &editor,
                      const Variant &value)
{
    if (editor.kind == CellEditorKind::Date && (value.isDateTime() || value.isNumeric())) {
        const double serial = value.isDateTime() ? value.dateTimeValue() : value.toDouble();
        if (serial != 0) // the empty date shows nothing
            sink.number(row, column, serial, xlsDateFormat(editor.dateFormat(), serial));
        return true;
    }
    if (editor.kind == CellEditorKind::Currency && value.isNumeric()) {
        QString format = editor.displayFormat;
        if (format.isEmpty() && editor.decimalPlaces >= 0)
            format = editor.decimalPlaces == 0
                ? QStringLiteral(",0")
                : QStringLiteral(",0.") + QString(editor.decimalPlaces, QLatin1Char('0'));
        sink.number(row, column, value.toDouble(), xlsNumberFormat(format));
        return true;
    }
    return false;
}

// One line of the grid export into a sheet row, typed as exportXls says.
void writeSheetLine(SheetSink &sink, int row, const Line &line, const Table &t,
                    const GroupingResult &result, const GridState &state,
                    const platform::rtl::FormatSettings &fs, const GridExportOptions &options)
{
    const DataModel &model = result.model();
    switch (line.kind) {
    case LineKind::Header:
        for (int i = 0; i < line.cells.size(); ++i)
            sink.text(row, i, line.cells[i], true);
        return;
    case LineKind::Group:
        sink.text(row, 0, line.groupText, true);
        return;
    case LineKind::GroupFooter:
    case LineKind::Footer:
        for (size_t i = 0; i < t.columns.size(); ++i) {
            QString format;
            const bool footer = line.kind == LineKind::Footer;
            const SummaryPosition position
                = footer ? SummaryPosition::Footer : SummaryPosition::GroupFooter;
            const Variant v = state.summaryValue(result, footer ? -1 : line.node, t.columns[i],
                                                 position, &format);
            if (v.isNull())
                continue;
            const GridColumn &c = state.columns[size_t(t.columns[i])];
            // The native format shows a summary without a format of its own as its column's
            // cells (a count is a count, whatever the column holds).
            if (options.nativeFormat && format.isEmpty()
                && c.summaries[size_t(position)].kind != SummaryKind::Count)
                format = c.displayFormat;
            if (v.isNumeric())
                sink.number(row, int(i), v.toDouble(), xlsNumberFormat(format));
            else if (v.isDateTime())
                sink.number(row, int(i), v.dateTimeValue(),
                            options.nativeFormat ? xlsDateFormat(format, v.dateTimeValue())
                                                 : QStringLiteral("dd/mm/yyyy"));
            else
                sink.text(row, int(i), summaryText(v, format, fs), false);
        }
        return;
    case LineKind::Data:
        break;
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const GridColumn &c = state.columns[size_t(t.columns[i])];
        const Column &col = model.column(model.columnIndex(c.fieldName));
        if (col.isNull(line.record))
            continue;
        const bool number = col.kind() == ColumnKind::Integer || col.kind() == ColumnKind::Float;
        if (c.editor && !options.rawValues && options.nativeFormat
            && writeEditorValue(sink, row, int(i), *c.editor,
                                model.value(line.record, model.columnIndex(c.fieldName))))
            continue;
        if ((c.editor && !options.rawValues)
            || (!options.nativeFormat && !(number && options.rawValues))) {
            sink.text(row, int(i), line.cells[int(i)], false);
            continue;
        }
        switch (col.kind()) {
        case ColumnKind::Integer:
        case ColumnKind::Float:
            sink.number(row, int(i), col.numberAt(line.record),
                        options.rawValues ? QString() : xlsNumberFormat(c.displayFormat));
            break;
        case ColumnKind::DateTime: {
            const double v = col.realAt(line.record);
            sink.number(row, int(i), v,
                        xlsDateFormat(options.rawValues ? QString() : c.displayFormat, v));
            break;
        }
        case ColumnKind::Boolean:
        case ColumnKind::Text:
            sink.text(row, int(i), line.cells[int(i)], false);
            break;
        }
    }
}

// The colours of the styled XLS, as the view and the HTML export paint the rows.
constexpr uint32_t kHeaderFill = 0xDDE3EA;
constexpr uint32_t kLineColor = 0xA0A8B4;
constexpr uint32_t kGroupFill = 0xEEEEEE;
constexpr uint32_t kFooterFill = 0xE0E6EE;
constexpr uint32_t kOddFill = 0xE9FFEC;
constexpr uint32_t kRowHeaderFill = 0xEEF1F5;
constexpr uint32_t kTotalFill = 0xF4F6E8;

void setBorders(XlsCellStyle &s, bool top, bool bottom, bool sides)
{
    const XlsBorder thin {XlsBorderStyle::Thin, kLineColor};
    if (top)
        s.top = thin;
    if (bottom)
        s.bottom = thin;
    if (sides)
        s.left = s.right = thin;
}

// A grid cell's look by its line (see exportXls): numbers right-aligned unless the column's
// editor sets the alignment (left counts as unset, it is the editor's default).
XlsCellStyle gridLook(const Table &t, const GridState &state, const Line &line, int column)
{
    XlsCellStyle s;
    s.vAlign = XlsVAlign::Center;
    if (column < 0 || size_t(column) >= t.columns.size())
        return s;
    const GridColumn &c = state.columns[size_t(t.columns[size_t(column)])];
    const int align = c.editor ? c.editor->horizontalAlignment : 0;
    s.hAlign = align == 1 ? XlsHAlign::Right
        : align == 2      ? XlsHAlign::Center
        : t.numeric[size_t(column)] ? XlsHAlign::Right
                                    : XlsHAlign::Left;
    s.font.bold = line.kind != LineKind::Data;
    switch (line.kind) {
    case LineKind::Header:
        s.fill = kHeaderFill;
        setBorders(s, true, true, true);
        break;
    case LineKind::Group:
        s.fill = kGroupFill;
        s.hAlign = XlsHAlign::Left;
        if (column == 0)
            s.indent = std::min(line.level, 15);
        break;
    case LineKind::GroupFooter:
    case LineKind::Footer:
        s.fill = kFooterFill;
        setBorders(s, true, line.kind == LineKind::Footer, false);
        break;
    case LineKind::Data:
        if (line.dataIndex % 2)
            s.fill = kOddFill;
        break;
    }
    return s;
}

} // namespace

QStringList exportXls(const GroupingResult &result, const GridState &state,
                      const platform::rtl::FormatSettings &fs, const GridExportOptions &options,
                      const QString &path)
{
    const Table t = buildTable(result, state, fs, options);
    const bool hasFooter = !t.lines.empty() && t.lines.back().kind == LineKind::Footer;
    const int64_t shown = int64_t(t.lines.size()) - 1 - (hasFooter ? 1 : 0);
    const int parts = xlsPartCount(shown, options.xlsRowsPerFile);
    const int perFile = parts > 1 ? options.xlsRowsPerFile : int(std::max<int64_t>(shown, 0));

    QStringList files;
    QString base = path;
    if (base.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        base.chop(4);
    for (int part = 0; part < parts; ++part) {
        XlsWorkbook book;
        book.addSheet(options.title.isEmpty() ? QStringLiteral("Sheet1") : options.title);
        const Line *current = nullptr;
        std::unique_ptr<SheetSink> sink;
        if (options.nativeFormat) {
            sink = std::make_unique<XlsStyledSink>(
                book, int(t.columns.size()), [&](int, int column, bool) {
                    return gridLook(t, state, *current, column);
                });
            for (size_t i = 0; i < t.columns.size(); ++i)
                book.setColumnWidth(0, int(i), state.columns[size_t(t.columns[i])].width / 7.0);
        } else {
            sink = std::make_unique<XlsSink>(book);
        }
        int row = 0;
        auto put = [&](const Line &line) {
            current = &line;
            sink->startLine(row);
            writeSheetLine(*sink, row, line, t, result, state, fs, options);
            sink->endLine(row);
            ++row;
        };
        put(t.lines.front());
        const int64_t from = int64_t(part) * perFile;
        const int64_t to = std::min<int64_t>(from + perFile, shown);
        for (int64_t i = from; i < to; ++i)
            put(t.lines[size_t(1 + i)]);
        if (hasFooter && part == parts - 1)
            put(t.lines.back());
        const QString file = parts > 1
            ? base + QStringLiteral("_%1.xls").arg(part + 1, 2, 10, QLatin1Char('0'))
            : path;
        writeExportFile(file, book.save());
        files << file;
    }
    return files;
}

void exportXlsx(const GroupingResult &result, const GridState &state,
                const platform::rtl::FormatSettings &fs, const GridExportOptions &options,
                const QString &path)
{
    const Table t = buildTable(result, state, fs, options);
    // Written beside the target and renamed into place, so a failure leaves the old file.
    const QString partial = path + QStringLiteral(".part");
    try {
        XlsxSink sink(partial, options.title.isEmpty() ? QStringLiteral("Sheet1") : options.title);
        for (size_t i = 0; i < t.lines.size(); ++i)
            writeSheetLine(sink, int(i), t.lines[i], t, result, state, fs, options);
        sink.close(path);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw EGridError(QStringLiteral("Cannot write the export file %1").arg(path));
    }
}

namespace {

// The pivot as a typed sheet: the text table's header and row headers (totals in bold), its
// cells as numbers with the data fields' formats.
void writePivotSheet(SheetSink &sink, const PivotResult &pivot, const PivotTable &t,
                     const GridExportOptions &options)
{
    const int data = std::max<int>(1, int(pivot.dataFields().size()));
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const QStringList &row = t.rows[r];
        sink.startLine(int(r));
        for (int i = 0; i < row.size(); ++i) {
            if (r == 0 || i < t.headerColumns || pivot.dataFields().empty()) {
                if (!row[i].isEmpty())
                    sink.text(int(r), i, row[i], r == 0 || t.totals[r]);
                continue;
            }
            const int column = i - t.headerColumns;
            const int d = column % data;
            const Variant v = pivot.cell(int(r) - 1, column / data, d);
            if (v.isNull())
                continue;
            const PivotField &f = pivot.spec().fields[size_t(pivot.dataFields()[size_t(d)])];
            if (!options.nativeFormat && !(v.isNumeric() && options.rawValues))
                sink.text(int(r), i, row[i], false);
            else if ((v.isNumeric() || v.isDateTime()) && !options.rawValues)
                sink.number(int(r), i, v.isDateTime() ? v.dateTimeValue() : v.toDouble(),
                            v.isDateTime() ? QStringLiteral("dd/mm/yyyy")
                                : f.variation == SummaryVariation::None ? xlsNumberFormat(f.format)
                                                                        : QStringLiteral("0.00"));
            else if (v.isNumeric() || v.isDateTime())
                sink.number(int(r), i, v.isDateTime() ? v.dateTimeValue() : v.toDouble(), {});
            else
                sink.text(int(r), i, row[i], false);
        }
        sink.endLine(int(r));
    }
}

// A pivot cell's look (see exportPivotXls).
XlsCellStyle pivotLook(const PivotResult &pivot, const PivotTable &t, int row, int column)
{
    XlsCellStyle s;
    s.vAlign = XlsVAlign::Center;
    setBorders(s, true, true, true);
    const bool rowHeader = column < t.headerColumns;
    if (row == 0) {
        s.font.bold = true;
        s.fill = kHeaderFill;
        s.hAlign = rowHeader ? XlsHAlign::Left : XlsHAlign::Center;
        return s;
    }
    s.hAlign = rowHeader ? XlsHAlign::Left : XlsHAlign::Right;
    if (rowHeader) {
        s.font.bold = true;
        s.fill = kRowHeaderFill;
    }
    const auto &colLines = pivot.lines(PivotAxis::Columns);
    const size_t line
        = rowHeader ? 0 : size_t(column - t.headerColumns)
            / size_t(std::max<size_t>(1, pivot.dataFields().size()));
    const bool totalColumn
        = !rowHeader && line < colLines.size() && colLines[line].kind != PivotLineKind::Value;
    if ((size_t(row) < t.totals.size() && t.totals[size_t(row)]) || totalColumn) {
        s.font.bold = true;
        s.fill = kTotalFill;
    }
    return s;
}

} // namespace

void exportPivotXls(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                    const GridExportOptions &options, const QString &path)
{
    const size_t lines = pivot.lines(PivotAxis::Rows).size() + 1;
    const size_t columns = std::max<size_t>(1, pivot.rowFields().size())
        + pivot.lines(PivotAxis::Columns).size() * std::max<size_t>(1, pivot.dataFields().size());
    if (lines > size_t(XlsWorkbook::kMaxRows) || columns > size_t(XlsWorkbook::kMaxColumns))
        throw EGridError(QStringLiteral("The pivot has %1 lines and %2 columns, more than an XLS "
                                        "sheet holds (%3 and %4); export it as XLSX or CSV")
                             .arg(lines)
                             .arg(columns)
                             .arg(XlsWorkbook::kMaxRows)
                             .arg(XlsWorkbook::kMaxColumns));
    XlsWorkbook book;
    book.addSheet(options.title.isEmpty() ? QStringLiteral("Sheet1") : options.title);
    const PivotTable t = pivotTable(pivot, fs, true);
    if (options.nativeFormat) {
        XlsStyledSink sink(book, int(t.numeric.size()), [&](int row, int column, bool) {
            return pivotLook(pivot, t, row, column);
        });
        const auto &fields = pivot.spec().fields;
        const int levels = int(pivot.rowFields().size());
        const int data = int(pivot.dataFields().size());
        for (int i = 0; i < int(t.numeric.size()); ++i) {
            int width = 100;
            if (i < t.headerColumns && i < levels)
                width = fields[size_t(pivot.rowFields()[size_t(i)])].width;
            else if (i >= t.headerColumns && data > 0)
                width = fields[size_t(pivot.dataFields()[size_t((i - t.headerColumns) % data)])]
                            .width;
            book.setColumnWidth(0, i, width / 7.0);
        }
        writePivotSheet(sink, pivot, t, options);
    } else {
        XlsSink sink(book);
        writePivotSheet(sink, pivot, t, options);
    }
    writeExportFile(path, book.save());
}

void exportPivotXlsx(const PivotResult &pivot, const platform::rtl::FormatSettings &fs,
                     const GridExportOptions &options, const QString &path)
{
    const QString partial = path + QStringLiteral(".part");
    try {
        XlsxSink sink(partial, options.title.isEmpty() ? QStringLiteral("Sheet1") : options.title);
        writePivotSheet(sink, pivot, pivotTable(pivot, fs, true), options);
        sink.close(path);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw EGridError(QStringLiteral("Cannot write the export file %1").arg(path));
    }
}

void writeExportFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EGridError(
            QStringLiteral("Cannot write the export file %1: %2").arg(path, file.errorString()));
}

} // namespace platform::grid
