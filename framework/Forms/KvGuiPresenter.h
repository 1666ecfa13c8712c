#pragma once

// The presenter of the desktop program: Qt dialogs on the main thread. A call from another
// thread is carried to the main thread and waits for the answer there.

#include "framework/Session/KvPresenter.h"

#include <functional>

namespace framework {

class TKvGuiPresenter : public IKvPresenter
{
public:
    using TLookupOpener
        = std::function<void(const QString &uid, const std::vector<std::pair<QString, QString>> &)>;

    int MessageBox(const QString &caption, const QString &text, TKvMsgIcon icon,
                   TKvMsgButtons buttons, bool topMost) override;
    int TaskDialog(const platform::dialogs::TTaskDialogSpec &spec) override;
    void ShowWait(const QString &caption) override;
    void HideWait() override;
    void ShowErrorForm(const TKvErrorForm &form) override;
    // The lookup form belongs to the viewer layer, which installs its opener.
    void OpenLookupReport(const QString &uid,
                          const std::vector<std::pair<QString, QString>> &variables) override;
    void SetLookupOpener(TLookupOpener opener) { m_lookup = std::move(opener); }

private:
    TLookupOpener m_lookup;
};

// Installs a TKvGuiPresenter as the process's presenter and the error pipeline as the
// application's error display.
void InstallGuiDialogs();

} // namespace framework
