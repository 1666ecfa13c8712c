#pragma once

// The wait window of long work on the main thread, through the presenter: the desktop program
// shows it, the console program and tests record or ignore it.

#include <QString>

namespace framework {

void ShowWait(const QString &Caption);
// Never fails.
void HideWait();

// Shows the wait window for the lifetime of the guard.
class TWaitGuard
{
public:
    explicit TWaitGuard(const QString &caption) { ShowWait(caption); }
    ~TWaitGuard() { HideWait(); }
    TWaitGuard(const TWaitGuard &) = delete;
    TWaitGuard &operator=(const TWaitGuard &) = delete;
};

} // namespace framework
