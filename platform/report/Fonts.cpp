#include "platform/report/Fonts.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextLayout>

namespace rpt {

namespace {

struct Substitute
{
    const char *from;
    const char *to;
};
constexpr Substitute kSubstitutes[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
};

std::mutex g_familyMutex;
QHash<QString, std::pair<QString, bool>> g_families;

// The reference device: metrics never come from the screen.
const QImage &referenceDevice()
{
    thread_local QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return img;
}

// The widths of a long word's prefixes from one shaping of the word, so that breaking it costs
// no measurement per line (each measurement shapes its text again). Measured on its own, a
// prefix [s, s+n) is as wide as the same glyphs inside the word, less the kerning its last glyph
// took from the glyph after it (fonts kern by adjusting the left glyph's advance). Qt's advances
// are 1/64 fixed-point, so these sums equal the measured widths exactly. It holds only while
// shaping positions glyphs and substitutes none (no ligature), one glyph per character, in a
// single script; otherwise each cut is found by exact measurement of prefixes.
class ShapedWord
{
public:
    // Qt shapes at most this many characters as one item and kerns nothing across items, so
    // neither the pieces shaped here nor a line measured on its own may be longer.
    static constexpr qsizetype kMaxItem = 4000;

    // Whether the word was shaped and its prefix widths can be trusted.
    bool shape(QStringView word, const QFont &font)
    {
        const qsizetype size = word.size();
        // A line of only digits and punctuation is shaped as script-neutral on its own, whereas
        // inside the word it takes the word's script: such lines are measured exactly.
        m_scriptChars.assign(size_t(size) + 1, 0);
        QChar::Script script = QChar::Script_Common;
        for (qsizetype i = 0; i < size; ++i) {
            const QChar::Script s = modelledScript(word[i]);
            if (s == QChar::Script_Unknown)
                return false;
            if (s > QChar::Script_Common) {
                if (script != QChar::Script_Common && s != script)
                    return false;
                script = s;
            }
            m_scriptChars[size_t(i) + 1] = m_scriptChars[size_t(i)] + (s > QChar::Script_Common);
        }
        m_hasScript = script != QChar::Script_Common;

        m_x.assign(size_t(size) + 1, 0);
        m_kern.assign(size_t(size), 0);
        for (qsizetype from = 0; from < size;) {
            qsizetype to = std::min(from + kPiece, size);
            // Each piece is shaped in the word's script, as the lines inside it will be: with
            // the next character of that script, else from the one before it.
            qsizetype start = from;
            if (m_hasScript && scriptChars(from, to) == 0) {
                while (to < size && !isScriptChar(to))
                    ++to;
                if (to < size) {
                    ++to;
                } else {
                    while (!isScriptChar(start))
                        --start;
                }
                if (to - start > kMaxItem)
                    return false;
            }
            if (!shapePiece(word, start, from, to, font))
                return false;
            from = to;
        }
        return true;
    }

    // The width of [from, from + n) measured on its own.
    double width(qsizetype from, qsizetype n) const
    {
        const size_t last = size_t(from + n - 1);
        return m_x[last + 1] - m_x[size_t(from)] - m_kern[last];
    }

    // Whether the width of a line starting at from can be trusted for n characters.
    bool trusted(qsizetype from, qsizetype n) const
    {
        return n <= kMaxItem && (!m_hasScript || scriptChars(from, from + n) > 0);
    }

private:
    static constexpr qsizetype kPiece = 1000;

    // The script of a character whose glyph the widths can model, else Script_Unknown.
    static QChar::Script modelledScript(QChar c)
    {
        static const std::array<QChar::Script, 128> ascii = [] {
            std::array<QChar::Script, 128> scripts {};
            for (char16_t u = 0; u < 128; ++u)
                scripts[u] = classify(QChar(u));
            return scripts;
        }();
        return c.unicode() < 128 ? ascii[c.unicode()] : classify(c);
    }

    static QChar::Script classify(QChar c)
    {
        return isPlainChar(c) && isVisible(c) ? c.script() : QChar::Script_Unknown;
    }

    static bool isVisible(QChar c)
    {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            return false;
        default:
            return true;
        }
    }

    qsizetype scriptChars(qsizetype from, qsizetype to) const
    {
        return m_scriptChars[size_t(to)] - m_scriptChars[size_t(from)];
    }

    bool isScriptChar(qsizetype i) const { return scriptChars(i, i + 1) > 0; }

    // Takes the advances of [from, to) from shaping [start, to] (start <= from): with the
    // character after the piece, so its last glyph is kerned against its right neighbour as in
    // the whole word.
    bool shapePiece(QStringView word, qsizetype start, qsizetype from, qsizetype to,
                    const QFont &font)
    {
        const qsizetype shaped = std::min(to + 1, word.size()) - start;
        const QString piece = word.mid(start, shaped).toString();
        QTextLayout layout(piece, font, const_cast<QImage *>(&referenceDevice()));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.setCacheEnabled(true); // else glyphRuns shapes the text a second time
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = line.glyphRuns();
        if (runs.size() != 1)
            return false;
        const QList<quint32> glyphs = runs[0].glyphIndexes();
        if (glyphs.size() != shaped)
            return false;
        // Shaping only moved the characters' own glyphs: nothing was substituted.
        const QRawFont raw = runs[0].rawFont();
        if (raw.glyphIndexesForString(piece) != glyphs)
            return false;
        const QList<QPointF> positions = runs[0].positions();
        const QList<QPointF> own = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = from - start; i < to - start; ++i) {
            const double next = i + 1 < shaped ? positions[i + 1].x() : line.naturalTextWidth();
            const double advance = next - positions[i].x();
            m_x[size_t(start + i) + 1] = m_x[size_t(start + i)] + advance;
            m_kern[size_t(start + i)] = advance - own[i].x();
        }
        return true;
    }

    std::vector<double> m_x; // the width of the word's first i characters inside the word
    std::vector<double> m_kern; // what each character's advance gained from its right neighbour
    std::vector<qsizetype> m_scriptChars; // characters of a script among the first i
    bool m_hasScript = false;
};

// Breaking text at blanks and a word longer than the box between characters. Where the shaped
// word cannot be trusted, each cut is found by exact measurements of prefixes, as for ordinary
// text; the sum of single-character advances (cached per character) only says where to start
// looking, so a cut costs a few measurements instead of re-measuring the word one character
// shorter at a time.
class WordBreaker
{
public:
    WordBreaker(const QFont &font, const QFontMetricsF &fm, double avail)
        : m_font(font), m_fm(fm), m_avail(avail)
    {
    }

    // Adds the full lines of a word wider than the box to lines, greedily (each the longest
    // prefix that fits, at least one character), and returns what is left for the next line.
    QStringView breakLongWord(QStringView word, QStringList &lines)
    {
        if (word.size() <= 1 || fits(word)) // most words that start a line: not worth shaping
            return word;
        ShapedWord shaped;
        if (!shaped.shape(word, m_font))
            return breakByMeasuring(word, lines);
        bool checked = false;
        qsizetype from = 0;
        while (word.size() - from > 1) {
            const qsizetype rest = word.size() - from;
            qsizetype cut = 1;
            while (cut < rest && shaped.width(from, cut + 1) <= m_avail)
                ++cut;
            const qsizetype next = std::min(cut + 1, rest);
            if (!shaped.trusted(from, cut) || !shaped.trusted(from, next)) {
                cut = longestFittingPrefix(word.mid(from));
            } else if (!checked) {
                // One exact measurement guards against a font whose shaping the widths do not
                // model (kerning on the right glyph, longer contexts).
                if (shaped.width(from, next) != measure(word.mid(from, next)))
                    return breakByMeasuring(word.mid(from), lines);
                checked = true;
            }
            if (cut == rest)
                break;
            lines << word.mid(from, cut).toString();
            from += cut;
        }
        return word.mid(from);
    }

    // Whether the whole text fits. A text far wider than the box is known not to fit from a
    // prefix about twice the box's width that does not fit, without measuring all of it.
    bool fits(QStringView text)
    {
        const qsizetype n = estimate(text, 2 * m_avail);
        if (n < text.size() && measure(text.left(n + 1)) > m_avail)
            return false;
        return measure(text) <= m_avail;
    }

private:
    double measure(QStringView text) const { return m_fm.horizontalAdvance(text.toString()); }

    QStringView breakByMeasuring(QStringView rest, QStringList &lines)
    {
        while (rest.size() > 1) {
            const qsizetype cut = longestFittingPrefix(rest);
            if (cut == rest.size())
                break;
            lines << rest.left(cut).toString();
            rest = rest.mid(cut);
        }
        return rest;
    }

    // The longest prefix that fits (at least one character; the whole word when it fits).
    // Prefix widths grow with their length, so the search widens from the estimate by doubling
    // steps and then halves the bracket.
    qsizetype longestFittingPrefix(QStringView word)
    {
        auto fits = [&](qsizetype n) {
            return measure(word.left(n)) <= m_avail;
        };
        const qsizetype size = word.size();
        const qsizetype guess = std::clamp<qsizetype>(estimate(word, m_avail), 1, size);
        qsizetype good = 0; // longest prefix known to fit
        qsizetype bad = 0; // shortest prefix known not to
        if (fits(guess)) {
            good = guess;
            for (qsizetype step = 1;; step *= 2) {
                if (good == size)
                    return size;
                const qsizetype n = std::min(good + step, size);
                if (!fits(n)) {
                    bad = n;
                    break;
                }
                good = n;
            }
        } else {
            bad = guess;
            for (qsizetype step = 1; bad > 1; step *= 2) {
                const qsizetype n = std::max<qsizetype>(bad - step, 1);
                if (fits(n)) {
                    good = n;
                    break;
                }
                bad = n;
            }
        }
        while (bad - good > 1) {
            const qsizetype mid = good + (bad - good) / 2;
            if (fits(mid))
                good = mid;
            else
                bad = mid;
        }
        return std::max<qsizetype>(good, 1);
    }

    // How many characters fit a width by the sum of their own advances.
    qsizetype estimate(QStringView word, double width)
    {
        double x = 0;
        qsizetype n = 0;
        while (n < word.size()) {
            x += advance(word[n]);
            if (x > width)
                break;
            ++n;
        }
        return n;
    }

    double advance(QChar c)
    {
        auto it = m_advances.constFind(c.unicode());
        if (it == m_advances.cend())
            it = m_advances.insert(c.unicode(), m_fm.horizontalAdvance(c));
        return it.value();
    }

    const QFont &m_font;
    const QFontMetricsF &m_fm;
    const double m_avail;
    QHash<char16_t, double> m_advances;
};

} // namespace

QString resolveFamily(const QString &requested, bool *substituted)
{
    std::lock_guard lock(g_familyMutex);
    auto it = g_families.find(requested.toLower());
    if (it == g_families.end()) {
        QString used;
        bool warn = false;
        for (const Substitute &s : kSubstitutes) {
            if (requested.compare(QLatin1String(s.from), Qt::CaseInsensitive) == 0)
                used = QString::fromLatin1(s.to);
        }
        if (used.isEmpty()) {
            if (QFontDatabase::hasFamily(requested)) {
                used = requested;
            } else {
                used = QStringLiteral("Liberation Sans");
                warn = true;
            }
        }
        it = g_families.insert(requested.toLower(), {used, warn});
    }
    if (substituted)
        *substituted = it->second;
    return it->first;
}

QFont makeFont(const TextStyle &style, double pointSize)
{
    QFont f(style.family);
    f.setPointSizeF(pointSize);
    f.setBold(style.style & fontstyle::Bold);
    f.setItalic(style.style & fontstyle::Italic);
    f.setUnderline(style.style & fontstyle::Underline);
    f.setStrikeOut(style.style & fontstyle::StrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

std::vector<TextLine> layoutText(const QString &text, const TextStyle &style, const TextBox &box)
{
    const QFont font = makeFont(style, style.pointSize);
    const QFontMetricsF fm(font, const_cast<QImage *>(&referenceDevice()));
    const double avail = std::max(0.0, box.width - 2 * box.gapX);

    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    QStringList lines;
    WordBreaker breaker(font, fm, avail);
    for (const QString &para : normalized.split(u'\n')) {
        if (!box.wordWrap || breaker.fits(para)) {
            lines << para;
            continue;
        }
        // Greedy breaking at blanks; a word wider than the box breaks between characters.
        QString current;
        bool started = false;
        for (const QString &word : para.split(u' ')) {
            const QString candidate = started ? current + u' ' + word : word;
            if (breaker.fits(candidate)) {
                current = candidate;
                started = true;
                continue;
            }
            if (started)
                lines << current;
            current = breaker.breakLongWord(word, lines).toString();
            started = true;
        }
        lines << current;
    }

    const double lineHeight = fm.height();
    const double total = lines.size() * lineHeight + (lines.size() - 1) * box.lineSpacing;
    double top = box.gapY;
    if (box.vAlign == VAlign::Center)
        top = (box.height - total) / 2;
    else if (box.vAlign == VAlign::Bottom)
        top = box.height - box.gapY - total;

    std::vector<TextLine> out;
    out.reserve(size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        double x = box.gapX; // only the other alignments need the line's width
        if (box.hAlign == HAlign::Right)
            x = box.width - box.gapX - fm.horizontalAdvance(lines[i]);
        else if (box.hAlign == HAlign::Center)
            x = (box.width - fm.horizontalAdvance(lines[i])) / 2;
        TextLine l;
        l.x = toStored(x);
        l.baseline = toStored(top + i * (lineHeight + box.lineSpacing) + fm.ascent());
        l.text = lines[i];
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace rpt

namespace rpt {

TextMetrics textMetrics(const TextStyle &style)
{
    const QFontMetricsF fm(makeFont(style, style.pointSize),
                           const_cast<QImage *>(&referenceDevice()));
    return {fm.ascent(), fm.descent(), fm.height()};
}

double textHeight(std::size_t lineCount, const TextMetrics &m, const TextBox &box)
{
    if (lineCount == 0)
        return 2 * box.gapY;
    return double(lineCount) * m.height + double(lineCount - 1) * box.lineSpacing + 2 * box.gapY;
}

} // namespace rpt

namespace rpt {

namespace {

// Per thread: the reference metrics of a style and the advances of its Latin-1 characters.
struct QuickMetrics
{
    std::unique_ptr<QFontMetricsF> fm;
    double ascent = 0, descent = 0, height = 0;
    std::array<float, 256> advance {};
};

QuickMetrics &quickMetrics(const TextStyle &style)
{
    // Every metric call on a QFontMetricsF takes Qt's process-wide font lock, so each is asked
    // once per style here. Items mostly repeat the previous item's style.
    thread_local QHash<QString, std::shared_ptr<QuickMetrics>> cache;
    thread_local TextStyle lastStyle;
    thread_local QuickMetrics *last = nullptr;
    if (last && style == lastStyle)
        return *last;
    const QString key = style.family + u'|' + QString::number(style.pointSize) + u'|'
        + QString::number(style.style);
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto m = std::make_shared<QuickMetrics>();
        m->fm = std::make_unique<QFontMetricsF>(makeFont(style, style.pointSize),
                                                const_cast<QImage *>(&referenceDevice()));
        m->ascent = m->fm->ascent();
        m->descent = m->fm->descent();
        m->height = m->fm->height();
        for (int c = 0; c < 256; ++c)
            m->advance[size_t(c)] = float(m->fm->horizontalAdvance(QChar(c)));
        it = cache.insert(key, m);
    }
    lastStyle = style;
    last = it->get();
    return *last;
}

} // namespace

std::vector<TextLine> layoutTextQuick(const QString &text, const TextStyle &style,
                                      const TextBox &box)
{
    double sum = 0;
    for (QChar c : text) {
        if (c.unicode() >= 256 || c == u'\n' || c == u'\r')
            return layoutText(text, style, box);
    }
    QuickMetrics &m = quickMetrics(style);
    const double avail = std::max(0.0, box.width - 2 * box.gapX);
    if (box.wordWrap) {
        for (QChar c : text)
            sum += m.advance[c.unicode()];
        // Shaping (kerning) moves a line's width by far less than this margin.
        if (sum * 1.05 + 1 > avail)
            return layoutText(text, style, box);
    }
    double top = box.gapY;
    if (box.vAlign == VAlign::Center)
        top = (box.height - m.height) / 2;
    else if (box.vAlign == VAlign::Bottom)
        top = box.height - box.gapY - m.height;
    double x = box.gapX;
    if (box.hAlign == HAlign::Right)
        x = box.width - box.gapX - m.fm->horizontalAdvance(text);
    else if (box.hAlign == HAlign::Center)
        x = (box.width - m.fm->horizontalAdvance(text)) / 2;
    TextLine l;
    l.x = toStored(x);
    l.baseline = toStored(top + m.ascent);
    l.text = text;
    return {std::move(l)};
}

} // namespace rpt

namespace rpt {

bool linesFitBox(const std::vector<TextLine> &lines, const TextStyle &style, double width,
                 double height)
{
    QuickMetrics &m = quickMetrics(style);
    const double descent = m.descent;
    for (const TextLine &l : lines) {
        const double x = fromStored(l.x), baseline = fromStored(l.baseline);
        if (x < 0 || baseline - m.ascent < 0 || baseline + descent > height)
            return false;
        double sum = 0;
        for (QChar c : l.text) {
            if (c.unicode() >= 256)
                return false;
            sum += m.advance[c.unicode()];
        }
        if (x + sum * 1.05 + 1 > width)
            return false;
    }
    return true;
}

} // namespace rpt

namespace rpt {

bool isPlainChar(QChar c)
{
    if (c.isSurrogate() || c.isMark())
        return false;
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return false;
    default:
        return true;
    }
}

namespace {

// Text Qt lays out left to right without reordering or attaching marks: drawn from cached glyph
// runs. The rest goes to drawText.
bool isPlainText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isPlainChar);
}

struct ShapedLine
{
    bool plain = false;
    QList<QGlyphRun> runs;
};

struct StyleFonts
{
    QFont font; // resolved for the device
    QHash<QString, ShapedLine> lines;
};

} // namespace

struct LineShaper::Impl
{
    // Lines shaped by this thread; the cache starts again past this many so memory stays bounded
    // on long reports full of distinct values.
    static constexpr qsizetype kMaxLines = 8000;

    QHash<QString, std::shared_ptr<StyleFonts>> styles;
    StyleFonts *current = nullptr;
    TextStyle currentStyle;
    int currentDpi = -1;
    double currentPointSize = 0;
    qsizetype lineCount = 0;
};

LineShaper::LineShaper() : d(std::make_unique<Impl>()) { }

LineShaper::~LineShaper() = default;

LineShaper &LineShaper::forThread()
{
    thread_local LineShaper shaper;
    return shaper;
}

void LineShaper::setStyle(const TextStyle &style, double pointSize, const QPaintDevice *device)
{
    const int dpi = device ? device->logicalDpiY() : 96;
    if (d->current && dpi == d->currentDpi && pointSize == d->currentPointSize
        && style == d->currentStyle)
        return;
    const QString key = style.family + u'|' + QString::number(pointSize, 'g', 17) + u'|'
        + QString::number(style.style) + u'|' + QString::number(dpi);
    auto it = d->styles.find(key);
    if (it == d->styles.end()) {
        auto fonts = std::make_shared<StyleFonts>();
        const QFont f = makeFont(style, pointSize);
        fonts->font = device ? QFont(f, device) : f;
        it = d->styles.insert(key, fonts);
    }
    d->current = it->get();
    d->currentStyle = style;
    d->currentDpi = dpi;
    d->currentPointSize = pointSize;
}

const QFont &LineShaper::font() const
{
    return d->current->font;
}

const QList<QGlyphRun> *LineShaper::glyphRuns(const QString &text)
{
    StyleFonts &fonts = *d->current;
    auto it = fonts.lines.constFind(text);
    if (it == fonts.lines.cend()) {
        if (d->lineCount >= Impl::kMaxLines) {
            for (const auto &s : std::as_const(d->styles))
                s->lines.clear();
            d->lineCount = 0;
        }
        ShapedLine shaped;
        shaped.plain = isPlainText(text);
        if (shaped.plain) {
            QTextLayout layout(text, fonts.font);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setTextDirection(Qt::LeftToRight);
            layout.setTextOption(option);
            layout.setCacheEnabled(false);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            // Positions come relative to the line's top: move them onto the baseline.
            const double ascent = line.ascent();
            qsizetype glyphs = 0;
            shaped.runs = line.glyphRuns();
            for (QGlyphRun &run : shaped.runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF &p : positions)
                    p.ry() -= ascent;
                run.setPositions(positions);
                glyphs += run.glyphIndexes().size();
            }
            // A ligature or a decomposed character breaks the one-glyph-per-character mapping.
            if (glyphs != text.size()) {
                shaped.plain = false;
                shaped.runs.clear();
            }
        }
        it = fonts.lines.insert(text, std::move(shaped));
        ++d->lineCount;
    }
    return it->plain ? &it->runs : nullptr;
}

} // namespace rpt
