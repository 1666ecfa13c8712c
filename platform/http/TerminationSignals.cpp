/*
 * Turns SIGTERM and SIGINT into a readable pipe, so ordinary threads can react to them outside the
 * signal handler. The handler sets a flag and writes one byte; WaitReadable polls the pipe beside
 * a caller's descriptor. StopOnTermination runs a watcher thread on that wait and stops the server
 * when a signal arrives. Its destructor ends the watcher through an eventfd, so the server must
 * outlive it.
 */
#include "platform/http/TerminationSignals.h"

#include "platform/http/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::http {

namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gReceived {false};

extern "C" void OnTerminationSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    gReceived = true;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void TerminationSignals::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Non-blocking, so a full pipe cannot hang the handler.
        if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action
        {
        };
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    });
}

int TerminationSignals::Fd()
{
    return gPipe[0];
}

bool TerminationSignals::Received()
{
    return gReceived;
}

bool TerminationSignals::WaitReadable(int fd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {Fd(), POLLIN, 0}};
    for (;;) {
        // SA_RESTART does not resume poll, hence the EINTR retry.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Checked first, so termination wins when both are ready. The byte is never drained here,
        // so later calls also return false at once.
        if (fds[1].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
}

namespace {
// Stop waits for running handlers; one stuck on an unanswering peer must not keep the process
// alive past the bound a supervisor was promised.
constexpr auto kStopMargin = std::chrono::seconds(5);

void StopWithin(Server &server)
{
    std::mutex mutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread stopper([&] {
        server.Stop();
        std::lock_guard lock(mutex);
        done = true;
        stopped.notify_all();
    });
    std::unique_lock lock(mutex);
    // With the default stopGrace of 10 s this waits up to 15 s.
    if (!stopped.wait_for(lock, server.Options().stopGrace + kStopMargin, [&] { return done; })) {
        std::fputs("Stopped with requests still running\n", stdout);
        std::fflush(stdout);
        // Skips destructors and exit handlers, as the stopper thread is still using this frame and
        // the server.
        std::_Exit(0);
    }
    lock.unlock();
    stopper.join();
}
} // namespace

struct StopOnTermination::Impl
{
    int cancel = -1; // eventfd: the watcher ends without stopping anything
    std::thread watcher;
};

StopOnTermination::StopOnTermination(Server &server) : d(new Impl)
{
    TerminationSignals::Install();
    d->cancel = ::eventfd(0, EFD_CLOEXEC);
    d->watcher = std::thread([&server, cancel = d->cancel] {
        if (!TerminationSignals::WaitReadable(cancel))
            StopWithin(server);
    });
}

StopOnTermination::~StopOnTermination()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(d->cancel, &one, sizeof one);
    // If a stop has begun, this blocks until StopWithin returns.
    d->watcher.join();
    ::close(d->cancel);
    delete d;
}

} // namespace platform::http
