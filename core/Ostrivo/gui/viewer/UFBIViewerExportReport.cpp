// The grid and pivot viewer's export and printing: the dialog's choice handed to the export
// logic (UBIViewerExport), the chunked PDF export wired to the window, and the print link with
// the viewer's page texts.

#include "core/Ostrivo/gui/viewer/UFBIViewer.h"

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"
#include "core/Ostrivo/gui/viewer/UBIViewerExport.h"
#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"
#include "core/Ostrivo/gui/viewer/UFBIViewerExportDlg.h"
#include "core/Ostrivo/render/UBIFuncoesFastReport.h"
#include "framework/Rotinas/URotinasPub.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/PivotGridView.h"
#include "platform/rtl/DateTimeUtils.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QUrl>

namespace ostrivo {

void TFBIViewer::ExportReport()
{
    if (!FLoGridView && !FLoPivot)
        return;
    if (FExpChunks)
        return; // a chunked export is still writing
    const QString descricao = FReport ? FReport->Configs()->Descricao() : windowTitle();
    TBIExportChoice choice;
    choice.FileName = GetExportFileName();
    if (choice.FileName.isEmpty())
        choice.FileName = descricao;
    if (!TFBIViewerExportDlg::Execute(choice, this))
        return;

    TBIViewerExport exportador;
    exportador.Titulo = descricao;
    QString abrir;
    try {
        if (FLoGridView) {
            // The files hold every row, not just the pages read so far.
            if ((choice.Formato == teEXCEL || choice.Formato == tePDF) && dsFetcher
                && ODSBiBase.Active() && dsFetcher->HaveMoreToFetch())
                dsFetcher->FetchAll();
            abrir = exportador.ExportGrid(*FLoGridView, choice, &FExpChunks);
            if (FExpChunks) {
                // While the chunks are written the grid neither paints nor takes input.
                ToolBar->setEnabled(false);
                FLoGridView->setUpdatesEnabled(false);
                FExpChunks->OnOpenFile = FOnOpenFile;
                auto fim = [this] {
                    ToolBar->setEnabled(true);
                    FLoGridView->setUpdatesEnabled(true);
                    FLoGridView->update();
                    FExpChunks.release()->deleteLater();
                };
                connect(FExpChunks.get(), &TBIGridPdfChunkExport::finished, this, fim);
                connect(FExpChunks.get(), &TBIGridPdfChunkExport::paused, this, fim);
                FExpChunks->OnPause = [this] {
                    // The layout and filters are kept for the restarted program.
                    GravaConfigUsuario(FBIRelatCFGUsuaAtivo ? FBIRelatCFGUsuaAtivo
                                                            : FBIRelatCFGUsuaPadrao.get(),
                                       true);
                    try {
                        ODSBiBase.Close();
                    } catch (const std::exception &) {
                    }
                    TBIGridPdfChunkExport::RestartProgram();
                };
            }
        } else {
            CarregaPrintSystem();
            abrir = exportador.ExportPivot(*FLoPivot, choice, FCompPrinterBi->CurrentLink());
        }
    } catch (const std::exception &e) {
        framework::MsgTessamo(QString::fromUtf8(e.what()), framework::tmErro, nullptr);
        return;
    }
    if (choice.AutoOpen && !abrir.isEmpty()) {
        if (FOnOpenFile)
            FOnOpenFile(abrir);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(abrir));
    }
}

void TFBIViewer::CarregaPrintSystem()
{
    if (!FCompPrinterBi)
        FCompPrinterBi = std::make_unique<TBIPrintSystem>();
    std::unique_ptr<TBIPrintReportLink> link;
    if (FLoGridView) {
        link = std::make_unique<TBIPrintReportLink>(
            [this] { return PrintTableOfGrid(*FLoGridView); });
    } else if (FLoPivot) {
        link = std::make_unique<TBIPrintReportLink>(
            [this] { return PrintTableOfPivot(*FLoPivot); });
    } else {
        FCompPrinterBi->SetCurrentLink(nullptr);
        return;
    }
    // The new link keeps the printing settings of the one it replaces.
    if (const TBIPrintReportLink *anterior = FCompPrinterBi->CurrentLink()) {
        link->SetReportTitleMode(anterior->ReportTitleMode());
        link->SetUseNativeStyles(anterior->UseNativeStyles());
        link->SetScaleFactor(anterior->ScaleFactor());
        link->SetScaleMode(anterior->ScaleMode());
    }
    if (FReport) {
        TBIReportConfig *c = FReport->Configs();
        link->Caption = c->Descricao();
        link->Creator = FReport->Autor();
        if (FReport->DataModicacao().isDateTime())
            link->CreationDate = platform::rtl::toQDateTime(FReport->DataModicacao().toDateTime());
        link->Description = c->Proposito()->Text();
    }
    // The filters shown are the printed report's title.
    link->ReportTitle = memoFiltros->toPlainText();
    link->OnFormataPagina = [this](int APageIndex, bool ALastPage, TBIPageTitles &AHeader,
                                   TBIPageTitles &AFooter) {
        CompPrinterFormataPagina(APageIndex, ALastPage, FDataAtual, FActiveUserName,
                                 FNomeEmpresa,
                                 FReport ? FReport->Configs()->Descricao() : windowTitle(),
                                 FVersaoAtual, AHeader, AFooter);
    };
    FCompPrinterBi->SetCurrentLink(std::move(link));
}

void TFBIViewer::LoadPrinterByIndex()
{
    if (!FCompPrinterBi)
        FCompPrinterBi = std::make_unique<TBIPrintSystem>();
    const int tipo = FReport ? int(FReport->Configs()->Tipo()) : 0;
    const int indice = ostrivo::LoadPrinterByIndex(tipo);
    if (indice >= 0)
        FCompPrinterBi->PrinterIndex = indice;
}

void TFBIViewer::btnPrintClick()
{
    LoadPrinterByIndex();
    CarregaPrintSystem();
    FCompPrinterBi->Preview(this);
}

} // namespace ostrivo
