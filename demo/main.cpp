/*
 * Creates the application object first, because widgets need it, then installs the dialogs, shows
 * the form maximized and runs the event loop.
 */
#include "demo/src/UFormularioPrincipal.h"
#include "framework/Forms/KvGuiPresenter.h"
#include "framework/HostForm/KvApplication.h"

int main(int argc, char **argv)
{
    framework::TKvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Demonstração API Ostrivo"));
    framework::InstallGuiDialogs();
    pellandra::TFormularioPrincipal form;
    form.showMaximized();
    return app.exec();
}
