#include "platform/report/Classes.h"

#include <algorithm>
#include <type_traits>

namespace rpt {
namespace {

// ---- member access and conversion, chosen by the property kind ----

template<auto M1, auto M2> struct Access
{
    template<class C> static auto &ref(C &c)
    {
        if constexpr (std::is_same_v<decltype(M2), std::nullptr_t>)
            return c.*M1;
        else
            return (c.*M1).*M2;
    }
};

template<class C, auto M1, auto M2, PropKind K, const EnumInfo *E> Value getProp(const Object &o)
{
    const auto &m = Access<M1, M2>::ref(static_cast<const C &>(o));
    using T = std::decay_t<decltype(m)>;
    if constexpr (K == PropKind::Color) {
        return colorToText(m);
    } else if constexpr (K == PropKind::Enum) {
        return E->names.at(size_t(int(m)));
    } else if constexpr (K == PropKind::Set) {
        QStringList parts;
        for (size_t i = 0; i < E->names.size(); ++i) {
            if (int(m) & (1 << i))
                parts << E->names[i];
        }
        return parts.join(u',');
    } else if constexpr (std::is_same_v<T, bool>) {
        return m;
    } else if constexpr (std::is_integral_v<T>) {
        return qint64(m);
    } else if constexpr (std::is_floating_point_v<T>) {
        return double(m);
    } else {
        return m;
    }
}

template<class C, auto M1, auto M2, PropKind K, const EnumInfo *E>
void setProp(Object &o, const Value &in)
{
    auto &m = Access<M1, M2>::ref(static_cast<C &>(o));
    using T = std::decay_t<decltype(m)>;
    Value v = in;
    const bool textIn = in.typeId() == QMetaType::QString;
    if (textIn && K != PropKind::String && K != PropKind::Text && K != PropKind::Expression
        && K != PropKind::Event && K != PropKind::Ref) {
        PropInfo info;
        info.name = "value";
        info.kind = K;
        info.names = E;
        v = valueFromText(info, in.toString());
    }
    if constexpr (K == PropKind::Color) {
        QColor c;
        if (v.typeId() == QMetaType::QColor)
            c = v.value<QColor>();
        else if (!colorFromText(v.toString(), &c))
            throw PropertyError(QStringLiteral("invalid colour '%1'").arg(v.toString()));
        m = c;
    } else if constexpr (K == PropKind::Enum) {
        int idx = v.typeId() == QMetaType::QString ? E->indexOf(v.toString()) : v.toInt();
        if (idx < 0 || idx >= int(E->names.size()))
            throw PropertyError(QStringLiteral("unknown value '%1'").arg(v.toString()));
        m = T(idx);
    } else if constexpr (K == PropKind::Set) {
        int bits = 0;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            if (!s.isEmpty()) {
                for (QStringView part : QStringView(s).split(u','))
                    bits |= 1 << E->indexOf(part);
            }
        } else {
            bits = v.toInt();
        }
        m = T(bits);
    } else if constexpr (std::is_same_v<T, bool>) {
        m = v.toBool();
    } else if constexpr (std::is_integral_v<T>) {
        m = T(v.toLongLong());
    } else if constexpr (std::is_floating_point_v<T>) {
        m = v.toDouble();
    } else {
        m = v.toString();
    }
}

template<class C, auto M1, PropKind K, auto M2 = nullptr, const EnumInfo *E = nullptr>
PropInfo prop(std::string_view name, Value def, uint32_t flags = propflag::None)
{
    PropInfo p {
        name,  K,      std::move(def), E, &getProp<C, M1, M2, K, E>, &setProp<C, M1, M2, K, E>,
        flags, nullptr};
    using T = std::decay_t<decltype(Access<M1, M2>::ref(std::declval<C &>()))>;
    if constexpr (K == PropKind::Int && std::is_integral_v<T>) {
        p.minValue = std::numeric_limits<T>::min();
        p.maxValue = std::numeric_limits<T>::max();
    }
    return p;
}

// An Int property that means something only for the listed values.
PropInfo oneOf(PropInfo p, std::span<const qint64> choices)
{
    p.choices = choices;
    return p;
}

constexpr qint64 kRightAngles[] = {0, 90, 180, 270};

// An Int property that counts something: a text below min is refused when read (Columns="0"
// would divide the page by nothing, a negative count means nothing).
PropInfo atLeast(PropInfo p, qint64 min)
{
    p.minValue = std::max(p.minValue, min);
    return p;
}

Value getName(const Object &o)
{
    return o.name();
}
void setName(Object &o, const Value &v)
{
    o.setName(v.toString());
}
PropInfo nameProp()
{
    return PropInfo {"Name",   PropKind::String, QString(),      nullptr,
                     &getName, &setName,         propflag::None, nullptr};
}

// Base non-events, own non-events, base events, own events.
std::vector<PropInfo> merge(std::span<const PropInfo> base, std::vector<PropInfo> own)
{
    std::vector<PropInfo> out;
    for (const PropInfo &p : base)
        if (p.kind != PropKind::Event)
            out.push_back(p);
    for (const PropInfo &p : own)
        if (p.kind != PropKind::Event)
            out.push_back(p);
    for (const PropInfo &p : base)
        if (p.kind == PropKind::Event)
            out.push_back(p);
    for (const PropInfo &p : own)
        if (p.kind == PropKind::Event)
            out.push_back(p);
    return out;
}

const EnumInfo kFontStyle {{"Bold", "Italic", "Underline", "StrikeOut"}};
const EnumInfo kFrameLines {{"Left", "Top", "Right", "Bottom"}};
const EnumInfo kFrameStyle {{"Solid", "Dash", "Dot", "DashDot", "Double"}};
const EnumInfo kAlign {{"None", "Left", "Right", "Width", "Center"}};
const EnumInfo kShiftMode {{"Always", "WhenOverlapped", "Never"}};
const EnumInfo kStretchMode {{"None", "Stretch", "MaxHeight"}};
const EnumInfo kCursor {{"Default", "Arrow", "Hand", "IBeam", "Cross", "Wait"}};
const EnumInfo kRestrictions {{"DontMove", "DontSize", "DontEdit", "DontDelete"}};
const EnumInfo kHAlign {{"Left", "Center", "Right", "Justify"}};
const EnumInfo kVAlign {{"Top", "Center", "Bottom"}};
const EnumInfo kFormatKind {{"Auto", "Text", "Number", "Date", "Time", "Boolean"}};
const EnumInfo kPaperSize {{"A4", "A3", "A5", "Letter", "Legal", "Custom"}};
const EnumInfo kOrientation {{"Portrait", "Landscape"}};
const EnumInfo kDuplex {{"Default", "Simplex", "Horizontal", "Vertical"}};
const EnumInfo kZoomMode {{"PageWidth", "Zoom", "WholePage"}};

const EnumInfo kShapeKind {{"Rectangle", "RoundRect", "Ellipse", "Triangle", "Diamond"}};
const EnumInfo kSymbology {{"Code128", "EAN13", "EAN8", "Code39", "Interleaved2of5"}};
const EnumInfo kCheckStyle {{"Cross", "Check"}};
const EnumInfo kUncheckStyle {{"None", "Cross"}};

const QString kBlack = QStringLiteral("#000000");
const QString kNone = QStringLiteral("none");
const QString kArial = QStringLiteral("Arial");

bool acceptsNothing(const ClassInfo &)
{
    return false;
}
bool acceptsViews(const ClassInfo &c)
{
    return c.inherits(View::staticClass());
}
bool pageAccepts(const ClassInfo &c)
{
    return c.inherits(View::staticClass()) || c.inherits(Band::staticClass());
}
bool rootAccepts(const ClassInfo &c)
{
    return c.inherits(Page::staticClass()) || &c == &DialogPage::staticClass();
}

bool customPaperOnly(const Object &o)
{
    return static_cast<const Page &>(o).paperSize == PaperSize::Custom;
}

struct PaperDims
{
    double w, h;
};
constexpr PaperDims kPaper[] = {{210, 297}, {297, 420}, {148, 210}, {215.9, 279.4}, {215.9, 355.6}};

} // namespace

// ---- registry ----

#define RPT_CLASS_INFO(Cls, Base, Accepts, ...)                                                    \
    const ClassInfo &Cls::staticClass()                                                            \
    {                                                                                              \
        static const std::vector<PropInfo> props = merge(Base::staticClass().props, __VA_ARGS__);  \
        static const ClassInfo info {#Cls, &Base::staticClass(), &Cls::create, props, Accepts};    \
        return info;                                                                               \
    }                                                                                              \
    std::unique_ptr<Object> Cls::create()                                                          \
    {                                                                                              \
        auto o = std::make_unique<Cls>();                                                          \
        o->applyDefaults();                                                                        \
        return o;                                                                                  \
    }

const ClassInfo &ReportRoot::staticClass()
{
    using R = ReportRoot;
    static const std::vector<PropInfo> props = {
        [] {
            auto p = prop<R, &R::version, PropKind::Int>("Version", qint64(1), propflag::Required);
            p.stored = [](const Object &) {
                return true;
            };
            return p;
        }(),
        prop<R, &R::reportName, PropKind::String>("Name", QString()),
        prop<R, &R::dotMatrix, PropKind::Bool>("DotMatrix", false),
        prop<R, &R::doublePass, PropKind::Bool>("DoublePass", false),
        prop<R, &R::printerName, PropKind::String>("PrinterName", QString()),
        prop<R, &R::zoomMode, PropKind::Enum, nullptr, &kZoomMode>("Preview.ZoomMode",
                                                                   QStringLiteral("PageWidth")),
        prop<R, &R::zoom, PropKind::Real>("Preview.Zoom", 1.0),
        prop<R, &R::outline, PropKind::Bool>("Preview.Outline", false),
    };
    static const ClassInfo info {"ReportLayout", nullptr, &ReportRoot::create, props, rootAccepts};
    return info;
}

std::unique_ptr<Object> ReportRoot::create()
{
    auto o = std::make_unique<ReportRoot>();
    o->applyDefaults();
    return o;
}

const ClassInfo &Page::staticClass()
{
    using P = Page;
    static const std::vector<PropInfo> props = [] {
        std::vector<PropInfo> v = {
            nameProp(),
            prop<P, &P::paperSize, PropKind::Enum, nullptr, &kPaperSize>("PaperSize",
                                                                         QStringLiteral("A4")),
            prop<P, &P::paperWidth, PropKind::Millimetres>("PaperWidth", 210.0),
            prop<P, &P::paperHeight, PropKind::Millimetres>("PaperHeight", 297.0),
            prop<P, &P::orientation, PropKind::Enum, nullptr, &kOrientation>(
                "Orientation", QStringLiteral("Portrait")),
            prop<P, &P::leftMargin, PropKind::Millimetres>("LeftMargin", 10.0),
            prop<P, &P::rightMargin, PropKind::Millimetres>("RightMargin", 10.0),
            prop<P, &P::topMargin, PropKind::Millimetres>("TopMargin", 10.0),
            prop<P, &P::bottomMargin, PropKind::Millimetres>("BottomMargin", 10.0),
            prop<P, &P::mirrorMargins, PropKind::Bool>("MirrorMargins", false),
            atLeast(prop<P, &P::columns, PropKind::Int>("Columns", qint64(1)), 1),
            prop<P, &P::columnWidth, PropKind::Length>("ColumnWidth", 0.0),
            prop<P, &P::columnPositions, PropKind::String>("ColumnPositions", QString()),
            prop<P, &P::dataSet, PropKind::Ref>("DataSet", QString()),
            atLeast(prop<P, &P::pageCount, PropKind::Int>("PageCount", qint64(1)), 1),
            prop<P, &P::printIfEmpty, PropKind::Bool>("PrintIfEmpty", true),
            prop<P, &P::printOnPreviousPage, PropKind::Bool>("PrintOnPreviousPage", false),
            prop<P, &P::resetPageNumbers, PropKind::Bool>("ResetPageNumbers", false),
            prop<P, &P::titleBeforeHeader, PropKind::Bool>("TitleBeforeHeader", true),
            prop<P, &P::endlessHeight, PropKind::Bool>("EndlessHeight", false),
            prop<P, &P::endlessWidth, PropKind::Bool>("EndlessWidth", false),
            prop<P, &P::duplex, PropKind::Enum, nullptr, &kDuplex>("Duplex",
                                                                   QStringLiteral("Default")),
            prop<P, &P::outlineText, PropKind::Expression>("OutlineText", QString()),
            prop<P, &P::visible, PropKind::Bool>("Visible", true),
            prop<P, &P::color, PropKind::Color>("Color", kNone),
            prop<P, &P::largeDesignHeight, PropKind::Bool>("LargeDesignHeight", false,
                                                           propflag::DesignOnly),
            prop<P, &P::tag, PropKind::Int>("Tag", qint64(0)),
            prop<P, &P::font, PropKind::String, &Font::name>("Font.Name", kArial),
            prop<P, &P::font, PropKind::Points, &Font::size>("Font.Size", 10.0),
            prop<P, &P::font, PropKind::Set, &Font::style, &kFontStyle>("Font.Style", QString()),
            prop<P, &P::font, PropKind::Color, &Font::color>("Font.Color", kBlack),
            prop<P, &P::onBeforePrint, PropKind::Event>("OnBeforePrint", QString()),
            prop<P, &P::onAfterPrint, PropKind::Event>("OnAfterPrint", QString()),
            prop<P, &P::onManualBuild, PropKind::Event>("OnManualBuild", QString()),
        };
        // Custom paper always states its size; standard paper never does.
        v[2].stored = customPaperOnly;
        v[3].stored = customPaperOnly;
        return v;
    }();
    static const ClassInfo info {"Page", nullptr, &Page::create, props, pageAccepts};
    return info;
}

std::unique_ptr<Object> Page::create()
{
    auto o = std::make_unique<Page>();
    o->applyDefaults();
    return o;
}

double Page::paperWidthMm() const
{
    const double w = paperSize == PaperSize::Custom ? paperWidth : kPaper[int(paperSize)].w;
    const double h = paperSize == PaperSize::Custom ? paperHeight : kPaper[int(paperSize)].h;
    return orientation == Orientation::Portrait ? w : h;
}

double Page::paperHeightMm() const
{
    const double w = paperSize == PaperSize::Custom ? paperWidth : kPaper[int(paperSize)].w;
    const double h = paperSize == PaperSize::Custom ? paperHeight : kPaper[int(paperSize)].h;
    return orientation == Orientation::Portrait ? h : w;
}

const ClassInfo &View::staticClass()
{
    using V = View;
    static const std::vector<PropInfo> props = {
        nameProp(),
        prop<V, &V::left, PropKind::Length>("Left", 0.0),
        prop<V, &V::top, PropKind::Length>("Top", 0.0),
        prop<V, &V::width, PropKind::Length>("Width", 0.0),
        prop<V, &V::height, PropKind::Length>("Height", 0.0),
        prop<V, &V::visible, PropKind::Bool>("Visible", true),
        prop<V, &V::printable, PropKind::Bool>("Printable", true),
        prop<V, &V::align, PropKind::Enum, nullptr, &kAlign>("Align", QStringLiteral("None")),
        prop<V, &V::shiftMode, PropKind::Enum, nullptr, &kShiftMode>("ShiftMode",
                                                                     QStringLiteral("Always")),
        prop<V, &V::stretchMode, PropKind::Enum, nullptr, &kStretchMode>("StretchMode",
                                                                         QStringLiteral("None")),
        prop<V, &V::parentFont, PropKind::Bool>("ParentFont", true),
        prop<V, &V::font, PropKind::String, &Font::name>("Font.Name", kArial),
        prop<V, &V::font, PropKind::Points, &Font::size>("Font.Size", 10.0),
        prop<V, &V::font, PropKind::Set, &Font::style, &kFontStyle>("Font.Style", QString()),
        prop<V, &V::font, PropKind::Color, &Font::color>("Font.Color", kBlack),
        prop<V, &V::frame, PropKind::Set, &Frame::lines, &kFrameLines>("Frame.Lines", QString()),
        prop<V, &V::frame, PropKind::Length, &Frame::width>("Frame.Width", 1.0),
        prop<V, &V::frame, PropKind::Color, &Frame::color>("Frame.Color", kBlack),
        prop<V, &V::frame, PropKind::Enum, &Frame::style, &kFrameStyle>("Frame.Style",
                                                                        QStringLiteral("Solid")),
        prop<V, &V::color, PropKind::Color>("Color", kNone),
        prop<V, &V::tag, PropKind::Int>("Tag", qint64(0)),
        prop<V, &V::tagStr, PropKind::String>("TagStr", QString()),
        prop<V, &V::description, PropKind::String>("Description", QString()),
        prop<V, &V::hint, PropKind::String>("Hint", QString()),
        prop<V, &V::url, PropKind::String>("URL", QString()),
        prop<V, &V::showHint, PropKind::Bool>("ShowHint", false),
        prop<V, &V::cursor, PropKind::Enum, nullptr, &kCursor>("Cursor", QStringLiteral("Default")),
        prop<V, &V::restrictions, PropKind::Set, nullptr, &kRestrictions>("Restrictions",
                                                                          QString()),
        prop<V, &V::onBeforePrint, PropKind::Event>("OnBeforePrint", QString()),
        prop<V, &V::onAfterPrint, PropKind::Event>("OnAfterPrint", QString()),
        prop<V, &V::onPreviewClick, PropKind::Event>("OnPreviewClick", QString()),
        prop<V, &V::onPreviewDblClick, PropKind::Event>("OnPreviewDblClick", QString()),
    };
    static const ClassInfo info {"View", nullptr, nullptr, props, acceptsNothing};
    return info;
}

const ClassInfo &Band::staticClass()
{
    using B = Band;
    static const std::vector<PropInfo> props = {
        nameProp(),
        prop<B, &B::top, PropKind::Length>("Top", 0.0, propflag::DesignOnly),
        prop<B, &B::height, PropKind::Length>("Height", 0.0),
        prop<B, &B::visible, PropKind::Bool>("Visible", true),
        prop<B, &B::canGrow, PropKind::Bool>("CanGrow", false),
        prop<B, &B::canShrink, PropKind::Bool>("CanShrink", false),
        prop<B, &B::allowSplit, PropKind::Bool>("AllowSplit", false),
        prop<B, &B::startNewPage, PropKind::Bool>("StartNewPage", false),
        prop<B, &B::keepChild, PropKind::Bool>("KeepChild", false),
        prop<B, &B::printChildIfInvisible, PropKind::Bool>("PrintChildIfInvisible", false),
        prop<B, &B::child, PropKind::Ref>("Child", QString()),
        prop<B, &B::outlineText, PropKind::Expression>("OutlineText", QString()),
        prop<B, &B::color, PropKind::Color>("Color", kNone),
        prop<B, &B::frame, PropKind::Set, &Frame::lines, &kFrameLines>("Frame.Lines", QString()),
        prop<B, &B::frame, PropKind::Length, &Frame::width>("Frame.Width", 1.0),
        prop<B, &B::frame, PropKind::Color, &Frame::color>("Frame.Color", kBlack),
        prop<B, &B::frame, PropKind::Enum, &Frame::style, &kFrameStyle>("Frame.Style",
                                                                        QStringLiteral("Solid")),
        prop<B, &B::parentFont, PropKind::Bool>("ParentFont", true),
        prop<B, &B::font, PropKind::String, &Font::name>("Font.Name", kArial),
        prop<B, &B::font, PropKind::Points, &Font::size>("Font.Size", 10.0),
        prop<B, &B::font, PropKind::Set, &Font::style, &kFontStyle>("Font.Style", QString()),
        prop<B, &B::font, PropKind::Color, &Font::color>("Font.Color", kBlack),
        prop<B, &B::onBeforePrint, PropKind::Event>("OnBeforePrint", QString()),
        prop<B, &B::onAfterPrint, PropKind::Event>("OnAfterPrint", QString()),
    };
    static const ClassInfo info {"Band", nullptr, nullptr, props, acceptsViews};
    return info;
}

RPT_CLASS_INFO(ReportTitle, Band, acceptsViews, {})
RPT_CLASS_INFO(ReportSummary, Band, acceptsViews,
               {prop<ReportSummary, &ReportSummary::printAtBottom, PropKind::Bool>("PrintAtBottom",
                                                                                   false)})
RPT_CLASS_INFO(PageHeader, Band, acceptsViews,
               {prop<PageHeader, &PageHeader::printOnFirstPage, PropKind::Bool>("PrintOnFirstPage",
                                                                                true)})
RPT_CLASS_INFO(
    PageFooter, Band, acceptsViews,
    {prop<PageFooter, &PageFooter::printOnFirstPage, PropKind::Bool>("PrintOnFirstPage", true),
     prop<PageFooter, &PageFooter::printOnLastPage, PropKind::Bool>("PrintOnLastPage", true)})
RPT_CLASS_INFO(Header, Band, acceptsViews,
               {prop<Header, &Header::dataBand, PropKind::Ref>("DataBand", QString()),
                prop<Header, &Header::reprintOnNewPage, PropKind::Bool>("ReprintOnNewPage", false),
                prop<Header, &Header::keepWithData, PropKind::Bool>("KeepWithData", true)})
RPT_CLASS_INFO(Footer, Band, acceptsViews,
               {prop<Footer, &Footer::dataBand, PropKind::Ref>("DataBand", QString())})
RPT_CLASS_INFO(
    MasterData, Band, acceptsViews,
    {prop<MasterData, &MasterData::dataSet, PropKind::Ref>("DataSet", QString()),
     // 0 is a band printed for no row at all.
     atLeast(prop<MasterData, &MasterData::rowCount, PropKind::Int>("RowCount", qint64(1)), 0),
     prop<MasterData, &MasterData::keepTogether, PropKind::Bool>("KeepTogether", false),
     prop<MasterData, &MasterData::printIfDetailEmpty, PropKind::Bool>("PrintIfDetailEmpty",
                                                                       false)})
RPT_CLASS_INFO(DetailData, MasterData, acceptsViews, {})
RPT_CLASS_INFO(SubdetailData, MasterData, acceptsViews, {})
RPT_CLASS_INFO(ColumnHeader, Band, acceptsViews, {})
RPT_CLASS_INFO(ColumnFooter, Band, acceptsViews, {})
RPT_CLASS_INFO(Child, Band, acceptsViews, {})
RPT_CLASS_INFO(Overlay, Band, acceptsViews,
               {prop<Overlay, &Overlay::printOnTop, PropKind::Bool>("PrintOnTop", false)})
RPT_CLASS_INFO(
    GroupHeader, Band, acceptsViews,
    {prop<GroupHeader, &GroupHeader::condition, PropKind::Expression>("Condition", QString(),
                                                                      propflag::Required),
     prop<GroupHeader, &GroupHeader::dataBand, PropKind::Ref>("DataBand", QString()),
     prop<GroupHeader, &GroupHeader::keepTogether, PropKind::Bool>("KeepTogether", false),
     prop<GroupHeader, &GroupHeader::keepWithData, PropKind::Bool>("KeepWithData", true),
     prop<GroupHeader, &GroupHeader::reprintOnNewPage, PropKind::Bool>("ReprintOnNewPage", false),
     prop<GroupHeader, &GroupHeader::resetPageNumbers, PropKind::Bool>("ResetPageNumbers", false),
     prop<GroupHeader, &GroupHeader::drillDown, PropKind::Bool>("DrillDown", false),
     prop<GroupHeader, &GroupHeader::expanded, PropKind::Bool>("Expanded", false)})
RPT_CLASS_INFO(GroupFooter, Band, acceptsViews,
               {prop<GroupFooter, &GroupFooter::groupHeader, PropKind::Ref>("GroupHeader",
                                                                            QString())})
RPT_CLASS_INFO(
    Memo, View, acceptsNothing,
    {prop<Memo, &Memo::text, PropKind::Text>("Text", QString()),
     prop<Memo, &Memo::allowExpressions, PropKind::Bool>("AllowExpressions", true),
     prop<Memo, &Memo::expressionDelimiters, PropKind::String>("ExpressionDelimiters",
                                                               QStringLiteral("[,]")),
     prop<Memo, &Memo::dataSet, PropKind::Ref>("DataSet", QString()),
     prop<Memo, &Memo::dataField, PropKind::String>("DataField", QString()),
     prop<Memo, &Memo::formatKind, PropKind::Enum, nullptr, &kFormatKind>("DisplayFormat.Kind",
                                                                          QStringLiteral("Auto")),
     prop<Memo, &Memo::format, PropKind::String>("DisplayFormat.Format", QString()),
     prop<Memo, &Memo::hAlign, PropKind::Enum, nullptr, &kHAlign>("HAlign", QStringLiteral("Left")),
     prop<Memo, &Memo::vAlign, PropKind::Enum, nullptr, &kVAlign>("VAlign", QStringLiteral("Top")),
     prop<Memo, &Memo::wordWrap, PropKind::Bool>("WordWrap", true),
     prop<Memo, &Memo::autoWidth, PropKind::Bool>("AutoWidth", false),
     prop<Memo, &Memo::hideZeros, PropKind::Bool>("HideZeros", false),
     prop<Memo, &Memo::rtlReading, PropKind::Bool>("RTLReading", false),
     oneOf(prop<Memo, &Memo::rotation, PropKind::Int>("Rotation", qint64(0)), kRightAngles),
     prop<Memo, &Memo::gapX, PropKind::Length>("GapX", 2.0),
     prop<Memo, &Memo::gapY, PropKind::Length>("GapY", 1.0),
     prop<Memo, &Memo::lineSpacing, PropKind::Length>("LineSpacing", 2.0),
     prop<Memo, &Memo::clipped, PropKind::Bool>("Clipped", true),
     prop<Memo, &Memo::flowTo, PropKind::Ref>("FlowTo", QString()),
     prop<Memo, &Memo::suppressRepeated, PropKind::Bool>("SuppressRepeated", false),
     prop<Memo, &Memo::onAfterData, PropKind::Event>("OnAfterData", QString())})
RPT_CLASS_INFO(Line, View, acceptsNothing,
               {prop<Line, &Line::diagonal, PropKind::Bool>("Diagonal", false)})

RPT_CLASS_INFO(Shape, View, acceptsNothing,
               {prop<Shape, &Shape::kind, PropKind::Enum, nullptr, &kShapeKind>(
                    "Kind", QStringLiteral("Rectangle")),
                prop<Shape, &Shape::curve, PropKind::Real>("Curve", 0.0)})
RPT_CLASS_INFO(Picture, View, acceptsNothing,
               {prop<Picture, &Picture::data, PropKind::Text>("Data", QString()),
                prop<Picture, &Picture::dataSet, PropKind::Ref>("DataSet", QString()),
                prop<Picture, &Picture::dataField, PropKind::String>("DataField", QString()),
                prop<Picture, &Picture::stretched, PropKind::Bool>("Stretched", true),
                prop<Picture, &Picture::keepAspectRatio, PropKind::Bool>("KeepAspectRatio", true),
                prop<Picture, &Picture::center, PropKind::Bool>("Center", false),
                prop<Picture, &Picture::highQuality, PropKind::Bool>("HighQuality", false)})
RPT_CLASS_INFO(Barcode, View, acceptsNothing,
               {prop<Barcode, &Barcode::symbology, PropKind::Enum, nullptr, &kSymbology>(
                    "Symbology", QStringLiteral("Code128")),
                prop<Barcode, &Barcode::text, PropKind::Text>("Text", QString()),
                prop<Barcode, &Barcode::showText, PropKind::Bool>("ShowText", true),
                prop<Barcode, &Barcode::calcCheckSum, PropKind::Bool>("CalcCheckSum", true),
                prop<Barcode, &Barcode::moduleWidth, PropKind::Length>("ModuleWidth", 1.5),
                oneOf(prop<Barcode, &Barcode::rotation, PropKind::Int>("Rotation", qint64(0)),
                      kRightAngles)})
RPT_CLASS_INFO(CheckBox, View, acceptsNothing,
               {prop<CheckBox, &CheckBox::expression, PropKind::Expression>("Expression",
                                                                            QString()),
                prop<CheckBox, &CheckBox::checkStyle, PropKind::Enum, nullptr, &kCheckStyle>(
                    "CheckStyle", QStringLiteral("Cross")),
                prop<CheckBox, &CheckBox::uncheckStyle, PropKind::Enum, nullptr, &kUncheckStyle>(
                    "UncheckStyle", QStringLiteral("None")),
                prop<CheckBox, &CheckBox::checkColor, PropKind::Color>("CheckColor", kBlack)})
RPT_CLASS_INFO(Subreport, View, acceptsNothing,
               {prop<Subreport, &Subreport::page, PropKind::Ref>("Page", QString(),
                                                                 propflag::Required),
                prop<Subreport, &Subreport::printOnParent, PropKind::Bool>("PrintOnParent", false)})
RPT_CLASS_INFO(DotMatrixPage, Page, pageAccepts, {})
RPT_CLASS_INFO(DotMatrixCommand, View, acceptsNothing,
               {prop<DotMatrixCommand, &DotMatrixCommand::command, PropKind::String>("Command",
                                                                                     QString())})

#undef RPT_CLASS_INFO

const ClassInfo &DialogPage::staticClass()
{
    static const std::vector<PropInfo> props = {nameProp()};
    static const ClassInfo info {"DialogPage", nullptr, &DialogPage::create, props, acceptsNothing};
    return info;
}

std::unique_ptr<Object> DialogPage::create()
{
    auto o = std::make_unique<DialogPage>();
    o->applyDefaults();
    return o;
}

const DialogPage::Content &DialogPage::content() const
{
    static const Content empty;
    return m_content ? *m_content : empty;
}

void DialogPage::setContent(Content content)
{
    m_content = std::make_shared<const Content>(std::move(content));
}

void DialogPage::cloneInto(Object &copy) const
{
    static_cast<DialogPage &>(copy).m_content = m_content;
}

namespace {

// A base class's properties without the named ones; extra goes before the events.
std::vector<PropInfo> without(std::span<const PropInfo> base,
                              std::initializer_list<std::string_view> dropped,
                              std::vector<PropInfo> extra = {})
{
    std::vector<PropInfo> out;
    for (const PropInfo &p : base) {
        if (std::find(dropped.begin(), dropped.end(), p.name) != dropped.end())
            continue;
        if (p.kind == PropKind::Event && !extra.empty()) {
            out.insert(out.end(), extra.begin(), extra.end());
            extra.clear();
        }
        out.push_back(p);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

const EnumInfo kDotMatrixFontStyle {{"Bold", "Italic", "Underline"}};

} // namespace

const ClassInfo &DotMatrixMemo::staticClass()
{
    static const std::vector<PropInfo> props
        = without(Memo::staticClass().props,
                  {"Font.Name", "Font.Size", "Font.Style", "Font.Color", "Color", "Rotation",
                   "GapX", "GapY", "LineSpacing"},
                  {prop<DotMatrixMemo, &DotMatrixMemo::fontStyle, PropKind::Set, nullptr,
                        &kDotMatrixFontStyle>("FontStyle", QString())});
    static const ClassInfo info {"DotMatrixMemo", &Memo::staticClass(), &DotMatrixMemo::create,
                                 props, acceptsNothing};
    return info;
}

std::unique_ptr<Object> DotMatrixMemo::create()
{
    auto o = std::make_unique<DotMatrixMemo>();
    o->applyDefaults();
    // Text sits in its character cells: no gaps around it.
    o->gapX = o->gapY = 0;
    return o;
}

const ClassInfo &DotMatrixLine::staticClass()
{
    static const std::vector<PropInfo> props = without(Line::staticClass().props, {"Diagonal"});
    static const ClassInfo info {"DotMatrixLine", &Line::staticClass(), &DotMatrixLine::create,
                                 props, acceptsNothing};
    return info;
}

std::unique_ptr<Object> DotMatrixLine::create()
{
    auto o = std::make_unique<DotMatrixLine>();
    o->applyDefaults();
    return o;
}

bool parseCommandBytes(const QString &text, QByteArray *bytes)
{
    bytes->clear();
    if (text.isEmpty())
        return true;
    if (!text.startsWith(u'#'))
        return false;
    for (QStringView part : QStringView(text).mid(1).split(u'#')) {
        bool ok = false;
        const uint v = part.toUInt(&ok);
        if (!ok || v > 255)
            return false;
        bytes->append(char(v));
    }
    return true;
}

const ClassInfo *findClass(QStringView elementName)
{
    // Not among allClasses(): it is no report object, so the script never binds it.
    if (elementName == u"DialogPage")
        return &DialogPage::staticClass();
    for (const ClassInfo *c : allClasses()) {
        if (c->create && elementName == QLatin1String(c->name.data(), qsizetype(c->name.size())))
            return c;
    }
    return nullptr;
}

std::span<const ClassInfo *const> allClasses()
{
    static const ClassInfo *const all[] = {
        &Page::staticClass(),
        &ReportTitle::staticClass(),
        &ReportSummary::staticClass(),
        &PageHeader::staticClass(),
        &PageFooter::staticClass(),
        &Header::staticClass(),
        &Footer::staticClass(),
        &MasterData::staticClass(),
        &GroupHeader::staticClass(),
        &GroupFooter::staticClass(),
        &Memo::staticClass(),
        &Line::staticClass(),
        &DetailData::staticClass(),
        &SubdetailData::staticClass(),
        &ColumnHeader::staticClass(),
        &ColumnFooter::staticClass(),
        &Child::staticClass(),
        &Overlay::staticClass(),
        &Shape::staticClass(),
        &Picture::staticClass(),
        &Barcode::staticClass(),
        &CheckBox::staticClass(),
        &Subreport::staticClass(),
        &DotMatrixPage::staticClass(),
        &DotMatrixMemo::staticClass(),
        &DotMatrixLine::staticClass(),
        &DotMatrixCommand::staticClass(),
    };
    return all;
}

} // namespace rpt
