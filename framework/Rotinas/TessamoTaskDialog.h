#pragma once

// The Spanish task dialog (unit Tessamo.TaskDialog): title, text, expanded text and a type that
// chooses caption, icon and buttons. A presenter that cannot show task dialogs gets the plain
// message-box fallback.

#include <QString>

namespace platform::dialogs {
struct TTaskDialogSpec;
}

namespace framework {

// The platform's message-dialog types.
enum TMsgDlgType {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4
};

class TTaskDialogCommand
{
public:
    TTaskDialogCommand() = default;
    TTaskDialogCommand(const QString &aTitle, const QString &aText, const QString &aExpandedText,
                       TMsgDlgType aDialogType)
        : Title(aTitle), Text(aText), ExpandedText(aExpandedText), DialogType(aDialogType)
    {
    }

    QString Title;
    QString Text;
    QString ExpandedText;
    TMsgDlgType DialogType = mtConfirmation;
};

// The dialog's modal result: 1 for "Entendido", 6 for "Si", 2 for "No" or cancelling.
int showTaskDialog(const TTaskDialogCommand &aCommand);
// The configuration of the dialog for a command (caption, icon, buttons).
platform::dialogs::TTaskDialogSpec configure(const TTaskDialogCommand &aCommand);
// The message-box fallback: Title CR LF Text; custom shows nothing and answers 0.
int showXpTaskDialog(const TTaskDialogCommand &aCommand);

} // namespace framework
