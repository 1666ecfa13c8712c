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

// Pictures start in the cell they begin in, at an offset, so they cut no text cell in two; one
// that begins before every text gets a first row or column of its own, one that begins after
// every text a last one.
std::vector<int32_t> withLeadingPictures(std::vector<int32_t> textEdges,
                                         const std::vector<const Item *> &pictures, bool vertical)
{
    textEdges = foldEdges(std::move(textEdges));
    const size_t texts = textEdges.size();
    for (const Item *it : pictures) {
        const int32_t start = vertical ? it->y : it->x;
        if (texts == 0 || start < textEdges.front())
            textEdges.push_back(start);
    }
    return textEdges.size() == texts ? textEdges : foldEdges(std::move(textEdges));
}

// How far pictures starting at the last edge reach past it.
int32_t trailingPictures(const std::vector<int32_t> &edges,
                         const std::vector<const Item *> &pictures, bool vertical)
{
    int32_t reach = 0;
    for (const Item *it : pictures) {
        const int32_t start = vertical ? it->y : it->x;
        if (start >= edges.back())
            reach = std::max(reach, start + (vertical ? it->h : it->w) - edges.back());
    }
    return reach;
}

// The edge at or before v, and how far v lies past it.
std::pair<int, int32_t> edgeBefore(const std::vector<int32_t> &edges, int32_t v)
{
    const auto it = std::upper_bound(edges.begin(), edges.end(), v);
    if (it == edges.begin())
        return {0, 0};
    return {int(it - edges.begin()) - 1, v - *(it - 1)};
}

bool keepPicture(const PreparedReport &report, const Item &it, const SheetGrid::Options &options)
{
    if (!options.pictures || it.kind != ItemKind::Image || it.image < 0 || it.w <= 0 || it.h <= 0)
        return false;
    if (options.pageHeadersFooters || it.source < 0)
        return true;
    const SourceObject &src = report.objects[size_t(it.source)];
    return !(isPageFrameBand(src.bandClass) && !src.bandClass.isEmpty());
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
    std::vector<const Item *> allPictures;
    for (int p : pages) {
        for (const Item &it : report.pages[size_t(p)].items) {
            if (keep(report, it, options)) {
                xs.push_back(it.x);
                xs.push_back(it.x + it.w);
            } else if (keepPicture(report, it, options)) {
                allPictures.push_back(&it);
            }
        }
    }
    xs = withLeadingPictures(std::move(xs), allPictures, false);
    for (size_t i = 1; i < xs.size(); ++i)
        grid.columnWidths.push_back(fromStored(xs[i] - xs[i - 1]));
    if (const int32_t right = trailingPictures(xs, allPictures, false); right > 0)
        grid.columnWidths.push_back(fromStored(right));

    for (int p : pages) {
        const PreparedPage &page = report.pages[size_t(p)];
        std::vector<int32_t> ys;
        std::vector<const Item *> texts, pictures;
        for (const Item &it : page.items) {
            if (keepPicture(report, it, options)) {
                pictures.push_back(&it);
                continue;
            }
            if (!keep(report, it, options))
                continue;
            texts.push_back(&it);
            ys.push_back(it.y);
            ys.push_back(it.y + it.h);
        }
        ys = withLeadingPictures(std::move(ys), pictures, true);
        const size_t firstRow = grid.rows.size();
        for (size_t i = 1; i < ys.size(); ++i)
            grid.rows.push_back({fromStored(ys[i] - ys[i - 1]), false, {}});
        if (!pictures.empty()) {
            if (const int32_t below = trailingPictures(ys, pictures, true); below > 0)
                grid.rows.push_back({fromStored(below), false, {}});
        }
        const size_t firstImage = grid.images.size();
        for (const Item *it : pictures) {
            const auto [row, dy] = edgeBefore(ys, it->y);
            const auto [col, dx] = edgeBefore(xs, it->x);
            grid.images.push_back({int(firstRow) + row, col, fromStored(dx), fromStored(dy),
                                   fromStored(it->w), fromStored(it->h), it->image});
        }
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
            // Rows a picture hangs from stay; the pictures follow their rows up.
            std::vector<bool> anchors(grid.rows.size() - firstRow, false);
            for (size_t i = firstImage; i < grid.images.size(); ++i)
                anchors[size_t(grid.images[i].row) - firstRow] = true;
            std::vector<int> newIndex(anchors.size());
            size_t kept = firstRow;
            for (size_t i = firstRow; i < grid.rows.size(); ++i) {
                newIndex[i - firstRow] = int(kept);
                if (grid.rows[i].cells.empty() && !anchors[i - firstRow])
                    continue;
                if (kept != i)
                    grid.rows[kept] = std::move(grid.rows[i]);
                ++kept;
            }
            grid.rows.resize(kept);
            for (size_t i = firstImage; i < grid.images.size(); ++i)
                grid.images[i].row = newIndex[size_t(grid.images[i].row) - firstRow];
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
