/*
 * Applies the host theme's fonts and colours to controls, one at a time or over a whole form.
 * ApplyColor sorts a widget into a kind, honours the keep-colour and keep-font bits of its tag and
 * writes the result into the widget's font and palette. ApplyColorsInForm walks the widget tree
 * and calls it with the unfocused colours. Both read the one shared HostTheme, so a theme change
 * shows on a control at its next pass.
 */
#include "framework/Gui/URotinasGui.h"

#include "framework/Gui/TFrame.h"
#include "framework/Gui/UTagUtils.h"
#include "framework/Rotinas/UTessamoPrivileges.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

namespace framework {

QColor TColorToQColor(TColor color)
{
    // This value names a system colour and has no usable RGB bytes, so it is looked up in the
    // current palette.
    if (color == clBtnFace)
        return QApplication::palette().color(QPalette::Button);
    // Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue
    // 255.
    const auto c = static_cast<unsigned>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Alpha is dropped, and a colour that came from clBtnFace returns as plain RGB, not as clBtnFace.
TColor QColorToTColor(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

THostTheme &HostTheme()
{
    static THostTheme theme;
    return theme;
}

namespace {

enum class Kind { None, Edit, Combo, Memo, Grid, PageControl, Label };

// The widget must not be null. Header views are item views too and are excluded so that they don't
// count as grids. The QFrame test compares the exact class, because a cast would also accept the
// many widgets derived from QFrame.
Kind kindOf(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return Kind::Edit;
    if (qobject_cast<const QComboBox *>(w))
        return Kind::Combo;
    if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
        return Kind::Memo;
    if (qobject_cast<const QAbstractItemView *>(w) && !qobject_cast<const QHeaderView *>(w))
        return Kind::Grid;
    if (qobject_cast<const QTabWidget *>(w))
        return Kind::PageControl;
    if (qobject_cast<const QLabel *>(w) || qobject_cast<const QGroupBox *>(w)
        || w->metaObject() == &QFrame::staticMetaObject)
        return Kind::Label;
    return Kind::None;
}

// The background itself is the inactive flag. colourEdit paints such a control silver, so it stays
// inactive on later passes until other code gives it another background.
bool isInactive(const QColor &background)
{
    return background == TColorToQColor(clSilver) || background == TColorToQColor(clBtnFace);
}

// Disabled controls keep the platform's disabled look.
void setRole(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Active, role, c);
    pal.setColor(QPalette::Inactive, role, c);
    w->setPalette(pal);
}

void setFontName(QWidget *w, const QString &name)
{
    QFont f = w->font();
    f.setFamily(name);
    w->setFont(f);
}

// Background and text from the pair, or silver and black while the control is inactive.
void colourEdit(QWidget *w, const THostTheme &theme, bool focused)
{
    QColor back, fore;
    if (isInactive(w->palette().color(QPalette::Active, QPalette::Base))) {
        back = TColorToQColor(clSilver);
        fore = TColorToQColor(clBlack);
    } else {
        back = TColorToQColor(focused ? theme.COLOR_BACK_HIGH : theme.COLOR_BACK);
        fore = TColorToQColor(focused ? theme.COLOR_FORE_HIGH : theme.COLOR_FORE);
    }
    setRole(w, QPalette::Base, back);
    setRole(w, QPalette::Text, fore);
}

} // namespace

void ApplyColor(QObject *Componente, bool Focused)
{
    auto *w = qobject_cast<QWidget *>(Componente);
    if (!w)
        return;
    const int tag = ControlTag(w);
    const bool keepColours = TagExists(ctag_NAO_MUDA_COR, tag);
    const bool keepFont = TagExists(ctag_NAO_MUDA_FONTE, tag);
    // With one bit set the other half is still applied; the cases below test the two separately.
    if (keepColours && keepFont)
        return;
    const THostTheme &theme = HostTheme();

    switch (kindOf(w)) {
    case Kind::None:
        return;
    case Kind::Edit:
        if (!keepFont)
            setFontName(w, theme.FontName);
        if (!keepColours)
            colourEdit(w, theme, Focused);
        return;
    case Kind::Combo: {
        auto *combo = static_cast<QComboBox *>(w);
        if (!keepFont)
            setFontName(combo, theme.FontName);
        if (!keepColours) {
            colourEdit(combo, theme, Focused);
            // The pop-up list stands for the lookup combo's empty-item colour.
            if (QAbstractItemView *view = combo->view()) {
                // Copied from the combo after colouring, so an inactive combo gets a silver list
                // as well.
                setRole(view, QPalette::Base, combo->palette().color(QPalette::Base));
                setRole(view, QPalette::Text, combo->palette().color(QPalette::Text));
            }
        }
        return;
    }
    case Kind::Memo:
        // Only memos still on the stock font follow the theme's font.
        if (!keepFont && w->font().family() == QLatin1String("MS Sans Serif"))
            setFontName(w, theme.FontName);
        if (!keepColours)
            colourEdit(w, theme, Focused);
        return;
    case Kind::Grid:
        if (!keepFont) {
            setFontName(w, theme.FontName);
            if (auto *table = qobject_cast<QTableView *>(w)) {
                setFontName(table->horizontalHeader(), theme.FontName);
                setFontName(table->verticalHeader(), theme.FontName);
            } else if (auto *tree = qobject_cast<QTreeView *>(w)) {
                setFontName(tree->header(), theme.FontName);
            }
        }
        if (!keepColours)
            colourEdit(w, theme, Focused);
        return;
    case Kind::PageControl:
        if (!keepFont)
            setFontName(w, theme.FontName);
        return;
    case Kind::Label:
        if (!keepFont)
            setFontName(w, theme.FontName);
        // Maroon text marks the label to recolour. Once changed, it matches again only if
        // COLOR_REQUIRED is maroon too, so a later theme change does not reach it.
        if (!keepColours
            && w->palette().color(QPalette::Active, QPalette::WindowText)
                == TColorToQColor(clMaroon))
            setRole(w, QPalette::WindowText, TColorToQColor(theme.COLOR_REQUIRED));
        return;
    }
}

namespace {

// Matches by class name and includes derived classes. TFrameComponente derives from QFrame
// instead, so the walk enters it like an ordinary container.
bool isFrame(const QObject *o)
{
    return o->inherits("framework::TFrame");
}

// Qt's own inner widgets (a spin box's line edit, a view's header and scroll bars, a tab bar)
// belong to their control, not to the form.
bool ownsInnerControls(const QWidget *w)
{
    // Must come first: a QScrollArea is also a QAbstractScrollArea, but the controls in it belong
    // to the form and have to be walked.
    if (qobject_cast<const QScrollArea *>(w))
        return false;
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QTabBar *>(w);
}

bool isInnerWidget(const QWidget *w)
{
    return w->objectName().startsWith(QLatin1String("qt_"));
}

// The controls below `parent` that its owner owns: frames are handed to `onFrame` and not
// entered, since their controls belong to them.
template<typename Visit, typename OnFrame>
void walkOwned(QWidget *parent, const Visit &visit, const OnFrame &onFrame)
{
    QWidget *root = parent;
    // Starting at the content widget skips the viewport and scroll bars. The loop below sees just
    // the children of root, so the content widget is visited here; an area without one has nothing
    // to walk.
    if (auto *scroll = qobject_cast<QScrollArea *>(parent)) {
        root = scroll->widget();
        if (!root)
            return;
        if (!isInnerWidget(root))
            visit(root);
    }
    const auto children = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // Dialogs and other top-level windows parented to the form are separate forms and keep
        // their colours.
        if (child->isWindow())
            continue;
        if (isFrame(child)) {
            onFrame(child);
            continue;
        }
        if (!isInnerWidget(child))
            visit(child);
        // An inner widget is not visited but is still entered: the pages of a QTabWidget sit in a
        // stack whose name starts with "qt_", and their controls would otherwise be missed.
        if (!ownsInnerControls(child))
            walkOwned(child, visit, onFrame);
    }
}

void applyUnfocused(QWidget *w)
{
    ApplyColor(w, false);
}

} // namespace

// The form itself is not coloured, just what lies below it. An edit in a frame on the form is
// reached by the second walk; an edit in a frame within that frame is not, as the nested frame
// goes to ApplyColor without being entered.
void ApplyColorsInForm(QWidget *Form)
{
    if (!Form)
        return;
    walkOwned(Form, applyUnfocused, [](QWidget *frame) {
        // A frame's own controls; a frame nested in it keeps its controls to itself.
        walkOwned(frame, applyUnfocused, applyUnfocused);
    });
}

} // namespace framework
