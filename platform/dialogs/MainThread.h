#pragma once

// Dialogs belong to the main thread. A call made on another thread is queued to the main
// thread's event loop and the caller waits for it; on the main thread (or with no application
// object) the call runs at once.

#include <functional>

namespace platform::dialogs {

bool IsMainThread();
void RunOnMainThread(const std::function<void()> &call);

template<typename R, typename F> R CallOnMainThread(F &&call)
{
    R result {};
    RunOnMainThread([&] { result = call(); });
    return result;
}

} // namespace platform::dialogs
