/*
 * Keeps one process-wide table, guarded by one mutex, that numbers message names and pairs
 * receivers with integer handles. PostMessage looks a handle up and queues an event; the event
 * loop of the receiver's thread later hands it to customEvent, where TMessageReceiver turns it
 * into a signal. Destroying a receiver takes its handle out of the table, so later posts to that
 * handle answer false.
 */
#include "platform/messages/WindowMessages.h"

#include <QCoreApplication>
#include <QHash>

#include <mutex>

namespace platform::messages {

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

// receivers and handles mirror each other, so an entry is added to or taken from both under one
// lock.
struct Registry
{
    std::mutex mutex;
    QHash<QString, UINT> names; // by case-folded name
    UINT next = kFirstRegistered;
    QHash<HWND, QObject *> receivers;
    QHash<QObject *, HWND> handles;
    HWND nextHandle = 0x10000; // handles are never reused
};

Registry &registry()
{
    // Built on first use; C++ makes that first initialization thread-safe.
    static Registry r;
    return r;
}

} // namespace

UINT RegisterWindowMessage(const QString &name)
{
    if (name.isEmpty())
        return 0;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const QString key = name.toCaseFolded();
    if (auto it = r.names.constFind(key); it != r.names.constEnd())
        return *it;
    // next is wider than 16 bits, so after 0xFFFF it rests at 0x10000 and new names get 0, while
    // known names were already answered above.
    if (r.next > kLastRegistered)
        return 0;
    const UINT id = r.next++;
    r.names.insert(key, id);
    return id;
}

HWND registerReceiver(QObject *receiver)
{
    if (!receiver)
        return 0;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.handles.constFind(receiver); it != r.handles.constEnd())
        return *it;
    const HWND handle = r.nextHandle++;
    r.receivers.insert(handle, receiver);
    r.handles.insert(receiver, handle);
    // Direct: runs in the destructor, before the object is gone, under the same mutex that
    // PostMessage holds, so no event is queued for a dead object.
    QObject::connect(
        receiver, &QObject::destroyed, receiver, [handle] { unregisterReceiver(handle); },
        Qt::DirectConnection);
    return handle;
}

// An unknown handle is ignored. That lets the TMessageReceiver destructor and the destroyed
// connection both call this for one handle.
void unregisterReceiver(HWND handle)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (QObject *o = r.receivers.take(handle))
        r.handles.remove(o);
}

QObject *receiverOf(HWND handle)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.receivers.value(handle, nullptr);
}

bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (handle == 0)
        return false;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    QObject *receiver = r.receivers.value(handle, nullptr);
    if (!receiver)
        return false;
    // postEvent takes ownership of the event.
    QCoreApplication::postEvent(receiver, new TMessageEvent(msg, wParam, lParam));
    return true;
}

TMessageEvent::TMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam)
{
}

QEvent::Type TMessageEvent::EventType()
{
    // Registered once and kept, so the events posted and the test in customEvent share one number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TMessageReceiver::TMessageReceiver(QObject *parent) : QObject(parent)
{
    m_handle = registerReceiver(this);
}

TMessageReceiver::~TMessageReceiver()
{
    // Before the signal goes away, not later in ~QObject.
    unregisterReceiver(m_handle);
}

void TMessageReceiver::customEvent(QEvent *event)
{
    if (event->type() == TMessageEvent::EventType()) {
        auto *m = static_cast<TMessageEvent *>(event);
        emit Received(m->Msg, m->WParam, m->LParam);
        return;
    }
    QObject::customEvent(event);
}

} // namespace platform::messages
