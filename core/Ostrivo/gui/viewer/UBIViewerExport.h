#pragma once

// What the grid and pivot viewer writes when it exports, apart from its dialogs: the viewer asks
// the user (TFBIViewerExportDlg) and hands the choice here with its views.
//
// Grid, what each file holds (the grid's export writers, platform/grid/data/GridExport.h):
//   - every format: the captions of the shown columns, then the shown rows in display order, all
//     groups expanded with "Expand groupings" or else as the grid shows them. A group row holds
//     its text ("Caption : value" and its summaries) in the first field; a group-footer row its
//     summaries under their columns (when the grid shows group footers); last the footer row
//     with the footer summaries when the grid shows the footer.
//   - Excel (XLS): typed cells: numbers and dates as numbers with the columns' formats; with
//     "Use numbers without formatting" numbers in the general format; without the native format
//     the data cells are the display texts. Above 65,000 shown rows (group rows included) the
//     rows go to <name>_01.xls, <name>_02.xls..., 65,000 rows each, each with the captions, the
//     footer in the last.
//   - XLSX: as XLS in one file; the dialog offers the native format for Excel only, so the data
//     cells are display texts, numbers typed in the general format with "Use numbers without
//     formatting".
//   - HTML, text: the display texts; CSV: the display texts separated by ";".
//   - PDF: the display texts laid out in chunks (TBIGridPdfChunkExport): no footers, no group
//     footers.
// Pivot: its lines as shown (totals included); HTML and text show a row value on the first line
// it heads, XLS, XLSX and CSV repeat it on every line (typed cells in XLS and XLSX); PDF prints
// the pivot through the print link, refused above 20,000 row lines.

#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform::grid {
class BandedGridView;
class PivotGridView;
} // namespace platform::grid

namespace ostrivo {

class TBIPrintReportLink;

enum TTipoExport { teEXCEL, teHTML, teTXT, tePDF, teXLSX, teCSV };

// The file extension (".xls") and the save dialog's filter ("Excel(*.xls)|*.xls").
QString ExtensaoExport(TTipoExport ATipo);
QString FiltroExport(TTipoExport ATipo);

// The export dialog's answer.
struct TBIExportChoice
{
    TTipoExport Formato = teEXCEL;
    bool Expandir = false;
    bool FormatoNativo = true;
    bool AutoOpen = false;
    bool NumeroSemFormato = false;
    QString FileName;
};

class TBIViewerExport
{
public:
    static constexpr int kLinhasPorXls = 65000;
    static constexpr int kLimitePivotPdf = 20000;

    // What the user is told; none: URotinasPub.MsgTessamo with the kind from the text.
    std::function<void(const QString &)> OnMessage;
    // The sheet name and the HTML page's title (the report's description).
    QString Titulo;

    // Writes the grid; answers the file to open when auto-open was asked (the first part of a
    // split XLS), empty for the chunked PDF, whose chunks are written by the returned export
    // (started: its first chunk is posted). Throws EGridError when a file cannot be written.
    QString ExportGrid(platform::grid::BandedGridView &AGrid, const TBIExportChoice &AChoice,
                       std::unique_ptr<TBIGridPdfChunkExport> *AChunks = nullptr);
    // Writes the pivot; answers the file written (empty when refused). The PDF is laid out by
    // the link (the viewer's, with its page texts), or by a plain link when none is given.
    QString ExportPivot(platform::grid::PivotGridView &APivot, const TBIExportChoice &AChoice,
                        const TBIPrintReportLink *ALink = nullptr);

    // The grid's shown rows: group rows, data rows and group-footer rows under expanded groups.
    static int64_t LinhasVisao(const platform::grid::BandedGridView &AGrid);
    // The pivot's row lines, totals included: what the PDF limit counts.
    static int64_t LinhasPivot(const platform::grid::PivotGridView &APivot);

    static QString MsgVolumeXls(int64_t ALinhas);
    static QString MsgVolumePivot(int64_t ALinhas);

private:
    void Mensagem(const QString &AText) const;
};

} // namespace ostrivo
