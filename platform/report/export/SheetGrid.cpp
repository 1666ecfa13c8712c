#include "platform/report/export/SheetGrid.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>

#include "platform/report/export/CsvExport.h"

namespace rpt {

namespace {

constexpr int32_t snap = 200; // 2 units in stored coordinates

// Sorted edges with neighbours closer than 2 units folded into the first.
std::vector<int32_t> foldEdges(std::vector<int32_t> edges)
{
    std::sort(edges.begin(), edges.end());
    std::vector<int32_t> out;
    for (int32_t e : edges) {
        if (out.empty() || e - out.back() > snap)
            out.push_back(e);
    }
    return out;
}

int nearest(const std::vector<int32_t> &edges, int32_t v)
{
    const auto it = std::lower_bound(edges.begin(), edges.end(), v);
    if (it == edges.end())
        return int(edges.size()) - 1;
    if (it != edges.begin() && v - *(it - 1) < *it - v)
        return int(it - edges.begin()) - 1;
    return int(it - edges.begin());
}

bool keep(const PreparedReport &report, const Item &it, const SheetGrid::Options &options)
{
    if (it.kind != ItemKind::Text)
        return false;
    if (options.pageHeadersFooters || it.source < 0)
        return true;
    const SourceObject &src = report.objects[size_t(it.source)];
    return !(isPageFrameBand(src.bandClass) && !src.bandClass.isEmpty());
}

} // namespace

SheetGrid SheetGrid::build(const PreparedReport &report, const std::vector<int> &pages,
                           const Options &options)
{
    SheetGrid grid;
    // One set of columns for every page, so a column holds the same field on all of them.
    std::vector<int32_t> xs;
    for (int p : pages) {
        for (const Item &it : report.pages[size_t(p)].items) {
            if (keep(report, it, options)) {
                xs.push_back(it.x);
                xs.push_back(it.x + it.w);
            }
        }
    }
    xs = foldEdges(std::move(xs));
    for (size_t i = 1; i < xs.size(); ++i)
        grid.columnWidths.push_back(fromStored(xs[i] - xs[i - 1]));

    for (int p : pages) {
        const PreparedPage &page = report.pages[size_t(p)];
        std::vector<int32_t> ys;
        std::vector<const Item *> texts;
        for (const Item &it : page.items) {
            if (!keep(report, it, options))
                continue;
            texts.push_back(&it);
            ys.push_back(it.y);
            ys.push_back(it.y + it.h);
        }
        ys = foldEdges(std::move(ys));
        const size_t firstRow = grid.rows.size();
        for (size_t i = 1; i < ys.size(); ++i)
            grid.rows.push_back({fromStored(ys[i] - ys[i - 1]), false, {}});
        // Frames and fills of the same box become the cell's format.
        std::map<std::pair<int32_t, int32_t>, const Item *> rects;
        for (const Item &it : page.items) {
            if (it.kind == ItemKind::Rect)
                rects[{it.x, it.y}] = &it;
        }
        for (const Item *it : texts) {
            const int row = std::min(nearest(ys, it->y), int(ys.size()) - 2);
            const int col = std::min(nearest(xs, it->x), int(xs.size()) - 2);
            const int colEnd = std::max(col, nearest(xs, it->x + it->w) - 1);
            if (row < 0 || col < 0)
                continue;
            SheetRow &r = grid.rows[firstRow + size_t(row)];
            QStringList lines;
            for (const TextLine &l : it->lines)
                lines << l.text;
            SheetCell cell;
            cell.col = col;
            cell.colSpan = colEnd - col + 1;
            cell.text = lines.join(u'\n');
            cell.value = it->value;
            cell.valueKind = it->valueKind;
            cell.valueFormat = it->valueFormat;
            cell.style = it->style;
            cell.hAlign = it->hAlign;
            cell.vAlign = it->vAlign;
            if (const auto rect = rects.find({it->x, it->y}); rect != rects.end()) {
                cell.fill = rect->second->fill;
                cell.frameLines = rect->second->frameLines;
                cell.pen = rect->second->pen;
            }
            // Two texts in one cell: the later one moves right into free columns, or joins
            // the cell's text, so nothing is lost.
            auto clash = [&](const SheetCell &c) {
                for (const SheetCell &o : r.cells) {
                    if (c.col < o.col + o.colSpan && o.col < c.col + c.colSpan)
                        return &o;
                }
                return static_cast<const SheetCell *>(nullptr);
            };
            if (const SheetCell *other = clash(cell)) {
                cell.colSpan = 1;
                if (clash(cell)) {
                    auto &o = const_cast<SheetCell &>(*other);
                    o.text += u' ' + cell.text;
                    o.value = QVariant();
                    continue;
                }
            }
            r.cells.push_back(std::move(cell));
        }
        for (size_t i = firstRow; i < grid.rows.size(); ++i) {
            std::sort(grid.rows[i].cells.begin(), grid.rows[i].cells.end(),
                      [](const SheetCell &a, const SheetCell &b) { return a.col < b.col; });
        }
        if (!options.emptyLines) {
            grid.rows.erase(std::remove_if(grid.rows.begin() + qsizetype(firstRow), grid.rows.end(),
                                           [](const SheetRow &r) { return r.cells.empty(); }),
                            grid.rows.end());
        }
        if (options.pageBreaks && firstRow > 0 && firstRow < grid.rows.size())
            grid.rows[firstRow].pageBreakBefore = true;
    }
    return grid;
}

SheetCell::Type SheetCell::type() const
{
    const int t = value.typeId();
    if ((t == QMetaType::QDateTime || t == QMetaType::QDate) && !text.isEmpty())
        return Type::Date;
    // A value the memo hid (zero with HideZeros) stays hidden: an empty text cell.
    if (value.isNull() || valueKind == FormatKind::Text || text.isEmpty())
        return Type::Text;
    return Type::Number;
}

QString SheetCell::formatKey(const QString &numberFormat) const
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(style)
        .arg(int(hAlign))
        .arg(int(vAlign))
        .arg(fill.isValid() ? fill.name(QColor::HexArgb) : QString())
        .arg(frameLines)
        .arg(pen)
        .arg(numberFormat)
        .arg(text.contains(u'\n'));
}

QString spreadsheetFormat(FormatKind kind, const QString &format, const QVariant &value)
{
    const bool date = value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate;
    if (date) {
        if (format.isEmpty())
            return kind == FormatKind::Time ? QStringLiteral("hh:mm:ss")
                                            : QStringLiteral("dd/mm/yyyy");
        QString f = format;
        f.replace(QStringLiteral("nn"), QStringLiteral("mm"), Qt::CaseInsensitive);
        f.replace(QStringLiteral("am/pm"), QStringLiteral("AM/PM"), Qt::CaseInsensitive);
        return f;
    }
    if (format.isEmpty())
        return {};
    // printf style: %[width][.decimals](n|f|d|m|e|g)
    static const QRegularExpression printf(QStringLiteral("^%-?\\d*(?:\\.(\\d+))?([nfdmeg])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = printf.match(format);
    if (m.hasMatch()) {
        const int decimals = m.captured(1).isEmpty() ? 2 : m.captured(1).toInt();
        const QChar type = m.captured(2).at(0).toLower();
        if (type == u'd')
            return QStringLiteral("0");
        if (type == u'e' || type == u'g')
            return {};
        const QString frac = decimals > 0 ? u'.' + QString(decimals, u'0') : QString();
        return (type == u'f' ? QStringLiteral("0") : QStringLiteral("#,##0")) + frac;
    }
    // Picture formats share the spreadsheet's codes: "," groups, "." is the decimal point.
    return format;
}

} // namespace rpt
