#pragma once

// Runs tests/fakes/account_service as a child process on a free loopback port and stops it when
// the object goes away (or when the test process dies).

#include <QString>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

class FakeAccountService
{
public:
    explicit FakeAccountService(std::vector<std::string> extraArgs = {}, bool https = false)
        : m_https(https)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> args = {FAKE_ACCOUNT_SERVICE_PATH, "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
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

        std::string line;
        pollfd pfd {out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
            char buf[64];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        m_port = std::atoi(line.c_str());
        if (m_port <= 0) {
            Stop();
            throw std::runtime_error("the fake account service did not start");
        }
    }

    ~FakeAccountService() { Stop(); }
    FakeAccountService(const FakeAccountService &) = delete;
    FakeAccountService &operator=(const FakeAccountService &) = delete;

    int Port() const { return m_port; }
    QString BaseUrl() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/")
            .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_https;
};
