#pragma once

#include <memory>
#include <vector>

#include <QFont>
#include <QList>
#include <QString>

#include "platform/report/PreparedReport.h"

namespace rpt {

// The family used for a requested one: the substitution table over the Liberation and DejaVu
// fonts, the family itself when installed, else Liberation Sans with *substituted set.
QString resolveFamily(const QString &requested, bool *substituted = nullptr);

// A font for the style; pointSize overrides the style's size (renderers scale it per device).
QFont makeFont(const TextStyle &style, double pointSize);

struct TextBox
{
    double width = 0, height = 0;
    double gapX = 2, gapY = 1, lineSpacing = 2;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
};

// Breaks text into lines once, measured on the 96-dpi reference device; renderers draw these
// lines as they are.
std::vector<TextLine> layoutText(const QString &text, const TextStyle &style, const TextBox &box);

} // namespace rpt

namespace rpt {

// Vertical metrics of a style on the reference device, in units.
struct TextMetrics
{
    double ascent = 0, descent = 0, height = 0;
};
TextMetrics textMetrics(const TextStyle &style);

// The height a laid-out text needs in its box: its lines plus the gaps above and below.
double textHeight(std::size_t lineCount, const TextMetrics &m, const TextBox &box);

} // namespace rpt

namespace rpt {

// layoutText's result for the common single-line case without shaping the text more than once
// (left-aligned text that plainly fits is not shaped at all); anything else goes to layoutText.
std::vector<TextLine> layoutTextQuick(const QString &text, const TextStyle &style,
                                      const TextBox &box);

} // namespace rpt

namespace rpt {

// Whether laid-out lines certainly stay inside their box (so drawing needs no clip): judged from
// the reference advances with a margin for kerning; false when unsure.
bool linesFitBox(const std::vector<TextLine> &lines, const TextStyle &style, double width,
                 double height);

} // namespace rpt

class QGlyphRun;
class QPaintDevice;

namespace rpt {

// A character laid out in logical order as a glyph of its own: not written right to left, not a
// bidi control, not a combining mark, not half of a surrogate pair.
bool isPlainChar(QChar c);

} // namespace rpt

namespace rpt {

// Lines drawn as glyph runs: a style's font for a device and each line's shaped glyphs are made
// once per thread and reused, so drawing a line takes no process-wide font lock.
class LineShaper
{
public:
    // The shaper of the calling thread.
    static LineShaper &forThread();

    // Selects the style's font at pointSize (renderers scale it per device) as drawn on device.
    void setStyle(const TextStyle &style, double pointSize, const QPaintDevice *device);

    // The font selected by setStyle, for lines that must be drawn with QPainter::drawText.
    const QFont &font() const;

    // The glyph runs of text with its origin at the baseline's left end, or nullptr when the text
    // is left to drawText: scripts written right to left, combining marks, characters outside the
    // BMP, or glyphs that do not map one to one onto characters (ligatures). Such text is rare in
    // reports, and drawText keeps Qt's own bidi and mark handling for it.
    const QList<QGlyphRun> *glyphRuns(const QString &text);

    struct Impl;

private:
    LineShaper();
    ~LineShaper();
    std::unique_ptr<Impl> d;
};

} // namespace rpt
