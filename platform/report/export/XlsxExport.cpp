#include "platform/report/export/OfficeExport.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "platform/report/export/SheetGrid.h"

namespace rpt {

namespace {

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

uint32_t rgb(const QColor &c)
{
    return uint32_t(c.rgb() & 0xFFFFFF);
}

uint8_t border(FrameStyle s)
{
    switch (s) {
    case FrameStyle::Dash:
        return LXW_BORDER_DASHED;
    case FrameStyle::Dot:
        return LXW_BORDER_DOTTED;
    case FrameStyle::DashDot:
        return LXW_BORDER_DASH_DOT;
    case FrameStyle::Double:
        return LXW_BORDER_DOUBLE;
    default:
        return LXW_BORDER_THIN;
    }
}

// Cell formats interned by everything that sets them apart.
class Formats
{
public:
    Formats(lxw_workbook *wb, const PreparedReport &report) : m_wb(wb), m_report(report) { }

    lxw_format *get(const SheetCell &c, const QString &numberFormat)
    {
        const QString key = c.formatKey(numberFormat);
        if (lxw_format *f = m_cache.value(key))
            return f;
        lxw_format *f = workbook_add_format(m_wb);
        if (c.style >= 0) {
            const TextStyle &s = m_report.textStyles[size_t(c.style)];
            format_set_font_name(f, utf8(s.family).constData());
            format_set_font_size(f, s.pointSize);
            if (s.color.isValid())
                format_set_font_color(f, rgb(s.color));
            if (s.style & fontstyle::Bold)
                format_set_bold(f);
            if (s.style & fontstyle::Italic)
                format_set_italic(f);
            if (s.style & fontstyle::Underline)
                format_set_underline(f, LXW_UNDERLINE_SINGLE);
            if (s.style & fontstyle::StrikeOut)
                format_set_font_strikeout(f);
        }
        static const uint8_t h[]
            = {LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT, LXW_ALIGN_JUSTIFY};
        static const uint8_t v[]
            = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER, LXW_ALIGN_VERTICAL_BOTTOM};
        format_set_align(f, h[int(c.hAlign)]);
        format_set_align(f, v[int(c.vAlign)]);
        if (c.text.contains(u'\n'))
            format_set_text_wrap(f);
        if (c.fill.isValid() && c.fill.alpha() > 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(c.fill));
        }
        if (c.frameLines && c.pen >= 0) {
            const PenStyle &p = m_report.pens[size_t(c.pen)];
            const uint8_t b = border(p.style);
            const uint32_t color = rgb(p.color.isValid() ? p.color : QColor(Qt::black));
            if (c.frameLines & framelines::Left) {
                format_set_left(f, b);
                format_set_left_color(f, color);
            }
            if (c.frameLines & framelines::Top) {
                format_set_top(f, b);
                format_set_top_color(f, color);
            }
            if (c.frameLines & framelines::Right) {
                format_set_right(f, b);
                format_set_right_color(f, color);
            }
            if (c.frameLines & framelines::Bottom) {
                format_set_bottom(f, b);
                format_set_bottom_color(f, color);
            }
        }
        if (!numberFormat.isEmpty())
            format_set_num_format(f, utf8(numberFormat).constData());
        m_cache.insert(key, f);
        return f;
    }

private:
    lxw_workbook *m_wb;
    const PreparedReport &m_report;
    QHash<QString, lxw_format *> m_cache;
};

lxw_datetime toLxw(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

void check(lxw_error e, const char *what)
{
    // Writes outside the sheet's limits are refused one by one; anything else stops the export.
    if (e != LXW_NO_ERROR && e != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        throw ExportError(QStringLiteral("The XLSX export failed (%1): %2")
                              .arg(QString::fromLatin1(what), QString::fromUtf8(lxw_strerror(e))));
}

} // namespace

int XlsxExporter::write(const PreparedReport &report, QIODevice &out,
                        const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    const SheetGrid grid = SheetGrid::build(
        report, selected,
        {m_settings.pageBreaks, m_settings.emptyLines, m_settings.pageHeadersFooters});

    // Constant memory writes each finished row to a temporary file: a private directory.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw ExportError(
            QStringLiteral("No temporary folder for the XLSX export: %1").arg(dir.errorString()));
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("report.xlsx")));
    QByteArray tmp = QFile::encodeName(dir.path());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw ExportError(QStringLiteral("The XLSX workbook could not be created"));
    struct Closer
    {
        lxw_workbook *wb;
        ~Closer()
        {
            if (wb)
                workbook_close(wb);
        }
    } closer {wb};
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    if (!ws)
        throw ExportError(QStringLiteral("The XLSX worksheet could not be created"));
    lxw_doc_properties props {};
    const QByteArray title = utf8(report.title);
    props.title = const_cast<char *>(title.constData());
    props.created = report.created.isValid() ? time_t(report.created.toSecsSinceEpoch()) : 0;
    check(workbook_set_properties(wb, &props), "properties");

    for (size_t c = 0; c < grid.columnWidths.size(); ++c)
        check(worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c),
                                          uint32_t(grid.columnWidths[c] + 0.5), nullptr),
              "column");
    std::vector<lxw_row_t> breaks;
    Formats formats(wb, report);
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const SheetRow &row = grid.rows[r];
        const lxw_row_t rr = lxw_row_t(r);
        if (row.pageBreakBefore && r > 0)
            breaks.push_back(rr);
        check(worksheet_set_row_pixels(ws, rr, uint32_t(row.height + 0.5), nullptr), "row");
        for (const SheetCell &c : row.cells) {
            const lxw_col_t cc = lxw_col_t(c.col);
            const bool date = c.type() == SheetCell::Type::Date;
            const bool number = c.type() == SheetCell::Type::Number;
            const QString numberFormat = number || date
                ? spreadsheetFormat(c.valueKind, c.valueFormat, c.value)
                : QString();
            lxw_format *f = formats.get(c, numberFormat);
            if (c.colSpan > 1)
                check(
                    worksheet_merge_range(ws, rr, cc, rr, lxw_col_t(c.col + c.colSpan - 1), "", f),
                    "merge");
            if (date) {
                lxw_datetime dt = toLxw(c.value.toDateTime());
                check(worksheet_write_datetime(ws, rr, cc, &dt, f), "date");
            } else if (number) {
                check(worksheet_write_number(ws, rr, cc, c.value.toDouble(), f), "number");
            } else if (!c.text.isEmpty()) {
                check(worksheet_write_string(ws, rr, cc, utf8(c.text).constData(), f), "text");
            } else if (c.colSpan == 1) {
                check(worksheet_write_blank(ws, rr, cc, f), "blank");
            }
        }
    }
    if (!breaks.empty()) {
        breaks.resize(std::min<size_t>(breaks.size(), 1023));
        breaks.push_back(0);
        check(worksheet_set_h_pagebreaks(ws, breaks.data()), "page breaks");
    }
    closer.wb = nullptr;
    check(workbook_close(wb), "close");

    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ExportError(
            QStringLiteral("The XLSX file could not be read back: %1").arg(file.errorString()));
    writeAll(out, file.readAll());
    return int(selected.size());
}

} // namespace rpt
