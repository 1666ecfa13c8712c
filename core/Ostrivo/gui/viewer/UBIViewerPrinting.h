#pragma once

// Printing of the grid and pivot viewer through the report engine: a print link lays the view
// out as prepared pages (the rows as shown, page header and footer texts, the report title per
// the title mode) that the preview window shows, a printer prints and the PDF writer writes. The
// chunked PDF export lays its chunks out with the same link.
//
// Page layout, top to bottom: the page header (three texts: left, centre, right; each may hold
// two lines), the report title (first page or every page, per ReportTitleMode), the column
// captions (repeated on every page), the rows (group rows span the page, indented per level;
// group footers and the footer row with the summaries in bold), the page footer.

#include "core/Ostrivo/UBIGridLayoutTargets.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QWidget;

namespace rpt {
struct PreparedReport;
}

namespace platform::grid {
class BandedGridView;
class PivotGridView;
} // namespace platform::grid

namespace ostrivo {

// The three texts of a page header or footer.
struct TBIPageTitles
{
    QString Left, Center, Right;
};

// What a link prints: the columns and the rows as shown.
struct TBIPrintTable
{
    enum RowKind { rkData, rkGroup, rkTotal };
    struct Row
    {
        RowKind Kind = rkData;
        int Level = 0;
        QStringList Cells; // a group row: its text alone
    };
    QStringList Titles;
    std::vector<double> Widths; // the shown widths, in pixels
    std::vector<bool> Numeric; // right-aligned columns
    std::vector<Row> Rows;
};

// The grid's rows as shown: the expanded groups' rows, group footers when `AFooters` and the
// grid shows them, the footer row when the grid shows it.
TBIPrintTable PrintTableOfGrid(const platform::grid::BandedGridView &AGrid, bool AFooters = true);
// The pivot's lines as shown, the row headers first, totals as total rows.
TBIPrintTable PrintTableOfPivot(const platform::grid::PivotGridView &APivot);

// A grid or pivot link of the printing system (IBIPrintReportLink gives the stored settings).
class TBIPrintReportLink : public IBIPrintReportLink
{
public:
    explicit TBIPrintReportLink(std::function<TBIPrintTable()> ASource)
        : FSource(std::move(ASource))
    {
    }

    TReportTitleMode ReportTitleMode() const override { return FTitleMode; }
    void SetReportTitleMode(TReportTitleMode value) override { FTitleMode = value; }
    bool IsGridOrPivotLink() const override { return true; }
    bool UseNativeStyles() const override { return FNativeStyles; }
    void SetUseNativeStyles(bool value) override { FNativeStyles = value; }
    int ScaleFactor() const override { return FScaleFactor; }
    void SetScaleFactor(int value) override { FScaleFactor = value; }
    TPrinterScaleMode ScaleMode() const override { return FScaleMode; }
    void SetScaleMode(TPrinterScaleMode value) override { FScaleMode = value; }

    // The document's properties (PDF information).
    QString Caption, Creator, Description;
    QDateTime CreationDate;
    // Printed under the page header per the title mode (the viewer's filter text).
    QString ReportTitle;
    bool Landscape = false;
    // Custom drawing of the page header and footer: called per page with its index.
    std::function<void(int APageIndex, bool ALastPage, TBIPageTitles &AHeader,
                       TBIPageTitles &AFooter)>
        OnFormataPagina;

    // Lays out the pages. smFit (or a table wider than the page at the scale factor) shrinks
    // the columns to the page's width; smAdjust scales texts and widths by the factor.
    std::shared_ptr<rpt::PreparedReport> Build() const;
    // Writes the pages to a PDF file; throws rpt::ExportError naming the file.
    void ExportToPDF(const QString &AFileName) const;

private:
    std::function<TBIPrintTable()> FSource;
    TReportTitleMode FTitleMode = tmOnFirstPage;
    bool FNativeStyles = true;
    int FScaleFactor = 100;
    TPrinterScaleMode FScaleMode = smAdjust;
};

// The page texts of the viewer's printouts: header "%s\r\n%s" (date, user), "%s\r\n%s"
// (company, report), "Pag %.4d\r\nBI Viewer"; on the last page the footer's third text is the
// program version and its other two are empty.
void CompPrinterFormataPagina(int APageIndex, bool ALastPage, const QString &ADataAtual,
                              const QString &AUserName, const QString &ANomeEmpresa,
                              const QString &ADescricao, const QString &AVersaoAtual,
                              TBIPageTitles &AHeader, TBIPageTitles &AFooter);

// The stored printer index ("PortaIndex" of the program's registry key), for report types
// below 4; -1 when there is none or the key cannot be opened.
int LoadPrinterByIndex(int ATipoRelatorio);

// The printing system of a viewer (CompPrinterBi): the current link, the printer chosen by
// index and the modal preview.
class TBIPrintSystem
{
public:
    TBIPrintSystem();
    ~TBIPrintSystem();

    TBIPrintReportLink *CurrentLink() const { return FLink.get(); }
    void SetCurrentLink(std::unique_ptr<TBIPrintReportLink> ALink) { FLink = std::move(ALink); }
    // -1: the system's default printer.
    int PrinterIndex = -1;

    // Prints the current link's pages; answers the sheets printed (0 without a link).
    int Print(QPrinter &APrinter) const;
    // The printer of PrinterIndex (the default when out of range), set up for the link's paper.
    void SetupPrinter(QPrinter &APrinter) const;
    // The modal preview window of the current link, with a "Print" button.
    void Preview(QWidget *AParent) const;

private:
    std::unique_ptr<TBIPrintReportLink> FLink;
};

} // namespace ostrivo
