/*
 * The constructor starts the child with "0" as its first argument and blocks on the child's first
 * output line, which must be the port it listens on. Once an object exists, Port() and BaseUrl()
 * can therefore be used at once.
 */
#pragma once

// Runs tests/fakes/account_service as a child process on a free loopback port and stops it when
// the object goes away (or when the test process dies).

#include "support/ChildProcess.h"

#include <QString>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class FakeAccountService
{
public:
    // The https flag only selects the scheme in BaseUrl(); the child learns nothing of it, so its
    // own options go in extraArgs.
    explicit FakeAccountService(std::vector<std::string> extraArgs = {}, bool https = false)
        : m_https(https)
    {
        std::vector<std::string> args = {FAKE_ACCOUNT_SERVICE_PATH, "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        m_process = std::make_unique<testsupport::ChildProcess>(std::move(args));
        m_port = std::atoi(m_process->FirstLine().c_str());
        // atoi gives 0 for an empty or non-numeric line, so a failed start ends here. Stop() is
        // called by hand because a throwing constructor never reaches the destructor.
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
        if (m_process)
            m_process->Signal(SIGTERM);
    }

private:
    std::unique_ptr<testsupport::ChildProcess> m_process;
    int m_port = 0;
    bool m_https;
};
