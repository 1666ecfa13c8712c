#pragma once

// The main-thread step of POST /v1/preview in the desktop program: the stored report opened in
// its registered viewer, shown modally and freed. The route belongs to the report service; the
// desktop program registers its viewer factory and error display there (RegistrarPreview) and
// the service queues the step to the main thread.

#include <QString>

#include <memory>

namespace service {
class IPreviewViewer;
}

namespace desktop {

// The report's viewer, created and loaded on the calling (main) thread, not yet shown; null when
// the report could not be opened (CreateUID has then told the user why). Failures of loading
// raise to the caller.
std::unique_ptr<service::IPreviewViewer> AbrirViewerPreview(const QString &AUIDRELAT,
                                                            const QString &AConnectionName,
                                                            int AIdConexao);

// Registers AbrirViewerPreview and the application's error display with the report service.
void RegistrarPreview();

// The same step for a caller on another thread: runs on the main thread and waits until the user
// closes the preview. True when a viewer was shown.
bool ExibirPreviewModal(const QString &AUIDRELAT, const QString &AConnectionName, int AIdConexao);

} // namespace desktop
