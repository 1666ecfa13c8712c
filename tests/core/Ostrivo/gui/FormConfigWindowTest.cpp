// A window's place, size and state saved into and restored from the user configuration, the
// grid viewer's splitter, and the two-date range box of the search dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIGridLayoutTargets.h"
#include "core/Ostrivo/gui/UBIComponentes.h"
#include "core/Ostrivo/gui/UBIFormConfigWindow.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"

using namespace ostrivo;
using namespace ostrivo::gui;

namespace {

// Checks the round trip between a live widget and a TBIFormConfig: reading a window fills the
// configuration and marks it active, while writing it back moves, resizes and changes the window
// only as far as the window can take it. Widgets need a QApplication, so a global test environment
// creates one before the first test and destroys it after the last. The splitter test uses a small
// window of its own, and the final test measures the two editors of the range box at given widths.
struct Env : ::testing::Environment
{
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "ostrivo_gui_config_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
// The variable exists only so that registration runs during static initialization, before the
// tests start. The framework takes ownership of the Env and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// Stands in for the grid viewer window, which has the splitter.
struct ViewerWindow : QWidget, IBIGridViewerSplitter
{
    TSplitterState state = ssOpened;
    TSplitterState SplitterState() const override { return state; }
    void SetSplitterState(TSplitterState s) override { state = s; }
};

std::unique_ptr<TBIFormConfig> saved(TWindowState state)
{
    auto c = std::make_unique<TBIFormConfig>();
    TBIFormConfig &cfg = *c;
    cfg.Ativo = true;
    cfg.Left = 40;
    cfg.Top = 30;
    cfg.Width = 500;
    cfg.Height = 300;
    cfg.WindowState = state;
    return c;
}

} // namespace

TEST(FormConfigWindow, GetValuesFromMarksTheConfigurationFilled)
{
    QWidget w;
    w.setGeometry(10, 20, 333, 222);
    TBIFormConfig c;
    GetValuesFrom(c, w);
    EXPECT_TRUE(c.Ativo);
    EXPECT_EQ(c.Width, 333);
    EXPECT_EQ(c.Height, 222);
    EXPECT_EQ(c.Left, w.x());
    EXPECT_EQ(c.Top, w.y());
    EXPECT_EQ(c.WindowState, wsNormal);

    w.setWindowState(Qt::WindowMaximized);
    GetValuesFrom(c, w);
    EXPECT_EQ(c.WindowState, wsMaximized);
    w.setWindowState(Qt::WindowMinimized);
    GetValuesFrom(c, w);
    EXPECT_EQ(c.WindowState, wsMinimized);
}

TEST(FormConfigWindow, SetValuesToRestoresPlaceSizeAndStateButNotMinimized)
{
    struct Case
    {
        TWindowState saved;
        Qt::WindowState expected;
    };
    for (const Case c :
         {Case {wsNormal, Qt::WindowNoState}, Case {wsMaximized, Qt::WindowMaximized},
          Case {wsMinimized, Qt::WindowNoState}}) {
        QWidget w;
        w.setGeometry(0, 0, 100, 100);
        SetValuesTo(*saved(c.saved), w);
        EXPECT_EQ(w.windowState(), c.expected) << c.saved;
        EXPECT_EQ(w.pos(), QPoint(40, 30)) << c.saved;
        // A maximized window need not have the saved 500 x 300, so only the other two states
        // compare the size.
        if (c.saved != wsMaximized)
            EXPECT_EQ(w.size(), QSize(500, 300)) << c.saved;
    }
}

TEST(FormConfigWindow, NeverFilledOrFixedBorderWindowsKeepWhatTheyCannotTake)
{
    QWidget w;
    w.setGeometry(5, 6, 120, 80);
    // The values stay those of a filled configuration and only Ativo is cleared, so a call that
    // ignored the flag would move the window to 40, 30.
    auto empty = saved(wsMaximized);
    empty->Ativo = false;
    SetValuesTo(*empty, w);
    EXPECT_EQ(w.geometry(), QRect(5, 6, 120, 80));
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);

    QDialog fixed;
    // A fixed size sets minimum and maximum alike, so the saved 500 x 300 cannot apply, while the
    // position still does.
    fixed.setFixedSize(200, 150);
    SetValuesTo(*saved(wsNormal), fixed);
    EXPECT_EQ(fixed.size(), QSize(200, 150));
    EXPECT_EQ(fixed.pos(), QPoint(40, 30));
}

TEST(FormConfigWindow, SplitterOnlyForTheGridViewerWindow)
{
    ViewerWindow viewer;
    TBIFormConfig c;
    EXPECT_EQ(c.SplitterState, ssClosed);
    GetSplitterValuesFrom(c, viewer);
    EXPECT_EQ(c.SplitterState, ssOpened);
    c.SplitterState = ssClosed;
    SetSplitterValuesTo(c, viewer);
    EXPECT_EQ(viewer.state, ssClosed);

    QWidget other;
    TBIFormConfig d;
    // The value differs from the default ssClosed, so a reset by the call would show. A plain
    // QWidget has no splitter interface to read from.
    d.SplitterState = ssOpened;
    GetSplitterValuesFrom(d, other);
    EXPECT_EQ(d.SplitterState, ssOpened);
}

TEST(DateIntervalBox, EditorsTakeFortyFivePercentEachTruncated)
{
    QWidget owner;
    auto *box = new componentes::TDateInterval(&owner);
    owner.show(); // a hidden widget gets its resize events only when shown
    EXPECT_EQ(box->Text(), "to");
    EXPECT_EQ(box->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(box->height(), box->DataInicial()->sizeHint().height());
    struct Case
    {
        int width, editor;
    };
    // 45% of 185 is 83.25, giving 83, and 45% of 101 is 45.45, giving 45. The left editor starts
    // at 0 and the right one ends at the box's edge, so the remainder falls between them.
    for (const Case c : {Case {185, 83}, Case {200, 90}, Case {101, 45}}) {
        box->resize(c.width, box->height());
        EXPECT_EQ(box->DataInicial()->width(), c.editor) << c.width;
        EXPECT_EQ(box->DataFinal()->width(), c.editor) << c.width;
        EXPECT_EQ(box->DataInicial()->x(), 0);
        EXPECT_EQ(box->DataFinal()->geometry().right(), c.width - 1) << c.width;
    }
}
