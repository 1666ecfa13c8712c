#pragma once

// Placement of forms relative to the program's main window.

class QWidget;

namespace framework {

// The program's main window. Unless one was set, the first top-level QMainWindow.
QWidget *MainForm();
void SetMainForm(QWidget *form);

// Centres the form in the main window's MDI client area (its QMdiArea); without one, in the
// available area of the screen. A form shown inside an MDI area moves its sub-window.
void CentralizaForm(QWidget *Form);

} // namespace framework
