#include "platform/report/export/TextExport.h"

#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

constexpr double cellWidth = 9.6, cellHeight = 17;

class Grid
{
public:
    Grid(int cols, int rows) : m_cols(cols), m_rows(rows), m_cells(size_t(cols * rows), u' ') { }

    void put(int col, int row, QChar c)
    {
        if (col >= 0 && col < m_cols && row >= 0 && row < m_rows)
            m_cells[size_t(row * m_cols + col)] = c;
    }
    QChar at(int col, int row) const { return m_cells[size_t(row * m_cols + col)]; }

    // Horizontal and vertical strokes; a crossing becomes '+'.
    void hline(int row, int from, int to)
    {
        for (int c = std::min(from, to); c <= std::max(from, to); ++c)
            stroke(c, row, u'-', u'|');
    }
    void vline(int col, int from, int to)
    {
        for (int r = std::min(from, to); r <= std::max(from, to); ++r)
            stroke(col, r, u'|', u'-');
    }

    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < m_rows; ++r) {
            QString line(m_cells.data() + r * m_cols, m_cols);
            while (line.endsWith(u' '))
                line.chop(1);
            out << line;
        }
        return out;
    }

private:
    // Strokes never cover text.
    void stroke(int col, int row, QChar c, QChar other)
    {
        if (col < 0 || col >= m_cols || row < 0 || row >= m_rows)
            return;
        const QChar now = at(col, row);
        if (now == u' ' || now == c)
            put(col, row, c);
        else if (now == other || now == u'+')
            put(col, row, u'+');
    }

    int m_cols, m_rows;
    std::vector<QChar> m_cells;
};

int col(double units)
{
    return int(std::floor(units / cellWidth + 0.5));
}

int row(double units)
{
    return int(std::floor(units / cellHeight + 0.5));
}

// Rows for the page's text baselines: each distinct baseline (within 3 units) gets its own row,
// the nearest grid row when free, else the next one, so no two lines overwrite each other.
class RowMap
{
public:
    explicit RowMap(std::vector<double> baselines)
    {
        std::sort(baselines.begin(), baselines.end());
        int last = -1;
        for (double b : baselines) {
            if (!m_rows.empty() && b - m_rows.back().first <= 3)
                continue;
            last = std::max(last + 1, row(b - cellHeight / 2));
            m_rows.push_back({b, last});
        }
    }
    int rowOf(double baseline) const
    {
        const auto it = std::upper_bound(
            m_rows.begin(), m_rows.end(), baseline,
            [](double v, const std::pair<double, int> &r) { return v < r.first; });
        return it == m_rows.begin() ? row(baseline - cellHeight / 2) : (it - 1)->second;
    }
    int rowCount() const { return m_rows.empty() ? 0 : m_rows.back().second + 1; }

private:
    std::vector<std::pair<double, int>> m_rows;
};

} // namespace

QStringList TextExporter::pageRows(const PreparedReport &report, int pageIndex) const
{
    const PreparedPage &page = report.pages[size_t(pageIndex)];
    std::vector<double> baselines;
    int widest = 0;
    for (const Item &it : page.items) {
        for (const TextLine &l : it.lines) {
            baselines.push_back(fromStored(it.y + l.baseline));
            widest = std::max(widest, col(fromStored(it.x)) + int(l.text.size()));
        }
    }
    const RowMap rows(baselines);
    const int cols = int(std::ceil(mmToUnits(page.paperWidthMm) / cellWidth));
    Grid grid(
        std::max(cols, widest),
        std::max(rows.rowCount(), int(std::ceil(mmToUnits(page.paperHeightMm) / cellHeight))));
    for (const Item &it : page.items) {
        const double x = fromStored(it.x), y = fromStored(it.y);
        const double w = fromStored(it.w), h = fromStored(it.h);
        switch (it.kind) {
        case ItemKind::Text:
        case ItemKind::Bars: // a barcode shows its human-readable text
            for (const TextLine &l : it.lines) {
                const int r = rows.rowOf(y + fromStored(l.baseline));
                const int len = int(l.text.size());
                // Character cells are wider than most proportional glyphs: anchor the side the
                // text is aligned to, so right-aligned numbers keep their right edge.
                int c = col(x + fromStored(l.x));
                if (it.hAlign == HAlign::Right)
                    c = std::max(col(x), col(x + w) - len);
                else if (it.hAlign == HAlign::Center)
                    c = std::max(col(x), col(x + w / 2) - len / 2);
                for (QChar ch : l.text)
                    grid.put(c++, r, ch.unicode() < 0x20 ? QChar(u' ') : ch);
            }
            break;
        case ItemKind::Line:
            if (!m_settings.frames)
                break;
            if (it.h == 0)
                grid.hline(row(y), col(x), col(x + w) - 1);
            else if (it.w == 0)
                grid.vline(col(x), row(y), row(y + h - 0.5));
            break;
        case ItemKind::CheckMark:
            grid.put(col(x + w / 2), row(y + h / 2), QChar(u'X'));
            break;
        case ItemKind::Image:
        case ItemKind::Command:
            break;
        case ItemKind::Shape:
            if (it.shape != ShapeKind::Rectangle && it.shape != ShapeKind::RoundRect)
                break;
            [[fallthrough]];
        case ItemKind::Rect: {
            if (!m_settings.frames)
                break;
            // A rectangle shape is framed on every side.
            const int sides = it.kind == ItemKind::Shape
                ? framelines::Left | framelines::Top | framelines::Right | framelines::Bottom
                : it.frameLines;
            if (sides & framelines::Top)
                grid.hline(row(y), col(x), col(x + w) - 1);
            if (sides & framelines::Bottom)
                grid.hline(row(y + h - 0.5), col(x), col(x + w) - 1);
            if (sides & framelines::Left)
                grid.vline(col(x), row(y), row(y + h - 0.5));
            if (sides & framelines::Right)
                grid.vline(col(x + w) - 1, row(y), row(y + h - 0.5));
            break;
        }
        }
    }
    return grid.rows();
}

int TextExporter::write(const PreparedReport &report, QIODevice &out,
                        const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    QString text;
    bool first = true;
    for (int index : selected) {
        if (!first && m_settings.pageBreaks)
            text += u'\f';
        first = false;
        QStringList rows = pageRows(report, index);
        if (m_settings.emptyLines) {
            while (!rows.isEmpty() && rows.back().isEmpty())
                rows.removeLast(); // the paper below the last text is not content
        } else {
            rows.removeAll(QString());
        }
        for (const QString &r : rows)
            text += r + QStringLiteral("\r\n");
    }
    writeAll(out, text.toUtf8());
    return int(selected.size());
}

} // namespace rpt
