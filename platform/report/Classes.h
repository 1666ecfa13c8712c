#pragma once

// The concrete layout classes. Members are read directly by the build; their defaults and stored
// names come from each class's property table (Classes.cpp).

#include "platform/report/Object.h"

namespace rpt {

namespace fontstyle {
inline constexpr int Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8;
}
namespace framelines {
inline constexpr int Left = 1, Top = 2, Right = 4, Bottom = 8;
}

enum class FrameStyle { Solid, Dash, Dot, DashDot, Double };
enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class FormatKind { Auto, Text, Number, Date, Time, Boolean };
enum class PaperSize { A4, A3, A5, Letter, Legal, Custom };
enum class Orientation { Portrait, Landscape };

struct Font
{
    QString name;
    double size = 10;
    int style = 0; // fontstyle bits
    QColor color;
};

struct Frame
{
    int lines = 0; // framelines bits
    double width = 1;
    QColor color;
    FrameStyle style = FrameStyle::Solid;
};

// The root element's own properties.
class ReportRoot : public Object
{
public:
    static const ClassInfo &staticClass();
    const ClassInfo &classInfo() const override { return staticClass(); }
    static std::unique_ptr<Object> create();

    int version = 1;
    QString reportName;
    bool dotMatrix = false;
    bool doublePass = false;
    QString printerName;
    int zoomMode = 0;
    double zoom = 1;
    bool outline = false;
};

class Page : public Object
{
public:
    static const ClassInfo &staticClass();
    const ClassInfo &classInfo() const override { return staticClass(); }
    static std::unique_ptr<Object> create();

    // Paper in millimetres after orientation.
    double paperWidthMm() const;
    double paperHeightMm() const;

    PaperSize paperSize = PaperSize::A4;
    double paperWidth = 210, paperHeight = 297; // only used with PaperSize::Custom
    Orientation orientation = Orientation::Portrait;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    bool mirrorMargins = false;
    int columns = 1;
    double columnWidth = 0;
    QString columnPositions;
    QString dataSet;
    int pageCount = 1;
    bool printIfEmpty = true, printOnPreviousPage = false, resetPageNumbers = false;
    bool titleBeforeHeader = true, endlessHeight = false, endlessWidth = false;
    int duplex = 0;
    QString outlineText;
    bool visible = true;
    QColor color;
    bool largeDesignHeight = false;
    qint64 tag = 0;
    Font font;
    QString onBeforePrint, onAfterPrint, onManualBuild;
};

// Properties shared by bands and objects placed on them.
class View : public Object
{
public:
    static const ClassInfo &staticClass();

    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true, printable = true;
    int align = 0, shiftMode = 0, stretchMode = 0;
    bool parentFont = true;
    Font font;
    Frame frame;
    QColor color;
    qint64 tag = 0;
    QString tagStr, description, hint, url;
    bool showHint = false;
    int cursor = 0, restrictions = 0;
    QString onBeforePrint, onAfterPrint, onPreviewClick, onPreviewDblClick;
};

class Band : public Object
{
public:
    static const ClassInfo &staticClass();

    double top = 0, height = 0;
    bool visible = true;
    bool canGrow = false, canShrink = false, allowSplit = false, startNewPage = false;
    bool keepChild = false, printChildIfInvisible = false;
    QString child, outlineText;
    QColor color;
    Frame frame;
    bool parentFont = true;
    Font font;
    QString onBeforePrint, onAfterPrint;
};

#define RPT_DECLARE_CLASS(Cls, Base)                                                               \
    class Cls : public Base                                                                        \
    {                                                                                              \
    public:                                                                                        \
        static const ClassInfo &staticClass();                                                     \
        const ClassInfo &classInfo() const override { return staticClass(); }                      \
        static std::unique_ptr<Object> create();

RPT_DECLARE_CLASS(ReportTitle, Band)
};
RPT_DECLARE_CLASS(ReportSummary, Band)
bool printAtBottom = false;
}
;
RPT_DECLARE_CLASS(PageHeader, Band)
bool printOnFirstPage = true;
}
;
RPT_DECLARE_CLASS(PageFooter, Band)
bool printOnFirstPage = true, printOnLastPage = true;
}
;
RPT_DECLARE_CLASS(Header, Band)
QString dataBand;
bool reprintOnNewPage = false, keepWithData = true;
}
;
RPT_DECLARE_CLASS(Footer, Band)
QString dataBand;
}
;
RPT_DECLARE_CLASS(MasterData, Band)
QString dataSet;
int rowCount = 1;
bool keepTogether = false, printIfDetailEmpty = false;
}
;
RPT_DECLARE_CLASS(DetailData, MasterData)
}
;
RPT_DECLARE_CLASS(SubdetailData, MasterData)
}
;
RPT_DECLARE_CLASS(ColumnHeader, Band)
}
;
RPT_DECLARE_CLASS(ColumnFooter, Band)
}
;
RPT_DECLARE_CLASS(Child, Band)
}
;
RPT_DECLARE_CLASS(Overlay, Band)
bool printOnTop = false;
}
;
RPT_DECLARE_CLASS(GroupHeader, Band)
QString condition, dataBand;
bool keepTogether = false, keepWithData = true, reprintOnNewPage = false;
bool resetPageNumbers = false, drillDown = false, expanded = false;
}
;
RPT_DECLARE_CLASS(GroupFooter, Band)
QString groupHeader;
}
;
RPT_DECLARE_CLASS(Memo, View)
QString text;
bool allowExpressions = true;
QString expressionDelimiters = QStringLiteral("[,]");
QString dataSet, dataField;
FormatKind formatKind = FormatKind::Auto;
QString format;
HAlign hAlign = HAlign::Left;
VAlign vAlign = VAlign::Top;
bool wordWrap = true, autoWidth = false, hideZeros = false, rtlReading = false;
int rotation = 0;
double gapX = 2, gapY = 1, lineSpacing = 2;
bool clipped = true;
QString flowTo;
bool suppressRepeated = false;
QString onAfterData;
}
;
RPT_DECLARE_CLASS(Line, View)
bool diagonal = false;
}
;

enum class ShapeKind { Rectangle, RoundRect, Ellipse, Triangle, Diamond };
enum class Symbology { Code128, EAN13, EAN8, Code39, Interleaved2of5 };
enum class CheckStyle { Cross, Check };
enum class UncheckStyle { None, Cross };

RPT_DECLARE_CLASS(Shape, View)
ShapeKind kind = ShapeKind::Rectangle;
double curve = 0;
}
;
RPT_DECLARE_CLASS(Picture, View)
QString data; // base64 PNG or JPEG
QString dataSet, dataField;
bool stretched = true, keepAspectRatio = true, center = false, highQuality = false;
}
;
RPT_DECLARE_CLASS(Barcode, View)
Symbology symbology = Symbology::Code128;
QString text;
bool showText = true, calcCheckSum = true;
double moduleWidth = 1.5;
int rotation = 0;
}
;
// A page on the matrix printer's character grid.
RPT_DECLARE_CLASS(DotMatrixPage, Page)
}
;
// Memos and lines of a dot-matrix page: no fonts or colours, only bold, italic and underline.
RPT_DECLARE_CLASS(DotMatrixMemo, Memo)
int fontStyle = 0; // fontstyle bits: Bold, Italic, Underline
}
;
RPT_DECLARE_CLASS(DotMatrixLine, Line)
}
;
// Bytes sent to the printer as they are, written "#27#69".
RPT_DECLARE_CLASS(DotMatrixCommand, View)
QString command;
}
;

RPT_DECLARE_CLASS(Subreport, View)
QString page; // the page built in its place
bool printOnParent = false;
}
;
RPT_DECLARE_CLASS(CheckBox, View)
QString expression;
CheckStyle checkStyle = CheckStyle::Cross;
UncheckStyle uncheckStyle = UncheckStyle::None;
QColor checkColor;
}
;

#undef RPT_DECLARE_CLASS

// A dialog page of the layout. This engine never shows dialogs, so the page is kept exactly as
// read: its element's attributes and everything inside it, in order, written back the same. It
// holds no objects of the model, so nothing on it is built, bound to data or seen by the script;
// only its Name takes part in the layout's names.
class DialogPage : public Object
{
public:
    static const ClassInfo &staticClass();
    const ClassInfo &classInfo() const override { return staticClass(); }
    static std::unique_ptr<Object> create();

    struct Attribute
    {
        QString name; // as written, with any prefix ("xmlns:x", "Font.Name")
        QString value;
    };
    // The inside of the element as a flat list (start, text, end), so copying or writing a deep
    // tree needs no recursion.
    struct Node
    {
        enum class Kind : uint8_t { Start, Text, End };
        Kind kind = Kind::Text;
        QString text; // element name for Start and End, the characters for Text
        std::vector<Attribute> attributes; // Start only, in order
    };
    struct Content
    {
        std::vector<Attribute> attributes; // the page element's own, Name in its place
        std::vector<Node> nodes;
    };

    const Content &content() const;
    void setContent(Content content);

protected:
    void cloneInto(Object &copy) const override;

private:
    // Never changed in place, so copies of the layout share it.
    std::shared_ptr<const Content> m_content;
};

// The character cell of dot-matrix pages, in units.
inline constexpr double kCharWidth = 9.6, kCharHeight = 17;

// "#27#69" -> the bytes 27, 69; false when the text is not in that form.
bool parseCommandBytes(const QString &text, QByteArray *bytes);

} // namespace rpt
