// The demo client against the real desktop program: quenlor runs in a folder of its own with a
// config.ini for the test cluster and the account-service fake, on a free port; the demo's
// actions are driven from the test.

#include "core/oauth/FakeAccountService.h"
#include "demo/src/UFormularioPrincipal.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "framework/Utils/ConfigManager.h"

#include "support/QtApp.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using framework::TConfigManager;

namespace {

OSTRIVO_QT_TEST_APP();

} // namespace

TEST(PellandraAgainstQuenlor, TokenAndReportRequestThroughTheDesktopProgram)
{
    const auto cluster = testsupport::requireCluster();
    FakeAccountService accounts;
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("quenlor"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUENLOR_BINARY), binary));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRASSIK_LIBRARY),
                            dir.filePath(QFileInfo(QStringLiteral(BRASSIK_LIBRARY)).fileName())));
    TConfigManager::SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
    TConfigManager::EnsureConfigExists();
    TConfigManager::SetDbServer(cluster.host);
    TConfigManager::SetDbPort(cluster.port);
    TConfigManager::SetAuthUrl(accounts.BaseUrl());

    const int port = testsupport::freeTcpPort();
    QProcess quenlor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OSTRIVO_CIPHER_PASSPHRASE"), QStringLiteral("pellandra test"));
    env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKLM"), dir.filePath(QStringLiteral("hklm")));
    env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKCU"), dir.filePath(QStringLiteral("hkcu")));
    quenlor.setProcessEnvironment(env);
    quenlor.start(binary, {QString::number(port)});
    ASSERT_TRUE(quenlor.waitForStarted(10000));

    auto presenter = std::make_shared<framework::TKvScriptedPresenter>();
    framework::SetKvPresenter(presenter);
    {
        pellandra::TFormularioPrincipal form;
        form.IniciarVisualizador = false;
        const QString base = QStringLiteral("http://127.0.0.1:%1/v1/").arg(port);
        form.edtBaseUrl->setText(base);
        pellandra::TVisualizador waiter;
        ASSERT_TRUE(waiter.AguardarApi(base, 30000));

        form.edtEmail->setText(QStringLiteral("ana@example.com"));
        form.edtSenha->setText(QStringLiteral("Ana-Secreta-1"));
        form.btnTokenClick();
        EXPECT_FALSE(form.SessionToken().isEmpty())
            << form.memoRespostaSolicitacao->toPlainText().toStdString();

        form.AplicarCenario(pellandra::Cenarios()[1]);
        form.btnSolicitarRelatorioClick();
        // Whatever the report routes answer, the window shows the exchange.
        EXPECT_TRUE(
            form.memoRespostaSolicitacao->toPlainText().contains(QStringLiteral("Status Code: ")));
        EXPECT_TRUE(form.memoRespostaSolicitacao->toPlainText().contains(
            QStringLiteral("URL...") + base + QStringLiteral("reports")));
    }
    framework::SetKvPresenter(nullptr);
    quenlor.terminate();
    if (!quenlor.waitForFinished(10000))
        quenlor.kill();
}
