#pragma once

// The TrueType faces the direct PDF writer embeds, and text shaped into their glyphs.
// A face is read once per process from the font Qt selects for a style, then shared read-only
// by every thread; shaping caches belong to one writer thread each.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/report/PreparedReport.h"

struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

namespace rpt::pdf {

class FontFace
{
public:
    // The face drawn for the style's family, weight and slant; nullptr when it is not a
    // TrueType outline font (those go to the Qt writer).
    static std::shared_ptr<const FontFace> forStyle(const TextStyle &style);

    ~FontFace();
    FontFace(const FontFace &) = delete;
    FontFace &operator=(const FontFace &) = delete;

    // Whether the face itself has a glyph for c (no fallback to other fonts).
    bool covers(char32_t c) const;
    hb_font_t *hbFont() const { return m_font; }
    int unitsPerEm() const { return m_upem; }
    // Advance of a glyph in font units.
    int advance(uint32_t glyph) const;
    // The font file keeping only these glyphs, at their own ids; throws ExportError.
    QByteArray subset(const std::vector<uint32_t> &glyphs) const;

    QByteArray postScriptName; // without spaces, safe as a PDF name
    // Font units: for the descriptor and for underline and strike-out lines.
    int ascent = 0, descent = 0, capHeight = 0, italicAngle = 0;
    int bbox[4] = {0, 0, 0, 0};
    int underlinePosition = 0, underlineThickness = 0;
    int strikeoutPosition = 0, strikeoutThickness = 0;
    bool fixedPitch = false, serif = false, italic = false;

private:
    FontFace() = default;
    QByteArray m_file; // the face as one sfnt file
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    int m_upem = 1000;
};

// A line of text as a content-stream text-showing operation of an Identity-H font.
struct ShapedText
{
    QByteArray show; // "<...>Tj" or "[...]TJ"
    int32_t advance = 0; // font units
};

// What a document uses of a face: its glyphs and the text each stands for.
struct GlyphUse
{
    // By glyph id: whether it is used, and the text it stands for (empty: none).
    std::vector<bool> used;
    std::vector<QString> text;

    // A glyph met with two texts keeps the shorter, then the lower, so the result does not
    // depend on which thread saw it first.
    void add(uint32_t glyph, QStringView text);
    void merge(const GlyphUse &other);
    std::vector<uint32_t> glyphs() const; // ascending
};

// Shapes lines with one face's cached glyph runs; one per writer thread.
class Shaper
{
public:
    Shaper();
    ~Shaper();
    Shaper(const Shaper &) = delete;
    Shaper &operator=(const Shaper &) = delete;

    // face is the index of a font in the document; use collects its glyphs.
    const ShapedText &shape(int face, const FontFace &font, const QString &text, GlyphUse &use);

private:
    // Lines shaped lately, by hash, each slot keeping the last line that fell in it: repeated
    // texts (group names, footers, codes) hit; a stream of distinct values costs no growth.
    struct Slot
    {
        int face = -1;
        QString text;
        ShapedText shaped;
    };
    static constexpr std::size_t kSlots = 8192;
    hb_buffer_t *m_buffer;
    std::vector<Slot> m_slots;
};

} // namespace rpt::pdf
