#pragma once

// The tracked child windows of the shell, with the restore of an open one.

#include <QMetaObject>

class QWidget;

namespace framework {

// Adds a window to the tracked list; it leaves the list by itself when it is destroyed.
// Nothing in these programs tracks windows; hosts and tests may.
void TrackChildWindow(QWidget *form);

// The last tracked window whose form is of class TRef (or derives from it), restored from
// minimised or maximised, raised and activated; null when none.
QWidget *IsClassOpenedR(const QMetaObject &TRef);
template<typename T> T *IsClassOpenedR()
{
    return static_cast<T *>(IsClassOpenedR(T::staticMetaObject));
}

} // namespace framework
