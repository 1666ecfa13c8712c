/*
 * Posts report progress as registered window messages to one window, whose handle is shared
 * through an atomic. Each Notificar method takes its id from ids() and passes it with the report
 * code to post(), which drops the message while the handle is 0. The Msg methods read the same
 * MessageIds instance, so sender and receiver in this process compare equal ids. A notification
 * made before RegisterMainHandle is lost, since nothing is queued for later.
 */
#include "service/Utils/NotificationManager.h"

#include "platform/rtl/RtlError.h"

#include <atomic>

namespace service {

namespace {

using platform::messages::RegisterWindowMessage;
using platform::messages::UINT;
using platform::messages::WPARAM;

// Members are initialised in the order of their declaration, so moving a line here changes the
// order of registration.
struct MessageIds
{
    // Registered in this order, so that every process of the session agrees on the ids no
    // matter which of them registers first.
    const UINT idle = RegisterWindowMessage(QStringLiteral("MSG_NOTIFICATION_IDLE"));
    const UINT request = RegisterWindowMessage(QStringLiteral("MSG_NOTIFICATION_REQUEST"));
    const UINT cancelled = RegisterWindowMessage(QStringLiteral("MSG_NOTIFICATION_CANCELLED"));
    const UINT completed = RegisterWindowMessage(QStringLiteral("MSG_NOTIFICATION_COMPLETED"));
    const UINT failed = RegisterWindowMessage(QStringLiteral("MSG_NOTIFICATION_FAILED"));
    const UINT previewing = RegisterWindowMessage(QStringLiteral("MSG_NOTIFICATION_PREVIEWING"));
};

// Function-local so that the first caller, whatever thread it runs on, finds the ids complete.
const MessageIds &ids()
{
    // C++ runs this initialisation once; a thread arriving meanwhile waits until it is done.
    static const MessageIds instance;
    return instance;
}

// Registers the ids while the program starts, before any window or worker thread exists.
[[maybe_unused]] const bool registeredAtStart = (ids(), true);

std::atomic<TNotificationManager::HWND> mainHandle {0};

void post(UINT msg, int code)
{
    // Read once, so that the test for 0 and the post use the same handle even if another is
    // registered in between.
    const auto handle = mainHandle.load(std::memory_order_acquire);
    if (handle == 0)
        return;
    // Cast to the unsigned WPARAM, -1 would arrive as a huge positive number.
    if (code < 0)
        throw platform::rtl::EVariantError(
            QStringLiteral("Range check error: %1 does not fit WPARAM").arg(code));
    platform::messages::PostMessage(handle, msg, static_cast<WPARAM>(code), 0);
}

} // namespace

void TNotificationManager::RegisterMainHandle(HWND AHandle)
{
    mainHandle.store(AHandle, std::memory_order_release);
}

TNotificationManager::HWND TNotificationManager::MainHandle()
{
    return mainHandle.load(std::memory_order_acquire);
}

void TNotificationManager::NotificarIdle()
{
    // Idle concerns no single report, so the code is a plain 0.
    post(ids().idle, 0);
}
void TNotificationManager::NotificarRequest(int AIDRelatorio)
{
    post(ids().request, AIDRelatorio);
}
void TNotificationManager::NotificarCancelled(int AIDRelatorio)
{
    post(ids().cancelled, AIDRelatorio);
}
void TNotificationManager::NotificarCompleted(int AIDRelatorio)
{
    post(ids().completed, AIDRelatorio);
}
void TNotificationManager::NotificarFailed(int AIDRelatorio)
{
    post(ids().failed, AIDRelatorio);
}
void TNotificationManager::NotificarPreviewing(int AIDRelatorio)
{
    post(ids().previewing, AIDRelatorio);
}

TNotificationManager::UINT TNotificationManager::MsgIdle()
{
    return ids().idle;
}
TNotificationManager::UINT TNotificationManager::MsgRequest()
{
    return ids().request;
}
TNotificationManager::UINT TNotificationManager::MsgCancelled()
{
    return ids().cancelled;
}
TNotificationManager::UINT TNotificationManager::MsgCompleted()
{
    return ids().completed;
}
TNotificationManager::UINT TNotificationManager::MsgFailed()
{
    return ids().failed;
}
TNotificationManager::UINT TNotificationManager::MsgPreviewing()
{
    return ids().previewing;
}

} // namespace service
