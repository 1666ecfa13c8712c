// Draws the desktop program's windows with sample data and saves each as a PNG in the folder
// given as the argument: the tray window with jobs, the sign-in dialog, the error dialog, the
// wait window and a task dialog. Run under Xvfb so real windows and fonts are drawn.

#include "core/Ostrivo/gui/auth/AuthenticationForm.h"
#include "core/oauth/AuthDataModule.h"
#include "core/oauth/AuthGlobal.h"
#include "demo/src/UFormularioPrincipal.h"
#include "framework/Forms/UErros.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "hosts/desktop/FakeJobRepository.h"
#include "hosts/desktop/src/PreviewMainForm.h"
#include "hosts/desktop/src/UResourceDevExpress.h"
#include "platform/dialogs/TaskDialog.h"
#include "platform/dialogs/WaitWindow.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

namespace {

// Ids run from 58 down to 53, newest first, and the values are fixed, so each run draws the same
// rows without a database.
std::shared_ptr<desktoptest::FakeJobRepository> sampleJobs()
{
    auto repo = std::make_shared<desktoptest::FakeJobRepository>();
    const QString dir = QStringLiteral("/srv/ostrivo/exports");
    // The rows cover processing, completed, error and cancelled. Only completed jobs carry a file
    // name, and one of those is the literal "preview", which CaminhoDoArquivo turns into an empty
    // path. Processing and cancelled rows have no completion time.
    repo->jobs = {
        {58, "processing", dir, "", "", ""},
        {57, "completed", dir, "ventas_por_cliente_20261217.pdf", "", "17/12/2026 23:41:07"},
        {56, "completed", dir, "preview", "", "17/12/2026 23:38:52"},
        {55, "error", dir, "", "EParametroRelatorioInvalido: Missing required parameter: cliente.",
         "17/12/2026 23:30:15"},
        {54, "cancelled", dir, "", "", ""},
        {53, "completed", dir, "stock_por_deposito_20261217.csv", "", "17/12/2026 22:58:40"},
    };
    return repo;
}

// The widget must be alive and not null. A picture that cannot be written is reported on stderr
// and the run goes on to the next window, so the exit code stays 0.
void save(QWidget *w, const QString &path)
{
    w->show();
    w->raise();
    // qWait keeps the event loop running for 400 ms, so the show, layout and paint events are
    // handled before the grab. A plain sleep would hold them back.
    QTest::qWait(400);
    const QPixmap picture = w->grab();
    if (!picture.save(path))
        std::cerr << "cannot write " << path.toStdString() << '\n';
    else
        std::cout << path.toStdString() << '\n';
}

} // namespace

// Each window lives in its own block and is destroyed before the next is built, so no two of them
// are on screen together.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Done before any window is built, because texts such as "&Yes" are translated at the moment a
    // widget asks for them.
    desktop::SetaResourceDevExpress();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);
    // The registry data goes to a temporary folder, which is removed when main returns. Both
    // variables are set before the credentials are saved, so the user's own settings stay
    // untouched.
    QTemporaryDir hive;
    qputenv("OSTRIVO_REGISTRY_HKCU", hive.filePath(QStringLiteral("hkcu")).toUtf8());
    qputenv("OSTRIVO_CIPHER_PASSPHRASE", "screenshots");
    framework::SetKvPresenter(std::make_shared<framework::TKvScriptedPresenter>());

    oauth::TAuthDataModule auth(QStringLiteral("http://127.0.0.1:1/"));
    oauth::SetAuthDataModule(&auth);
    // The tray window loads the jobs of the remembered account, so an account has to be stored
    // before that window is shown.
    auth.SaveCredentialsToRegistry(
        {QStringLiteral("1"), QStringLiteral("ana@example.com"), QStringLiteral("secreta"), true});

    {
        desktop::TFrmPrincipal::TOptions options;
        options.Repositorio = sampleJobs();
        // The window calls this because a port is passed below. The empty body keeps a picture run
        // from opening a real server.
        options.StartServer = [](int) {
        };
        desktop::TFrmPrincipal tray({QStringLiteral("9001")}, options);
        tray.ExibirNotificacaoTrayIcon(QStringLiteral("Report 12 is ready"));
        tray.resize(900, 420);
        // Columns count from 0: section 2 is the file name and section 3 the completion time,
        // widened to fit the long sample values.
        tray.Grid()->horizontalHeader()->resizeSection(2, 260);
        tray.Grid()->horizontalHeader()->resizeSection(3, 150);
        save(&tray, out + QStringLiteral("/quenlor-tray-window.png"));
    }
    {
        ostrivo::TAuthenticationForm signIn;
        signIn.btnGoogle->setEnabled(true);
        save(&signIn, out + QStringLiteral("/sign-in-dialog.png"));
    }
    {
        framework::TFormErro error(nullptr, QStringLiteral("¡El campo debe ser informado!"),
                                   QStringLiteral("Erro"),
                                   QStringLiteral("ORA-01400: cannot insert NULL into "
                                                  "(\"KORVANE\".\"CFGUSUA\".\"CNOMEUSUA\")"),
                                   QStringLiteral("ORA-01400"), QString());
        save(&error, out + QStringLiteral("/error-dialog.png"));
    }
    {
        // This window is not a local object, so it is fetched through CurrentWaitWindow while
        // shown. It must be hidden before the next block, since other windows are disabled as long
        // as it is up.
        platform::dialogs::ShowWaitWindow(QStringLiteral("Updating report..."));
        save(platform::dialogs::CurrentWaitWindow(), out + QStringLiteral("/wait-window.png"));
        platform::dialogs::HideWaitWindow();
    }
    {
        platform::dialogs::TTaskDialogSpec spec;
        spec.Caption = QStringLiteral("Confirmación");
        spec.Title = QStringLiteral("Update available for: Ventas por cliente");
        spec.Text = QStringLiteral("Do you want to update the file?");
        spec.ExpandedText = QStringLiteral("File: 7\n\rModule: Ventas");
        spec.Buttons = {{QStringLiteral("Si"), true, 6}, {QStringLiteral("No"), false, 2}};
        // Built directly instead of through ExecTaskDialog, which would wait for an answer that
        // nobody gives here.
        platform::dialogs::TTaskDialog dialog(spec);
        save(&dialog, out + QStringLiteral("/task-dialog.png"));
    }
    {
        pellandra::TFormularioPrincipal demo;
        demo.IniciarVisualizador = false;
        // Index 3 is the fourth scenario, so the list needs at least four entries.
        demo.AplicarCenario(pellandra::Cenarios()[3]);
        // The exchange is typed in as text, so the picture shows a finished request without one
        // being sent.
        demo.memoRespostaSolicitacao->setPlainText(QStringLiteral(
            "Enviando solicitação...\nJSON: {\"report_id\":40,\"format\":\"pdf\",\"filters\":"
            "[{\"name\":\"periodo inicial\",\"value\":\"2024-01-01\"},{\"name\":\"periodo "
            "final\",\"value\":\"2025-08-31\"}]}\nURL...http://localhost:9001/v1/reports\n\n"
            "Status Code: 202\nResposta:\n{\"report_request_id\":\"9F2C4E7A1B\"}"));
        demo.resize(910, 651);
        save(&demo, out + QStringLiteral("/pellandra-window.png"));
    }
    // The global holds a plain pointer to the local module, so it is cleared before that module
    // goes out of scope.
    oauth::SetAuthDataModule(nullptr);
    return 0;
}
