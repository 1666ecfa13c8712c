/*
 * Connects the report service to the desktop's report viewers. The registered factory opens a
 * viewer by report id and wraps it in an adapter the service can centre and run, while errors go
 * to the registered display function. Callers on other threads use the modal variant, which does
 * the whole job on the main thread.
 */
#include "hosts/desktop/src/PreviewHost.h"

#include "core/Ostrivo/gui/UFBIBaseViewer.h"
#include "framework/Session/KvPresenter.h"
#include "platform/dialogs/MainThread.h"
#include "service/Controllers/ReportsController.h"

#include <QApplication>

namespace desktop {

namespace {

// Owns the viewer, so destroying the adapter also frees the window.
class TViewerPreview final : public service::IPreviewViewer
{
public:
    explicit TViewerPreview(std::unique_ptr<ostrivo::TFBIBaseViewer> viewer)
        : m_viewer(std::move(viewer))
    {
    }
    void CentralizaForm() override { m_viewer->CentralizaForm(); }
    void ShowModal() override { m_viewer->exec(); }

private:
    std::unique_ptr<ostrivo::TFBIBaseViewer> m_viewer;
};

void exibirErroPreview(const QString &message)
{
    // With no presenter installed, the message goes to the log instead of being lost.
    if (auto presenter = framework::KvPresenter())
        presenter->MessageBox(QApplication::applicationName(), message,
                              framework::TKvMsgIcon::Error, framework::TKvMsgButtons::Ok, false);
    else
        qWarning("%s", qUtf8Printable(message));
}

} // namespace

std::unique_ptr<service::IPreviewViewer> AbrirViewerPreview(const QString &AUIDRELAT,
                                                            const QString &AConnectionName,
                                                            int AIdConexao)
{
    std::unique_ptr<ostrivo::TFBIBaseViewer> viewer(
        ostrivo::TFBIBaseViewer::CreateUID(nullptr, AUIDRELAT, AConnectionName, AIdConexao));
    if (!viewer)
        return nullptr;
    return std::make_unique<TViewerPreview>(std::move(viewer));
}

void RegistrarPreview()
{
    service::TReportsController::RegisterPreviewViewerFactory(&AbrirViewerPreview,
                                                              &exibirErroPreview);
}

bool ExibirPreviewModal(const QString &AUIDRELAT, const QString &AConnectionName, int AIdConexao)
{
    // Capturing by reference works because the caller's arguments outlive this blocking call. The
    // viewer is created, run and destroyed inside the lambda, so the widget never leaves the main
    // thread.
    return platform::dialogs::CallOnMainThread<bool>([&] {
        auto viewer = AbrirViewerPreview(AUIDRELAT, AConnectionName, AIdConexao);
        if (!viewer)
            return false;
        viewer->ShowModal();
        return true;
    });
}

} // namespace desktop
