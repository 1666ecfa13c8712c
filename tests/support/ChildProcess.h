#pragma once

// A program run as a child of the test: it dies with the test process, and its first line of
// standard output (a server's port, for instance) is read when it starts.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ChildProcess
{
public:
    // args[0] is the program's path. Waits up to startSeconds for the first line.
    explicit ChildProcess(std::vector<std::string> args, int startSeconds = 10)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            throw std::runtime_error("fork failed");
        }
        pollfd pfd {out[0], POLLIN, 0};
        while (m_firstLine.find('\n') == std::string::npos
               && poll(&pfd, 1, startSeconds * 1000) > 0) {
            char buf[128];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            m_firstLine.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        m_firstLine = m_firstLine.substr(0, m_firstLine.find('\n'));
    }

    ~ChildProcess() { Signal(SIGKILL); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    const std::string &FirstLine() const { return m_firstLine; }
    pid_t Pid() const { return m_pid; }

    // Sends the signal and waits for the end: the exit status (128 + the signal when one ended
    // it), or -1 when it did not end within the time (it is then still running).
    int Signal(int signal, std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        if (m_pid <= 0)
            return m_status;
        kill(m_pid, signal);
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_firstLine;
};

} // namespace testsupport
