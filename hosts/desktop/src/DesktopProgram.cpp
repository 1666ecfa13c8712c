#include "hosts/desktop/src/DesktopProgram.h"

#include "core/Ostrivo/expressions/UBIFuncoesSimples.h"
#include "core/Ostrivo/gui/records/UFBIFormConsulta.h"
#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"
#include "core/Ostrivo/gui/render/UFBIFastReportPreview.h"
#include "core/Ostrivo/gui/viewer/UFBIViewer.h"
#include "core/oauth/AuthDataModule.h"
#include "core/oauth/AuthGlobal.h"
#include "core/oauth/OAuthWeb.h"
#include "framework/Forms/KvGuiPresenter.h"
#include "framework/Gui/UShellOpen.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/HostForm/UMenu.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Services/CFGMOED.h"
#include "framework/Services/UKvConfiguracoes.h"
#include "framework/Session/ServiceContainer.h"
#include "hosts/desktop/src/PreviewHost.h"
#include "hosts/desktop/src/PreviewMainForm.h"
#include "hosts/desktop/src/UResourceDevExpress.h"
#include "platform/rtl/Allocator.h"
#include "service/Controllers/ReportsController.h"
#include "service/Server/Server.h"
#include "service/Services/JobInstancia.h"

#include <memory>

namespace desktop {

void ConfigurarServicoRelatorios()
{
    service::TReportsController::SetHostOptions(service::TReportsHostOptions {});
    RegistrarPreview();
}

void IniciarServico(int port)
{
    service::StartServer(port);
    // 0: result_url names the port the running server listens on.
    service::TReportsController::SetPortaEscuta(0);
    // Jobs a dead process left "processing" would never finish: end them with a clear text.
    try {
        service::MarcarJobsInterrompidos();
    } catch (const std::exception &error) {
        qWarning("Unfinished report jobs could not be checked: %s",
                 qUtf8Printable(framework::ExceptionMessage(error)));
    }
}

void RegistrarVisualizadores()
{
    // The viewer registry answers a report type with its window: the grid and pivot viewer, the
    // record list and the printed-report preview (the preview route opens printed reports).
    ostrivo::TFBIViewer::Registra();
    ostrivo::TFBIViewerCadastros::Registra();
    ostrivo::RegistraFastReportPreview();
}

void InstalaDialogos()
{
    framework::InstallGuiDialogs();
    ostrivo::InstallLookupForm();
}

int RunProgram(int argc, char **argv)
{
    platform::rtl::ConfigureAllocator();
    // The units' registrations.
    ostrivo::RegistraFuncoesSimplesPadrao();
    framework::RegistrarCfgMoedControl();
    framework::RegistrarConfiguracoes();
    framework::HostContext().VersaoPrograma = QStringLiteral("1.0.0.0");
    RegistrarVisualizadores();

    ConfigurarServicoRelatorios();

    framework::GlobalContainer().Build();

    framework::TKvApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlor"));
    // Before any window exists: texts of widgets created earlier would stay English.
    SetaResourceDevExpress();
    // A tray program: hiding the last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    InstalaDialogos();

    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    auto auth = std::make_unique<oauth::TAuthDataModule>();
    oauth::SetAuthDataModule(auth.get());
    auto main
        = std::make_unique<TFrmPrincipal>(arguments, TFrmPrincipal::TOptions {{}, &IniciarServico});
    // Google sign-in: the default browser, the loopback listener and the settings' client.
    auto google = std::make_unique<oauth::TOAuthWeb>(
        oauth::TGoogleSettings::FromEnvironment(),
        [](const QString &url) { framework::ShellOpen(QUrl(url)); });
    google->OnException = [](const std::exception &error) {
        framework::TKvApplication::HandleException(nullptr, error);
    };
    QWidget *mainWindow = main.get();
    google->OnForeground = [mainWindow] {
        mainWindow->raise();
        mainWindow->activateWindow();
    };
    auth->SetOAuthFlow(std::move(google));
    framework::TFormMenu formMenu(arguments);
    formMenu.SetMainWindow(main.get());
    // Starts minimised: the minimise handling puts it behind the tray icon.
    main->showMinimized();

    const int code = app.exec();
    main.reset();
    oauth::SetAuthDataModule(nullptr);
    return code;
}

} // namespace desktop
