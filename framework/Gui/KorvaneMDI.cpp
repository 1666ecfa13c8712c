/*
 * Keeps the shared child-window list in step with the windows' lifetime and brings back an open
 * form by class, searching from the newest entry to the oldest.
 */
#include "framework/Gui/KorvaneMDI.h"

#include "framework/Rotinas/UTessamoPrivileges.h"

#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

namespace framework {

void TrackChildWindow(QWidget *form)
{
    if (!form)
        return;
    ChildWindows().push_back({reinterpret_cast<std::uintptr_t>(form), form});
    // The signal comes from the QObject destructor, when the widget part is already gone, so the
    // pointer is compared and not cast.
    QObject::connect(form, &QObject::destroyed, [](QObject *gone) {
        auto &children = ChildWindows();
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [gone](const TChild &c) { return c.Form == gone; }),
                       children.end());
    });
}

QWidget *IsClassOpenedR(const QMetaObject &TRef)
{
    auto &children = ChildWindows();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto *form = qobject_cast<QWidget *>(it->Form);
        if (!form || !form->metaObject()->inherits(&TRef))
            continue;
        // A form inside an MDI area is restored through its sub-window, yet the form itself is
        // returned.
        QWidget *window = form;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
            window = sub;
        window->showNormal();
        window->raise();
        window->activateWindow();
        return form;
    }
    return nullptr;
}

} // namespace framework
