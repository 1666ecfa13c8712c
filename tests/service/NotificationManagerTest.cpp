/*
 * Checks how job notifications travel from any thread to a window registered as the process-wide
 * main handle. A receiver living on its own thread plays the window and records each message with
 * the thread it arrived on. The tests register its handle first, then notify, then wait for the
 * deliveries, because posting does not wait for the receiver. They cover ids, order, concurrent
 * senders, negative codes and the cases where no window is registered or the window is gone.
 */
#include "service/Utils/NotificationManager.h"

#include "platform/messages/WindowMessages.h"
#include "platform/rtl/RtlError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace platform::messages;
using service::TNotificationManager;

namespace {

// Holds the thread next to the message values, so a test can tell a message handled on the
// window's thread from one handled on the sender's.
struct Delivery
{
    UINT msg;
    WPARAM w;
    LPARAM l;
    QThread *thread;
};

// A window stand-in living on its own thread, recording every message posted to it.
class ReceiverOnThread
{
public:
    // The receiver is created on the test's thread and then moved, so its messages are handled by
    // the event loop of m_thread.
    ReceiverOnThread()
    {
        m_thread.start();
        m_receiver = std::make_unique<TMessageReceiver>();
        m_receiver->moveToThread(&m_thread);
        // With a direct connection the lambda runs on whatever thread emits the signal, so
        // currentThread() shows where delivery really happened. A queued connection would move the
        // call to the receiver's thread and hide a wrong one.
        QObject::connect(
            m_receiver.get(), &TMessageReceiver::Received, m_receiver.get(),
            [this](quint32 msg, quintptr w, qintptr l) {
                std::lock_guard lock(m_mutex);
                m_got.push_back({msg, w, l, QThread::currentThread()});
            },
            Qt::DirectConnection);
    }

    ~ReceiverOnThread()
    {
        // Its thread has stopped, so nothing else touches the receiver any more.
        m_thread.quit();
        // quit() merely asks the event loop to end; wait() blocks until the thread has finished,
        // which has to come before the receiver is destroyed.
        m_thread.wait();
        m_receiver.reset();
    }

    HWND handle() const { return m_receiver->Handle(); }
    QThread *thread() { return &m_thread; }

    // Waits up to 5 s for at least n deliveries and answers what arrived.
    std::vector<Delivery> waitFor(size_t n)
    {
        // Polls rather than blocks. On timeout it returns what it has, and more than n may have
        // arrived, so callers must check the size before indexing.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            {
                // The lock ends with this inner block, before the sleep; holding it while sleeping
                // would keep the receiver from recording anything.
                std::lock_guard lock(m_mutex);
                if (m_got.size() >= n)
                    break;
            }
            QThread::msleep(1);
        }
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, since deliveries may still be appended while the
        // caller reads.
        return m_got;
    }

private:
    QThread m_thread;
    std::unique_ptr<TMessageReceiver> m_receiver;
    // Guards m_got, which the window thread fills and the test thread reads.
    std::mutex m_mutex;
    std::vector<Delivery> m_got;
};

class NotificationManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv for its whole life, so they are
        // static instead of locals of this function.
        static int argc = 1;
        static char name[] = "service_notify_tests";
        static char *argv[] = {name, nullptr};
        // If an application already exists, app stays null and the reset at the end leaves that
        // other one untouched.
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    // The handle is process-wide; every test starts without a window.
    void SetUp() override { TNotificationManager::RegisterMainHandle(0); }
    // A window local to the test body is already destroyed at this point, so this drops a handle
    // that no longer leads anywhere.
    void TearDown() override { TNotificationManager::RegisterMainHandle(0); }

    static std::unique_ptr<QCoreApplication> app;
};
std::unique_ptr<QCoreApplication> NotificationManagerTest::app;

struct CodedNotification
{
    const char *name;
    std::function<void(int)> notify;
    std::function<UINT()> id;
};

// The notifications that take a code, so range checks can run over all of them. NotificarIdle
// takes none and is left out.
const std::vector<CodedNotification> &codedNotifications()
{
    static const std::vector<CodedNotification> all = {
        {"request", TNotificationManager::NotificarRequest, TNotificationManager::MsgRequest},
        {"cancelled", TNotificationManager::NotificarCancelled, TNotificationManager::MsgCancelled},
        {"completed", TNotificationManager::NotificarCompleted, TNotificationManager::MsgCompleted},
        {"failed", TNotificationManager::NotificarFailed, TNotificationManager::MsgFailed},
        {"previewing", TNotificationManager::NotificarPreviewing,
         TNotificationManager::MsgPreviewing},
    };
    return all;
}

TEST_F(NotificationManagerTest, IdsAreTheRegisteredIdsOfTheSixNamesInOrder)
{
    // The list order matters, because the loop compares each id with the one before it.
    const std::vector<std::pair<UINT, const char *>> ids = {
        {TNotificationManager::MsgIdle(), "MSG_NOTIFICATION_IDLE"},
        {TNotificationManager::MsgRequest(), "MSG_NOTIFICATION_REQUEST"},
        {TNotificationManager::MsgCancelled(), "MSG_NOTIFICATION_CANCELLED"},
        {TNotificationManager::MsgCompleted(), "MSG_NOTIFICATION_COMPLETED"},
        {TNotificationManager::MsgFailed(), "MSG_NOTIFICATION_FAILED"},
        {TNotificationManager::MsgPreviewing(), "MSG_NOTIFICATION_PREVIEWING"},
    };
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i].second);
        // 0xC000 is where Windows starts the range of registered messages; lower values belong to
        // system and private messages.
        EXPECT_GE(ids[i].first, 0xC000u);
        // Registering a known name again answers its existing id, so this ties the accessor to the
        // exact spelling of the name.
        EXPECT_EQ(ids[i].first, RegisterWindowMessage(QString::fromLatin1(ids[i].second)));
        // Registered once, at start, in this order: nothing else in this program registers
        // names first, so the ids follow one another.
        if (i > 0) {
            // Relative to the previous id, so the first one need not be 0xC000. If idle were
            // 0xC000, previewing would be 0xC005.
            EXPECT_EQ(ids[i].first, ids[i - 1].first + 1);
        }
    }
    // Asking again answers the same ids rather than registering anew.
    EXPECT_EQ(TNotificationManager::MsgIdle(), ids[0].first);
    EXPECT_EQ(TNotificationManager::MsgPreviewing(), ids[5].first);
}

TEST_F(NotificationManagerTest, EachNotificationArrivesOnTheWindowThreadWithItsCodeInOrder)
{
    ReceiverOnThread window;
    TNotificationManager::RegisterMainHandle(window.handle());
    EXPECT_EQ(TNotificationManager::MainHandle(), window.handle());

    // The road of a request: accepted, built, then idle; then a failure without a code and a
    // cancellation; the largest code must pass through unchanged.
    TNotificationManager::NotificarRequest(12);
    TNotificationManager::NotificarCompleted(12);
    TNotificationManager::NotificarIdle();
    TNotificationManager::NotificarPreviewing(7);
    TNotificationManager::NotificarFailed(0);
    // 2147483647 is the largest 32-bit int; it must reach the unsigned WPARAM with the same value.
    TNotificationManager::NotificarCancelled(2147483647);

    // Idle and the failure without a code both carry 0, so the message id alone tells them apart.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {TNotificationManager::MsgRequest(), 12},
        {TNotificationManager::MsgCompleted(), 12},
        {TNotificationManager::MsgIdle(), 0},
        {TNotificationManager::MsgPreviewing(), 7},
        {TNotificationManager::MsgFailed(), 0},
        {TNotificationManager::MsgCancelled(), 2147483647},
    };
    const auto got = window.waitFor(expected.size());
    // An ASSERT, because the loop below indexes got and must not run on a shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].msg, expected[i].first);
        EXPECT_EQ(got[i].w, expected[i].second);
        EXPECT_EQ(got[i].l, 0);
        EXPECT_EQ(got[i].thread, window.thread());
    }
}

// Order is promised per sending thread; messages of different threads may interleave freely.
TEST_F(NotificationManagerTest, NotificationsFromManyThreadsAllArriveInEachThreadsOrder)
{
    ReceiverOnThread window;
    TNotificationManager::RegisterMainHandle(window.handle());

    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::unique_ptr<QThread>> tasks;
    for (int t = 0; t < kThreads; ++t) {
        tasks.emplace_back(QThread::create([t] {
            // Each code carries its sender and position: thread 3, message 5 gives 3005. This
            // works while kEach is at most 1000; beyond that the codes of neighbouring threads
            // would overlap.
            for (int i = 0; i < kEach; ++i)
                TNotificationManager::NotificarRequest(t * 1000 + i);
        }));
        tasks.back()->start();
    }
    for (auto &task : tasks)
        task->wait();

    const auto got = window.waitFor(kThreads * kEach);
    ASSERT_EQ(got.size(), size_t(kThreads * kEach));
    // Holds the next position expected from each thread. Code 3005 must arrive when next[3] is 5,
    // so a lost, repeated or swapped message breaks the match.
    std::vector<int> next(kThreads, 0);
    for (const Delivery &d : got) {
        ASSERT_EQ(d.msg, TNotificationManager::MsgRequest());
        const int t = int(d.w) / 1000;
        // Checked before t is used as an index into next.
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(int(d.w) % 1000, next[t]++) << "thread " << t;
    }
}

// The window exists but is not registered. Negative codes pass quietly here, although they raise
// once a window is registered, so the handle is tested before the code.
TEST_F(NotificationManagerTest, WithoutAWindowNothingIsPostedAndNothingRaises)
{
    ReceiverOnThread window;
    ASSERT_EQ(TNotificationManager::MainHandle(), 0u);

    EXPECT_NO_THROW(TNotificationManager::NotificarIdle());
    for (const auto &n : codedNotifications()) {
        SCOPED_TRACE(n.name);
        EXPECT_NO_THROW(n.notify(5));
        EXPECT_NO_THROW(n.notify(-1));
        // This is the smallest int. It is written as a subtraction because the literal 2147483648
        // does not fit in an int.
        EXPECT_NO_THROW(n.notify(-2147483647 - 1));
    }

    // Registering the window afterwards must not deliver anything held back: only the
    // marker posted now arrives.
    TNotificationManager::RegisterMainHandle(window.handle());
    TNotificationManager::NotificarCompleted(99);
    // Returns as soon as one message is there, which could hide a second one; hence the pause and
    // the second reading of the list.
    window.waitFor(1);
    QThread::msleep(50); // room for anything queued by mistake to show up
    const auto all = window.waitFor(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].msg, TNotificationManager::MsgCompleted());
    EXPECT_EQ(all[0].w, 99u);
}

TEST_F(NotificationManagerTest, WithAWindowANegativeCodeRaisesARangeErrorAndPostsNothing)
{
    ReceiverOnThread window;
    TNotificationManager::RegisterMainHandle(window.handle());

    for (const auto &n : codedNotifications()) {
        SCOPED_TRACE(n.name);
        try {
            n.notify(-3);
            // Reached only when notify returned normally. An exception of another type is not
            // caught here and fails the test through gtest.
            ADD_FAILURE() << "no error raised";
        } catch (const platform::rtl::EVariantError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Range check error")))
                << e.message().toStdString();
        }
    }

    // Idle has no code to reject, so it serves as the marker: if it is the single message
    // received, the five refused calls posted nothing.
    TNotificationManager::NotificarIdle();
    window.waitFor(1);
    QThread::msleep(50);
    const auto all = window.waitFor(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].msg, TNotificationManager::MsgIdle());
}

TEST_F(NotificationManagerTest, AHandleWhoseWindowIsGoneIsIgnored)
{
    HWND stale = 0;
    {
        ReceiverOnThread window;
        // The handle is read while the window lives, and the end of this block destroys the
        // window.
        stale = window.handle();
    }
    ASSERT_EQ(receiverOf(stale), nullptr);

    // The handle is not 0, so this goes past the no-window case and depends on the lookup finding
    // no receiver.
    TNotificationManager::RegisterMainHandle(stale);
    EXPECT_NO_THROW(TNotificationManager::NotificarRequest(1));
    EXPECT_NO_THROW(TNotificationManager::NotificarIdle());
}

} // namespace
