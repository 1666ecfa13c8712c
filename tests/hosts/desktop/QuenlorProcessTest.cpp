// The desktop program as a user starts it: its own folder with config.ini beside it and the
// port on the command line; the API answers while the tray window runs.

#include "framework/Utils/ConfigManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using framework::TConfigManager;

namespace {

class QuenlorInstall
{
public:
    QuenlorInstall()
    {
        // The cluster comes first because its host and port go into config.ini below.
        cluster = testsupport::requireCluster();
        binary = dir.filePath(QStringLiteral("quenlor"));
        const QString library = QFileInfo(QStringLiteral(BRASSIK_LIBRARY)).fileName();
        // A failed copy is only remembered here, because gtest's ASSERT macros cannot be used in a
        // constructor; each test asserts copyOk before it starts the program.
        copyOk = QFile::copy(QStringLiteral(QUENLOR_BINARY), binary)
            && QFile::copy(QStringLiteral(BRASSIK_LIBRARY), dir.filePath(library));
        // The path must be set before the calls below, so that they create and fill the config.ini
        // in the temporary folder. The setting belongs to the test process and still holds when a
        // test later asks TConfigManager for a value.
        TConfigManager::SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
        TConfigManager::EnsureConfigExists();
        TConfigManager::SetDbServer(cluster.host);
        TConfigManager::SetDbPort(cluster.port);
    }
    ~QuenlorInstall()
    {
        // A polite terminate gets ten seconds before kill. The last wait collects the process in
        // either case, so it has ended before the members are destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }

    void start(const QStringList &arguments)
    {
        // Starts from the test's own environment and replaces four values: no display is needed,
        // and both registry folders lie inside the temporary folder. It must be set before
        // process.start to reach the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OSTRIVO_CIPHER_PASSPHRASE"), QStringLiteral("quenlor test"));
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKLM"), dir.filePath(QStringLiteral("hklm")));
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKCU"), dir.filePath(QStringLiteral("hkcu")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(binary, arguments);
        // The polling loop in the first test runs only in state Running, so the start has to be
        // complete when this returns.
        process.waitForStarted(10000);
    }

    // Declared before process and therefore destroyed after it: the folder is removed once the
    // process object is gone.
    QTemporaryDir dir;
    testsupport::Cluster cluster;
    QString binary;
    bool copyOk = false;
    QProcess process;
};

} // namespace

TEST(Quenlor, ServesTheApiOnThePortOfItsArgumentAndKeepsRunning)
{
    QuenlorInstall install;
    ASSERT_TRUE(install.copyOk);
    const int port = testsupport::freeTcpPort();
    install.start({QString::number(port)});

    httplib::Client client("127.0.0.1", port);
    QDeadlineTimer deadline(30000);
    auto status = client.Get("/status");
    // Ends on the first answer, after 30 seconds, or as soon as the program has exited, so a crash
    // at start-up fails at once and shows its error output.
    while (!status && !deadline.hasExpired() && install.process.state() == QProcess::Running) {
        QThread::msleep(100);
        status = client.Get("/status");
    }
    ASSERT_TRUE(status) << install.process.readAllStandardError().toStdString();
    EXPECT_EQ(status->status, 200);
    EXPECT_EQ(nlohmann::json::parse(status->body).at("status"), "ok");
    // The tray program does not end on its own.
    EXPECT_FALSE(install.process.waitForFinished(500));
}

TEST(Quenlor, WithoutAPortArgumentItRunsWithoutTheApi)
{
    QuenlorInstall install;
    ASSERT_TRUE(install.copyOk);
    install.start({});
    // The message waits for the user; the program keeps running and listens nowhere, in
    // particular not on the port of config.ini.
    EXPECT_FALSE(install.process.waitForFinished(1500));
    httplib::Client client("127.0.0.1", TConfigManager::GetApiPort());
    // In seconds; bounds the attempt where a connection is neither accepted nor refused.
    client.set_connection_timeout(1);
    EXPECT_FALSE(client.Get("/status"));
}
