#pragma once

// The display list: the only result of a build. Preview, printing and every export render from
// it and never re-evaluate the layout. Coordinates are int32 in 1/100 unit (1 unit = 1/96 inch),
// page-relative with the margins applied.

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QString>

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

enum class ItemKind { Text, Line, Rect };

struct Item
{
    ItemKind kind = ItemKind::Text;
    int32_t x = 0, y = 0, w = 0, h = 0; // Line: from (x, y) to (x + w, y + h)
    int style = -1; // Text: index into textStyles
    int pen = -1; // Line and Rect frame: index into pens
    QColor fill; // Rect: invalid = none
    int frameLines = 0; // Rect: framelines bits
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    int rotation = 0;
    bool clipped = true;
    std::vector<TextLine> lines;
    int source = -1; // index into objects
};

// Which object and band instance an item came from.
struct SourceObject
{
    QString object;
    QString band;
    int instance = 0;
    QString tagStr;
};

// A bookmark: where an instance with an OutlineText was placed. Rows nest under their group,
// details under their master.
struct OutlineEntry
{
    QString text;
    int page = 0; // index into pages
    int32_t y = 0; // 1/100 unit from the page top
    int parent = -1; // index into outline; -1 = top level
};

struct PreparedPage
{
    double paperWidthMm = 210, paperHeightMm = 297;
    Orientation orientation = Orientation::Portrait;
    std::vector<Item> items;
};

struct PreparedReport
{
    std::vector<PreparedPage> pages;
    // The paper of the first layout page, for outputs that must write a page even when there
    // is none.
    double firstPaperWidthMm = 210, firstPaperHeightMm = 297;
    Orientation firstOrientation = Orientation::Portrait;
    std::vector<TextStyle> textStyles;
    std::vector<PenStyle> pens;
    std::vector<SourceObject> objects;
    std::vector<OutlineEntry> outline; // in placement order
    QString title; // the layout's Name
    QDateTime created;

    int internStyle(const TextStyle &s);
    int internPen(const PenStyle &p);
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
