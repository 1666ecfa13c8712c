/*
 * Turns environment variables into the source paths and cluster settings that tests use, and asks
 * the kernel for an unused TCP port.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

QString sourcePath(const QString &relative)
{
    // The variable, read on each call, overrides the path compiled in as the default.
    const QString root = qEnvironmentVariable("OSTRIVO_SOURCE_DIR", QStringLiteral(OSTRIVO_SOURCE_DIR_DEFAULT));
    return QDir(root).filePath(relative);
}

Cluster requireCluster()
{
    Cluster c;
    c.host = qEnvironmentVariable("PGHOST");
    c.port = qEnvironmentVariableIntValue("PGPORT");
    c.user = qEnvironmentVariable("OSTRIVO_BI_USER", QStringLiteral("bi"));
    c.password = qEnvironmentVariable("OSTRIVO_BI_PASSWORD");
    c.database = QStringLiteral("bi");
    // A PGPORT that is not a number also reads as 0. ADD_FAILURE marks the test failed without
    // leaving the function, so the caller still receives c.
    if (c.host.isEmpty() || c.port == 0)
        ADD_FAILURE() << "PGHOST/PGPORT are not set: start the cluster with scripts/pg start";
    return c;
}

int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    int port = 0;
    // sin_port is still 0 from the initialiser, so bind picks a free port, which getsockname then
    // reads back.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0)
        ::close(fd);
    // Stays 0 when socket or bind failed.
    return port;
}

}  // namespace testsupport
