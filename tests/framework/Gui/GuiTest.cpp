/*
 * Checks how the theme is applied to widgets, how forms are centred, how menu actions follow their
 * entries and how tracked windows are found and restored. The theme tests use a fixture that swaps
 * a distinctive theme into the shared HostTheme() and puts the old one back, so an expected colour
 * or font can be traced to a single theme value. The window tests use a second fixture that
 * empties the shared window list and main form before and after, because leftovers would change
 * where a form is centred or which window is found. All of it needs a running QApplication.
 */
#include "framework/Gui/KorvaneMDI.h"
#include "framework/Gui/TFrame.h"
#include "framework/Gui/URotinasGui.h"
#include "framework/Gui/URotinasPubGui.h"
#include "framework/Gui/UTagUtils.h"
#include "framework/Gui/uRegMenuClassGui.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace framework;

namespace {

// With a fixed style the widgets' starting palettes do not depend on the style the platform would
// choose.
OSTRIVO_TEST_APP(QApplication, "framework_gui_tests",
                 [] { QApplication::setStyle(QStringLiteral("Fusion")); });

// A theme whose every value is distinct from the others and from the widgets' defaults.
THostTheme testTheme()
{
    THostTheme t;
    t.COLOR_FORE = 0x0000FF; // red
    t.COLOR_BACK = 0x00FFFF; // yellow
    t.COLOR_FORE_HIGH = 0xFF0000; // blue
    t.COLOR_BACK_HIGH = 0x00FF00; // green
    t.COLOR_REQUIRED = 0x800080; // purple
    t.FontName = QStringLiteral("Theme Sans");
    return t;
}

class ThemeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HostTheme() returns a reference to shared state, so the assignment below changes the
        // theme that ApplyColor reads; this copy is what TearDown puts back.
        saved = HostTheme();
        HostTheme() = testTheme();
    }
    void TearDown() override { HostTheme() = saved; }
    THostTheme saved;
};

// Reads the active group explicitly, since a palette holds separate colours for inactive and
// disabled widgets.
QColor base(const QWidget &w)
{
    return w.palette().color(QPalette::Active, QPalette::Base);
}
QColor text(const QWidget &w)
{
    return w.palette().color(QPalette::Active, QPalette::Text);
}
QColor windowText(const QWidget &w)
{
    return w.palette().color(QPalette::Active, QPalette::WindowText);
}
// The attribute is set once a font has been assigned to the widget itself and stays clear while
// the font is only inherited. That tells a themed widget from one that merely takes after its
// parent.
bool fontSet(const QWidget &w)
{
    return w.testAttribute(Qt::WA_SetFont);
}

// Which palette roles the theme should change: Base and Text for Edit, WindowText for Label,
// neither for None.
enum class Colours { Edit, Label, None };

// One kind of widget with the effects expected of the theme. The make function builds a new widget
// without a parent, so the caller has to own it.
struct KindCase
{
    const char *name;
    std::function<QWidget *()> make;
    bool font; // takes the theme's font name
    Colours colours;
};

std::vector<KindCase> kindCases()
{
    return {
        {"line edit", [] { return new QLineEdit; }, true, Colours::Edit},
        {"masked edit",
         [] {
             auto *e = new QLineEdit;
             e->setInputMask("999-999");
             return e;
         },
         true, Colours::Edit},
        {"spin box", [] { return new QSpinBox; }, true, Colours::Edit},
        {"date edit", [] { return new QDateEdit; }, true, Colours::Edit},
        {"combo box", [] { return new QComboBox; }, true, Colours::Edit},
        {"memo on the stock font",
         [] {
             auto *m = new QPlainTextEdit;
             m->setFont(QFont("MS Sans Serif"));
             return m;
         },
         true, Colours::Edit},
        {"rich edit on another font",
         [] {
             // This editor starts on a font of its own, which is expected to survive although its
             // colours still follow the theme.
             auto *m = new QTextEdit;
             m->setFont(QFont("Courier New"));
             return m;
         },
         false, Colours::Edit},
        {"grid", [] { return new QTableView; }, true, Colours::Edit},
        {"page control", [] { return new QTabWidget; }, true, Colours::None},
        {"label", [] { return new QLabel("x"); }, true, Colours::Label},
        {"group box", [] { return new QGroupBox("g"); }, true, Colours::Label},
        {"panel", [] { return new QFrame; }, true, Colours::Label},
        {"check box", [] { return new QCheckBox("c"); }, false, Colours::None},
        {"button", [] { return new QPushButton("b"); }, false, Colours::None},
    };
}

} // namespace

using ApplyColorTest = ThemeFixture;

// The expected font and colours are worked out from the tag bits: 256 keeps the colours, 512 keeps
// the font and 768 keeps both. The last tag, 1024 | 256 = 1280, shows that a higher bit does not
// disturb the lower ones.
TEST_F(ApplyColorTest, KindsTagsAndFocus)
{
    const THostTheme theme = testTheme();
    const QColor maroon(128, 0, 0);
    for (const KindCase &kind : kindCases()) {
        for (int tag : {0, 256, 512, 768, 1024 | 256}) {
            for (bool focused : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << kind.name << " tag " << tag << (focused ? " focused" : ""));
                std::unique_ptr<QWidget> w(kind.make());
                QPalette pal = w->palette();
                // Set on every kind of widget, so that the last check can also show that those
                // other than labels keep it.
                pal.setColor(QPalette::WindowText, maroon); // a required-field label
                w->setPalette(pal);
                // The starting values are read after the palette is set and before the call,
                // because whatever stays untouched is compared with them.
                const QString fontBefore = w->font().family();
                const QColor baseBefore = base(*w), textBefore = text(*w);
                SetControlTag(w.get(), tag);

                ApplyColor(w.get(), focused);

                // For tag 1280 the first test is true and the second false: the colours stay and
                // the font may still change.
                const bool keepColours = tag & 256, keepFont = tag & 512;
                const bool fontChanges = kind.font && !keepFont;
                EXPECT_EQ(w->font().family(), fontChanges ? theme.FontName : fontBefore);

                // Focus only selects between the normal and the high colour pair; it has no say in
                // whether the colours change.
                const bool editColours = kind.colours == Colours::Edit && !keepColours;
                EXPECT_EQ(base(*w),
                          editColours
                              ? TColorToQColor(focused ? theme.COLOR_BACK_HIGH : theme.COLOR_BACK)
                              : baseBefore);
                EXPECT_EQ(text(*w),
                          editColours
                              ? TColorToQColor(focused ? theme.COLOR_FORE_HIGH : theme.COLOR_FORE)
                              : textBefore);
                // Focus plays no part here: a maroon label takes the required colour either way.
                const bool required = kind.colours == Colours::Label && !keepColours;
                EXPECT_EQ(windowText(*w), required ? TColorToQColor(theme.COLOR_REQUIRED) : maroon);
            }
        }
    }
}

// The required colour replaces maroon text only. Blue text stays, while the font still follows the
// theme.
TEST_F(ApplyColorTest, LabelTextOtherThanMaroonStays)
{
    QLabel label("x");
    QPalette pal = label.palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label.setPalette(pal);
    ApplyColor(&label, true);
    EXPECT_EQ(windowText(label), QColor(0, 0, 255));
    EXPECT_EQ(label.font().family(), "Theme Sans");
}

TEST_F(ApplyColorTest, InactiveBackgroundGivesSilverAndBlack)
{
    // Silver itself and the button-face colour both count as inactive.
    for (TColor inactive : {clSilver, clBtnFace}) {
        for (bool focused : {false, true}) {
            QLineEdit edit;
            QPalette pal = edit.palette();
            pal.setColor(QPalette::Base, TColorToQColor(inactive));
            // An odd starting colour, so that the black checked below can only come from the call.
            pal.setColor(QPalette::Text, QColor(1, 2, 3));
            edit.setPalette(pal);
            ApplyColor(&edit, focused);
            // A button-face background does not stay as it was either: it becomes plain silver.
            EXPECT_EQ(base(edit), QColor(192, 192, 192)) << inactive << focused;
            EXPECT_EQ(text(edit), QColor(0, 0, 0)) << inactive << focused;
        }
    }
    // Leaving the field does not bring an inactive field back to the theme.
    QSpinBox spin;
    QPalette pal = spin.palette();
    pal.setColor(QPalette::Base, TColorToQColor(clSilver));
    spin.setPalette(pal);
    // This call leaves the background silver, so the next one finds an inactive field again and
    // gives the same result instead of the theme's normal colour.
    ApplyColor(&spin, true);
    ApplyColor(&spin, false);
    EXPECT_EQ(base(spin), QColor(192, 192, 192));
}

// The list of a combo box and the headers of a grid are widgets with a palette and font of their
// own, so the results are read from them directly.
TEST_F(ApplyColorTest, ComboListAndGridTitlesFollow)
{
    QComboBox combo;
    combo.addItems({"", "a"});
    ApplyColor(&combo, true);
    EXPECT_EQ(base(*combo.view()), TColorToQColor(testTheme().COLOR_BACK_HIGH));
    EXPECT_EQ(text(*combo.view()), TColorToQColor(testTheme().COLOR_FORE_HIGH));

    QTableView grid;
    // A font of its own stops this header from inheriting the grid's, so the theme font has to be
    // set on it explicitly.
    grid.horizontalHeader()->setFont(QFont("Other"));
    ApplyColor(&grid, false);
    EXPECT_EQ(grid.horizontalHeader()->font().family(), "Theme Sans");
    EXPECT_EQ(grid.verticalHeader()->font().family(), "Theme Sans");
}

// There is nothing to compare here: the test passes when none of the calls crashes. A tag of 0
// excludes nothing, so the plain object is ignored for not being a widget and not because of its
// tag.
TEST_F(ApplyColorTest, NonWidgetsAndNullAreIgnored)
{
    QObject plain;
    SetControlTag(&plain, 0);
    ApplyColor(&plain, true);
    ApplyColor(nullptr, true);
    ApplyColorsInForm(nullptr);
}

TEST(TColorConversion, RoundTripAndSystemColour)
{
    // A TColor keeps red in its lowest byte: 0x00336699 splits into red 0x99, green 0x66 and blue
    // 0x33.
    EXPECT_EQ(TColorToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(QColorToTColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
    EXPECT_EQ(TColorToQColor(clSilver), QColor(192, 192, 192));
    EXPECT_EQ(TColorToQColor(clMaroon), QColor(128, 0, 0));
    // A system colour is looked up in the application palette instead of being split into bytes.
    EXPECT_EQ(TColorToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
}

// The tag lives in the dynamic property "tag". A missing property, text that is not a number and a
// null object all read as 0, the tag that keeps nothing from the theme.
TEST(ControlTagProperty, ReadsAndDefaults)
{
    QObject o;
    EXPECT_EQ(ControlTag(&o), 0);
    SetControlTag(&o, 768);
    EXPECT_EQ(o.property("tag").toInt(), 768);
    o.setProperty("tag", QStringLiteral("not a number"));
    EXPECT_EQ(ControlTag(&o), 0);
    EXPECT_EQ(ControlTag(nullptr), 0);
}

using ApplyColorsInFormTest = ThemeFixture;

// Nests edits in a group box, a scroll area and a frame, which must all be reached, next to edits
// that a plain walk over all descendants would wrongly include.
TEST_F(ApplyColorsInFormTest, FormControlsFramesAndInnerWidgets)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit;
    auto *group = new QGroupBox("g");
    auto *inGroup = new QLineEdit(group);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    auto *onPage = new QLabel("p", page);
    tabs->addTab(page, "page");
    auto *spin = new QSpinBox;
    auto *combo = new QComboBox;
    // Only an editable combo box has a line edit inside; without this, lineEdit() below would
    // return null.
    combo->setEditable(true);
    auto *scroll = new QScrollArea;
    auto *scrolled = new QWidget;
    auto *inScroll = new QLineEdit(scrolled);
    // The scroll area puts the widget under its viewport, so the edit in it lies several levels
    // below the form.
    scroll->setWidget(scrolled);
    auto *frame = new TFrame;
    auto *inFrame = new QLineEdit(frame);
    auto *nested = new TFrame(frame);
    auto *inNested = new QLineEdit(nested);
    for (QWidget *w :
         {static_cast<QWidget *>(edit), static_cast<QWidget *>(group), static_cast<QWidget *>(tabs),
          static_cast<QWidget *>(spin), static_cast<QWidget *>(combo),
          static_cast<QWidget *>(scroll), static_cast<QWidget *>(frame)})
        layout->addWidget(w);
    // A dialog stays a window of its own even as a child of the form, so following parent and
    // child links alone would reach it.
    auto *ownWindow = new QDialog(&form);
    auto *inOwnWindow = new QLineEdit(ownWindow);
    auto *keep = new QLineEdit;
    SetControlTag(keep, 768);
    layout->addWidget(keep);

    ApplyColorsInForm(&form);

    const QColor back = TColorToQColor(testTheme().COLOR_BACK);
    for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(inGroup),
                       static_cast<QWidget *>(spin), static_cast<QWidget *>(combo),
                       static_cast<QWidget *>(inScroll), static_cast<QWidget *>(inFrame)}) {
        EXPECT_EQ(base(*w), back) << w->metaObject()->className();
        EXPECT_EQ(w->font().family(), "Theme Sans") << w->metaObject()->className();
    }
    // The label's text is not maroon, so its font is what shows that the tab page was reached.
    EXPECT_TRUE(fontSet(*onPage));
    EXPECT_TRUE(fontSet(*tabs));
    // Inner widgets of a control, controls of a nested frame, other windows, tag 768: untouched.
    EXPECT_FALSE(fontSet(*spin->findChild<QLineEdit *>()));
    EXPECT_FALSE(fontSet(*combo->lineEdit()));
    EXPECT_FALSE(fontSet(*inNested));
    EXPECT_FALSE(fontSet(*inOwnWindow));
    EXPECT_FALSE(fontSet(*keep));
    // The frame itself does not get the font, although the edit directly in it does.
    EXPECT_FALSE(fontSet(*frame));
}

namespace {
// Clears the tracked windows and any main form around a test.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ChildWindows().clear();
        SetMainForm(nullptr);
    }
    void TearDown() override
    {
        ChildWindows().clear();
        SetMainForm(nullptr);
    }
};
} // namespace

using CentralizaFormTest = ShellFixture;

TEST_F(CentralizaFormTest, InTheMdiClientArea)
{
    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(901, 701);
    main.show();
    // One form fits and one does not. In a client 899 wide, for example, the first lands at (899 -
    // 300) / 2 = 299 and the second at (899 - 2000) / 2 = -550, cut from -550.5 toward zero.
    for (QSize formSize : {QSize(300, 201), QSize(2000, 1500)}) {
        auto *form = new QWidget;
        QMdiSubWindow *sub = area->addSubWindow(form);
        sub->resize(formSize);
        sub->show();
        // The form is passed, but its sub-window is what moves, so the centred size includes the
        // sub-window's frame.
        CentralizaForm(form);
        const QSize client = area->viewport()->size();
        // Truncating division, also for a form larger than the client (negative corner).
        EXPECT_EQ(sub->pos(),
                  QPoint((client.width() - formSize.width()) / 2,
                         (client.height() - formSize.height()) / 2))
            << formSize.width();
        // This also deletes the form, which is a child of the sub-window, and leaves the area
        // empty for the next size.
        delete sub;
    }

    // A top-level form goes to the same place on screen.
    QWidget dialog;
    dialog.resize(200, 100);
    // SetMainForm was not called in this test, so the MDI area has to be found without a
    // registered main form.
    CentralizaForm(&dialog);
    const QSize client = area->viewport()->size();
    EXPECT_EQ(dialog.pos(),
              area->viewport()->mapToGlobal(
                  QPoint((client.width() - 200) / 2, (client.height() - 100) / 2)));
}

TEST_F(CentralizaFormTest, ExplicitMainFormAndScreenFallback)
{
    QWidget form;
    form.resize(301, 201);
    CentralizaForm(&form);
    // With no main form and no MDI area the available part of the screen is used. It need not
    // start at (0, 0), hence the added top-left corner.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form.pos(),
              avail.topLeft() + QPoint((avail.width() - 301) / 2, (avail.height() - 201) / 2));

    // A main window that is not a QMainWindow, holding an MDI area somewhere inside.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *area = new QMdiArea;
    layout->addWidget(area);
    host.resize(640, 480);
    host.show();
    // Registering the host leads the search to the area nested in its layout.
    SetMainForm(&host);
    EXPECT_EQ(MainForm(), &host);
    auto *child = new QWidget;
    QMdiSubWindow *sub = area->addSubWindow(child);
    sub->resize(100, 50);
    sub->show();
    CentralizaForm(child);
    const QSize client = area->viewport()->size();
    EXPECT_EQ(sub->pos(), QPoint((client.width() - 100) / 2, (client.height() - 50) / 2));
}

using MenuActionTest = ShellFixture;

// The action is owned by its entry. When the entry goes out of scope the action is destroyed, and
// Qt then drops it from the menu, the widget and the group.
TEST_F(MenuActionTest, ActionBelongsToItsEntryAndLeavesWithIt)
{
    QMenu menu;
    QWidget toolbar;
    QActionGroup group(nullptr);
    // A QPointer turns null by itself when the action is destroyed, so the check after the block
    // does not touch a dead object.
    QPointer<QAction> action;
    {
        TClassesDoMenuGui entry("TFormClientes", nullptr, smNormal, 3, false, 0, 0, false, 0);
        action = entry.FAction();
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), "TFormClientes");
        EXPECT_EQ(TClassesDoMenuGui::FromAction(action), &entry);
        EXPECT_EQ(entry.GetClassName(), "TFormClientes");
        menu.addAction(action);
        toolbar.addAction(action);
        group.addAction(action);
        EXPECT_EQ(menu.actions().size(), 1);
    }
    EXPECT_TRUE(action.isNull());
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_TRUE(toolbar.actions().isEmpty());
    EXPECT_TRUE(group.actions().isEmpty());

    // Another action carrying a pointer in its data is not taken for an entry.
    int something = 0;
    QAction foreign;
    // Accepting this action would turn the address of an int into an entry pointer, so the
    // presence of a pointer cannot be the only test.
    foreign.setData(QVariant::fromValue(static_cast<void *>(&something)));
    EXPECT_EQ(TClassesDoMenuGui::FromAction(&foreign), nullptr);
    EXPECT_EQ(TClassesDoMenuGui::FromAction(nullptr), nullptr);
}

using IsClassOpenedRTest = ShellFixture;

// A matching, minimised window exists but was not passed to TrackChildWindow, so it is neither
// found nor restored: the search covers the tracked list, not all open windows.
TEST_F(IsClassOpenedRTest, EmptyListAnswersNull)
{
    QDialog untracked;
    untracked.showMinimized();
    EXPECT_EQ(IsClassOpenedR(QDialog::staticMetaObject), nullptr);
    EXPECT_TRUE(untracked.isMinimized());
}

// Matching follows inheritance, so the message box counts as a QDialog, and the latest match wins.
TEST_F(IsClassOpenedRTest, RestoresTheLastMatchingWindow)
{
    QDialog first;
    QMainWindow other;
    auto second = std::make_unique<QMessageBox>(); // derives from QDialog
    for (QWidget *w : {static_cast<QWidget *>(&first), static_cast<QWidget *>(second.get()),
                       static_cast<QWidget *>(&other)}) {
        // The order of tracking decides the result. The main window comes last but is no QDialog,
        // so the expected answer is the second entry and not simply the last one.
        TrackChildWindow(w);
        w->showMinimized();
    }

    QWidget *found = IsClassOpenedR(QDialog::staticMetaObject);
    EXPECT_EQ(found, second.get());
    EXPECT_FALSE(second->isMinimized());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(first.isMinimized()); // an earlier match is not touched
    EXPECT_TRUE(other.isMinimized()); // nor a window of another class

    // A destroyed window leaves the list; the earlier one is found next.
    second.reset();
    // Three windows were tracked; destroying one is enough to leave two, with no call to remove
    // it.
    EXPECT_EQ(ChildWindows().size(), 2u);
    // The template form must search just as the one taking a meta-object does.
    EXPECT_EQ(IsClassOpenedR<QDialog>(), &first);
    EXPECT_FALSE(first.isMinimized());
    EXPECT_EQ(IsClassOpenedR<QMdiArea>(), nullptr);
}

// An MDI child is minimised through the QMdiSubWindow around it. The function must therefore
// restore the wrapper, while still returning the form that was tracked.
TEST_F(IsClassOpenedRTest, RestoresAnMdiChildThroughItsSubWindow)
{
    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    main.show();
    auto *form = new QDialog;
    QMdiSubWindow *sub = area->addSubWindow(form);
    sub->show();
    TrackChildWindow(form);
    sub->showMinimized();
    ASSERT_TRUE(sub->isMinimized());
    EXPECT_EQ(IsClassOpenedR(QDialog::staticMetaObject), form);
    EXPECT_FALSE(sub->isMinimized());
}
