#include "platform/xls/XlsWorkbook.h"

#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace platform::xls {

namespace {

// Little-endian record building.
class Bytes
{
public:
    void u8(uint8_t v) { m_data.push_back(char(v)); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(uint32_t(bits));
        u32(uint32_t(bits >> 32));
    }
    void utf16(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
    }
    void raw(const QByteArray &b) { m_data.append(b); }
    void zeros(int n) { m_data.append(QByteArray(n, '\0')); }
    int size() const { return int(m_data.size()); }
    const QByteArray &data() const { return m_data; }
    void patch32(int at, uint32_t v) { qToLittleEndian(v, m_data.data() + at); }

private:
    QByteArray m_data;
};

constexpr int kMaxRecordData = 8224;
constexpr int kMaxTextLength = 32767;

void record(Bytes &out, uint16_t type, const Bytes &body)
{
    out.u16(type);
    out.u16(uint16_t(body.size()));
    out.raw(body.data());
}

void bof(Bytes &out, uint16_t kind)
{
    Bytes b;
    b.u16(0x0600); // BIFF8
    b.u16(kind); // 0x0005 workbook globals, 0x0010 worksheet
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x06);
    record(out, 0x0809, b);
}

constexpr uint16_t kAutoFontColor = 0x7FFF;
constexpr uint8_t kAutoLineColor = 0x40, kAutoBackColor = 0x41;
constexpr int kFirstCellXf = 15; // 0..14 are the style XFs the format expects
constexpr int kFirstFormat = 164; // below are the built-in number formats

// The format's default palette (indexes 8 to 63) as 0xRRGGBB.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// The palette of one workbook: a colour in the default palette keeps its index; another
// takes the place of a later entry nobody uses (from the last one back, the first eight basic
// colours never given away); once none is left, the nearest entry.
class Palette
{
public:
    Palette() { std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), m_rgb); }

    void use(const std::optional<uint32_t> &color)
    {
        if (color)
            m_wanted.push_back(*color & 0xFFFFFF);
    }

    // Places the colours collected by use(); indexes answered afterwards are final.
    void settle()
    {
        bool taken[56] = {};
        std::vector<uint32_t> missing;
        for (uint32_t c : m_wanted) {
            const auto *hit = std::find(std::begin(m_rgb), std::end(m_rgb), c);
            if (hit != std::end(m_rgb))
                taken[hit - std::begin(m_rgb)] = true;
            else if (std::find(missing.begin(), missing.end(), c) == missing.end())
                missing.push_back(c);
        }
        int slot = 55;
        for (uint32_t c : missing) {
            while (slot >= 8 && taken[slot])
                --slot;
            if (slot < 8)
                break;
            m_rgb[slot] = c;
            taken[slot--] = true;
        }
    }

    uint16_t index(uint32_t color) const
    {
        color &= 0xFFFFFF;
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();
        for (int i = 0; i < 56; ++i) {
            const long dr = long((m_rgb[i] >> 16) & 0xFF) - long((color >> 16) & 0xFF);
            const long dg = long((m_rgb[i] >> 8) & 0xFF) - long((color >> 8) & 0xFF);
            const long db = long(m_rgb[i] & 0xFF) - long(color & 0xFF);
            const long d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return uint16_t(8 + best);
    }
    uint16_t index(const std::optional<uint32_t> &color, uint16_t automatic) const
    {
        return color ? index(*color) : automatic;
    }

    void write(Bytes &out) const
    {
        Bytes b;
        b.u16(56);
        for (uint32_t c : m_rgb) {
            b.u8(uint8_t(c >> 16));
            b.u8(uint8_t(c >> 8));
            b.u8(uint8_t(c));
            b.u8(0);
        }
        record(out, 0x0092, b);
    }

private:
    uint32_t m_rgb[56];
    std::vector<uint32_t> m_wanted;
};

// A short text of a FONT record: 8-bit length, then Latin-1 or UTF-16.
void shortText(Bytes &b, const QString &text)
{
    const QString s = text.left(255);
    b.u8(uint8_t(s.size()));
    bool latin1 = true;
    for (QChar c : s)
        latin1 = latin1 && c.unicode() < 0x100;
    b.u8(latin1 ? 0 : 1);
    if (latin1)
        b.raw(s.toLatin1());
    else
        b.utf16(s);
}

void font(Bytes &out, const XlsFont &f, const Palette &palette)
{
    Bytes b;
    b.u16(uint16_t(std::clamp(f.points * 20.0 + 0.5, 20.0, 8191.0))); // twentieths of a point
    // Bold also in the options (redundant with the weight, but readers look there).
    b.u16(uint16_t((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) | (f.strikeOut ? 0x08 : 0)));
    b.u16(palette.index(f.color, kAutoFontColor));
    b.u16(f.bold ? 700 : 400);
    b.u16(0); // no super- or subscript
    b.u8(f.underline ? 1 : 0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    shortText(b, f.name.isEmpty() ? QStringLiteral("Arial") : f.name);
    record(out, 0x0031, b);
}

// A style XF (the 15 the format expects) with the default font and format.
void styleXf(Bytes &out)
{
    Bytes b;
    b.u16(0);
    b.u16(0);
    b.u16(0xFFF5); // style XF, no parent
    b.u8(0x20); // bottom-aligned
    b.u8(0);
    b.u8(0);
    b.u8(0xF4);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0); // default pattern colours
    record(out, 0x00E0, b);
}

void cellXf(Bytes &out, const XlsCellStyle &s, uint16_t fontIndex, uint16_t formatIndex,
            const Palette &palette)
{
    const bool defaultLook = s == XlsCellStyle {};
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(0x0001); // locked cell of style 0
    b.u8(uint8_t(uint8_t(s.hAlign) | (s.wrap ? 0x08 : 0) | (uint8_t(s.vAlign) << 4)));
    b.u8(0); // no rotation
    b.u8(uint8_t(std::clamp(s.indent, 0, 15)));
    // Which attributes this XF sets itself rather than taking from its style.
    b.u8(defaultLook ? 0x00 : 0xFC);
    auto line = [&](const XlsBorder &border) {
        return uint32_t(uint8_t(border.style) & 0x0F);
    };
    auto lineColor = [&](const XlsBorder &border) {
        return uint32_t(border.style == XlsBorderStyle::None
                            ? 0
                            : palette.index(border.color, kAutoLineColor))
            & 0x7F;
    };
    b.u32(line(s.left) | line(s.right) << 4 | line(s.top) << 8 | line(s.bottom) << 12
          | lineColor(s.left) << 16 | lineColor(s.right) << 23);
    b.u32(lineColor(s.top) | lineColor(s.bottom) << 7 | uint32_t(s.fill ? 1 : 0) << 26);
    const uint16_t pattern = s.fill ? palette.index(*s.fill) : kAutoLineColor;
    b.u16(uint16_t((pattern & 0x7F) | (kAutoBackColor << 7)));
    record(out, 0x00E0, b);
}

// The shared string table: strings split across CONTINUE records where a record fills up, a
// split string going on with its option byte repeated.
void sst(Bytes &out, const std::vector<QString> &strings, uint32_t refs)
{
    std::vector<Bytes> records(1);
    records[0].u32(refs);
    records[0].u32(uint32_t(strings.size()));
    for (const QString &full : strings) {
        const QString s = full.left(kMaxTextLength);
        // The header (length and option) stays with at least one character.
        if (records.back().size() + 3 + 2 > kMaxRecordData)
            records.emplace_back();
        records.back().u16(uint16_t(s.size()));
        records.back().u8(0x01); // UTF-16
        int at = 0;
        while (at < s.size()) {
            const int room = (kMaxRecordData - records.back().size()) / 2;
            if (room <= 0) {
                records.emplace_back();
                records.back().u8(0x01);
                continue;
            }
            const int n = std::min<int>(room, int(s.size()) - at);
            records.back().utf16(s.mid(at, n));
            at += n;
        }
    }
    for (size_t i = 0; i < records.size(); ++i)
        record(out, i == 0 ? 0x00FC : 0x003C, records[i]);
}

QByteArray workbookStream(const std::vector<XlsCellStyle> &styles,
                          const std::vector<QString> &strings, uint32_t refs,
                          const std::vector<Bytes> &sheetBodies,
                          const std::vector<QString> &sheetNames)
{
    // Fonts, formats and colours that the styles use, each written once.
    std::vector<XlsFont> fonts;
    std::vector<QString> formats;
    std::vector<std::pair<uint16_t, uint16_t>> xfFontFormat;
    Palette palette;
    for (const XlsCellStyle &s : styles) {
        uint16_t fontIndex = 0;
        if (!(s.font == XlsFont {})) {
            auto it = std::find(fonts.begin(), fonts.end(), s.font);
            if (it == fonts.end())
                it = fonts.insert(fonts.end(), s.font);
            fontIndex = uint16_t(5 + (it - fonts.begin())); // index 4 does not exist
        }
        uint16_t formatIndex = 0;
        if (!s.numberFormat.isEmpty()) {
            auto it = std::find(formats.begin(), formats.end(), s.numberFormat);
            if (it == formats.end())
                it = formats.insert(formats.end(), s.numberFormat);
            formatIndex = uint16_t(kFirstFormat + (it - formats.begin()));
        }
        xfFontFormat.emplace_back(fontIndex, formatIndex);
        palette.use(s.font.color);
        palette.use(s.fill);
        for (const XlsBorder *border : {&s.left, &s.top, &s.right, &s.bottom})
            if (border->style != XlsBorderStyle::None)
                palette.use(border->color);
    }
    palette.settle();

    Bytes g;
    bof(g, 0x0005);
    {
        Bytes b;
        b.u16(1200); // UTF-16
        record(g, 0x0042, b);
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(0x3000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        record(g, 0x003D, b);
    }
    for (int i = 0; i < 4; ++i)
        font(g, XlsFont {}, palette);
    for (const XlsFont &f : fonts)
        font(g, f, palette);
    for (size_t i = 0; i < formats.size(); ++i) {
        Bytes b;
        b.u16(uint16_t(kFirstFormat + i));
        b.u16(uint16_t(formats[i].size()));
        b.u8(0x01);
        b.utf16(formats[i]);
        record(g, 0x041E, b);
    }
    for (int i = 0; i < kFirstCellXf; ++i)
        styleXf(g);
    for (size_t i = 0; i < styles.size(); ++i) // style id i is XF 15 + i
        cellXf(g, styles[i], xfFontFormat[i].first, xfFontFormat[i].second, palette);
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(g, 0x0293, b);
    }
    palette.write(g);
    std::vector<int> offsetAt;
    for (const QString &name : sheetNames) {
        Bytes b;
        offsetAt.push_back(g.size() + 4);
        b.u32(0); // patched below
        b.u16(0);
        b.u8(uint8_t(name.size()));
        b.u8(0x01);
        b.utf16(name);
        record(g, 0x0085, b);
    }
    sst(g, strings, refs);
    record(g, 0x000A, Bytes());
    for (size_t i = 0; i < sheetBodies.size(); ++i) {
        g.patch32(offsetAt[i], uint32_t(g.size()));
        g.raw(sheetBodies[i].data());
    }
    return g.data();
}

// ---- compound file ----

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                   kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;

void dirEntry(Bytes &out, const QString &name, uint8_t type, uint32_t child, uint32_t start,
              uint32_t size)
{
    const int begin = out.size();
    out.utf16(name);
    out.zeros(64 - int(name.size()) * 2);
    out.u16(name.isEmpty() ? 0 : uint16_t((name.size() + 1) * 2));
    out.u8(type);
    out.u8(1); // black
    out.u32(kNoStream);
    out.u32(kNoStream);
    out.u32(child);
    out.zeros(16 + 4 + 8 + 8);
    out.u32(start);
    out.u32(size);
    out.u32(0);
    Q_ASSERT(out.size() - begin == 128);
}

QByteArray compoundFile(QByteArray stream)
{
    // Streams below 4,096 bytes would belong in the mini stream; padding avoids it.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const uint32_t streamSize = uint32_t(stream.size());
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const uint32_t dataSectors = uint32_t(stream.size() / 512);
    const uint32_t dirSector = dataSectors;
    // FAT sectors (128 entries each) and DIFAT sectors (127 each beyond the header's 109) cover
    // every sector, themselves included.
    uint32_t fat = 1, difat = 0;
    for (;;) {
        const uint32_t total = dataSectors + 1 + fat + difat;
        const uint32_t needFat = (total + 127) / 128;
        const uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    const uint32_t firstFat = dirSector + 1, firstDifat = firstFat + fat;
    const uint32_t total = firstDifat + difat;

    std::vector<uint32_t> table(size_t(fat) * 128, kFree);
    for (uint32_t i = 0; i < dataSectors; ++i)
        table[i] = i + 1 == dataSectors ? kEnd : i + 1;
    table[dirSector] = kEnd;
    for (uint32_t i = 0; i < fat; ++i)
        table[firstFat + i] = kFatSect;
    for (uint32_t i = 0; i < difat; ++i)
        table[firstDifat + i] = kDifSect;
    Q_ASSERT(total <= table.size());

    Bytes h;
    h.raw(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    h.zeros(16);
    h.u16(0x003E);
    h.u16(0x0003);
    h.u16(0xFFFE);
    h.u16(9);
    h.u16(6);
    h.zeros(6);
    h.u32(0);
    h.u32(fat);
    h.u32(dirSector);
    h.u32(0);
    h.u32(4096);
    h.u32(kEnd);
    h.u32(0);
    h.u32(difat ? firstDifat : kEnd);
    h.u32(difat);
    for (uint32_t i = 0; i < 109; ++i)
        h.u32(i < fat ? firstFat + i : kFree);

    Bytes body;
    body.raw(stream);
    dirEntry(body, QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    dirEntry(body, QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    for (int i = 0; i < 2; ++i)
        dirEntry(body, QString(), 0, kNoStream, 0, 0);
    for (uint32_t v : table)
        body.u32(v);
    for (uint32_t d = 0; d < difat; ++d) {
        for (uint32_t i = 0; i < 127; ++i) {
            const uint32_t k = 109 + d * 127 + i;
            body.u32(k < fat ? firstFat + k : kFree);
        }
        body.u32(d + 1 < difat ? firstDifat + d + 1 : kEnd);
    }
    return h.data() + body.data();
}

} // namespace

int XlsWorkbook::addSheet(const QString &name)
{
    QString n = name.left(31);
    for (QChar c : {u':', u'\\', u'/', u'?', u'*', u'[', u']'})
        n.replace(c, QLatin1Char('_'));
    if (n.isEmpty())
        n = QStringLiteral("Sheet%1").arg(m_sheets.size() + 1);
    m_sheets.emplace_back().name = n;
    return int(m_sheets.size()) - 1;
}

int XlsWorkbook::addNumberFormat(const QString &format)
{
    if (format.isEmpty())
        return 0;
    XlsCellStyle s;
    s.numberFormat = format;
    return addStyle(s);
}

int XlsWorkbook::addStyle(const XlsCellStyle &style)
{
    // Excel keeps at most about 4,000 XF records per workbook.
    constexpr size_t kMaxStyles = 4000 - kFirstCellXf;
    auto it = std::find(m_styles.begin(), m_styles.end(), style);
    if (it != m_styles.end())
        return int(it - m_styles.begin());
    if (m_styles.size() >= kMaxStyles)
        throw XlsError(
            QStringLiteral("More than %1 different cell styles in one workbook").arg(kMaxStyles));
    m_styles.push_back(style);
    return int(m_styles.size()) - 1;
}

const XlsCellStyle &XlsWorkbook::style(int style) const
{
    checkStyle(style);
    return m_styles[size_t(style)];
}

void XlsWorkbook::checkStyle(int style) const
{
    if (style < 0 || size_t(style) >= m_styles.size())
        throw XlsError(QStringLiteral("No cell style %1 in the workbook").arg(style));
}

XlsWorkbook::Sheet &XlsWorkbook::sheetAt(int sheet)
{
    if (sheet < 0 || sheet >= int(m_sheets.size()))
        throw XlsError(QStringLiteral("No sheet %1 in the workbook").arg(sheet));
    return m_sheets[size_t(sheet)];
}

void XlsWorkbook::checkCell(int row, int column) const
{
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw XlsError(QStringLiteral("Cell %1,%2 is outside a sheet of %3 rows and %4 columns")
                           .arg(row)
                           .arg(column)
                           .arg(kMaxRows)
                           .arg(kMaxColumns));
}

XlsWorkbook::Cell &XlsWorkbook::place(int sheet, int row, int column, int style)
{
    Sheet &s = sheetAt(sheet);
    checkCell(row, column);
    checkStyle(style);
    s.cells.push_back({uint16_t(row), uint16_t(column), uint16_t(kFirstCellXf + style),
                       Cell::Kind::Number, 0, 0});
    return s.cells.back();
}

void XlsWorkbook::mergeCells(int sheet, int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    Sheet &s = sheetAt(sheet);
    checkCell(firstRow, firstColumn);
    checkCell(lastRow, lastColumn);
    if (lastRow < firstRow || lastColumn < firstColumn)
        throw XlsError(QStringLiteral("Empty merged range %1,%2:%3,%4")
                           .arg(firstRow)
                           .arg(firstColumn)
                           .arg(lastRow)
                           .arg(lastColumn));
    s.merged.push_back(
        {uint16_t(firstRow), uint16_t(lastRow), uint16_t(firstColumn), uint16_t(lastColumn)});
}

void XlsWorkbook::setColumnWidth(int sheet, int column, double characters)
{
    Sheet &s = sheetAt(sheet);
    checkCell(0, column);
    s.widths.emplace_back(uint16_t(column),
                          uint16_t(std::clamp(characters * 256.0 + 0.5, 0.0, 65535.0)));
}

void XlsWorkbook::setRowHeight(int sheet, int row, double points)
{
    Sheet &s = sheetAt(sheet);
    checkCell(row, 0);
    s.heights.emplace_back(uint16_t(row), uint16_t(std::clamp(points * 20.0 + 0.5, 0.0, 8190.0)));
}

void XlsWorkbook::addRowPageBreak(int sheet, int row)
{
    constexpr size_t kMaxBreaks = 1026;
    Sheet &s = sheetAt(sheet);
    checkCell(row, 0);
    if (row > 0 && s.pageBreaks.size() < kMaxBreaks
        && std::find(s.pageBreaks.begin(), s.pageBreaks.end(), uint16_t(row)) == s.pageBreaks.end())
        s.pageBreaks.push_back(uint16_t(row));
}

void XlsWorkbook::setNumber(int sheet, int row, int column, double value, int style)
{
    Cell &c = place(sheet, row, column, std::max(style, 0));
    c.number = value;
}

void XlsWorkbook::setText(int sheet, int row, int column, const QString &text, bool bold)
{
    int style = 0;
    if (bold) {
        XlsCellStyle s;
        s.font.bold = true;
        style = addStyle(s);
    }
    setText(sheet, row, column, text, style);
}

void XlsWorkbook::setText(int sheet, int row, int column, const QString &text, int style)
{
    Cell &c = place(sheet, row, column, style);
    c.kind = Cell::Kind::Text;
    c.sst = uint32_t(m_strings.size());
    m_strings.push_back(text);
    ++m_stringRefs;
}

void XlsWorkbook::setDate(int sheet, int row, int column, const QDateTime &value, int style)
{
    checkStyle(style);
    if (m_styles[size_t(style)].numberFormat.isEmpty()) {
        XlsCellStyle s = m_styles[size_t(style)];
        s.numberFormat = value.time() == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy")
                                                     : QStringLiteral("dd/mm/yyyy hh:mm:ss");
        style = addStyle(s);
    }
    setNumber(sheet, row, column, xlsDateSerial(value), style);
}

void XlsWorkbook::setBlank(int sheet, int row, int column, int style)
{
    place(sheet, row, column, style).kind = Cell::Kind::Blank;
}

QByteArray XlsWorkbook::save() const
{
    // Equal texts share one entry of the string table.
    std::unordered_map<QString, uint32_t> unique;
    std::vector<QString> strings;
    std::vector<uint32_t> remap(m_strings.size());
    for (size_t i = 0; i < m_strings.size(); ++i) {
        auto [it, inserted] = unique.try_emplace(m_strings[i], uint32_t(strings.size()));
        if (inserted)
            strings.push_back(m_strings[i].left(kMaxTextLength));
        remap[i] = it->second;
    }
    std::vector<Bytes> bodies;
    std::vector<QString> names;
    std::vector<Sheet> noSheets(1);
    noSheets[0].name = QStringLiteral("Sheet1");
    const std::vector<Sheet> &sheets = m_sheets.empty() ? noSheets : m_sheets;
    for (const Sheet &sheet : sheets) {
        names.push_back(sheet.name);
        Bytes s;
        bof(s, 0x0010);
        if (!sheet.pageBreaks.empty()) {
            std::vector<uint16_t> rows = sheet.pageBreaks;
            std::sort(rows.begin(), rows.end());
            Bytes b;
            b.u16(uint16_t(rows.size()));
            for (uint16_t row : rows) {
                b.u16(row);
                b.u16(0);
                b.u16(255);
            }
            record(s, 0x001B, b);
        }
        for (const auto &[column, width] : sheet.widths) {
            Bytes b;
            b.u16(column);
            b.u16(column);
            b.u16(width);
            b.u16(15);
            b.u16(0);
            b.u16(0);
            record(s, 0x007D, b);
        }
        uint32_t rows = 0;
        uint16_t cols = 0;
        for (const Cell &c : sheet.cells) {
            rows = std::max<uint32_t>(rows, uint32_t(c.row) + 1);
            cols = std::max<uint16_t>(cols, uint16_t(c.column + 1));
        }
        {
            Bytes b;
            b.u32(0);
            b.u32(rows);
            b.u16(0);
            b.u16(cols);
            b.u16(0);
            record(s, 0x0200, b);
        }
        std::vector<const Cell *> ordered;
        for (const Cell &c : sheet.cells)
            ordered.push_back(&c);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Cell *a, const Cell *b) {
            return a->row != b->row ? a->row < b->row : a->column < b->column;
        });
        // A cell given twice keeps its last value: two records for one cell corrupt the sheet.
        std::vector<const Cell *> unique;
        unique.reserve(ordered.size());
        for (const Cell *c : ordered) {
            if (!unique.empty() && unique.back()->row == c->row
                && unique.back()->column == c->column)
                unique.back() = c;
            else
                unique.push_back(c);
        }
        ordered.swap(unique);
        // Rows of their own height (the last height given to a row wins) with the columns
        // their cells span.
        struct RowInfo
        {
            uint16_t twips = 0, first = 0, last = 0;
        };
        std::map<uint16_t, RowInfo> heights;
        for (const auto &[row, twips] : sheet.heights)
            heights[row].twips = twips;
        for (const Cell *c : ordered) {
            auto it = heights.find(c->row);
            if (it == heights.end())
                continue;
            RowInfo &info = it->second;
            info.first = info.last == 0 ? c->column : std::min(info.first, c->column);
            info.last = std::max<uint16_t>(info.last, uint16_t(c->column + 1));
        }
        // Blocks of 32 rows as the format lays them out: the rows' ROW records, then their cells.
        auto height = heights.begin();
        size_t cell = 0;
        while (height != heights.end() || cell < ordered.size()) {
            const uint32_t next
                = std::min<uint32_t>(height != heights.end() ? height->first : kMaxRows,
                                     cell < ordered.size() ? ordered[cell]->row : kMaxRows);
            const uint32_t blockEnd = next / 32 * 32 + 32;
            for (; height != heights.end() && height->first < blockEnd; ++height) {
                Bytes b;
                b.u16(height->first);
                b.u16(height->second.first);
                b.u16(height->second.last);
                b.u16(height->second.twips);
                b.u16(0);
                b.u16(0);
                b.u32(0x000F0140); // custom height, default XF
                record(s, 0x0208, b);
            }
            for (; cell < ordered.size() && ordered[cell]->row < blockEnd; ++cell) {
                const Cell *c = ordered[cell];
                Bytes b;
                b.u16(c->row);
                b.u16(c->column);
                b.u16(c->xf);
                switch (c->kind) {
                case Cell::Kind::Text:
                    b.u32(remap[c->sst]);
                    record(s, 0x00FD, b);
                    break;
                case Cell::Kind::Number:
                    b.f64(c->number);
                    record(s, 0x0203, b);
                    break;
                case Cell::Kind::Blank:
                    record(s, 0x0201, b);
                    break;
                }
            }
        }
        {
            Bytes b;
            b.u16(0x06B6);
            b.u16(0);
            b.u16(0);
            b.u32(64);
            b.u16(0);
            b.u16(0);
            b.u32(0);
            record(s, 0x023E, b);
        }
        // At most 1,027 ranges a record.
        for (size_t at = 0; at < sheet.merged.size(); at += 1027) {
            const size_t n = std::min<size_t>(1027, sheet.merged.size() - at);
            Bytes b;
            b.u16(uint16_t(n));
            for (size_t i = at; i < at + n; ++i) {
                const Range &m = sheet.merged[i];
                b.u16(m.firstRow);
                b.u16(m.lastRow);
                b.u16(m.firstColumn);
                b.u16(m.lastColumn);
            }
            record(s, 0x00E5, b);
        }
        record(s, 0x000A, Bytes());
        bodies.push_back(std::move(s));
    }
    return compoundFile(workbookStream(m_styles, strings, m_stringRefs, bodies, names));
}

void XlsWorkbook::saveAs(const QString &path) const
{
    const QByteArray bytes = save();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw XlsError(
            QStringLiteral("Cannot write the export file %1: %2").arg(path, file.errorString()));
}

QString xlsNumberFormat(const QString &mask)
{
    if (mask.isEmpty())
        return QString();
    const QString section = mask.section(QLatin1Char(';'), 0, 0);
    QString decimals;
    const int dot = section.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        for (QChar c : section.mid(dot + 1))
            if (c == QLatin1Char('0') || c == QLatin1Char('#'))
                decimals += c;
    QString out
        = section.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (!decimals.isEmpty())
        out += QLatin1Char('.') + decimals;
    return out;
}

double xlsDateSerial(const QDateTime &dateTime)
{
    static const QDate epoch(1899, 12, 30);
    const QTime t = dateTime.time();
    return double(epoch.daysTo(dateTime.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace platform::xls
