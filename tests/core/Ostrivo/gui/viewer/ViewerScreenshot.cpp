// Writes docs/grid-viewer.png: the grid viewer opened through CreateUID on the demo report
// "Ventas por vendedor" of the private cluster (db/bi/940-demo-grid-report.sql), filtered by
// region, grouped by seller, with the footer and the calculated average price; and
// docs/grid-viewer-settings.png, its settings dialog.
//   source build/pg/env; xvfb-run -a -s "-screen 0 1280x800x24" build/bin/viewer_screenshot docs

#include "DemoGridReport.h"
#include "core/Ostrivo/UBIConfigUsuario.h"

#include "core/Ostrivo/gui/viewer/UFBIViewer.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "platform/grid/view/BandedGridView.h"
#include "framework/Rotinas/THostContext.h"
#include "support/ClusterDb.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>

using namespace ostrivo;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);
    RegisterReportClasses();
    testsupport::registerClusterDefinition();
    TFBIViewer::Registra();
    // A user of its own, so that no saved layout of the tests changes the picture.
    framework::HostContext().NCODIUSUA = 990001;
    testsupport::exec(QStringLiteral("DELETE FROM BICFGUS WHERE NCODIUSUA = 990001"));
    std::unique_ptr<TFBIBaseViewer> base(TFBIBaseViewer::CreateUID(
        nullptr, QString::fromLatin1(viewertest::kDemoGridUid), QStringLiteral("BI"), 0));
    auto *viewer = dynamic_cast<TFBIViewer *>(base.get());
    if (!viewer) {
        std::fprintf(stderr, "the demo grid report is not in the catalogue\n");
        return 1;
    }
    TBIFiltrosParserItem *region = viewer->FiltrosParser()->GetFiltro(QStringLiteral("Region"));
    region->SetValue(QStringLiteral("NORTE"));
    region->SetNewValue(QStringLiteral("NORTE"));
    // Filters in the inline panel, as office staff mostly see them.
    viewer->PerfConfig()->AbrirFiltroJanelaSeparada = false;
    viewer->resize(1180, 700);
    viewer->show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    platform::grid::BandedGridView *grid = viewer->GetTableView();
    grid->groupBy(grid->state().find(QStringLiteral("VENDEDOR")));
    grid->treeView()->expand(grid->treeView()->model()->index(0, 0));
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    viewer->grab().save(QDir(folder).filePath(QStringLiteral("grid-viewer.png")));

    // The settings dialog over it, taken as it opens.
    QTimer::singleShot(200, [folder] {
        if (QWidget *d = QApplication::activeModalWidget()) {
            d->grab().save(QDir(folder).filePath(QStringLiteral("grid-viewer-settings.png")));
            d->close();
        }
    });
    viewer->btnPerformanceConfig->click();
    // Leave no default layout of this user behind.
    viewer->FPreview = true;
    base.reset();
    testsupport::exec(QStringLiteral("DELETE FROM BICFGUS WHERE NCODIUSUA = 990001"));
    return 0;
}
