// The demo client against the real desktop program: quenlor runs in a folder of its own with a
// config.ini for the test cluster and the account-service fake, on a free port; the demo's
// actions are driven from the test (no clicks): token, a request of the demo report, status until
// it is finished, download, and the file's text checked.

#include "core/oauth/FakeAccountService.h"
#include "demo/src/UFormularioPrincipal.h"
#include "framework/Gui/UShellOpen.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/sql/ConnectionDefinition.h"

#include "hosts/desktop/DemoReportCatalogue.h"
#include "support/QtApp.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>


namespace {

OSTRIVO_QT_TEST_APP();

// Given both to the demo catalogue and to quenlor's environment, so that the two sides work with
// the same passphrase.
const QString kPassphrase = QStringLiteral("pellandra test");
constexpr int kCode = 1900000201;
const QString kUid = QStringLiteral("9B3D5F7A1C2E4A6B8D0F1E3C5A7B9D01");

// The "-" argument makes pdftotext write to standard output. If the tool cannot be started the
// result is empty, and the caller's content checks fail.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The account service and the temporary folder are members, so they are ready before SetUp()
// writes the configuration. SetUp() then starts quenlor, and TearDown() ends it before the
// catalogue is dropped.
class PellandraAgainstQuenlor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cluster = testsupport::requireCluster();
        // Emptied first, so that definitions from an earlier test do not stay beside the
        // cluster's.
        platform::sql::DefinitionRegistry::instance().clear();
        testsupport::registerClusterDefinition();
        demo = desktoptest::CatalogueDemoReport(cluster, kPassphrase,
                                                QStringLiteral("pellandra against quenlor"),
                                                kCode, kUid);

        const QString binary = dir.filePath(QStringLiteral("quenlor"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUENLOR_BINARY), binary));
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(BRASSIK_LIBRARY),
            dir.filePath(QFileInfo(QStringLiteral(BRASSIK_LIBRARY)).fileName())));
        // Must come before the start below, so that quenlor finds its configuration in its working
        // directory.
        desktoptest::WriteServiceConfig(dir.path(), cluster, accounts.BaseUrl());

        // Chosen here and not by quenlor, because it goes on the command line and the test builds
        // its addresses from it.
        port = testsupport::freeTcpPort();
        // These variables reach only the child. It keeps the rest of the system environment, while
        // its registry folders lie in the temporary folder; the offscreen platform lets it run
        // without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OSTRIVO_CIPHER_PASSPHRASE"), kPassphrase);
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKLM"), dir.filePath(QStringLiteral("hklm")));
        env.insert(QStringLiteral("OSTRIVO_REGISTRY_HKCU"), dir.filePath(QStringLiteral("hkcu")));
        quenlor.setProcessEnvironment(env);
        quenlor.setWorkingDirectory(dir.path());
        quenlor.start(binary, {QString::number(port)});
        // This only shows that the process was launched; the test itself waits until the API
        // answers.
        ASSERT_TRUE(quenlor.waitForStarted(10000));

        // Downloads go below the demo's export root.
        qputenv("PELLANDRA_EXPORT_ROOT", dir.filePath(QStringLiteral("client")).toUtf8());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("client/exports/pdf"))));
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        // Records the path instead of opening a viewer, and returns true so that the caller takes
        // the file as opened.
        framework::SetShellOpener([this](const QUrl &url) {
            opened.push_back(url.toLocalFile());
            return true;
        });
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it is removed before the fixture goes away.
        framework::SetShellOpener({});
        framework::SetKvPresenter(nullptr);
        if (quenlor.state() != QProcess::NotRunning) {
            // A polite request first, then a kill after ten seconds. The second wait lets a killed
            // process finish, and returns at once if it has already ended.
            quenlor.terminate();
            if (!quenlor.waitForFinished(10000))
                quenlor.kill();
            quenlor.waitForFinished(10000);
        }
        // Dropped last, when quenlor should no longer be using the catalogue.
        demo.Drop();
    }

    // Joins the texts of the messages presented so far, for failure output and for the final
    // success check.
    QString shown() const
    {
        QStringList texts;
        for (const auto &message : presenter->shown())
            texts << message.text;
        return texts.join(u'\n');
    }

    testsupport::Cluster cluster;
    desktoptest::DemoCatalogue demo;
    FakeAccountService accounts;
    QTemporaryDir dir;
    QProcess quenlor;
    int port = 0;
    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    std::vector<QString> opened;
};

} // namespace

TEST_F(PellandraAgainstQuenlor, RequestsTheDemoReportFollowsItAndDownloadsThePdf)
{
    pellandra::TFormularioPrincipal form;
    form.IniciarVisualizador = false;
    const QString base = QStringLiteral("http://127.0.0.1:%1/v1/").arg(port);
    form.edtBaseUrl->setText(base);
    pellandra::TVisualizador waiter;
    // The process may be running before its API listens, so up to 30 seconds are allowed;
    // quenlor's error output explains a failure.
    ASSERT_TRUE(waiter.AguardarApi(base, 30000)) << quenlor.readAllStandardError().toStdString();

    form.edtEmail->setText(QStringLiteral("ana@example.com"));
    form.edtSenha->setText(QStringLiteral("Ana-Secreta-1"));
    form.btnTokenClick();
    // The steps that follow depend on this token, so the test stops here without one.
    ASSERT_FALSE(form.SessionToken().isEmpty())
        << form.memoRespostaSolicitacao->toPlainText().toStdString();

    // "Ventas por región" for 2025, as a user fills the form.
    form.LimparFormulario();
    form.edtReportId->setText(QString::number(kCode));
    form.cmbFormato->setCurrentText(QStringLiteral("pdf"));
    // One filter row: number, name and value. The table takes ownership of the items, and the pair
    // comes back in the PDF as "Ejercicio 2025".
    form.sgFiltros->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
    form.sgFiltros->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Ejercicio")));
    form.sgFiltros->setItem(0, 2, new QTableWidgetItem(QStringLiteral("2025")));
    form.btnSolicitarRelatorioClick();
    // The 32-character id ties the steps together: it appears in the status field, the download
    // address and the file name.
    ASSERT_EQ(form.UltimoRequestId().size(), 32)
        << form.memoRespostaSolicitacao->toPlainText().toStdString() << shown().toStdString();
    EXPECT_TRUE(form.memoRespostaSolicitacao->toPlainText().contains(
        QStringLiteral("URL...") + base + QStringLiteral("reports")));
    EXPECT_EQ(form.edtRequestId->text(), form.UltimoRequestId());

    QDeadlineTimer deadline(60000);
    // Asked once before the loop, whose condition reads the last answer from the memo.
    form.btnConsultarStatusClick();
    // Ends on a result address, on any answer without "processing", or after 60 seconds; the
    // assertion below then tells success from the other outcomes.
    while (form.UltimoResultUrl().isEmpty()
           && form.memoRespostaStatus->toPlainText().contains(QStringLiteral("processing"))
           && !deadline.hasExpired()) {
        QThread::msleep(100);
        form.btnConsultarStatusClick();
    }
    ASSERT_TRUE(form.memoRespostaStatus->toPlainText().contains(QStringLiteral("\"completed\"")))
        << form.memoRespostaStatus->toPlainText().toStdString();
    EXPECT_EQ(form.UltimoResultUrl(),
              QStringLiteral("http://localhost:%1/v1/reports/download/%2")
                  .arg(port)
                  .arg(form.UltimoRequestId()));

    form.btnBaixarRelatorioClick();
    const QString file = dir.filePath(QStringLiteral("client/exports/pdf/"))
        + form.UltimoRequestId() + QStringLiteral(".pdf");
    ASSERT_EQ(form.UltimoArquivo(), file) << shown().toStdString();
    // Exactly one entry, so the download was opened once and with the saved file's path.
    EXPECT_EQ(opened, std::vector<QString> {file});
    const QString text = pdfText(file);
    // Title, total, a data row and the filter text together show that the report was filled with
    // data, not merely created.
    EXPECT_TRUE(text.contains(QStringLiteral("Ventas por región"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total general")));
    EXPECT_TRUE(text.contains(QStringLiteral("NORTE")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ejercicio 2025")));
    EXPECT_TRUE(shown().contains(QString::fromUtf8("Relatório baixado e exibido com sucesso!")));
}
