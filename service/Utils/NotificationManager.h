#pragma once

#include "platform/messages/WindowMessages.h"

namespace service {

// Tells the tray window what the report service is doing, through six registered messages
// posted (never sent) to the window registered with RegisterMainHandle; lParam is always 0.
// Until a window is registered (the console host never registers one) every notification
// posts nothing.
//
// Safe to call from any thread: report tasks notify from pool threads and HTTP connection
// threads, while the handle is stored once on the main thread at start-up.
class TNotificationManager
{
public:
    using HWND = platform::messages::HWND;
    using UINT = platform::messages::UINT;

    static void RegisterMainHandle(HWND AHandle);
    // 0 until a window is registered.
    static HWND MainHandle();

    static void NotificarIdle();
    // Each posts its message with wParam = the catalogue code. With a window registered a
    // negative code raises a range error (wParam is unsigned); without one nothing is checked.
    static void NotificarRequest(int AIDRelatorio);
    static void NotificarCancelled(int AIDRelatorio);
    static void NotificarCompleted(int AIDRelatorio);
    static void NotificarFailed(int AIDRelatorio);
    static void NotificarPreviewing(int AIDRelatorio);

    // The ids the window procedure compares against; the same as RegisterWindowMessage of
    // "MSG_NOTIFICATION_IDLE", "..._REQUEST", "..._CANCELLED", "..._COMPLETED", "..._FAILED"
    // and "..._PREVIEWING".
    static UINT MsgIdle();
    static UINT MsgRequest();
    static UINT MsgCancelled();
    static UINT MsgCompleted();
    static UINT MsgFailed();
    static UINT MsgPreviewing();
};

} // namespace service
