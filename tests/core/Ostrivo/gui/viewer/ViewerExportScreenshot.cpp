// Writes docs/grid-viewer-export-dialog.png (the viewer's export dialog with CSV chosen) and
// docs/grid-viewer-printout.png (the first page of a grouped grid's printout with its page
// texts), from rows made here (no database):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/viewer_export_screenshot docs

#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"
#include "core/Ostrivo/gui/viewer/UFBIViewerExportDlg.h"
#include "core/Ostrivo/gui/viewer/ViewerExportDemo.h"
#include "platform/report/PainterRenderer.h"
#include "platform/report/PreparedReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace ostrivo;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);

    TFBIViewerExportDlg dlg;
    dlg.show();
    dlg.grupoFormato->button(teCSV)->click();
    dlg.ckExpandir->setChecked(true);
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    dlg.grab().save(QDir(folder).filePath(QStringLiteral("grid-viewer-export-dialog.png")));

    viewertest::Vendas vendas(90, true);
    vendas.view.expandAll(true);
    TBIPrintReportLink link([&] { return PrintTableOfGrid(vendas.view); });
    link.Caption = QStringLiteral("Ventas por región");
    link.ReportTitle = QStringLiteral("Región: Norte, Sur\nFecha: 01/03/2024 a 28/03/2024");
    link.OnFormataPagina = [](int APage, bool ALast, TBIPageTitles &AHeader,
                              TBIPageTitles &AFooter) {
        CompPrinterFormataPagina(APage, ALast, QStringLiteral("18/12/2026 10:30:00"),
                                 QStringLiteral("ANA"), QStringLiteral("Korvane Demo"),
                                 QStringLiteral("Ventas por región"), QStringLiteral("5.1.2"),
                                 AHeader, AFooter);
    };
    const auto report = link.Build();
    QImage page(794, 1123, QImage::Format_RGB32); // A4 at 96 dpi
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    rpt::PainterRenderer(*report).renderPage(p, 0, QRectF(page.rect()));
    p.end();
    page.save(QDir(folder).filePath(QStringLiteral("grid-viewer-printout.png")));
    return 0;
}
