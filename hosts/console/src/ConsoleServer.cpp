#include "hosts/console/src/ConsoleServer.h"

#include "core/Ostrivo/expressions/UBIFuncoesSimples.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/HostForm/UMenu.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Services/CFGMOED.h"
#include "framework/Services/UKvConfiguracoes.h"
#include "framework/Session/ServiceContainer.h"
#include "framework/Utils/ConfigManager.h"
#include "platform/http/Server.h"
#include "platform/http/TerminationSignals.h"
#include "platform/rtl/Allocator.h"
#include "service/Controllers/ReportsController.h"
#include "service/Server/Server.h"
#include "service/Services/JobInstancia.h"

#include <QRegularExpression>

#include <unistd.h>

#include <cerrno>

#include <iostream>
#include <stdexcept>
#include <string>

namespace console {

namespace {

std::mutex gOutputMutex;

class ERangeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One line: database messages carry line breaks of their own.
QString DescribeException(const std::exception &error)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString message = framework::ExceptionMessage(error).trimmed();
    message.replace(lineBreaks, QStringLiteral(" "));
    return framework::ExceptionClassName(error) + QStringLiteral(": ") + message;
}

// Waits for one line of input; end of input counts as the line, and so does a termination
// signal once the handlers are installed (the server is stopping then).
void ReadLine()
{
    while (platform::http::TerminationSignals::WaitReadable(STDIN_FILENO)) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return;
    }
}

int ConfiguredPort()
{
    const int port = framework::TConfigManager::GetApiPort();
    // Taking the low 16 bits of a larger number would listen on a port nobody configured.
    if (port < 0 || port > 65535)
        throw ERangeError("The API port " + std::to_string(port) + " in "
                          + framework::TConfigManager::GetConfigFilePath().toStdString()
                          + " is outside 0 to 65535");
    return port;
}

} // namespace

int TConsolePresenter::MessageBox(const QString &caption, const QString &text,
                                  framework::TKvMsgIcon, framework::TKvMsgButtons buttons, bool)
{
    WriteLine(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
    return buttons == framework::TKvMsgButtons::YesNo ? framework::mrNo : framework::mrOk;
}

void TConsolePresenter::OpenLookupReport(const QString &,
                                         const std::vector<std::pair<QString, QString>> &)
{
    // No window to open a report in.
}

void WriteLine(const QString &line)
{
    std::lock_guard lock(gOutputMutex);
    std::cout << line.toStdString() << std::endl;
}

bool StartServer()
{
    const int port = ConfiguredPort();
    service::ServeOptions options;
    options.includePreview = false;
    // SIGTERM (a supervisor) and Ctrl+C: stop accepting, let running requests answer, exit 0.
    options.stopOnTermination = true;
    options.onListening = [](int listening) {
        service::TReportsController::SetPortaEscuta(listening);
        // Jobs a dead process left "processing" would never finish: end them with a clear text.
        try {
            service::MarcarJobsInterrompidos();
        } catch (const std::exception &error) {
            qWarning("Unfinished report jobs could not be checked: %s",
                     qUtf8Printable(DescribeException(error)));
        }
        WriteLine(QString::asprintf("Server is runing on port %d", listening));
        // Enter ends only this wait; the server goes on serving.
        ReadLine();
    };
    try {
        service::RunServer(port, options);
    } catch (const platform::http::ListenError &error) {
        WriteLine(DescribeException(error));
        ReadLine();
        return false;
    }
    return true;
}

int RunProgram(int argc, char **argv)
{
    platform::rtl::ConfigureAllocator();
    // The units' registrations of a console build.
    ostrivo::RegistraFuncoesSimplesPadrao();
    framework::RegistrarCfgMoedControl();
    framework::RegistrarConfiguracoes();
    framework::HostContext().VersaoPrograma = QStringLiteral("0.0.0.0");
    framework::SetKvPresenter(std::make_shared<TConsolePresenter>());
    service::TReportsHostOptions reportOptions;
    reportOptions.ValidarFormatoRelatorio = true;
    reportOptions.EscreverLinha = [](const QString &line) { WriteLine(line); };
    service::TReportsController::SetHostOptions(reportOptions);

    framework::GlobalContainer().Build();

    // The host-context form is a widget, so the program needs an application object; it never
    // shows a window and needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    framework::TKvApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    framework::TFormMenu::TCreateOptions formOptions;
    formOptions.LoadTheme = false; // no main window exists yet
    framework::TFormMenu formMenu(arguments, formOptions);

    try {
        return StartServer() ? 0 : 1;
    } catch (const std::exception &error) {
        WriteLine(DescribeException(error));
    } catch (...) {
        WriteLine(QStringLiteral("Exception: Exception of unknown type"));
    }
    return 1;
}

} // namespace console
