#include "hosts/desktop/src/PreviewHost.h"

#include "core/Ostrivo/gui/UFBIBaseViewer.h"
#include "platform/dialogs/MainThread.h"

#include <memory>

namespace desktop {

bool ExibirPreviewModal(const QString &AUIDRELAT, const QString &AConnectionName, int AIdConexao)
{
    return platform::dialogs::CallOnMainThread<bool>([&] {
        std::unique_ptr<ostrivo::TFBIBaseViewer> viewer(
            ostrivo::TFBIBaseViewer::CreateUID(nullptr, AUIDRELAT, AConnectionName, AIdConexao));
        if (!viewer)
            return false;
        viewer->exec();
        return true;
    });
}

} // namespace desktop
