// Writes docs/grid-viewer.png: the grid viewer opened through CreateUID on the demo report
// "Ventas por vendedor" of the private cluster (db/bi/940-demo-grid-report.sql), filtered by
// region, grouped by seller, with the footer and the calculated average price; and
// docs/grid-viewer-settings.png, its settings dialog; and docs/record-viewer.png, the demo record
// list "Registro de ventas" (report type 3, db/bi/950-demo-record-report.sql) in the record viewer,
// searched for the region NORTE.
//   source build/pg/env; xvfb-run -a -s "-screen 0 1280x800x24" build/bin/viewer_screenshot docs

#include "DemoGridReport.h"
#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/gui/UBIContainerControl.h"

#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"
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

namespace {

// A demo report of the cluster in its registered viewer; null (with a message) when missing.
template<class Viewer>
std::unique_ptr<Viewer> openDemo(const char *uid, const char *what)
{
    std::unique_ptr<TFBIBaseViewer> base(TFBIBaseViewer::CreateUID(
        nullptr, QString::fromLatin1(uid), QStringLiteral("BI"), 0));
    auto *viewer = dynamic_cast<Viewer *>(base.get());
    if (!viewer) {
        std::fprintf(stderr, "the demo %s is not in the catalogue\n", what);
        return nullptr;
    }
    base.release();
    return std::unique_ptr<Viewer>(viewer);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);
    RegisterReportClasses();
    testsupport::registerClusterDefinition();
    TFBIViewer::Registra();
    TFBIViewerCadastros::Registra();
    // A user of its own, so that no saved layout of the tests changes the picture.
    framework::HostContext().NCODIUSUA = 990001;
    testsupport::exec(QStringLiteral("DELETE FROM BICFGUS WHERE NCODIUSUA = 990001"));
    std::unique_ptr<TFBIViewer> base = openDemo<TFBIViewer>(viewertest::kDemoGridUid, "grid report");
    if (!base)
        return 1;
    TFBIViewer *viewer = base.get();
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

    std::unique_ptr<TFBIViewerCadastros> list
        = openDemo<TFBIViewerCadastros>(viewertest::kDemoRecordUid, "record list");
    if (!list)
        return 1;
    list->PerfConfig()->AbrirFiltroJanelaSeparada = false;
    list->AbrirFiltros(false);
    list->resize(1180, 620);
    list->show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    list->Container()->setValue(QStringLiteral("Region"), QStringLiteral("NORTE"));
    list->Pesquisar();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    list->grab().save(QDir(folder).filePath(QStringLiteral("record-viewer.png")));
    list->FPreview = true;
    list.reset();
    testsupport::exec(QStringLiteral("DELETE FROM BICFGUS WHERE NCODIUSUA = 990001"));
    return 0;
}
