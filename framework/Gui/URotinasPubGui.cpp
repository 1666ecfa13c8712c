/*
 * Finds the program's main window and centres forms over it. CentralizaForm picks the widget to
 * move and the area to centre in, has CentralizaPos compute the offset, then converts that offset
 * to the coordinates the moved widget uses. A window set through SetMainForm wins over the search
 * in MainForm.
 */
#include "framework/Gui/URotinasPubGui.h"

#include "framework/Rotinas/URotinasPub.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>

namespace framework {

namespace {
QPointer<QWidget> &explicitMainForm()
{
    // QPointer turns null when the form is destroyed, so MainForm then falls back to its search.
    static QPointer<QWidget> form;
    return form;
}
} // namespace

QWidget *MainForm()
{
    if (QWidget *form = explicitMainForm())
        return form;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

void SetMainForm(QWidget *form)
{
    explicitMainForm() = form;
}

void CentralizaForm(QWidget *Form)
{
    if (!Form)
        return;
    QWidget *target = Form;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(Form->parentWidget()))
        target = sub;
    // A window's move() places its frame, so its size must include the title bar and borders.
    const QSize size = target->isWindow() ? target->frameGeometry().size() : target->size();

    QMdiArea *area = nullptr;
    // findChild looks only below the main window, so a main window that is itself the QMdiArea is
    // tested first.
    if (QWidget *main = MainForm())
        area = qobject_cast<QMdiArea *>(main) ? static_cast<QMdiArea *>(main)
                                              : main->findChild<QMdiArea *>();
    if (area) {
        QWidget *client = area->viewport();
        const TCentralizaPos pos
            = CentralizaPos(client->width(), client->height(), size.width(), size.height());
        if (target->isWindow())
            target->move(client->mapToGlobal(QPoint(pos.Left, pos.Top)));
        else if (target->parentWidget() == client)
            target->move(pos.Left, pos.Top);
        else
            target->move(target->parentWidget()->mapFromGlobal(
                client->mapToGlobal(QPoint(pos.Left, pos.Top))));
        return;
    }

    QScreen *screen = target->screen() ? target->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const TCentralizaPos pos
        = CentralizaPos(avail.width(), avail.height(), size.width(), size.height());
    // The available area need not start at 0,0: below a 30-pixel panel its top is 30.
    const QPoint topLeft = avail.topLeft() + QPoint(pos.Left, pos.Top);
    if (target->isWindow())
        target->move(topLeft);
    else
        target->move(target->parentWidget()->mapFromGlobal(topLeft));
}

} // namespace framework
