#pragma once

// The main-thread step of POST /v1/preview in the desktop program: the stored report opened in
// its registered viewer, shown modally and freed. The report route's handler runs on an HTTP
// thread; it calls this and waits until the user closes the preview. The route itself belongs
// to the report service, which takes this function as its viewer step.

#include <QString>

namespace desktop {

// True when a viewer was shown (false when the report could not be opened: CreateUID has then
// told the user why). Failures of loading raise to the caller.
bool ExibirPreviewModal(const QString &AUIDRELAT, const QString &AConnectionName, int AIdConexao);

} // namespace desktop
