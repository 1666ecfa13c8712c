#pragma once

// The plain message box: caption, text, icon and either OK or Yes/No ("&Si", "&No"). Modal to
// the whole application. Main thread only.

#include "platform/dialogs/DialogTypes.h"

class QMessageBox;
class QWidget;

namespace platform::dialogs {

struct TMessageBoxSpec
{
    QString Caption;
    QString Text;
    TMsgIcon Icon = TMsgIcon::Information;
    TMsgButtons Buttons = TMsgButtons::Ok;
    bool TopMost = false;
};

// Builds the box (not shown) so tests can drive it; the caller owns it.
QMessageBox *CreateMessageBox(const TMessageBoxSpec &spec, QWidget *parent = nullptr);
// mrOk, mrYes or mrNo (Escape on a question answers No).
int ResultOf(const QMessageBox &box);
// Shows the box modally over the application's active window and answers its result.
int ExecMessageBox(const TMessageBoxSpec &spec);

} // namespace platform::dialogs
