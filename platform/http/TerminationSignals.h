#pragma once

// SIGTERM and SIGINT as a request to stop serving. The signal handler only writes to a pipe; the
// pipe is never drained, so it stays readable for everyone who waits on it (poll) from then on.

namespace platform::http {

class Server;

class TerminationSignals
{
public:
    // Installs the handlers (once per process; later calls do nothing).
    static void Install();
    // Readable once a termination signal has arrived; -1 before Install.
    static int Fd();
    static bool Received();
    // Waits until fd is readable (true) or a termination signal has come (false).
    static bool WaitReadable(int fd);
};

// While it lives, a termination signal stops the server (Server::Stop, on a thread of its own:
// running requests answer within the server's stop grace). Installs the handlers.
class StopOnTermination
{
public:
    explicit StopOnTermination(Server &server);
    ~StopOnTermination();
    StopOnTermination(const StopOnTermination &) = delete;
    StopOnTermination &operator=(const StopOnTermination &) = delete;

private:
    struct Impl;
    Impl *d;
};

} // namespace platform::http
