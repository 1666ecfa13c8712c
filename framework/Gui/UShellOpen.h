#pragma once

// The shell's "open" verb: a file or a link opened with the desktop's associated program. Tests
// (and installations without a desktop) replace the opener.

#include <QUrl>

#include <functional>

namespace framework {

using TShellOpener = std::function<bool(const QUrl &url)>;
// Installs the opener; an empty one restores the desktop's.
void SetShellOpener(TShellOpener opener);
// True when the opener took the address.
bool ShellOpen(const QUrl &url);

} // namespace framework
