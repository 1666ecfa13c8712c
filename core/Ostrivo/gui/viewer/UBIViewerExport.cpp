#include "core/Ostrivo/gui/viewer/UBIViewerExport.h"

#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"
#include "framework/Rotinas/URotinasPub.h"
#include "platform/grid/data/GridExport.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"
#include "platform/grid/view/PivotGridView.h"

#include <QTreeView>

namespace ostrivo {

namespace g = platform::grid;

namespace {

// Per format, in TTipoExport's order: the extension and the save dialog's filter.
const struct
{
    const char *extensao, *filtro;
} kFormatos[] = {{".xls", "Excel(*.xls)|*.xls"},   {".html", "Html(*.html)|*.html"},
                 {".txt", "Texto(*.txt)|*.txt"},   {".pdf", "PDF(*.pdf)|*.pdf"},
                 {".xlsx", "Excel(*.xlsx)|*.xlsx"}, {".csv", "CSV(*.CSV)|*.csv"}};

} // namespace

QString ExtensaoExport(TTipoExport ATipo)
{
    return QString::fromLatin1(kFormatos[ATipo].extensao);
}

QString FiltroExport(TTipoExport ATipo)
{
    return QString::fromLatin1(kFormatos[ATipo].filtro);
}

QString TBIViewerExport::MsgVolumeXls(int64_t ALinhas)
{
    return QStringLiteral("El volumen de datos es muy grande (%1 líneas). El sistema dividirá la "
                          "exportación en múltiples archivos para preservar los colores.")
        .arg(ALinhas);
}

QString TBIViewerExport::MsgVolumePivot(int64_t ALinhas)
{
    return QStringLiteral("El informe contiene %1 líneas y generaría miles de páginas. Para "
                          "volúmenes masivos de datos, por favor exporte a formato Excel o CSV.")
        .arg(ALinhas);
}

void TBIViewerExport::Mensagem(const QString &AText) const
{
    if (OnMessage)
        OnMessage(AText);
    else
        framework::MsgTessamo(AText, framework::tmAutoSelect, nullptr);
}

namespace {

int64_t countRows(const QTreeView &tree, const QAbstractItemModel &m, const QModelIndex &parent)
{
    int64_t n = 0;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        ++n;
        const QModelIndex i = m.index(r, 0, parent);
        if (m.hasChildren(i) && tree.isExpanded(i))
            n += countRows(tree, m, i);
    }
    return n;
}

} // namespace

int64_t TBIViewerExport::LinhasVisao(const g::BandedGridView &AGrid)
{
    if (!AGrid.gridModel()->result())
        return 0;
    return countRows(*AGrid.treeView(), *AGrid.gridModel(), {});
}

int64_t TBIViewerExport::LinhasPivot(const g::PivotGridView &APivot)
{
    return APivot.result() ? int64_t(APivot.result()->lines(g::PivotAxis::Rows).size()) : 0;
}

QString TBIViewerExport::ExportGrid(g::BandedGridView &AGrid, const TBIExportChoice &AChoice,
                                    std::unique_ptr<TBIGridPdfChunkExport> *AChunks)
{
    g::GridExportOptions options;
    options.expandAll = AChoice.Expandir;
    options.title = Titulo;
    options.separator = QLatin1Char(';');
    options.xlsRowsPerFile = kLinhasPorXls;
    QStringList files;
    switch (AChoice.Formato) {
    case teEXCEL: {
        if (AChoice.Expandir)
            AGrid.expandAll(true);
        options.rawValues = AChoice.NumeroSemFormato;
        options.nativeFormat = AChoice.FormatoNativo;
        const int64_t linhas = LinhasVisao(AGrid);
        if (linhas > kLinhasPorXls)
            Mensagem(MsgVolumeXls(linhas));
        files = AGrid.exportTo(AChoice.FileName, g::BandedGridView::ExportFormat::Xls, options);
        break;
    }
    case teXLSX:
        options.rawValues = AChoice.NumeroSemFormato;
        options.nativeFormat = AChoice.FormatoNativo;
        files = AGrid.exportTo(AChoice.FileName, g::BandedGridView::ExportFormat::Xlsx, options);
        break;
    case teHTML:
        files = AGrid.exportTo(AChoice.FileName, g::BandedGridView::ExportFormat::Html, options);
        break;
    case teTXT:
        files = AGrid.exportTo(AChoice.FileName, g::BandedGridView::ExportFormat::Text, options);
        break;
    case teCSV:
        files = AGrid.exportTo(AChoice.FileName, g::BandedGridView::ExportFormat::Csv, options);
        break;
    case tePDF: {
        auto chunks = std::make_unique<TBIGridPdfChunkExport>(&AGrid, AChoice.FileName,
                                                              AChoice.Expandir, AChoice.AutoOpen);
        // The chunks outlive this call: they take the message handler itself.
        chunks->OnMessage = OnMessage ? OnMessage : [](const QString &m) {
            framework::MsgTessamo(m, framework::tmAutoSelect, nullptr);
        };
        if (chunks->Start() && AChunks)
            *AChunks = std::move(chunks);
        return QString(); // the chunks open the first file themselves at the end
    }
    }
    return files.isEmpty() ? QString() : files.first();
}

QString TBIViewerExport::ExportPivot(g::PivotGridView &APivot, const TBIExportChoice &AChoice,
                                     const TBIPrintReportLink *ALink)
{
    const g::PivotResult *pivot = APivot.result();
    if (!pivot)
        throw g::EGridError(QStringLiteral("The pivot has no data to export"));
    // The pivot view formats with the default settings; the files follow it.
    const auto &fs = platform::rtl::FormatSettings::defaults();
    g::GridExportOptions options;
    options.title = Titulo;
    options.separator = QLatin1Char(';');
    switch (AChoice.Formato) {
    case teHTML:
        g::writeExportFile(AChoice.FileName, g::exportPivotHtml(*pivot, fs, options));
        break;
    case teTXT:
        g::writeExportFile(AChoice.FileName, g::exportPivotText(*pivot, fs, options));
        break;
    case teCSV:
        g::writeExportFile(AChoice.FileName, g::exportPivotCsv(*pivot, fs, options));
        break;
    case teEXCEL:
    case teXLSX:
        // The sheet holds the lines and their headers only: the field chips of the pivot's
        // areas are never written, so there is nothing to hide first.
        options.nativeFormat = AChoice.FormatoNativo;
        options.rawValues = AChoice.NumeroSemFormato;
        if (AChoice.Formato == teEXCEL)
            g::exportPivotXls(*pivot, fs, options, AChoice.FileName);
        else
            g::exportPivotXlsx(*pivot, fs, options, AChoice.FileName);
        break;
    case tePDF: {
        // Expanded first, so the limit counts the lines that would be printed.
        if (AChoice.Expandir)
            APivot.expandAll(true);
        const int64_t linhas = LinhasPivot(APivot);
        if (linhas > kLimitePivotPdf) {
            Mensagem(MsgVolumePivot(linhas));
            return QString();
        }
        if (ALink) {
            ALink->ExportToPDF(AChoice.FileName);
        } else {
            TBIPrintReportLink link([&APivot] { return PrintTableOfPivot(APivot); });
            link.Caption = Titulo;
            link.ExportToPDF(AChoice.FileName);
        }
        break;
    }
    }
    return AChoice.FileName;
}

} // namespace ostrivo
