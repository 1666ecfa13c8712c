#include "framework/Rotinas/UWaitWindow.h"

#include "framework/Session/KvPresenter.h"

namespace framework {

void ShowWait(const QString &Caption)
{
    if (auto presenter = KvPresenter())
        presenter->ShowWait(Caption);
}

void HideWait()
{
    try {
        if (auto presenter = KvPresenter())
            presenter->HideWait();
    } catch (...) {
        // Hiding the wait window never fails.
    }
}

} // namespace framework
