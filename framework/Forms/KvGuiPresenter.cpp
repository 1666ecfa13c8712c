/*
 * Carries dialog requests to the main thread, the only one where Qt allows widgets, and shows them
 * there. Requests with an answer use CallOnMainThread and return the dialog's result, the others
 * use RunOnMainThread.
 */
#include "framework/Forms/KvGuiPresenter.h"

#include "framework/Forms/UErros.h"
#include "framework/HostForm/UMenu.h"
#include "framework/Rotinas/URotinas.h"
#include "platform/dialogs/MainThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/TaskDialog.h"
#include "platform/dialogs/WaitWindow.h"

namespace framework {

using namespace platform::dialogs;

int TKvGuiPresenter::MessageBox(const QString &caption, const QString &text, TKvMsgIcon icon,
                                TKvMsgButtons buttons, bool topMost)
{
    // The lambda refers to the caller's arguments, so it must have finished before this method
    // returns; the same holds for the methods below.
    return CallOnMainThread<int>([&] {
        return ExecMessageBox({caption, text, icon, buttons, topMost});
    });
}

int TKvGuiPresenter::TaskDialog(const TTaskDialogSpec &spec)
{
    return CallOnMainThread<int>([&] { return ExecTaskDialog(spec); });
}

void TKvGuiPresenter::ShowWait(const QString &caption)
{
    RunOnMainThread([&] { ShowWaitWindow(caption); });
}

void TKvGuiPresenter::HideWait()
{
    RunOnMainThread([] { HideWaitWindow(); });
}

void TKvGuiPresenter::ShowErrorForm(const TKvErrorForm &form)
{
    RunOnMainThread([&] {
        TFormErro::ShowError(nullptr, form.MensErro, form.MensCaption, form.MensOrig, form.CodiErro,
                             form.SQL);
    });
}

void TKvGuiPresenter::OpenLookupReport(const QString &uid,
                                       const std::vector<std::pair<QString, QString>> &variables)
{
    // Without an opener from SetLookupOpener the request is dropped silently. The presenter that
    // InstallGuiDialogs creates starts out in that state.
    if (m_lookup)
        RunOnMainThread([&] { m_lookup(uid, variables); });
}

void InstallGuiDialogs()
{
    SetKvPresenter(std::make_shared<TKvGuiPresenter>());
    SetMensagemErroProc([](const QString &E, QWidget *pForm) { MensagemErro(E, {}, pForm); });
}

} // namespace framework
