#pragma once

// The viewer of report type 0: the report's main query run through the report-query entry point
// with the filter values of the parser, its rows in the banded grid or the pivot grid (the
// report's layout), calculated fields and their summaries, paged fetching with the wait window,
// refresh, and the user's layouts kept in BICFGUS (a default per user and report, saved when the
// viewer closes, and named ones).
//
// Filter values: inline, the filter panel (TContainerControl) fills the parser from its editors
// in the two layout controls (LayoutLeftColumn, LayoutRightControl); in a separate window, the
// filter window edits them and memoFiltros lists what was confirmed.

#include "core/Ostrivo/gui/UFBIBaseViewer.h"
#include "core/Ostrivo/gui/viewer/UKvDatasetFetcher.h"

#ifndef Q_MOC_RUN
#include "platform/grid/data/GridState.h"
#include "platform/grid/data/Pivot.h"
#endif

#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace platform::grid {
class BandedGridView;
class PivotGridView;
struct GroupingResult;
} // namespace platform::grid

namespace ostrivo {

namespace gui {
class TContainerControl;
}

class TBIConfigUsuario;
class TBIGridColumnPosition;
class TBIExpressionSERVICE;
class TBIFiltrosParser;
class TBIPerformanceConfig;
class TBIRelatCFGUsua;
class TBIRelatCFGUsuaList;
class TBIVariaveisParser;
class TBICampoQuery;
class TBIGridPdfChunkExport;
class TBIPrintSystem;
struct TUsuarioBI;

class TFBIViewer : public TFBIBaseViewer, public IFBIViewer
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIViewer")
public:
    TFBIViewer(QWidget *AOwner, const QString &AConnectionName, int AIdConexao);
    ~TFBIViewer() override;

    // Registers this viewer for report type 0 (the first registration of a type wins).
    static void Registra();

    void CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport, const QString &AConnectionName,
                          int AIdConexao) override;
    void CentralizaForm() override;

    // IFBIViewer
    void DoAction(TFBIViewerAction AAction) override;
    QWidget *GetWinControl() override { return this; }
    void SetFilterBoxHeight(int AHeight) override;

    virtual void CarregaCamposCalculados();
    virtual void SetLayoutConfigs(TBIRelatCFGUsua *ACFG);
    virtual void AplicaConfiguracoes(TBIRelatCFGUsua *ACFG, bool ALayoutOnly);
    virtual void ApplyMemoFilters(TBIFiltrosParser &AParser);
    virtual void ApplyQueryFilters(TBIFiltrosParser &AParser);
    virtual void ApplyCancelMemoFilters(bool ACanceled);
    virtual void DoFiltrar(bool AAbreFiltros, bool APesquisar);
    virtual void GravaLayoutIntoConfig(TBIConfigUsuario &AConfig);
    virtual void ResetConfigUsuario();
    virtual void CarregaConfigUsuario();
    virtual void GravaConfigUsuario(TBIRelatCFGUsua *ACFG, bool AFull);
    virtual void CarregaLayout();
    virtual void ExpandirColunas(bool AExpand);
    virtual void SelecionarColunas();
    virtual void SetaGridFooterVisible(bool AValue);
    virtual void DoOnAfterFetch(TKvDatasetFetcher &AFetcher);
    virtual void HabilitaFetchButtons(bool AFetching, bool AAfterFetch);
    virtual void RefreshQuery();
    virtual void SetGridFocus();
    // Rebuilds the "Layout" sub-menu of the grid's pop-up menu (each time it opens).
    virtual void CarregaPopup();

    // A new configuration row for this report and user (not stored): the default is named
    // "personalizado"; a named one takes ANome and APublica.
    std::unique_ptr<TBIRelatCFGUsua> CriaNovoCFGUsua(bool APadrao, bool AGranTotal,
                                                     const QString &ANome = {},
                                                     bool APublica = false);
    // "Guardar Como": a new named configuration of the current layout, stored and listed.
    TBIRelatCFGUsua *SalvarComo(const QString &ANome, bool APublica);
    // Applies a listed configuration (or the default) layout-only.
    void RestauraConfig(TBIRelatCFGUsua *ACFG);
    // The settings dialog; then the standard configuration loaded or the active one stored as
    // the standard, as the dialog asked.
    void btnPerformanceConfigClick();
    // "Save As" in rename mode; the row is stored on OK.
    bool RenomeiaConfig(TBIRelatCFGUsua *ACFG);
    // Deletes a listed configuration of the current user; the default becomes active when it was.
    void ApagaConfig(TBIRelatCFGUsua *ACFG);

    // Export and printing (UFBIViewerExportReport.cpp): the export dialog, then the file(s);
    // the grid's PDF goes out in chunks. The print link follows the grid or the pivot.
    virtual void ExportReport();
    void CarregaPrintSystem();
    void LoadPrinterByIndex();
    void btnPrintClick();
    TBIPrintSystem *CompPrinterBi() const { return FCompPrinterBi.get(); }
    TBIGridPdfChunkExport *ChunkExport() const { return FExpChunks.get(); }
    // Opens an exported file (the desktop's opener when none).
    std::function<void(const QString &)> FOnOpenFile;

    // Search now: the parser's values into the query, then a refresh.
    void Pesquisar();
    void AbrirFiltros(bool AValue) { FAbreFiltrosAoIniciar = AValue; }
    bool AbreFiltrosAoIniciar() const { return FAbreFiltrosAoIniciar; }
    bool AbreJanelaFiltros() const;

    TBIReport *Report() const { return FReport.get(); }
    TBIFiltrosParser *FiltrosParser() const { return FFiltrosParser.get(); }
    // The inline filter panel, once shown (none with the separate filter window).
    gui::TContainerControl *Container() const { return FContainer.get(); }
    TBIPerformanceConfig *PerfConfig() const { return FPerfConfig.get(); }
    TBIRelatCFGUsua *ConfigPadrao() const { return FBIRelatCFGUsuaPadrao.get(); }
    TBIRelatCFGUsua *ConfigAtivo() const { return FBIRelatCFGUsuaAtivo; }
    TBIRelatCFGUsuaList *ConfigList() const { return FBIRelatCFGUsuaList.get(); }
    platform::grid::BandedGridView *GetTableView() const { return FLoGridView; }
    platform::grid::PivotGridView *GetPivot() const { return FLoPivot; }
    TKvGridQuery &DataSet() { return ODSBiBase; }
    const TKvGridQuery &DataSet() const { return ODSBiBase; }
    TKvDatasetFetcher &Fetcher() { return *dsFetcher; }
    // The pivot's fields as the viewer keeps them (bound by name until rows are read).
    platform::grid::PivotSpec PivotSpec() const;
    const std::vector<QString> &PivotFieldNames() const { return FPivotNames; }
    void SetPivotSpec(const platform::grid::PivotSpec &spec);

    // Approve and reject: the menu of btnCheck asks the file's state when it opens (both
    // entries enabled only in testing); an entry signs the user in and moves the file.
    void AbrePopCheck();
    void MudaEstado(bool AAprobar);
    // Who signs in for approve and reject (none: the sign-in dialog); what BtnAnexo opens
    // (none: the repository's attachments).
    std::function<TUsuarioBI()> AcessarConta;
    std::function<void(double ACodigoArtefato, double ACodigoArquivo)> AbreAnexosProc;

    // Called after each refresh.
    std::function<void()> FOnRefreshQuery;
    bool FAutoExpandAfterFetch = false;

    // Form components.
    QGroupBox *gbFiltros;
    QPlainTextEdit *memoFiltros;
    QWidget *panelReport;
    QGroupBox *gbBotoes;
    QLabel *LArquivo;
    QWidget *ToolBar;
    QPushButton *btnGravarPreview;
    QPushButton *btnPesquisar;
    QGroupBox *GroupGridLayout;
    QWidget *LayoutLeftColumn;
    QWidget *LayoutRightControl;
    QSplitter *cxSplitter1;
    QToolButton *btnFiltro, *btnLimpar, *btnRefresh, *btnExport, *btnPrint, *btnSelColunas,
        *btnExibeTotais, *btnExpand, *btnCollapse, *btnSelectAll, *btnPerformanceConfig, *btnSair,
        *btnCheck, *BtnAnexo, *btnFetchPage, *btnFetchAll;
    QMenu *PopupMenuGrids;
    QMenu *popCheck;
    QAction *miAprobar, *miRechazar;

protected:
    // Shows rows read elsewhere in the banded grid (created when the report made none): the rows
    // become the data set's model and the state the grid's columns.
    void CarregaDados(platform::grid::DataModel ADados, const platform::grid::GridState &AState);
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closes an open filter window (the active modal window) with Cancel: positioning on a
    // record replaces what it would ask.
    void FechaJanelaFiltros();

private:
    struct CalcField
    {
        TBICampoQuery *Campo;
        int Column = -1; // in the model, once rows are read
    };

    void buildForm();
    void createGridColumns();
    void createGridView();
    void createPivotFields();
    void fillCalcColumns(int64_t firstNewRow);
    void afterSummary(platform::grid::GroupingResult &result);
    void bindModel();
    // Each stored column of the configuration in its sorted order, or without one each field of
    // the report that is not ignored, as (name, visible, position).
    void forEachLayoutColumn(
        TBIConfigUsuario *cfg, bool grid,
        const std::function<void(const QString &, bool, const TBIGridColumnPosition &)> &apply);
    void postGridFocus();
    void criaPainelFiltros();

    std::unique_ptr<TBIReport> FReport;
    std::unique_ptr<TBIVariaveisParser> FVariaveisParser;
    std::unique_ptr<TBIFiltrosParser> FFiltrosParser;
    std::unique_ptr<gui::TContainerControl> FContainer; // after FFiltrosParser: unbinds first
    std::unique_ptr<TBIRelatCFGUsuaList> FBIRelatCFGUsuaList;
    std::unique_ptr<TBIRelatCFGUsua> FBIRelatCFGUsuaPadrao;
    TBIRelatCFGUsua *FBIRelatCFGUsuaAtivo = nullptr;
    std::unique_ptr<TBIRelatCFGUsua> FBIRelatCFGUsuaLoaded;
    platform::grid::BandedGridView *FLoGridView = nullptr;
    platform::grid::PivotGridView *FLoPivot = nullptr;
    platform::grid::PivotSpec FPivotSpec; // while the pivot has no rows
    std::vector<QString> FPivotNames;
    std::vector<CalcField> FCalcFields;
    std::unique_ptr<TBIExpressionSERVICE> FExprService;
    std::unique_ptr<TBIPerformanceConfig> FPerfConfig;
    bool FAbreFiltrosAoIniciar = true;
    QPointer<QWidget> FEnterPressionado; // where the last Enter went down
    bool FOpenning = false;
    bool FMostrado = false;
    bool FModelBound = false;
    QString FSQLPrincipal;
    TKvGridQuery ODSBiBase;
    std::unique_ptr<TKvDatasetFetcher> dsFetcher;
    std::unique_ptr<TBIPrintSystem> FCompPrinterBi;
    std::unique_ptr<TBIGridPdfChunkExport> FExpChunks;
};

} // namespace ostrivo
