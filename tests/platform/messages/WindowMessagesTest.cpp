/*
 * Checks window-style messages that are posted to a numeric handle and travel through Qt's event
 * queues. A receiver is registered under an HWND, PostMessage queues an event for the object
 * behind that handle, and the event is handled once the event loop of the receiver's thread runs.
 * For receivers on the main thread the tests must therefore pump events themselves, which waitFor
 * does. Once a receiver is unregistered or destroyed, posting to its handle must return false.
 */
#include "platform/messages/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace platform::messages;

namespace {

class WindowMessagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv for its whole life, so they are
        // static and not locals that end with this function.
        static int argc = 1;
        static char name[] = "test_platform_messages";
        static char *argv[] = {name, nullptr};
        // If an application already exists, app stays empty and the reset at the end of the suite
        // leaves that application alone.
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Not at exit: the application must go before the statics Qt tears down.
    static void TearDownTestSuite() { app.reset(); }

    // Runs the main thread's event loop until the condition holds or 5 s pass.
    template<typename F> static bool waitFor(F &&done)
    {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // processEvents returns at once when nothing is pending, so this pause keeps the loop
            // from spinning.
            QThread::msleep(1);
        }
        // The condition is asked once more, so one that comes true right at the deadline still
        // counts. It is evaluated repeatedly and should have no side effects.
        return done();
    }

    static std::unique_ptr<QCoreApplication> app;
};
std::unique_ptr<QCoreApplication> WindowMessagesTest::app;

struct Delivery
{
    UINT msg;
    WPARAM w;
    LPARAM l;
    QThread *thread;
};

TEST_F(WindowMessagesTest, RegisteredIdsAreStablePerNameWithoutCase)
{
    const UINT a = RegisterWindowMessage("MSG_NOTIFICATION_REQUEST");
    const UINT b = RegisterWindowMessage("MSG_NOTIFICATION_COMPLETED");
    // Registered ids lie between 0xC000 and 0xFFFF, clear of the small fixed numbers, such as
    // 1123, that are posted directly.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("msg_notification_request"), a);
    EXPECT_EQ(RegisterWindowMessage("Msg_Notification_Completed"), b);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(WindowMessagesTest, PostedMessageArrivesOnTheReceiversThreadInOrder)
{
    QThread worker;
    worker.start();
    auto receiver = std::make_unique<TMessageReceiver>();
    // Moved before anything is posted, so the events are handled by the worker's loop and not by
    // this thread's.
    receiver->moveToThread(&worker);

    // The slot appends on the worker thread while this thread polls the vector, so both sides take
    // the lock.
    std::mutex m;
    std::vector<Delivery> got;
    // A direct connection runs the lambda on whichever thread emits the signal, so the recorded
    // thread is the one that really handled the message.
    QObject::connect(
        receiver.get(), &TMessageReceiver::Received, receiver.get(),
        [&](quint32 msg, quintptr w, qintptr l) {
            std::lock_guard lock(m);
            got.push_back({msg, w, l, QThread::currentThread()});
        },
        Qt::DirectConnection);

    const UINT id = RegisterWindowMessage("MSG_NOTIFICATION_IDLE");
    // The negative value checks that the second parameter keeps its sign on the way; the first one
    // is unsigned.
    EXPECT_TRUE(PostMessage(receiver->Handle(), id, 42, -7));
    EXPECT_TRUE(PostMessage(receiver->Handle(), 1123, 0, 0));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return got.size() == 2;
    }));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(got[0].msg, id);
        EXPECT_EQ(got[0].w, 42u);
        EXPECT_EQ(got[0].l, -7);
        EXPECT_EQ(got[0].thread, &worker);
        EXPECT_EQ(got[1].msg, 1123u);
    }

    // Destroy on its own thread, then the handle is dead.
    const HWND handle = receiver->Handle();
    // deleteLater lets the worker's own loop destroy the object, so release gives up ownership
    // here and the worker must keep running until the handle is seen to be dead.
    QMetaObject::invokeMethod(receiver.release(), &QObject::deleteLater, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return receiverOf(handle) == nullptr; }));
    EXPECT_FALSE(PostMessage(handle, id, 0, 0));
    // A QThread must have finished before its object is destroyed, so the loop is told to quit and
    // then waited for.
    worker.quit();
    worker.wait();
}

// A plain QObject receiver handles the event itself, on the main thread here.
class PlainReceiver : public QObject
{
public:
    std::vector<UINT> seen;

protected:
    void customEvent(QEvent *e) override
    {
        // Other custom events can arrive here as well, so the type is checked before the cast.
        if (e->type() == TMessageEvent::EventType())
            seen.push_back(static_cast<TMessageEvent *>(e)->Msg);
    }
};

TEST_F(WindowMessagesTest, PlainObjectsAndUnknownHandles)
{
    EXPECT_FALSE(PostMessage(0, 1025, 0, 0));
    EXPECT_FALSE(PostMessage(0xDEAD, 1025, 0, 0));

    PlainReceiver plain;
    const HWND h = registerReceiver(&plain);
    EXPECT_NE(h, 0u);
    // Registering the same object again returns its existing handle.
    EXPECT_EQ(registerReceiver(&plain), h);
    EXPECT_EQ(receiverOf(h), &plain);
    EXPECT_TRUE(PostMessage(h, 1025, 0, 0));
    ASSERT_TRUE(waitFor([&] { return plain.seen.size() == 1; }));
    EXPECT_EQ(plain.seen[0], 1025u);

    // The object itself lives on; losing the registration is enough for posts to be refused.
    unregisterReceiver(h);
    EXPECT_FALSE(PostMessage(h, 1025, 0, 0));
    // A later registration gets a fresh handle; the old one stays dead.
    const HWND again = registerReceiver(&plain);
    // If the number were reused, a holder of the old handle would suddenly reach the new
    // registration.
    EXPECT_NE(again, h);
    EXPECT_FALSE(PostMessage(h, 1025, 0, 0));
}

TEST_F(WindowMessagesTest, PostingFromManyThreadsWhileTheReceiverDies)
{
    // Posters race the receiver's destruction: every post either lands before it or is refused,
    // never queued for a dead object.
    for (int round = 0; round < 20; ++round) {
        auto *receiver = new TMessageReceiver; // deleted below
        const HWND h = receiver->Handle();
        std::atomic<bool> stop {false};
        std::vector<std::unique_ptr<QThread>> posters;
        for (int t = 0; t < 4; ++t) {
            // The lambda refers to this round's h and stop, so the threads must be joined before
            // the round ends.
            posters.emplace_back(QThread::create([&] {
                while (!stop)
                    PostMessage(h, 1024, 0, 0);
            }));
            posters.back()->start();
        }
        // Gives the posters a moment to start, so that the deletion is likely to fall among their
        // posts.
        QThread::usleep(200);
        delete receiver;
        EXPECT_FALSE(PostMessage(h, 1024, 0, 0));
        // Set only after the deletion, so the posters go on hitting the dead handle for a while.
        stop = true;
        for (auto &p : posters)
            p->wait();
        // Pumps this thread's queue, where the receiver lived; an event still queued for the
        // destroyed object would be delivered now.
        QCoreApplication::processEvents();
    }
}

} // namespace
