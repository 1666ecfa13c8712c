#include "platform/xls/XlsWorkbook.h"

#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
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

void font(Bytes &out, bool bold)
{
    Bytes b;
    b.u16(200); // 10 points in twentieths
    b.u16(0);
    b.u16(0x7FFF); // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    const QByteArray name("Arial");
    b.u8(uint8_t(name.size()));
    b.u8(0); // 8-bit characters
    b.raw(name);
    record(out, 0x0031, b);
}

void xf(Bytes &out, uint16_t fontIndex, uint16_t formatIndex, bool style)
{
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001); // style XF (parent none) or locked cell XF of style 0
    b.u8(0x20); // bottom-aligned
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0xF4 : 0x00);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0); // default pattern colours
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

QByteArray workbookStream(const std::vector<QString> &formats, const std::vector<QString> &strings,
                          uint32_t refs, const std::vector<Bytes> &sheetBodies,
                          const std::vector<QString> &sheetNames)
{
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
        font(g, false);
    font(g, true); // font index 5 (index 4 does not exist in the format)
    for (size_t i = 0; i < formats.size(); ++i) {
        Bytes b;
        b.u16(uint16_t(164 + i));
        b.u16(uint16_t(formats[i].size()));
        b.u8(0x01);
        b.utf16(formats[i]);
        record(g, 0x041E, b);
    }
    for (int i = 0; i < 15; ++i)
        xf(g, 0, 0, true);
    xf(g, 0, 0, false); // 15: general
    xf(g, 5, 0, false); // 16: bold text
    for (size_t i = 0; i < formats.size(); ++i)
        xf(g, 0, uint16_t(164 + i), false); // 17 + i
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(g, 0x0293, b);
    }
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
    m_sheets.push_back({n.isEmpty() ? QStringLiteral("Sheet%1").arg(m_sheets.size() + 1) : n, {}});
    return int(m_sheets.size()) - 1;
}

int XlsWorkbook::addNumberFormat(const QString &format)
{
    if (format.isEmpty())
        return 0;
    auto it = std::find(m_formats.begin(), m_formats.end(), format);
    if (it == m_formats.end()) {
        m_formats.push_back(format);
        it = m_formats.end() - 1;
    }
    return int(it - m_formats.begin()) + 1;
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

XlsWorkbook::Cell &XlsWorkbook::place(int sheet, int row, int column)
{
    Sheet &s = sheetAt(sheet);
    checkCell(row, column);
    s.cells.push_back({uint16_t(row), uint16_t(column), 15, false, 0, 0});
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
    s.merged.push_back({uint16_t(firstRow), uint16_t(lastRow), uint16_t(firstColumn),
                        uint16_t(lastColumn)});
}

void XlsWorkbook::setColumnWidth(int sheet, int column, double characters)
{
    Sheet &s = sheetAt(sheet);
    checkCell(0, column);
    s.widths.emplace_back(uint16_t(column),
                          uint16_t(std::clamp(characters * 256.0 + 0.5, 0.0, 65535.0)));
}

void XlsWorkbook::setNumber(int sheet, int row, int column, double value, int style)
{
    Cell &c = place(sheet, row, column);
    c.number = value;
    c.xf = style <= 0 ? 15 : uint16_t(16 + style);
}

void XlsWorkbook::setText(int sheet, int row, int column, const QString &text, bool bold)
{
    Cell &c = place(sheet, row, column);
    c.isText = true;
    c.xf = bold ? 16 : 15;
    c.sst = uint32_t(m_strings.size());
    m_strings.push_back(text);
    ++m_stringRefs;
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
    const std::vector<Sheet> noSheets {Sheet {QStringLiteral("Sheet1"), {}}};
    const std::vector<Sheet> &sheets = m_sheets.empty() ? noSheets : m_sheets;
    for (const Sheet &sheet : sheets) {
        names.push_back(sheet.name);
        Bytes s;
        bof(s, 0x0010);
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
        std::vector<const Cell *> ordered;
        for (const Cell &c : sheet.cells)
            ordered.push_back(&c);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Cell *a, const Cell *b) {
            return a->row != b->row ? a->row < b->row : a->column < b->column;
        });
        for (const Cell *c : ordered) {
            Bytes b;
            b.u16(c->row);
            b.u16(c->column);
            b.u16(c->xf);
            if (c->isText) {
                b.u32(remap[c->sst]);
                record(s, 0x00FD, b);
            } else {
                b.f64(c->number);
                record(s, 0x0203, b);
            }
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
    return compoundFile(workbookStream(m_formats, strings, m_stringRefs, bodies, names));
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
