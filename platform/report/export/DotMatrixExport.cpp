#include "platform/report/export/DotMatrixExport.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Cp1252.h"

namespace rpt {

namespace {

// Bytes 0x80..0xFF of code page 850.
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

struct Cell
{
    QChar ch = u' ';
    int style = 0; // fontstyle bits
    QByteArray command; // printer bytes sent before the cell's character
};

constexpr char16_t kCommandMark = 0xE000;

bool isDataBand(const QString &bandClass)
{
    return bandClass == u"MasterData" || bandClass == u"DetailData"
        || bandClass == u"SubdetailData";
}

class CellPage
{
public:
    explicit CellPage(bool graphic) : m_graphic(graphic) { }

    void put(int col, int row, QChar c, int style)
    {
        if (col < 0 || row < 0)
            return;
        Cell &cell = at(col, row);
        cell.ch = c;
        cell.style = style;
    }

    // Commands go out where their cell is, without taking the cell's character.
    void command(int col, int row, const QByteArray &bytes)
    {
        if (col < 0 || row < 0)
            return;
        at(col, row).command += bytes;
    }

    // Crossing lines join with a plus or a box-drawing cross.
    void line(int col, int row, bool horizontal)
    {
        if (col < 0 || row < 0)
            return;
        Cell &cell = at(col, row);
        const QChar h = m_graphic ? QChar(0x2500) : QChar(u'-');
        const QChar v = m_graphic ? QChar(0x2502) : QChar(u'|');
        const QChar cross = m_graphic ? QChar(0x253C) : QChar(u'+');
        const QChar mine = horizontal ? h : v, other = horizontal ? v : h;
        cell.ch = cell.ch == other || cell.ch == cross ? cross : mine;
    }

    const std::vector<std::vector<Cell>> &rows() const { return m_rows; }

private:
    Cell &at(int col, int row)
    {
        if (size_t(row) >= m_rows.size())
            m_rows.resize(size_t(row) + 1);
        auto &r = m_rows[size_t(row)];
        if (size_t(col) >= r.size())
            r.resize(size_t(col) + 1);
        return r[size_t(col)];
    }

    bool m_graphic;
    std::vector<std::vector<Cell>> m_rows;
};

int column(double units)
{
    return int(std::lround(units / kCharWidth));
}

// The row whose cell holds the point.
int rowAt(double units)
{
    return int(std::floor(units / kCharHeight + 1e-6));
}

// Style changes as escape model 1 codes.
QString codes(int from, int to)
{
    QString out;
    auto toggle = [&](int bit, const char16_t *on, const char16_t *off) {
        if ((from & bit) != (to & bit))
            out += QString::fromUtf16(to & bit ? on : off);
    };
    toggle(fontstyle::Bold,
           u"\x1B"
           u"E",
           u"\x1B"
           u"F");
    toggle(fontstyle::Italic,
           u"\x1B"
           u"4",
           u"\x1B"
           u"5");
    toggle(fontstyle::Underline, u"\x1B-1", u"\x1B-0");
    return out;
}

} // namespace

QByteArray toCp850(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        const auto *hit = std::find(std::begin(kCp850High), std::end(kCp850High), u);
        out += hit == std::end(kCp850High) ? '?' : char(0x80 + (hit - std::begin(kCp850High)));
    }
    return out;
}

int DotMatrixExporter::write(const PreparedReport &report, QIODevice &out,
                             const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    QByteArray bytes;
    auto encode = [&](QStringView text) {
        return m_settings.oemConvert ? toCp850(text) : platform::rtl::toCp1252(text);
    };
    auto emitLine = [&](QString line, const std::vector<QByteArray> &commands = {}) {
        if (m_settings.onTranslate)
            m_settings.onTranslate(line);
        qsizetype from = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t u = line[i].unicode();
            if (u < kCommandMark || u >= kCommandMark + commands.size())
                continue;
            bytes += encode(QStringView(line).mid(from, i - from));
            bytes += commands[u - kCommandMark];
            from = i + 1;
        }
        bytes += encode(QStringView(line).mid(from));
        bytes += "\r\n";
    };
    for (size_t n = 0; n < selected.size(); ++n) {
        const PreparedPage &prepared = report.pages[size_t(selected[n])];
        CellPage page(m_settings.graphicFrames);
        for (const Item &it : prepared.items) {
            if (m_settings.dataOnly
                && (it.source < 0 || !isDataBand(report.objects[size_t(it.source)].bandClass)))
                continue;
            const double x = fromStored(it.x), y = fromStored(it.y);
            const double w = fromStored(it.w), h = fromStored(it.h);
            if (it.kind == ItemKind::Text || it.kind == ItemKind::Bars) {
                const int style = it.style >= 0 ? report.textStyles[size_t(it.style)].style : 0;
                for (const TextLine &l : it.lines) {
                    int c = column(x + fromStored(l.x));
                    const int r = rowAt(y + fromStored(l.baseline));
                    for (QChar ch : l.text)
                        page.put(c++, r, ch.unicode() < 0x20 ? QChar(u' ') : ch, style);
                }
            } else if (it.kind == ItemKind::Command) {
                page.command(column(x), rowAt(y), it.value.toByteArray());
            } else if (it.kind == ItemKind::Line) {
                if (it.h == 0) {
                    for (int c = column(x); c < column(x + w); ++c)
                        page.line(c, rowAt(y), true);
                } else if (it.w == 0) {
                    for (int r = rowAt(y); r < std::max(rowAt(y) + 1, rowAt(y + h)); ++r)
                        page.line(column(x), r, false);
                }
            } else if (it.kind == ItemKind::Rect && it.frameLines) {
                const int left = column(x), right = std::max(left, column(x + w) - 1);
                const int top = rowAt(y), bottom = std::max(top, rowAt(y + h - 0.5));
                for (int c = left; c <= right; ++c) {
                    if (it.frameLines & framelines::Top)
                        page.line(c, top, true);
                    if (it.frameLines & framelines::Bottom)
                        page.line(c, bottom, true);
                }
                for (int r = top; r <= bottom; ++r) {
                    if (it.frameLines & framelines::Left)
                        page.line(left, r, false);
                    if (it.frameLines & framelines::Right)
                        page.line(right, r, false);
                }
            }
        }
        for (const std::vector<Cell> &row : page.rows()) {
            size_t end = row.size();
            while (end > 0 && row[end - 1].ch == u' ' && row[end - 1].style == 0
                   && row[end - 1].command.isEmpty())
                --end;
            QString line;
            std::vector<QByteArray> commands;
            int style = 0;
            for (size_t i = 0; i < end; ++i) {
                if (!row[i].command.isEmpty()) {
                    // A private-use mark stands for the bytes until the line is encoded.
                    line += QChar(char16_t(kCommandMark + commands.size()));
                    commands.push_back(row[i].command);
                }
                if (m_settings.escapeModel == 1 && row[i].style != style) {
                    line += codes(style, row[i].style);
                    style = row[i].style;
                }
                line += row[i].ch;
            }
            if (style != 0)
                line += codes(style, 0);
            emitLine(line, commands);
        }
        if (m_settings.pageBreaks || n + 1 == selected.size())
            emitLine(QStringLiteral("\f"));
    }
    writeAll(out, bytes);
    return int(selected.size());
}

} // namespace rpt
