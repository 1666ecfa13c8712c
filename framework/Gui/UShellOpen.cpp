/*
 * Opens a URL through a replaceable opener, falling back to QDesktopServices.
 */
#include "framework/Gui/UShellOpen.h"

#include <QDesktopServices>

#include <mutex>

namespace framework {

namespace {
std::mutex gMutex;
TShellOpener gOpener;
} // namespace

void SetShellOpener(TShellOpener opener)
{
    std::lock_guard lock(gMutex);
    gOpener = std::move(opener);
}

bool ShellOpen(const QUrl &url)
{
    TShellOpener opener;
    {
        // Copied so the opener runs unlocked and may itself call SetShellOpener.
        std::lock_guard lock(gMutex);
        opener = gOpener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace framework
