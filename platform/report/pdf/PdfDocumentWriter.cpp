#include "platform/report/pdf/PdfDocumentWriter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QRawFont>
#include <QTransform>

#include "platform/report/Fonts.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/export/Exporter.h"
#include "platform/report/pdf/PdfFont.h"

namespace rpt::pdf {

namespace {

// ---- numbers as PDF writes them ----

// A stored coordinate (1/100 unit) as units with up to two decimals.
void appendStored(QByteArray &b, int64_t v)
{
    if (v < 0) {
        b.append('-');
        v = -v;
    }
    char buf[24];
    int n = 0;
    int64_t whole = v / 100;
    do {
        buf[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n)
        b.append(buf[--n]);
    const int frac = int(v % 100);
    if (frac) {
        b.append('.').append(char('0' + frac / 10));
        if (frac % 10)
            b.append(char('0' + frac % 10));
    }
}

void appendReal(QByteArray &b, double v, int decimals = 4)
{
    const double scale = std::pow(10.0, decimals);
    double r = std::round(v * scale) / scale;
    if (r == 0)
        r = 0; // no "-0"
    b.append(QByteArray::number(r, 'f', decimals));
    // Trailing zeros say nothing.
    while (b.endsWith('0'))
        b.chop(1);
    if (b.endsWith('.'))
        b.chop(1);
}

void appendColor(QByteArray &b, const QColor &c, const char *op)
{
    appendReal(b, c.redF(), 3);
    b.append(' ');
    appendReal(b, c.greenF(), 3);
    b.append(' ');
    appendReal(b, c.blueF(), 3);
    b.append(' ').append(op).append('\n');
}

QByteArray utf16Hex(const QString &s)
{
    QByteArray b("<FEFF");
    static const char hex[] = "0123456789ABCDEF";
    for (QChar c : s) {
        const ushort u = c.unicode();
        const char h[4] = {hex[u >> 12], hex[(u >> 8) & 15], hex[(u >> 4) & 15], hex[u & 15]};
        b.append(h, 4);
    }
    return b + '>';
}

QByteArray deflated(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    // The fastest level: content streams of reports repeat a lot and still shrink well.
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 1)
        != Z_OK)
        throw ExportError(QStringLiteral("A PDF stream could not be compressed"));
    out.resize(qsizetype(size));
    return out;
}

// ---- what a document knows of its fonts ----

struct Fonts
{
    std::vector<std::shared_ptr<const FontFace>> faces; // document fonts /F0, /F1, ...
    std::vector<int> ofStyle; // text style -> document font, -1 = none usable
    std::vector<double> sizeOfStyle; // text style -> font size in units
};

// The size Qt draws a style at on the 96-dpi reference device, where the build measured it:
// Qt rounds it to whole pixels (10 pt gives 13, not 13.33), and so must the text drawn here.
double drawnSize(const TextStyle &style)
{
    static std::mutex mutex;
    static QHash<QString, double> sizes;
    const QString key = style.family + u'|' + QString::number(style.pointSize, 'g', 17) + u'|'
        + QString::number(style.style);
    std::lock_guard lock(mutex);
    auto it = sizes.constFind(key);
    if (it == sizes.cend()) {
        QImage device(1, 1, QImage::Format_ARGB32);
        device.setDotsPerMeterX(3780);
        device.setDotsPerMeterY(3780);
        const QRawFont raw = QRawFont::fromFont(QFont(makeFont(style, style.pointSize), &device));
        it = sizes.insert(key, raw.isValid() ? raw.pixelSize() : style.pointSize * 96.0 / 72.0);
    }
    return *it;
}

Fonts resolveFonts(const PreparedReport &report)
{
    Fonts f;
    for (const TextStyle &s : report.textStyles) {
        f.sizeOfStyle.push_back(drawnSize(s));
        const std::shared_ptr<const FontFace> face = FontFace::forStyle(s);
        int index = -1;
        if (face) {
            const auto it = std::find(f.faces.begin(), f.faces.end(), face);
            index = int(it - f.faces.begin());
            if (it == f.faces.end())
                f.faces.push_back(face);
        }
        f.ofStyle.push_back(index);
    }
    return f;
}

// Characters drawn in logical order, one glyph after another, from the style's own font:
// anything else (bidi, combining marks, surrogates, controls) is left to Qt's text engine.
bool simpleChar(QChar c)
{
    return c.unicode() >= 0x20 && isPlainChar(c);
}

QSizeF pagePoints(double widthMm, double heightMm)
{
    // Whole points, as the page sizes Qt writes.
    return QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter).sizePoints();
}

// ---- one page's content stream ----

struct GState
{
    QColor fill, stroke; // invalid = not set yet
    int32_t width = -1;
    int dash = -1;
    int cap = -1, join = -1;
    int font = -1;
    double size = -1;
};

struct WorkerState
{
    Shaper shaper;
    std::vector<GlyphUse> use; // per document font
    std::set<int> images; // pictures drawn, by index into the report's images
};

class PageBuilder
{
public:
    PageBuilder(const PreparedReport &report, const Fonts &fonts, const std::vector<bool> &imageOk,
                WorkerState &worker)
        : m_report(report), m_fonts(fonts), m_imageOk(imageOk), m_worker(worker)
    {
    }

    QByteArray build(const PreparedPage &page, const QSizeF &points)
    {
        m_b.clear();
        m_b.reserve(64 * 1024);
        m_state = {};
        m_saved.clear();
        m_inText = false;
        const double sx = points.width() / mmToUnits(page.paperWidthMm);
        const double sy = points.height() / mmToUnits(page.paperHeightMm);
        // Units from the top left, y down, as the display list measures.
        appendReal(m_b, sx, 6);
        m_b.append(" 0 0 ");
        appendReal(m_b, -sy, 6);
        m_b.append(" 0 ");
        appendReal(m_b, points.height(), 4);
        m_b.append(" cm\n");
        for (const Item &it : page.items)
            item(it);
        endText();
        return m_b;
    }

private:
    void item(const Item &it)
    {
        switch (it.kind) {
        case ItemKind::Text:
            text(it);
            break;
        case ItemKind::Line:
            if (setPen(it.pen)) {
                endText();
                moveTo(it.x, it.y);
                lineTo(int64_t(it.x) + it.w, int64_t(it.y) + it.h);
                m_b.append("S\n");
            }
            break;
        case ItemKind::Rect:
            rect(it);
            break;
        case ItemKind::Shape:
            shape(it);
            break;
        case ItemKind::Bars:
            bars(it);
            break;
        case ItemKind::CheckMark:
            checkMark(it);
            break;
        case ItemKind::Image:
            image(it);
            break;
        case ItemKind::Command: // printer bytes: nothing to draw
            break;
        }
    }

    // ---- state ----

    void save()
    {
        endText();
        m_saved.push_back(m_state);
        m_b.append("q\n");
    }
    void restore()
    {
        endText();
        m_state = m_saved.back();
        m_saved.pop_back();
        m_b.append("Q\n");
    }
    void endText()
    {
        if (m_inText)
            m_b.append("ET\n");
        m_inText = false;
    }
    void setFill(const QColor &c)
    {
        if (m_state.fill.isValid() && m_state.fill.rgb() == c.rgb())
            return;
        appendColor(m_b, c, "rg");
        m_state.fill = c;
    }
    void setStroke(const QColor &c)
    {
        if (m_state.stroke.isValid() && m_state.stroke.rgb() == c.rgb())
            return;
        appendColor(m_b, c, "RG");
        m_state.stroke = c;
    }
    void setWidth(int32_t w)
    {
        if (m_state.width == w)
            return;
        appendStored(m_b, w);
        m_b.append(" w\n");
        m_state.width = w;
    }
    void setCapJoin(int cap, int join)
    {
        if (m_state.cap != cap || m_state.join != join) {
            m_b.append(QByteArray::number(cap)).append(" J ");
            m_b.append(QByteArray::number(join)).append(" j\n");
            m_state.cap = cap;
            m_state.join = join;
        }
    }

    // A report pen for stroking; false when it draws nothing.
    bool setPen(int index)
    {
        if (index < 0 || index >= int(m_report.pens.size()))
            return false;
        const PenStyle &p = m_report.pens[size_t(index)];
        if (!p.color.isValid() || p.color.alpha() == 0)
            return false;
        endText();
        setStroke(p.color);
        setWidth(p.width);
        setCapJoin(0, 2); // flat caps, bevelled joins: Qt's pen defaults for report lines
        const int dashKey = int(p.style) * 1000003 + p.width;
        if (m_state.dash != dashKey) {
            // Qt's patterns, in pen widths.
            const double u = std::max(p.width, 100) / 100.0;
            QByteArray d;
            switch (p.style) {
            case FrameStyle::Dash:
                d = "[" + num(4 * u) + ' ' + num(2 * u) + "]";
                break;
            case FrameStyle::Dot:
                d = "[" + num(u) + ' ' + num(2 * u) + "]";
                break;
            case FrameStyle::DashDot:
                d = "[" + num(4 * u) + ' ' + num(2 * u) + ' ' + num(u) + ' ' + num(2 * u) + "]";
                break;
            default:
                d = "[]";
                break;
            }
            m_b.append(d).append(" 0 d\n");
            m_state.dash = dashKey;
        }
        return true;
    }

    static QByteArray num(double v)
    {
        QByteArray b;
        appendReal(b, v, 3);
        return b;
    }

    // ---- paths ----

    void point(double x, double y)
    {
        appendReal(m_b, x, 3);
        m_b.append(' ');
        appendReal(m_b, y, 3);
        m_b.append(' ');
    }
    void moveTo(int64_t x, int64_t y)
    {
        appendStored(m_b, x);
        m_b.append(' ');
        appendStored(m_b, y);
        m_b.append(" m ");
    }
    void lineTo(int64_t x, int64_t y)
    {
        appendStored(m_b, x);
        m_b.append(' ');
        appendStored(m_b, y);
        m_b.append(" l ");
    }
    void rectPath(int64_t x, int64_t y, int64_t w, int64_t h)
    {
        appendStored(m_b, x);
        m_b.append(' ');
        appendStored(m_b, y);
        m_b.append(' ');
        appendStored(m_b, w);
        m_b.append(' ');
        appendStored(m_b, h);
        m_b.append(" re ");
    }
    void curve(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        point(x1, y1);
        point(x2, y2);
        point(x3, y3);
        m_b.append("c ");
    }
    void transform(const QTransform &t)
    {
        appendReal(m_b, t.m11(), 6);
        m_b.append(' ');
        appendReal(m_b, t.m12(), 6);
        m_b.append(' ');
        appendReal(m_b, t.m21(), 6);
        m_b.append(' ');
        appendReal(m_b, t.m22(), 6);
        m_b.append(' ');
        appendReal(m_b, t.dx(), 4);
        m_b.append(' ');
        appendReal(m_b, t.dy(), 4);
        m_b.append(" cm\n");
    }

    void rect(const Item &it)
    {
        if (it.fill.isValid() && it.fill.alpha() > 0) {
            endText();
            setFill(it.fill);
            rectPath(it.x, it.y, it.w, it.h);
            m_b.append("f\n");
        }
        if (!it.frameLines || !setPen(it.pen))
            return;
        const int64_t l = it.x, t = it.y, r = int64_t(it.x) + it.w, b = int64_t(it.y) + it.h;
        if (it.frameLines & framelines::Left) {
            moveTo(l, t);
            lineTo(l, b);
        }
        if (it.frameLines & framelines::Top) {
            moveTo(l, t);
            lineTo(r, t);
        }
        if (it.frameLines & framelines::Right) {
            moveTo(r, t);
            lineTo(r, b);
        }
        if (it.frameLines & framelines::Bottom) {
            moveTo(l, b);
            lineTo(r, b);
        }
        m_b.append("S\n");
    }

    void shape(const Item &it)
    {
        endText();
        const bool stroke = setPen(it.pen);
        const bool fill = it.fill.isValid() && it.fill.alpha() > 0;
        if (!stroke && !fill)
            return;
        if (fill)
            setFill(it.fill);
        const double x = fromStored(it.x), y = fromStored(it.y);
        const double w = fromStored(it.w), h = fromStored(it.h);
        constexpr double k = 0.5522847498; // cubic Bézier quarter circle
        switch (it.shape) {
        case ShapeKind::Rectangle:
            rectPath(it.x, it.y, it.w, it.h);
            break;
        case ShapeKind::RoundRect: {
            const double rx = std::min(fromStored(it.curve), w / 2);
            const double ry = std::min(fromStored(it.curve), h / 2);
            point(x + rx, y);
            m_b.append("m ");
            point(x + w - rx, y);
            m_b.append("l ");
            curve(x + w - rx + k * rx, y, x + w, y + ry - k * ry, x + w, y + ry);
            point(x + w, y + h - ry);
            m_b.append("l ");
            curve(x + w, y + h - ry + k * ry, x + w - rx + k * rx, y + h, x + w - rx, y + h);
            point(x + rx, y + h);
            m_b.append("l ");
            curve(x + rx - k * rx, y + h, x, y + h - ry + k * ry, x, y + h - ry);
            point(x, y + ry);
            m_b.append("l ");
            curve(x, y + ry - k * ry, x + rx - k * rx, y, x + rx, y);
            m_b.append("h ");
            break;
        }
        case ShapeKind::Ellipse: {
            const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
            point(cx + rx, cy);
            m_b.append("m ");
            curve(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
            curve(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
            curve(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
            curve(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
            m_b.append("h ");
            break;
        }
        case ShapeKind::Triangle:
            point(x + w / 2, y);
            m_b.append("m ");
            point(x + w, y + h);
            m_b.append("l ");
            point(x, y + h);
            m_b.append("l h ");
            break;
        case ShapeKind::Diamond:
            point(x + w / 2, y);
            m_b.append("m ");
            point(x + w, y + h / 2);
            m_b.append("l ");
            point(x + w / 2, y + h);
            m_b.append("l ");
            point(x, y + h / 2);
            m_b.append("l h ");
            break;
        }
        m_b.append(stroke && fill ? "B\n" : fill ? "f\n" : "S\n");
    }

    void bars(const Item &it)
    {
        endText();
        save();
        const QRectF r(fromStored(it.x), fromStored(it.y), fromStored(it.w), fromStored(it.h));
        const bool quarter = it.rotation == 90 || it.rotation == 270;
        const QSizeF laid = quarter ? r.size().transposed() : r.size();
        QTransform t;
        t.translate(r.center().x(), r.center().y());
        t.rotate(-it.rotation);
        t.translate(-laid.width() / 2, -laid.height() / 2);
        transform(t);
        if (!it.bars.empty()) {
            setFill(it.fill.isValid() ? it.fill : QColor(Qt::black));
            for (const Bar &b : it.bars)
                rectPath(b.x, b.y, b.w, b.h);
            m_b.append("f\n");
        }
        textLines(it, 0, 0);
        restore();
    }

    void checkMark(const Item &it)
    {
        endText();
        const QRectF r(fromStored(it.x), fromStored(it.y), fromStored(it.w), fromStored(it.h));
        // The mark fills a centred square, a fifth of its side in from each edge.
        const double side = std::min(r.width(), r.height());
        const QRectF sq(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        const double in = side / 5;
        const QRectF m = sq.adjusted(in, in, -in, -in);
        setStroke(it.fill.isValid() ? it.fill : QColor(Qt::black));
        setWidth(toStored(std::max(1.0, side / 10)));
        setCapJoin(1, 1);
        if (m_state.dash != 0) {
            m_b.append("[] 0 d\n");
            m_state.dash = 0;
        }
        if (it.mark == CheckStyle::Cross) {
            point(m.left(), m.top());
            m_b.append("m ");
            point(m.right(), m.bottom());
            m_b.append("l ");
            point(m.right(), m.top());
            m_b.append("m ");
            point(m.left(), m.bottom());
            m_b.append("l S\n");
        } else {
            point(m.left(), m.top() + m.height() * 0.55);
            m_b.append("m ");
            point(m.left() + m.width() * 0.4, m.bottom());
            m_b.append("l ");
            point(m.right(), m.top());
            m_b.append("l S\n");
        }
    }

    // A picture stretched over its box, as QPainter::drawImage draws it; one that does not
    // decode draws nothing.
    void image(const Item &it)
    {
        if (it.image < 0 || size_t(it.image) >= m_imageOk.size() || !m_imageOk[size_t(it.image)])
            return;
        endText();
        m_worker.images.insert(it.image);
        m_b.append("q ");
        appendStored(m_b, it.w);
        m_b.append(" 0 0 ");
        appendStored(m_b, -int64_t(it.h));
        m_b.append(' ');
        appendStored(m_b, it.x);
        m_b.append(' ');
        appendStored(m_b, int64_t(it.y) + it.h);
        m_b.append(" cm /Im").append(QByteArray::number(it.image)).append(" Do Q\n");
    }

    // ---- text ----

    void text(const Item &it)
    {
        if (it.lines.empty() || it.style < 0)
            return;
        const bool transformed = it.clipped || it.rotation != 0;
        if (!transformed) {
            textLines(it, it.x, it.y);
            return;
        }
        save();
        if (it.clipped) {
            rectPath(it.x, it.y, it.w, it.h);
            m_b.append("W n\n");
        }
        if (it.rotation != 0) {
            // Rotation turns the box about its centre; lines keep their stored positions.
            const double w = fromStored(it.w), h = fromStored(it.h);
            QTransform t;
            t.translate(fromStored(it.x), fromStored(it.y));
            t.translate(w / 2, h / 2);
            t.rotate(-it.rotation);
            t.translate(-w / 2, -h / 2);
            transform(t);
            textLines(it, 0, 0);
        } else {
            textLines(it, it.x, it.y);
        }
        restore();
    }

    // The item's lines with their origin at (x, y), in stored units.
    void textLines(const Item &it, int64_t x, int64_t y)
    {
        if (it.style < 0 || size_t(it.style) >= m_fonts.ofStyle.size())
            return;
        const int font = m_fonts.ofStyle[size_t(it.style)];
        if (font < 0)
            return;
        const TextStyle &style = m_report.textStyles[size_t(it.style)];
        const FontFace &face = *m_fonts.faces[size_t(font)];
        const double size = m_fonts.sizeOfStyle[size_t(it.style)];
        const QColor color = style.color.isValid() ? style.color : QColor(Qt::black);
        if (color.alpha() == 0)
            return;
        const bool decorated = style.style & (fontstyle::Underline | fontstyle::StrikeOut);
        if (!m_inText) {
            m_b.append("BT\n");
            m_inText = true;
        }
        setFill(color);
        if (m_state.font != font || m_state.size != size) {
            m_b.append("/F").append(QByteArray::number(font)).append(' ');
            appendReal(m_b, size, 4);
            m_b.append(" Tf\n");
            m_state.font = font;
            m_state.size = size;
        }
        std::vector<std::pair<const TextLine *, int32_t>> widths;
        for (const TextLine &l : it.lines) {
            const ShapedText &shaped
                = m_worker.shaper.shape(font, face, l.text, m_worker.use[size_t(font)]);
            m_b.append("1 0 0 -1 ");
            appendStored(m_b, x + l.x);
            m_b.append(' ');
            appendStored(m_b, y + l.baseline);
            m_b.append(" Tm ").append(shaped.show).append('\n');
            if (decorated)
                widths.emplace_back(&l, shaped.advance);
        }
        if (!decorated)
            return;
        endText();
        const double perUnit = size / face.unitsPerEm();
        for (const auto &[l, advance] : widths) {
            const double left = fromStored(int32_t(x + l->x));
            const double base = fromStored(int32_t(y + l->baseline));
            const double w = advance * perUnit;
            auto line = [&](int position, int thickness) {
                const double t = std::max(thickness, 1) * perUnit;
                point(left, base - position * perUnit - t / 2);
                point(w, t);
                m_b.append("re f\n");
            };
            if (style.style & fontstyle::Underline)
                line(face.underlinePosition, face.underlineThickness);
            if (style.style & fontstyle::StrikeOut)
                line(face.strikeoutPosition, face.strikeoutThickness);
        }
    }

    const PreparedReport &m_report;
    const Fonts &m_fonts;
    const std::vector<bool> &m_imageOk;
    WorkerState &m_worker;
    QByteArray m_b;
    GState m_state;
    std::vector<GState> m_saved;
    bool m_inText = false;
};

// ---- the file ----

class Output
{
public:
    explicit Output(QIODevice &out) : m_out(out), m_md5(QCryptographicHash::Md5) { }

    QByteArray &buffer() { return m_buf; }
    qint64 pos() const { return m_written + m_buf.size(); }
    void flushIfLarge()
    {
        if (m_buf.size() > (1 << 20))
            flush();
    }
    void flush()
    {
        m_md5.addData(m_buf);
        writeAll(m_out, m_buf);
        m_written += m_buf.size();
        m_buf.clear();
    }
    QByteArray digest()
    {
        flush();
        return m_md5.result().toHex().toUpper();
    }

    void begin(int obj)
    {
        if (size_t(obj) >= m_offsets.size())
            m_offsets.resize(size_t(obj) + 1, -1);
        m_offsets[size_t(obj)] = pos();
        m_buf.append(QByteArray::number(obj)).append(" 0 obj\n");
    }
    void object(int obj, const QByteArray &body)
    {
        begin(obj);
        m_buf.append(body).append("\nendobj\n");
    }
    void stream(int obj, const QByteArray &data, const QByteArray &extra = {})
    {
        begin(obj);
        m_buf.append("<< /Length ").append(QByteArray::number(data.size()));
        m_buf.append(" /Filter /FlateDecode").append(extra).append(" >>\nstream\n");
        m_buf.append(data).append("\nendstream\nendobj\n");
        flushIfLarge();
    }

    void finish(int root, int info)
    {
        const qint64 xref = pos();
        const int size = int(m_offsets.size());
        m_buf.append("xref\n0 ").append(QByteArray::number(size)).append('\n');
        m_buf.append("0000000000 65535 f \n");
        char line[24];
        for (int i = 1; i < size; ++i) {
            std::snprintf(line, sizeof line, "%010lld 00000 n \n",
                          qMax<qint64>(m_offsets[size_t(i)], 0));
            m_buf.append(line, 20);
        }
        const QByteArray id = digest();
        m_buf.append("trailer\n<< /Size ").append(QByteArray::number(size));
        m_buf.append(" /Root ").append(QByteArray::number(root)).append(" 0 R /Info ");
        m_buf.append(QByteArray::number(info)).append(" 0 R /ID [<").append(id).append("><");
        m_buf.append(id).append(">] >>\nstartxref\n").append(QByteArray::number(xref));
        m_buf.append("\n%%EOF\n");
        flush();
    }

private:
    QIODevice &m_out;
    QByteArray m_buf;
    qint64 m_written = 0;
    QCryptographicHash m_md5;
    std::vector<qint64> m_offsets;
};

// Six capitals from the glyph set: subsets of one font with other glyphs get other names.
QByteArray subsetTag(const std::vector<uint32_t> &glyphs)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(QByteArrayView(reinterpret_cast<const char *>(glyphs.data()),
                             qsizetype(glyphs.size() * sizeof(uint32_t))));
    const QByteArray d = h.result();
    QByteArray tag;
    for (int i = 0; i < 6; ++i)
        tag.append(char('A' + uchar(d[i]) % 26));
    return tag;
}

QByteArray toUnicodeCMap(const GlyphUse &use)
{
    QByteArray b = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                   "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                   "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint32_t, const QString *>> entries;
    for (uint32_t glyph : use.glyphs()) {
        if (!use.text[glyph].isEmpty())
            entries.emplace_back(glyph, &use.text[glyph]);
    }
    static const char hex[] = "0123456789ABCDEF";
    auto hex4 = [&](uint32_t v) {
        const char h[4]
            = {hex[(v >> 12) & 15], hex[(v >> 8) & 15], hex[(v >> 4) & 15], hex[v & 15]};
        b.append(h, 4);
    };
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        b.append(QByteArray::number(qulonglong(n))).append(" beginbfchar\n");
        for (size_t j = i; j < i + n; ++j) {
            b.append('<');
            hex4(entries[j].first);
            b.append("> <");
            for (QChar c : *entries[j].second)
                hex4(c.unicode());
            b.append(">\n");
        }
        b.append("endbfchar\n");
    }
    b.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return b;
}

// Five objects from first: the Type0 font, its CID font, descriptor, font file and ToUnicode.
void writeFont(Output &o, int first, const FontFace &face, const GlyphUse &use)
{
    const std::vector<uint32_t> glyphs = use.glyphs();
    const QByteArray name = '/' + subsetTag(glyphs) + '+' + face.postScriptName;
    const double perEm = 1000.0 / face.unitsPerEm();
    auto em = [&](int v) {
        return QByteArray::number(qRound(v * perEm));
    };

    QByteArray type0 = "<< /Type /Font /Subtype /Type0 /BaseFont " + name
        + " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(first + 1)
        + " 0 R] /ToUnicode " + QByteArray::number(first + 4) + " 0 R >>";
    o.object(first, type0);

    QByteArray widths = "[";
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i + 1;
        while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1)
            ++j;
        widths.append(QByteArray::number(glyphs[i])).append(" [");
        for (size_t k = i; k < j; ++k) {
            if (k > i)
                widths.append(' ');
            appendReal(widths, face.advance(glyphs[k]) * perEm, 3);
        }
        widths.append("] ");
        i = j;
    }
    widths.append(']');
    o.object(first + 1,
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name
                 + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                   " /FontDescriptor "
                 + QByteArray::number(first + 2) + " 0 R /CIDToGIDMap /Identity /W " + widths
                 + " >>");

    const int flags = 4 | (face.fixedPitch ? 1 : 0) | (face.serif ? 2 : 0) | (face.italic ? 64 : 0);
    o.object(first + 2,
             "<< /Type /FontDescriptor /FontName " + name + " /Flags " + QByteArray::number(flags)
                 + " /FontBBox [" + em(face.bbox[0]) + ' ' + em(face.bbox[1]) + ' '
                 + em(face.bbox[2]) + ' ' + em(face.bbox[3]) + "] /ItalicAngle "
                 + QByteArray::number(face.italicAngle) + " /Ascent " + em(face.ascent)
                 + " /Descent " + em(face.descent) + " /CapHeight " + em(face.capHeight)
                 + " /StemV 80 /FontFile2 " + QByteArray::number(first + 3) + " 0 R >>");

    const QByteArray file = face.subset(glyphs);
    o.stream(first + 3, deflated(file), " /Length1 " + QByteArray::number(file.size()));
    o.stream(first + 4, deflated(toUnicodeCMap(use)));
}

// A baseline or progressive JPEG in gray or RGB, which PDF viewers decode as it is.
struct Jpeg
{
    int width = 0, height = 0, components = 0;
};
Jpeg jpegHeader(const QByteArray &b)
{
    const auto *d = reinterpret_cast<const uchar *>(b.constData());
    const qsizetype n = b.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {};
    qsizetype i = 2;
    while (i + 9 < n) {
        if (d[i] != 0xFF)
            return {};
        const uchar marker = d[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const int length = d[i + 2] << 8 | d[i + 3];
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (sof) {
            // Arithmetic coding and lossless modes are rare and not read by every viewer.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)
                return {};
            Jpeg j;
            j.height = d[i + 5] << 8 | d[i + 6];
            j.width = d[i + 7] << 8 | d[i + 8];
            j.components = d[i + 9];
            return j;
        }
        i += 2 + length;
    }
    return {};
}

bool decodable(const QByteArray &encoded)
{
    const Jpeg j = jpegHeader(encoded);
    if (j.width > 0 && j.height > 0 && (j.components == 1 || j.components == 3))
        return true;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

// The picture's objects from obj on (the image, then its soft mask when some pixel is not
// opaque); answers the next free object number.
int writeImage(Output &o, int obj, const QByteArray &encoded)
{
    auto dict = [](int w, int h, const char *space) {
        return " /Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height "
            + QByteArray::number(h) + " /ColorSpace " + space + " /BitsPerComponent 8";
    };
    const Jpeg j = jpegHeader(encoded);
    if (j.width > 0 && j.height > 0 && (j.components == 1 || j.components == 3)) {
        o.begin(obj);
        o.buffer().append("<< /Length ").append(QByteArray::number(encoded.size()));
        o.buffer().append(
            dict(j.width, j.height, j.components == 1 ? "/DeviceGray" : "/DeviceRGB"));
        o.buffer().append(" /Filter /DCTDecode >>\nstream\n").append(encoded);
        o.buffer().append("\nendstream\nendobj\n");
        o.flushIfLarge();
        return obj + 1;
    }
    QImage img = QImage::fromData(encoded);
    if (img.isNull()) {
        // decodable() said otherwise: a transparent pixel keeps the name defined.
        img = QImage(1, 1, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
    }
    const int w = img.width(), h = img.height();
    bool translucent = false;
    if (img.hasAlphaChannel()) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h && !translucent; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(row[x]) != 255) {
                    translucent = true;
                    break;
                }
            }
        }
    }
    const bool gray = !translucent && img.isGrayscale();
    QByteArray pixels, alpha;
    pixels.reserve(qsizetype(w) * h * (gray ? 1 : 3));
    if (translucent)
        alpha.reserve(qsizetype(w) * h);
    const QImage rgb = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            if (gray) {
                pixels.append(char(qRed(p)));
            } else {
                const char c[3] = {char(qRed(p)), char(qGreen(p)), char(qBlue(p))};
                pixels.append(c, 3);
            }
            if (translucent)
                alpha.append(char(qAlpha(p)));
        }
    }
    const QByteArray mask
        = translucent ? " /SMask " + QByteArray::number(obj + 1) + " 0 R" : QByteArray();
    o.stream(obj, deflated(pixels), dict(w, h, gray ? "/DeviceGray" : "/DeviceRGB") + mask);
    if (!translucent)
        return obj + 1;
    o.stream(obj + 1, deflated(alpha), dict(w, h, "/DeviceGray"));
    return obj + 2;
}

QByteArray pdfDate(const QDateTime &t)
{
    return "(D:" + t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

} // namespace

bool DocumentWriter::canWrite(const std::vector<int> &pages) const
{
    const Fonts fonts = resolveFonts(m_report);
    // Per style: 0 = not asked yet, 1 = drawn here, 2 = not.
    std::vector<std::vector<uint8_t>> known(m_report.textStyles.size());
    auto textOk = [&](const Item &it) {
        if (it.lines.empty())
            return true;
        if (it.style < 0 || size_t(it.style) >= fonts.ofStyle.size())
            return false;
        const int font = fonts.ofStyle[size_t(it.style)];
        if (font < 0)
            return false;
        const FontFace &face = *fonts.faces[size_t(font)];
        std::vector<uint8_t> &k = known[size_t(it.style)];
        if (k.empty())
            k.assign(0x10000, 0);
        for (const TextLine &l : it.lines) {
            for (QChar c : l.text) {
                uint8_t &state = k[c.unicode()];
                if (state == 0)
                    state = simpleChar(c) && face.covers(c.unicode()) ? 1 : 2;
                if (state == 2)
                    return false;
            }
        }
        return true;
    };
    // Colours are written opaque: translucent ones are blended by Qt.
    auto translucent = [](const QColor &c) {
        return c.isValid() && c.alpha() > 0 && c.alpha() < 255;
    };
    auto colorsOk = [&](const Item &it) {
        if (translucent(it.fill))
            return false;
        if (it.pen >= 0 && size_t(it.pen) < m_report.pens.size()
            && translucent(m_report.pens[size_t(it.pen)].color))
            return false;
        return it.lines.empty() || it.style < 0 || size_t(it.style) >= m_report.textStyles.size()
            || !translucent(m_report.textStyles[size_t(it.style)].color);
    };
    for (int index : pages) {
        for (const Item &it : m_report.pages[size_t(index)].items) {
            if (it.kind == ItemKind::Command || it.kind == ItemKind::Image)
                continue;
            if (!colorsOk(it))
                return false;
            if ((it.kind == ItemKind::Text || it.kind == ItemKind::Bars) && !textOk(it))
                return false;
        }
    }
    return true;
}

int DocumentWriter::write(QIODevice &out, const std::vector<int> &pages, int threads) const
{
    const Fonts fonts = resolveFonts(m_report);
    const int count = int(pages.size());
    const int written = std::max(count, 1);
    // Helper threads pay off for a lone export; exports running side by side (a service's
    // pool) already keep the cores busy, and helpers would only make each of them wait longer.
    static std::atomic<int> running {0};
    struct Running
    {
        int others = running.fetch_add(1);
        ~Running() { running.fetch_sub(1); }
    } self;
    if (threads <= 0)
        threads = self.others > 0 ? 1 : std::clamp(count / 16, 1, 4);
    threads = std::clamp(threads, 1, std::max(count, 1));

    // Objects: 1 catalog, 2 page tree, 3 resources, 4 information, then a page and its
    // contents for each page, then the fonts.
    constexpr int kCatalog = 1, kPages = 2, kResources = 3, kInfo = 4, kFirstPage = 5;
    Output o(out);
    o.buffer().append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");

    std::vector<bool> imageOk;
    for (const QByteArray &encoded : m_report.images)
        imageOk.push_back(decodable(encoded));
    std::vector<std::unique_ptr<WorkerState>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(std::make_unique<WorkerState>());
        workers.back()->use.resize(fonts.faces.size());
    }
    auto writePage = [&](int k, const QSizeF &points, const QByteArray &content) {
        const int obj = kFirstPage + 2 * k;
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        appendReal(page, points.width());
        page.append(' ');
        appendReal(page, points.height());
        page.append("] /Resources 3 0 R /Contents ").append(QByteArray::number(obj + 1));
        page.append(" 0 R >>");
        o.object(obj, page);
        o.stream(obj + 1, content);
    };

    // Pages go in batches: each thread builds and compresses every threads-th page of a batch,
    // and the batch is written in page order.
    const int batch = threads * 8;
    for (int start = 0; start < count; start += batch) {
        const int n = std::min(batch, count - start);
        std::vector<QByteArray> contents(static_cast<size_t>(n));
        std::vector<QSizeF> sizes(static_cast<size_t>(n));
        std::vector<std::exception_ptr> errors(static_cast<size_t>(threads));
        auto work = [&](int t) {
            try {
                PageBuilder builder(m_report, fonts, imageOk, *workers[size_t(t)]);
                for (int i = t; i < n; i += threads) {
                    const PreparedPage &p = m_report.pages[size_t(pages[size_t(start + i)])];
                    sizes[size_t(i)] = pagePoints(p.paperWidthMm, p.paperHeightMm);
                    contents[size_t(i)] = deflated(builder.build(p, sizes[size_t(i)]));
                }
            } catch (...) {
                errors[size_t(t)] = std::current_exception();
            }
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < std::min(threads, n); ++t)
            helpers.emplace_back(work, t);
        work(0);
        for (std::thread &h : helpers)
            h.join();
        for (const std::exception_ptr &e : errors) {
            if (e)
                std::rethrow_exception(e);
        }
        for (int i = 0; i < n; ++i)
            writePage(start + i, sizes[size_t(i)], contents[size_t(i)]);
    }
    if (count == 0)
        writePage(0, pagePoints(m_report.firstPaperWidthMm, m_report.firstPaperHeightMm),
                  deflated(QByteArray()));

    QByteArray fontDict;
    int obj = kFirstPage + 2 * written;
    for (size_t f = 0; f < fonts.faces.size(); ++f) {
        GlyphUse use;
        for (const auto &w : workers)
            use.merge(w->use[f]);
        if (use.glyphs().empty())
            continue;
        writeFont(o, obj, *fonts.faces[f], use);
        fontDict.append("/F").append(QByteArray::number(qulonglong(f))).append(' ');
        fontDict.append(QByteArray::number(obj)).append(" 0 R ");
        obj += 5;
    }
    std::set<int> images;
    for (const auto &w : workers)
        images.insert(w->images.begin(), w->images.end());
    QByteArray imageDict;
    for (int index : images) {
        imageDict.append("/Im").append(QByteArray::number(index)).append(' ');
        imageDict.append(QByteArray::number(obj)).append(" 0 R ");
        obj = writeImage(o, obj, m_report.images[size_t(index)]);
    }
    o.object(kResources,
             "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fontDict + ">> /XObject << "
                 + imageDict + ">> >>");

    QByteArray kids = "<< /Type /Pages /Kids [";
    for (int k = 0; k < written; ++k)
        kids.append(QByteArray::number(kFirstPage + 2 * k)).append(" 0 R ");
    kids.append("] /Count ").append(QByteArray::number(written)).append(" >>");
    o.object(kPages, kids);
    o.object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    // Callers have always found Qt named as the producer; finishing replaces it when set. The
    // date is when the report was prepared, as in the office exports, so that one prepared report
    // always gives the same bytes.
    const QDateTime created
        = m_report.created.isValid() ? m_report.created : QDateTime::currentDateTimeUtc();
    o.object(kInfo,
             "<< /Title " + utf16Hex(m_info.title) + " /Creator " + utf16Hex(m_info.creator)
                 + " /Producer " + utf16Hex(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()))
                 + " /CreationDate " + pdfDate(created) + " >>");
    o.finish(kCatalog, kInfo);
    return written;
}

} // namespace rpt::pdf
