// The console program as a user runs it: its own folder with config.ini beside it, the API on
// the configured port, one line on standard output once it listens.

#include "framework/Utils/ConfigManager.h"

#include "support/ProcessOutput.h"
#include "support/TestApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using framework::TConfigManager;

namespace {

OSTRIVO_TEST_APP(QCoreApplication, "havrel_tests");

// A TCP socket listening on 0.0.0.0 on a port the system picked.
class ListeningSocket
{
public:
    ListeningSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = 0;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::listen(m_fd, 1) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~ListeningSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// The program installed in a temporary folder: the binary and libbrassik.so copied (the
// program's folder is that of its real file, so a link would find the build's config.ini).
class HavrelInstall
{
public:
    HavrelInstall()
    {
        cluster = testsupport::requireCluster();
        binary = dir.filePath(QStringLiteral("havrel"));
        const QString library = QFileInfo(QStringLiteral(BRASSIK_LIBRARY)).fileName();
        copyOk = QFile::copy(QStringLiteral(HAVREL_BINARY), binary)
            && QFile::copy(QStringLiteral(BRASSIK_LIBRARY), dir.filePath(library));
    }

    // config.ini beside the program: the API port and the metadata database's address.
    void writeConfig(int apiPort, const QString &dbServer, int dbPort)
    {
        TConfigManager::SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
        TConfigManager::EnsureConfigExists();
        TConfigManager::SetApiPort(apiPort);
        TConfigManager::SetDbServer(dbServer);
        TConfigManager::SetDbPort(dbPort);
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program must pick the offscreen platform itself and need no display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("OSTRIVO_CIPHER_PASSPHRASE"), QStringLiteral("havrel test"));
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKLM"), dir.filePath(QStringLiteral("hklm")));
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKCU"), dir.filePath(QStringLiteral("hkcu")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        // The program's own lines go to standard output; Qt's notices go to standard error.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(binary, {});
    }

    // The matching line, or empty after the time limit or when the program ended.
    QString waitForLine(const QRegularExpression &pattern, int milliseconds = 30000)
    {
        return testsupport::waitForLine(process, pattern, output, milliseconds);
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
    ~HavrelInstall() { stop(); }

    QTemporaryDir dir;
    testsupport::Cluster cluster;
    QString binary;
    bool copyOk = false;
    QProcess process;
    QString output;
};

TEST(Havrel, ListensOnTheConfiguredPortWithoutThePreviewRoute)
{
    HavrelInstall install;
    ASSERT_TRUE(install.copyOk);
    const int port = testsupport::freeTcpPort();
    install.writeConfig(port, install.cluster.host, install.cluster.port);
    install.start();

    const QString line = install.waitForLine(QRegularExpression(QStringLiteral("^Server is")));
    ASSERT_EQ(line, QStringLiteral("Server is runing on port %1").arg(port))
        << install.output.toStdString();

    httplib::Client client("127.0.0.1", port);
    auto status = client.Get("/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    EXPECT_EQ(nlohmann::json::parse(status->body).at("status"), "ok");

    auto preview = client.Post("/v1/preview", "{}", "application/json");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->status, 404);

    // Enter ends only the wait after the start-up line: the server goes on serving.
    install.process.write("\n");
    install.process.waitForBytesWritten(5000);
    install.process.closeWriteChannel();
    EXPECT_FALSE(install.process.waitForFinished(500));
    auto again = client.Get("/status");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

TEST(Havrel, TerminationSignalStopsServingAndExitsZero)
{
    HavrelInstall install;
    ASSERT_TRUE(install.copyOk);
    const int port = testsupport::freeTcpPort();
    install.writeConfig(port, install.cluster.host, install.cluster.port);
    install.start();
    ASSERT_FALSE(install.waitForLine(QRegularExpression(QStringLiteral("^Server is"))).isEmpty())
        << install.output.toStdString();

    // A kept-alive client between requests does not hold the stop up; the program is still
    // in the wait for Enter when the signal comes.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/status"));
    install.process.terminate(); // SIGTERM
    ASSERT_TRUE(install.process.waitForFinished(10000));
    EXPECT_EQ(install.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(install.process.exitCode(), 0);

    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1, 0);
    EXPECT_FALSE(late.Get("/status"));
}

TEST(Havrel, PortInUseIsReportedAndTheProgramEndsAfterOneLine)
{
    HavrelInstall install;
    ASSERT_TRUE(install.copyOk);
    ListeningSocket occupied;
    ASSERT_NE(occupied.port(), 0);
    install.writeConfig(occupied.port(), install.cluster.host, install.cluster.port);
    install.start();

    const QString line = install.waitForLine(QRegularExpression(QStringLiteral(": ")));
    EXPECT_TRUE(line.startsWith(
        QStringLiteral("ListenError: Cannot listen on 0.0.0.0:%1").arg(occupied.port())))
        << install.output.toStdString();
    EXPECT_FALSE(install.output.contains(QStringLiteral("Server is runing")));

    // It waits for one line of input before it ends.
    EXPECT_FALSE(install.process.waitForFinished(500));
    install.process.write("\n");
    ASSERT_TRUE(install.process.waitForFinished(10000));
    EXPECT_EQ(install.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(install.process.exitCode(), 1);
}

TEST(Havrel, UnreachableMetadataDatabaseEndsStartUpWithClassAndMessage)
{
    HavrelInstall install;
    ASSERT_TRUE(install.copyOk);
    install.writeConfig(testsupport::freeTcpPort(), QStringLiteral("127.0.0.1"),
                        testsupport::freeTcpPort());
    install.start();

    // No input is awaited here: the program ends on its own.
    ASSERT_TRUE(install.process.waitForFinished(30000));
    install.output += QString::fromUtf8(install.process.readAll());
    EXPECT_EQ(install.process.exitCode(), 1);
    // One line, the class name first.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^EDatabaseError: [^\\n]+\\n$"))
                    .match(install.output)
                    .hasMatch())
        << install.output.toStdString();
    EXPECT_FALSE(install.output.contains(QStringLiteral("Server is runing")));
    if (!install.cluster.password.isEmpty()) {
        EXPECT_FALSE(install.output.contains(install.cluster.password));
    }
}

TEST(Havrel, PortOutsideTheTcpRangeIsRefused)
{
    HavrelInstall install;
    ASSERT_TRUE(install.copyOk);
    install.writeConfig(70000, install.cluster.host, install.cluster.port);
    install.start();

    ASSERT_TRUE(install.process.waitForFinished(30000));
    install.output += QString::fromUtf8(install.process.readAll());
    EXPECT_EQ(install.process.exitCode(), 1);
    EXPECT_TRUE(install.output.contains(QStringLiteral("ERangeError: The API port 70000")))
        << install.output.toStdString();
}

} // namespace
