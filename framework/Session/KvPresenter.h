#pragma once

// What the framework's routines ask of the user interface: message boxes, task dialogs, the
// wait window, the error dialog and the stored lookup report. The programs install their
// presenter at start-up: the desktop program shows Qt dialogs on the main thread, the console
// program writes to standard output, tests script the answers. Without one, questions answer
// No and notices are dropped (a console host has nobody to ask).

#include "platform/dialogs/DialogTypes.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace framework {

using TKvMsgIcon = platform::dialogs::TMsgIcon;
using TKvMsgButtons = platform::dialogs::TMsgButtons;
using platform::dialogs::mrCancel;
using platform::dialogs::mrNo;
using platform::dialogs::mrOk;
using platform::dialogs::mrYes;

// What the error dialog shows: the user text, the window caption, the original error text,
// the code label and the statement of the details grid (empty: no details).
struct TKvErrorForm
{
    QString MensErro;
    QString MensCaption;
    QString MensOrig;
    QString CodiErro;
    QString SQL;
};

class IKvPresenter
{
public:
    virtual ~IKvPresenter() = default;
    virtual int MessageBox(const QString &caption, const QString &text, TKvMsgIcon icon,
                           TKvMsgButtons buttons, bool topMost) = 0;
    // Opens a stored lookup report by UID with report variables (name, value).
    virtual void OpenLookupReport(const QString &uid,
                                  const std::vector<std::pair<QString, QString>> &variables) = 0;

    // A task dialog's modal result; kTaskDialogUnsupported sends the caller to its message-box
    // fallback (what a presenter without task dialogs does).
    virtual int TaskDialog(const platform::dialogs::TTaskDialogSpec &)
    {
        return platform::dialogs::kTaskDialogUnsupported;
    }
    virtual void ShowWait(const QString &) {}
    virtual void HideWait() {}
    // The error dialog; a presenter without one shows the text as an error box.
    virtual void ShowErrorForm(const TKvErrorForm &form)
    {
        MessageBox(form.MensCaption, form.MensErro, TKvMsgIcon::Error, TKvMsgButtons::Ok, false);
    }
};

void SetKvPresenter(std::shared_ptr<IKvPresenter> presenter);
std::shared_ptr<IKvPresenter> KvPresenter();  // may be null

}  // namespace framework
