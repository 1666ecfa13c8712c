#pragma once

// Registered window messages and posting them to a receiver's thread.
//
// A receiver is any QObject registered here; it gets a handle to pass around like a window
// handle. PostMessage queues a TMessageEvent for it, delivered by the event loop of the thread
// the receiver lives in: override QObject::customEvent (or event) and test
// TMessageEvent::EventType(), or use TMessageReceiver, which turns the event into a signal.
// Messages stay within the process.

#include <QEvent>
#include <QObject>
#include <QString>

#include <cstdint>

namespace platform::messages {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using HWND = std::uintptr_t; // 0 is no receiver

// The process-wide id of a message name, the same for every spelling of the name's letter case;
// ids start at 0xC000. 0 when the name is empty or the 0x4000 ids are used up.
UINT RegisterWindowMessage(const QString &name);

// Registers a receiver and answers its handle (the same handle when already registered).
// The receiver is unregistered when it is destroyed.
HWND registerReceiver(QObject *receiver);
void unregisterReceiver(HWND handle);
// The receiver of a handle, or nullptr.
QObject *receiverOf(HWND handle);

// Queues the message for the receiver's thread and answers true; false (nothing sent) when the
// handle is 0 or names no registered receiver.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

class TMessageEvent : public QEvent
{
public:
    TMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam);

    static QEvent::Type EventType();

    const UINT Msg;
    const WPARAM WParam;
    const LPARAM LParam;
};

// A receiver that emits Received for every message posted to it, on its own thread.
class TMessageReceiver : public QObject
{
    Q_OBJECT
public:
    explicit TMessageReceiver(QObject *parent = nullptr);
    ~TMessageReceiver() override;

    HWND Handle() const { return m_handle; }

signals:
    void Received(quint32 msg, quintptr wParam, qintptr lParam);

protected:
    void customEvent(QEvent *event) override;

private:
    HWND m_handle;
};

} // namespace platform::messages
