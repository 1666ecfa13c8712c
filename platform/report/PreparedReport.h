#pragma once

// The display list: the only result of a build. Preview, printing and every export render from
// it and never re-evaluate the layout. Coordinates are int32 in 1/100 unit (1 unit = 1/96 inch),
// page-relative with the margins applied.

#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include "platform/report/Classes.h"

namespace rpt {

// Fonts as requested and as used, with the text colour.
struct TextStyle
{
    QString requestedFamily;
    QString family; // the installed family actually used
    double pointSize = 10;
    int style = 0; // fontstyle bits
    QColor color;
    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

struct PenStyle
{
    int32_t width = 100; // 1/100 unit
    QColor color;
    FrameStyle style = FrameStyle::Solid;
    friend bool operator==(const PenStyle &, const PenStyle &) = default;
};

struct TextLine
{
    int32_t x = 0; // offset from the item's left
    int32_t baseline = 0; // from the item's top
    QString text;
    int32_t spacing = 0; // extra per blank when justified
};

// Command: raw printer bytes (in value, a QByteArray) of a dot-matrix page, at their cell; only
// the dot-matrix exporter writes them.
enum class ItemKind { Text, Line, Rect, Shape, Image, Bars, CheckMark, Command };

// One barcode bar (a run of dark modules), relative to its item's top left, in 1/100 unit.
struct Bar
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Bar &, const Bar &) = default;
};

struct Item
{
    ItemKind kind = ItemKind::Text;
    int32_t x = 0, y = 0, w = 0, h = 0; // Line: from (x, y) to (x + w, y + h)
    int style = -1; // Text and Bars text: index into textStyles
    int pen = -1; // Line, Rect frame and Shape outline: index into pens
    QColor fill; // Rect and Shape: invalid = none; CheckMark: the mark's colour; Bars: the bars
    ShapeKind shape = ShapeKind::Rectangle; // Shape
    int32_t curve = 0; // Shape RoundRect: corner radius in 1/100 unit
    int image = -1; // Image: index into images
    CheckStyle mark = CheckStyle::Cross; // CheckMark
    // Bars, with its human-readable text in lines, laid out unrotated: in a w x h box, or an
    // h x w one when rotation is 90 or 270, turned about the item's centre.
    std::vector<Bar> bars;
    int frameLines = 0; // Rect: framelines bits
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    int rotation = 0;
    bool clipped = true;
    std::vector<TextLine> lines;
    int source = -1; // index into objects
    // Text of a memo whose whole text is one expression: the raw number or date behind it and
    // its display format, so spreadsheets get typed cells. Null otherwise.
    QVariant value;
    FormatKind valueKind = FormatKind::Auto;
    QString valueFormat;
};

// Which object and band instance an item came from.
struct SourceObject
{
    QString object;
    QString band;
    int instance = 0;
    QString tagStr;
    QString bandClass; // "MasterData", "PageHeader", ...; empty for objects on the page itself
    bool reprint = false; // a header band printed again at the top of a new page
};

// A bookmark: text, 0-based page, position from the page's top in 1/100 unit, nesting level.
struct OutlineEntry
{
    QString text;
    int page = 0;
    int32_t y = 0;
    int level = 0;
    int parent = -1; // index of the enclosing entry; -1 at the top level
};

struct PreparedPage
{
    double paperWidthMm = 210, paperHeightMm = 297;
    Orientation orientation = Orientation::Portrait;
    std::vector<Item> items;
};

// Pages of a prepared report, read like a vector. Once the build's estimate passes maxMemory,
// finished pages move to an append-only file in the process's private temporary directory and
// come back on access: a reference stays valid until the same thread has read 8 other stored
// pages. Reading is thread-safe; the build alone writes.
class PageList
{
public:
    PageList();
    ~PageList();
    // Copies hold their own in-memory pages and share the file of stored ones.
    PageList(const PageList &other);
    PageList &operator=(const PageList &other);

    std::size_t size() const { return m_pages.size(); }
    bool empty() const { return m_pages.empty(); }
    const PreparedPage &operator[](std::size_t index) const;
    const PreparedPage &at(std::size_t index) const; // throws std::out_of_range
    const PreparedPage &front() const { return (*this)[0]; }
    const PreparedPage &back() const { return (*this)[size() - 1]; }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PreparedPage;
        using difference_type = std::ptrdiff_t;
        using pointer = const PreparedPage *;
        using reference = const PreparedPage &;
        const_iterator(const PageList *list, std::size_t i) : m_list(list), m_i(i) { }
        reference operator*() const { return (*m_list)[m_i]; }
        pointer operator->() const { return &(*m_list)[m_i]; }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator &o) const { return m_i != o.m_i; }

    private:
        const PageList *m_list;
        std::size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // ---- the build ----
    void setMaxMemory(qint64 bytes) { m_maxMemory = bytes; }
    void push_back(PreparedPage page); // may move the finished pages to the file
    PreparedPage &last(); // the page being built (always in memory)
    void resize(std::size_t count); // only shrinks
    void clear();
    // Text filled in after the page was finished (late-bound Page and TotalPages).
    void setLines(std::size_t page, std::size_t item, std::vector<TextLine> lines);
    bool stored() const { return m_file != nullptr; }

private:
    struct Store;
    void storeFinished();
    std::vector<std::unique_ptr<PreparedPage>> m_pages; // null = in the file
    std::shared_ptr<Store> m_file;
    qint64 m_maxMemory = 100 * 1024 * 1024;
    qint64 m_memory = 0;
    quint64 m_id;
};

// Which object and band instance each item came from, stored compactly (names interned); read
// like a vector of SourceObject. A returned reference stays valid until the same thread has read
// 8 other entries.
class SourceList
{
public:
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const SourceObject &operator[](std::size_t index) const;
    const SourceObject &at(std::size_t index) const; // throws std::out_of_range
    void push_back(const SourceObject &o);
    // The build's fast path: names interned once, then referred to by number.
    int32_t intern(const QString &s);
    void push_back(int32_t object, int32_t band, int32_t tag, int32_t bandClass, int32_t instance)
    {
        m_items.push_back({object, band, tag, bandClass, instance, false});
    }
    // A copy of entry index marked as reprinted; answers its index.
    int reprinted(std::size_t index)
    {
        Compact c = m_items[index];
        c.reprint = true;
        m_items.push_back(c);
        return int(m_items.size() - 1);
    }
    void clear();

private:
    struct Compact
    {
        int32_t object, band, tag, bandClass, instance;
        bool reprint;
    };
    std::deque<Compact> m_items; // grows without copying millions of entries
    std::vector<QString> m_strings;
    QHash<QString, int32_t> m_index;
};

struct PreparedReport
{
    PageList pages;
    // The paper of the first layout page, for outputs that must write a page even when there
    // is none.
    double firstPaperWidthMm = 210, firstPaperHeightMm = 297;
    Orientation firstOrientation = Orientation::Portrait;
    std::vector<TextStyle> textStyles;
    std::vector<PenStyle> pens;
    // Encoded PNG or JPEG bytes, each stored once however many items show it.
    std::vector<QByteArray> images;
    SourceList objects;
    std::vector<OutlineEntry> outline; // in document order
    QString title; // the layout's Name
    QDateTime created;

    int internStyle(const TextStyle &s);
    int internPen(const PenStyle &p);
    int internImage(const QByteArray &encoded);

private:
    QHash<QByteArray, int> m_imageIndex; // content hash -> index into images
};

// One line per item with 2 decimals, styles listed first; deterministic for the same input.
QString dump(const PreparedReport &report);

// Units (1/96 inch) <-> stored coordinates.
inline int32_t toStored(double units)
{
    return int32_t(units >= 0 ? units * 100 + 0.5 : units * 100 - 0.5);
}
inline double fromStored(int32_t v)
{
    return v / 100.0;
}
inline double mmToUnits(double mm)
{
    return mm * 96.0 / 25.4;
}

} // namespace rpt
