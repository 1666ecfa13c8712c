/*
 * Shows a command's message as a task dialog or as a plain message box and returns the answer.
 * showTaskDialog is the entry point: it has configure turn the command into a spec for the current
 * presenter, and hands the same command to showXpTaskDialog when there is no presenter or the
 * presenter reports task dialogs as unsupported. Nothing is kept between calls.
 */
#include "framework/Rotinas/TessamoTaskDialog.h"

#include "framework/Rotinas/URotinasPub.h"
#include "framework/Session/KvPresenter.h"
#include "platform/dialogs/DialogTypes.h"

namespace framework {

using platform::dialogs::TTaskButton;
using platform::dialogs::TTaskDialogSpec;
using platform::dialogs::TTaskIcon;

TTaskDialogSpec configure(const TTaskDialogCommand &aCommand)
{
    TTaskDialogSpec spec;
    spec.Title = aCommand.Title;
    spec.Text = aCommand.Text;
    spec.ExpandedText = aCommand.ExpandedText;
    const TTaskButton entendido {QStringLiteral("Entendido"), true, mrOk};
    switch (aCommand.DialogType) {
    case mtWarning:
        spec.Caption = QStringLiteral("Atención");
        spec.Icon = TTaskIcon::Warning;
        spec.Buttons = {entendido};
        break;
    case mtError:
        spec.Caption = QStringLiteral("Error");
        spec.Icon = TTaskIcon::Error;
        spec.Buttons = {entendido};
        break;
    case mtInformation:
        spec.Caption = QStringLiteral("Información");
        spec.Icon = TTaskIcon::Information;
        spec.Buttons = {entendido};
        break;
    case mtConfirmation:
        spec.Caption = QStringLiteral("Confirmación");
        // "No" answers the cancel result, not the message box's No.
        spec.Buttons
            = {{QStringLiteral("Si"), true, mrYes}, {QStringLiteral("No"), false, mrCancel}};
        break;
    // Custom sets no caption, icon or buttons, so the spec keeps its defaults for them; the title
    // and texts are already filled in above.
    case mtCustom:
        break;
    }
    return spec;
}

int showXpTaskDialog(const TTaskDialogCommand &aCommand)
{
    // The fallback has a single text, so the title becomes its first line; ExpandedText is not
    // shown on this path.
    const QString text = aCommand.Title + QStringLiteral("\r\n") + aCommand.Text;
    switch (aCommand.DialogType) {
    case mtWarning:
        return MessageBoxFlags(QStringLiteral("AVISO!"), text, kMB_ICONWARNING);
    case mtError:
        return MessageBoxFlags(QStringLiteral("AVISO!"), text, kMB_ICONERROR);
    case mtInformation:
        return MessageBoxFlags(QStringLiteral("INFORMACIÓN"), text, kMB_ICONINFORMATION);
    case mtConfirmation:
        return MessageBoxFlags(QStringLiteral("CONFIRMACIÓN"), text, kMB_YESNO | kMB_ICONQUESTION);
    case mtCustom:
        break;
    }
    return 0;
}

int showTaskDialog(const TTaskDialogCommand &aCommand)
{
    auto presenter = KvPresenter();
    if (!presenter)
        return showXpTaskDialog(aCommand);
    const int result = presenter->TaskDialog(configure(aCommand));
    // kTaskDialogUnsupported is a marker and not an answer, so it has to be caught here before a
    // caller could take it for a modal result.
    if (result == platform::dialogs::kTaskDialogUnsupported)
        return showXpTaskDialog(aCommand);
    return result;
}

} // namespace framework
