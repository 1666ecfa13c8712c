#include "platform/report/Converters.h"

#include <cmath>

#include "platform/report/Classes.h"

namespace rpt {

namespace {

bool hasProperty(const ClassInfo &c, std::string_view name)
{
    for (const PropInfo &p : c.props) {
        if (p.name == name)
            return true;
    }
    return false;
}

// The copy lists: what a memo and a line keep across the conversion (bounds and Name apart).
constexpr std::string_view kMemoProps[] {"Align",
                                         "AllowExpressions",
                                         "AutoWidth",
                                         "Cursor",
                                         "DataField",
                                         "DataSet",
                                         "Description",
                                         "DisplayFormat.Kind",
                                         "DisplayFormat.Format",
                                         "ExpressionDelimiters",
                                         "Frame.Lines",
                                         "Frame.Width",
                                         "Frame.Color",
                                         "Frame.Style",
                                         "HAlign",
                                         "HideZeros",
                                         "Hint",
                                         "Text",
                                         "ParentFont",
                                         "Printable",
                                         "Restrictions",
                                         "RTLReading",
                                         "ShiftMode",
                                         "ShowHint",
                                         "StretchMode",
                                         "Tag",
                                         "TagStr",
                                         "URL",
                                         "VAlign",
                                         "Visible",
                                         "WordWrap",
                                         "FlowTo",
                                         "OnAfterData",
                                         "OnAfterPrint",
                                         "OnBeforePrint",
                                         "OnPreviewClick",
                                         "OnPreviewDblClick"};
constexpr std::string_view kLineProps[] {
    "Align",        "Description",   "Hint",           "ParentFont",
    "Printable",    "Restrictions",  "ShiftMode",      "ShowHint",
    "StretchMode",  "Tag",           "TagStr",         "Visible",
    "OnAfterPrint", "OnBeforePrint", "OnPreviewClick", "OnPreviewDblClick"};
// Handler names are kept: a converted layout still runs its script.
constexpr std::string_view kViewEvents[] {"OnBeforePrint", "OnAfterPrint", "OnPreviewClick",
                                          "OnPreviewDblClick"};
constexpr std::string_view kBounds[] {"Left", "Top", "Width", "Height"};
constexpr std::string_view kPageProps[] {"BottomMargin",
                                         "Columns",
                                         "ColumnPositions",
                                         "ColumnWidth",
                                         "DataSet",
                                         "Duplex",
                                         "EndlessHeight",
                                         "EndlessWidth",
                                         "LargeDesignHeight",
                                         "LeftMargin",
                                         "MirrorMargins",
                                         "Orientation",
                                         "OutlineText",
                                         "PageCount",
                                         "PrintIfEmpty",
                                         "PrintOnPreviousPage",
                                         "ResetPageNumbers",
                                         "RightMargin",
                                         "Tag",
                                         "TitleBeforeHeader",
                                         "TopMargin",
                                         "Visible",
                                         "OnAfterPrint",
                                         "OnBeforePrint",
                                         "OnManualBuild"};

constexpr int kCharStyles = fontstyle::Bold | fontstyle::Italic | fontstyle::Underline;

template<class T> std::unique_ptr<T> make(const Object &source)
{
    auto o = std::unique_ptr<T>(static_cast<T *>(T::create().release()));
    o->setName(source.name());
    return o;
}

// The counterpart of one object, or null when the target kind has none.
std::unique_ptr<Object> convertObject(const Object &o, bool toDotMatrix)
{
    if (o.is(Subreport::staticClass())) {
        auto s = make<Subreport>(o);
        copySameClassProperties(o, *s);
        copyProperties(o, *s, kViewEvents);
        return s;
    }
    if (toDotMatrix) {
        if (o.inherits(Memo::staticClass())) {
            auto m = make<DotMatrixMemo>(o);
            copyProperties(o, *m, kBounds);
            copyProperties(o, *m, kMemoProps);
            const Memo &src = static_cast<const Memo &>(o);
            m->fontStyle = o.is(DotMatrixMemo::staticClass())
                ? static_cast<const DotMatrixMemo &>(o).fontStyle
                : src.font.style & kCharStyles;
            return m;
        }
        if (o.inherits(Line::staticClass())) {
            if (static_cast<const Line &>(o).diagonal)
                return nullptr;
            auto l = make<DotMatrixLine>(o);
            copyProperties(o, *l, kBounds);
            copyProperties(o, *l, kLineProps);
            return l;
        }
        return nullptr;
    }
    // Everything made for a graphic page prints in the page font.
    if (o.is(DotMatrixMemo::staticClass())) {
        auto m = make<Memo>(o);
        copyProperties(o, *m, kBounds);
        copyProperties(o, *m, kMemoProps);
        m->font.style = static_cast<const DotMatrixMemo &>(o).fontStyle & kCharStyles;
        m->parentFont = true;
        return m;
    }
    if (o.is(DotMatrixLine::staticClass())) {
        auto l = make<Line>(o);
        copyProperties(o, *l, kBounds);
        copyProperties(o, *l, kLineProps);
        l->parentFont = true;
        return l;
    }
    return nullptr;
}

// Custom paper snaps to whole character cells: 210 x 297 mm -> 211.2 x 289.
double toCells(double mm, double cell)
{
    return std::round(mm / cell) * cell;
}

std::unique_ptr<Page> convertPage(const Page &source, bool toDotMatrix)
{
    std::unique_ptr<Page> page(
        static_cast<Page *>((toDotMatrix ? DotMatrixPage::create() : Page::create()).release()));
    page->setName(source.name());
    copyProperties(source, *page, kPageProps);
    page->paperSize = source.paperSize;
    if (source.paperSize == PaperSize::Custom) {
        page->paperWidth = toCells(source.paperWidth, kCharWidth);
        page->paperHeight = toCells(source.paperHeight, kCharHeight);
    }
    if (!toDotMatrix) {
        page->font.name = QStringLiteral("Lucida Console");
        page->font.size = 8;
    }
    for (const auto &child : source.children()) {
        if (child->inherits(Band::staticClass())) {
            std::unique_ptr<Object> band = child->classInfo().create();
            band->setName(child->name());
            copySameClassProperties(*child, *band);
            copyProperties(*child, *band, {"OnBeforePrint", "OnAfterPrint"});
            for (const auto &o : child->children()) {
                if (auto converted = convertObject(*o, toDotMatrix))
                    band->insert(std::move(converted));
            }
            page->insert(std::move(band));
        } else if (auto converted = convertObject(*child, toDotMatrix)) {
            page->insert(std::move(converted));
        }
    }
    return page;
}

Layout convert(const Layout &source, bool toDotMatrix)
{
    Layout target(source);
    target.root().dotMatrix = toDotMatrix;
    const std::vector<Page *> sourcePages = source.pages();
    for (const Page *page : sourcePages) {
        if (!toDotMatrix && !page->is(DotMatrixPage::staticClass()))
            continue;
        Object *old = target.find(page->name());
        int index = -1;
        const auto &siblings = target.root().children();
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == old)
                index = int(i);
        }
        if (old)
            target.root().take(*old);
        target.root().insert(convertPage(*page, toDotMatrix), index);
    }
    return target;
}

} // namespace

void copyProperties(const Object &from, Object &to, std::initializer_list<std::string_view> names)
{
    copyProperties(from, to, std::span<const std::string_view>(names.begin(), names.size()));
}

void copyProperties(const Object &from, Object &to, std::span<const std::string_view> names)
{
    for (std::string_view name : names) {
        if (!hasProperty(from.classInfo(), name) || !hasProperty(to.classInfo(), name))
            continue;
        try {
            to.set(name, from.get(name));
        } catch (const PropertyError &) {
            // An enumeration member the target class does not have: keep its default.
        }
    }
}

void copySameClassProperties(const Object &from, Object &to)
{
    if (&from.classInfo() != &to.classInfo())
        return;
    for (const PropInfo &p : from.classInfo().props) {
        if (p.name == "Name" || p.kind == PropKind::Event)
            continue;
        to.set(p.name, from.get(p.name));
    }
}

Layout convertToDotMatrix(const Layout &source)
{
    return convert(source, true);
}

Layout convertToGraphic(const Layout &source)
{
    return convert(source, false);
}

} // namespace rpt
