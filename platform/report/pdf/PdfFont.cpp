#include "platform/report/pdf/PdfFont.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <QHash>
#include <QRawFont>
#include <QtEndian>

#include "platform/report/Fonts.h"
#include "platform/report/export/Exporter.h"

namespace rpt::pdf {

namespace {

// Every table a TrueType face may carry that shaping, subsetting or the descriptor reads.
constexpr const char *kTables[] = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm",
    "glyf", "loca", "prep", "gasp", "kern", "GDEF", "GPOS", "GSUB", "vhea", "vmtx",
};

// Tables a PDF viewer never reads from an embedded CID font.
constexpr const char *kDropped[] = {"GSUB", "GPOS", "GDEF", "kern", "vhea", "vmtx", "gasp"};

hb_tag_t tagOf(const char *t)
{
    return HB_TAG(t[0], t[1], t[2], t[3]);
}

void putU16(QByteArray &b, uint16_t v)
{
    b.append(char(v >> 8)).append(char(v & 0xff));
}

void putU32(QByteArray &b, uint32_t v)
{
    putU16(b, uint16_t(v >> 16));
    putU16(b, uint16_t(v & 0xffff));
}

uint32_t checksum(const QByteArray &t)
{
    uint32_t sum = 0;
    QByteArray padded = t;
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + i);
    return sum;
}

// Tables as Qt reads them from the font file, put together again as one sfnt file.
QByteArray sfntFile(const std::map<uint32_t, QByteArray> &tables)
{
    const uint16_t n = uint16_t(tables.size());
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    putU32(file, 0x00010000);
    putU16(file, n);
    putU16(file, uint16_t(power * 16));
    putU16(file, log2);
    putU16(file, uint16_t(n * 16 - power * 16));
    uint32_t offset = 12 + 16 * uint32_t(n);
    for (const auto &[tag, data] : tables) {
        putU32(file, tag);
        putU32(file, checksum(data));
        putU32(file, offset);
        putU32(file, uint32_t(data.size()));
        offset += uint32_t((data.size() + 3) / 4 * 4);
    }
    for (const auto &[tag, data] : tables) {
        file.append(data);
        file.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    }
    return file;
}

int16_t s16(const QByteArray &t, int at)
{
    return t.size() >= at + 2 ? qFromBigEndian<qint16>(t.constData() + at) : 0;
}

uint32_t u32(const QByteArray &t, int at)
{
    return t.size() >= at + 4 ? qFromBigEndian<quint32>(t.constData() + at) : 0;
}

int metric(hb_font_t *font, hb_ot_metrics_tag_t tag)
{
    hb_position_t v = 0;
    hb_ot_metrics_get_position(font, tag, &v);
    return int(v);
}

QByteArray nameOf(hb_face_t *face, const QString &family)
{
    char buf[128];
    unsigned len = sizeof buf;
    QByteArray raw;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf))
        raw = QByteArray(buf, int(len));
    if (raw.isEmpty())
        raw = family.toLatin1();
    QByteArray name;
    for (char c : raw) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            name.append(c);
    }
    return name.isEmpty() ? QByteArray("Font") : name;
}

} // namespace

std::shared_ptr<const FontFace> FontFace::forStyle(const TextStyle &style)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const FontFace>> faces;
    const int bits = style.style & (fontstyle::Bold | fontstyle::Italic);
    const QString key = style.family + u'|' + QString::number(bits);
    std::lock_guard lock(mutex);
    auto it = faces.constFind(key);
    if (it != faces.cend())
        return *it;

    TextStyle plain = style;
    plain.style = bits;
    const QRawFont raw = QRawFont::fromFont(makeFont(plain, 12));
    std::map<uint32_t, QByteArray> tables;
    if (raw.isValid()) {
        for (const char *t : kTables) {
            const QByteArray data = raw.fontTable(t);
            if (!data.isEmpty())
                tables.emplace(tagOf(t), data);
        }
    }
    std::shared_ptr<FontFace> face;
    // A family without the weight or slant asked for is emboldened or slanted by Qt's own
    // writer; this one draws only the faces that exist.
    const bool styleFound = raw.isValid()
        && (!(bits & fontstyle::Bold) || raw.weight() >= QFont::DemiBold)
        && (!(bits & fontstyle::Italic) || raw.style() != QFont::StyleNormal);
    const bool trueType = styleFound && tables.count(tagOf("glyf")) && tables.count(tagOf("loca"))
        && tables.count(tagOf("head")) && tables.count(tagOf("hmtx")) && tables.count(tagOf("maxp"))
        && tables.count(tagOf("cmap"));
    if (trueType) {
        face.reset(new FontFace);
        face->m_file = sfntFile(tables);
        hb_blob_t *blob = hb_blob_create(face->m_file.constData(), uint(face->m_file.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face->m_face = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        hb_face_make_immutable(face->m_face);
        face->m_font = hb_font_create(face->m_face);
        hb_font_make_immutable(face->m_font);
        face->m_upem = int(hb_face_get_upem(face->m_face));
        hb_font_t *f = face->m_font;
        face->ascent = metric(f, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
        face->descent = metric(f, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
        face->capHeight = metric(f, HB_OT_METRICS_TAG_CAP_HEIGHT);
        if (face->capHeight == 0)
            face->capHeight = face->ascent;
        face->underlinePosition = metric(f, HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
        face->underlineThickness = metric(f, HB_OT_METRICS_TAG_UNDERLINE_SIZE);
        face->strikeoutPosition = metric(f, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
        face->strikeoutThickness = metric(f, HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
        const QByteArray &head = tables[tagOf("head")];
        for (int i = 0; i < 4; ++i)
            face->bbox[i] = s16(head, 36 + 2 * i);
        const QByteArray post = tables.count(tagOf("post")) ? tables[tagOf("post")] : QByteArray();
        face->italicAngle = int(int32_t(u32(post, 4)) >> 16);
        face->fixedPitch = u32(post, 12) != 0;
        face->italic = (bits & fontstyle::Italic) || face->italicAngle != 0;
        face->serif = style.family.contains(QLatin1String("Serif"), Qt::CaseInsensitive);
        face->postScriptName = nameOf(face->m_face, raw.familyName());
    }
    faces.insert(key, face);
    return face;
}

FontFace::~FontFace()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
}

bool FontFace::covers(char32_t c) const
{
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(m_font, c, &g) && g != 0;
}

int FontFace::advance(uint32_t glyph) const
{
    return int(hb_font_get_glyph_h_advance(m_font, glyph));
}

QByteArray FontFace::subset(const std::vector<uint32_t> &glyphs) const
{
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        throw ExportError(QStringLiteral("The font %1 could not be embedded")
                              .arg(QString::fromLatin1(postScriptName)));
    hb_set_t *set = hb_subset_input_glyph_set(input);
    hb_set_add(set, 0);
    for (uint32_t g : glyphs)
        hb_set_add(set, g);
    hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *t : kDropped)
        hb_set_add(drop, tagOf(t));
    // Content streams name glyphs by their ids in the whole font.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_face_t *out = hb_subset_or_fail(m_face, input);
    hb_subset_input_destroy(input);
    if (!out)
        throw ExportError(QStringLiteral("The font %1 could not be embedded")
                              .arg(QString::fromLatin1(postScriptName)));
    hb_blob_t *blob = hb_face_reference_blob(out);
    unsigned len = 0;
    const char *data = hb_blob_get_data(blob, &len);
    QByteArray bytes(data, qsizetype(len));
    hb_blob_destroy(blob);
    hb_face_destroy(out);
    return bytes;
}

void GlyphUse::add(uint32_t glyph, QStringView t)
{
    if (glyph >= used.size()) {
        used.resize(std::max<size_t>(glyph + 1, used.size() * 2));
        text.resize(used.size());
    }
    QString &had = text[glyph];
    if (used[glyph] && had == t)
        return;
    const bool better = !used[glyph] || had.isEmpty()
        || (!t.isEmpty() && (t.size() < had.size() || (t.size() == had.size() && t < had)));
    used[glyph] = true;
    if (better)
        had = t.toString();
}

void GlyphUse::merge(const GlyphUse &other)
{
    for (size_t g = 0; g < other.used.size(); ++g) {
        if (other.used[g])
            add(uint32_t(g), other.text[g]);
    }
}

std::vector<uint32_t> GlyphUse::glyphs() const
{
    std::vector<uint32_t> out;
    for (size_t g = 0; g < used.size(); ++g) {
        if (used[g])
            out.push_back(uint32_t(g));
    }
    return out;
}

Shaper::Shaper() : m_buffer(hb_buffer_create()), m_slots(kSlots) { }

Shaper::~Shaper()
{
    hb_buffer_destroy(m_buffer);
}

namespace {

const char kHex[] = "0123456789ABCDEF";

void appendGlyph(QByteArray &b, uint32_t g)
{
    const char h[4]
        = {kHex[(g >> 12) & 15], kHex[(g >> 8) & 15], kHex[(g >> 4) & 15], kHex[g & 15]};
    b.append(h, 4);
}

// A TJ adjustment in thousandths of an em, to three decimals.
void appendAdjustment(QByteArray &b, double v)
{
    const long long milli = llround(v * 1000);
    if (milli < 0)
        b.append('-');
    const long long a = milli < 0 ? -milli : milli;
    b.append(QByteArray::number(a / 1000));
    if (a % 1000) {
        char frac[4]
            = {char('0' + a % 1000 / 100), char('0' + a % 100 / 10), char('0' + a % 10), 0};
        int n = 3;
        while (frac[n - 1] == '0')
            --n;
        b.append('.').append(frac, n);
    }
}

} // namespace

const ShapedText &Shaper::shape(int face, const FontFace &font, const QString &text, GlyphUse &use)
{
    Slot &slot = m_slots[(qHash(text) ^ (size_t(face) * 0x9E3779B9u)) % kSlots];
    if (slot.face == face && slot.text == text)
        return slot.shaped;

    hb_buffer_clear_contents(m_buffer);
    hb_buffer_add_utf16(m_buffer, reinterpret_cast<const uint16_t *>(text.utf16()),
                        int(text.size()), 0, int(text.size()));
    hb_buffer_set_cluster_level(m_buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
    hb_buffer_guess_segment_properties(m_buffer);
    hb_buffer_set_direction(m_buffer, HB_DIRECTION_LTR);
    hb_shape(font.hbFont(), m_buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(m_buffer, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(m_buffer, nullptr);

    QByteArray tj;
    bool adjusted = false;
    bool open = false;
    int64_t pen = 0, pdfPen = 0;
    const double perEm = 1000.0 / font.unitsPerEm();
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t g = info[i].codepoint;
        const int64_t at = pen + pos[i].x_offset;
        if (at != pdfPen) {
            if (open)
                tj.append('>');
            open = false;
            appendAdjustment(tj, -double(at - pdfPen) * perEm);
            adjusted = true;
        }
        if (!open)
            tj.append('<');
        open = true;
        appendGlyph(tj, g);
        pdfPen = at + font.advance(g);
        pen += pos[i].x_advance;

        // The text a glyph stands for: its cluster up to the next one; further glyphs of the
        // same cluster stand for nothing.
        const uint32_t cluster = info[i].cluster;
        if (i > 0 && info[i - 1].cluster == cluster) {
            use.add(g, {});
            continue;
        }
        uint32_t end = uint32_t(text.size());
        for (unsigned j = i + 1; j < count; ++j) {
            if (info[j].cluster != cluster) {
                end = std::max(cluster, info[j].cluster);
                break;
            }
        }
        use.add(g, QStringView(text).mid(cluster, qsizetype(end - cluster)));
    }
    if (open)
        tj.append('>');
    if (count == 0)
        tj = "<>";
    slot.face = face;
    slot.text = text;
    slot.shaped.show = adjusted ? '[' + tj + "]TJ" : tj + "Tj";
    slot.shaped.advance = int32_t(pen);
    return slot.shaped;
}

} // namespace rpt::pdf
