/*
 * Copies a window's geometry and state into a configuration record and back, each setter being the
 * counterpart of its getter. The splitter pair does the same through an interface found by
 * dynamic_cast, so windows without it pass through untouched.
 */
#include "core/Ostrivo/gui/UBIFormConfigWindow.h"

#include <QWidget>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIGridLayoutTargets.h"

namespace ostrivo::gui {

namespace {

TWindowState stateOf(const QWidget &w)
{
    // Qt's states are flags that can be combined: a maximized window that is then minimized has
    // both bits and counts as minimized, and full screen is kept as maximized.
    const Qt::WindowStates s = w.windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

// A window with a fixed single border: the user cannot resize it.
bool hasFixedBorder(const QWidget &w)
{
    return w.minimumSize() == w.maximumSize()
        || w.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

} // namespace

void GetValuesFrom(TBIFormConfig &config, const QWidget &window)
{
    config.Ativo = true;
    config.WindowState = stateOf(window);
    config.Width = window.width();
    config.Height = window.height();
    // In Qt, x() and y() include the window frame while width() and height() leave it out, which
    // matches move() and resize() on the way back.
    config.Top = window.y();
    config.Left = window.x();
}

void SetValuesTo(const TBIFormConfig &config, QWidget &window)
{
    if (!config.Ativo)
        return;
    // Place and size first, so that a maximized window returns to them when restored.
    if (!hasFixedBorder(window))
        window.resize(config.Width, config.Height);
    window.move(config.Left, config.Top);
    if (config.WindowState != wsMinimized) {
        // Just the two bits are cleared, so other flags already on the window survive.
        Qt::WindowStates s = window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (config.WindowState == wsMaximized)
            s |= Qt::WindowMaximized;
        window.setWindowState(s);
    }
}

void GetSplitterValuesFrom(TBIFormConfig &config, const QWidget &window)
{
    if (const auto *s = dynamic_cast<const IBIGridViewerSplitter *>(&window))
        config.SplitterState = s->SplitterState();
}

void SetSplitterValuesTo(const TBIFormConfig &config, QWidget &window)
{
    if (auto *s = dynamic_cast<IBIGridViewerSplitter *>(&window))
        s->SetSplitterState(config.SplitterState);
}

} // namespace ostrivo::gui
