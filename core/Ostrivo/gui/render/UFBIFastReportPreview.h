#pragma once

// The print preview window of the printed report kinds (list, print model, cheque, bank file):
// the headless runner (core/Ostrivo/render) builds the report on a pool thread while this
// window shows progress; the pages then show in the preview control with a toolbar for paging,
// zoom, find, outline, printing and exports (PDF through its own options dialog), and a status
// bar with page, message, file, progress and elapsed time.
//
// Opening a catalogued report: TFBIBaseViewer::CreateUID(owner, uid, "BI", 0) after
// RegistraFastReportPreview(), then exec() or show(); the window runs the report after showing.

#include "core/Ostrivo/gui/UFBIBaseViewer.h"
#include "core/Ostrivo/gui/auth/AuthenticationForm.h"
#include "core/Ostrivo/render/UBIFastReportBase.h"
#include "core/Ostrivo/render/UBIImpressaoPreview.h"
#include "platform/report/mail/MailExport.h"
#include "platform/rtl/Variant.h"

#include <QElapsedTimer>

#include <atomic>
#include <optional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace rpt {
class PreviewWidget;
struct PreparedReport;
} // namespace rpt

namespace ostrivo {

class TKvPDFExport;
class TBIRelatCFGUsua;

class TFBIFastReportPreview : public TFBIBaseViewer, public IFBIViewer
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIFastReportPreview")
public:
    TFBIFastReportPreview(QWidget *AOwner, const QString &AConnectionName, int AIdConexao);
    ~TFBIFastReportPreview() override;

    void CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport, const QString &AConnectionName,
                          int AIdConexao) override;
    // Runs the report with the current filter values: the build on a pool thread, this window
    // responsive meanwhile (Interrupt stops it); then the pages show. Answers false when a run
    // was already in progress.
    bool FiltraRelatorio(bool AShowFilter, bool AJanelaSeparada);
    // Key values for the report's variables in order, print-and-go, then shown modally; a bank
    // file (type rtArquivoBanco, dot-matrix layout) is built, saved and offered without the
    // window ever showing.
    int Preview(const QString &AModuloClasse,
                const std::vector<platform::rtl::Variant> &AValoresChave, bool AImprimir,
                bool AVisualizar, bool AExportar, const QString &AFileName);
    // Shows pages prepared elsewhere (the designer's preview, tests); AMatricial: they come
    // from a dot-matrix layout and print as a raw job on the text printer.
    void ShowPrepared(std::shared_ptr<const rpt::PreparedReport> APrepared,
                      bool AMatricial = false);
    // The shown pages come from a dot-matrix layout.
    bool Matricial() const;
    void NotifyReportStatus(TKvReportStatus AStatus);
    void SetMessageText(const QString &Value, bool IsHint = false);

    // IFBIViewer
    void DoAction(TFBIViewerAction AAction) override;
    QWidget *GetWinControl() override { return this; }
    bool IsPreview() const override { return true; }

    TFBIFastReportBase *Runner() const { return m_runner.get(); }
    rpt::PreviewWidget *PreviewControl() const { return m_preview; } // FPreview of the form
    TKvPDFExport &PDFExport() const { return *FPDFExport; }
    bool Atualizando() const { return FAtualizando; }
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool on);
    // The user's default configuration row of the report (zoom, window placement), loaded with
    // the report unless opened by the designer's preview; saved when the window goes.
    TBIRelatCFGUsua *ConfigPadrao() const { return FBIRelatCFGUsuaPadrao.get(); }
    void GravaConfigUsuario(TBIRelatCFGUsua &ARow, bool ATudo);
    // The status bar's panels: 0 page, 1 message, 2 file, 3 progress, 4 elapsed time.
    QLabel *StatusPanel(int index) const;

    // Toolbar and controls, named as the window's parts.
    QToolBar *ToolBar = nullptr;
    QToolButton *PrintB = nullptr, *SaveTxtB = nullptr, *ExportB = nullptr, *PdfB = nullptr,
                *EmailB = nullptr, *FindB = nullptr, *ZoomPlusB = nullptr, *ZoomMinusB = nullptr,
                *FullScreenBtn = nullptr, *OutlineB = nullptr, *FirstB = nullptr, *PriorB = nullptr,
                *NextB = nullptr, *LastB = nullptr, *CancelB = nullptr;
    QComboBox *ZoomCB = nullptr;
    QLineEdit *PageE = nullptr;
    QPushButton *btnFiltrar = nullptr, *BtnInterromper = nullptr, *btnPesquisar = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QProgressBar *progressBarSB = nullptr;
    QMenu *RightMenu = nullptr;
    // Shown only when the report has drill-down groups and nothing is building.
    QAction *CollapseMI = nullptr, *ExpandMI = nullptr;
    QToolButton *CheckB = nullptr; // approve or reject the report's repository file
    QMenu *popCheck = nullptr;
    QAction *miAprobar = nullptr, *miRechazar = nullptr;

    // The text of the find dialog (seam for tests; unset = an input dialog).
    std::function<QString(QWidget *parent)> FindTextPrompt;
    // A click (or double click) on an item of the pages: the report's OnPreviewClick and
    // OnPreviewDblClick, called on this thread with the run's report while it is not building.
    std::function<void(rpt::Report &, const rpt::SourceObject &, const rpt::Item &,
                       bool doubleClick)>
        OnPreviewClick;
    // The mail settings before sending, proposed from the run and the session (seam for tests;
    // unset = the mail dialog). Answers nullopt when the user cancels.
    std::function<std::optional<rpt::MailExporter::Settings>(
        QWidget *parent, const rpt::MailExporter::Settings &proposed)>
        MailSettingsPrompt;
    // The settings a mail of the shown pages starts from: recipient from the script, subject =
    // the window caption, server and sender from the session.
    rpt::MailExporter::Settings PropostaEmail() const;
    // The "Guardar Como" dialog of a bank file (seam for tests; unset = a file dialog): the
    // chosen file, empty when cancelled. extension: "txt" or "csv".
    std::function<QString(QWidget *parent, const QString &proposed, const QString &extension)>
        SalvarArquivoBanco;
    // Shows the folder of a generated file (seam for tests; unset = the desktop's file manager).
    std::function<void(const QString &fileName)> AbrePasta;
    // The print dialog of a dot-matrix report: printer, pages and copies from the proposal,
    // nullopt when cancelled (seam for tests; unset = the system's print dialog).
    std::function<std::optional<TEscolhaImpressao>(QWidget *parent,
                                                   const TEscolhaImpressao &proposta)>
        EscolheImpressao;
    // Whether a report with a print-model document type may be printed again from the window
    // (seam for tests; unset = the system setting CMLAYABER of CFGGERA on "BI").
    std::function<bool()> ReimpressaoPermitida;
    // The sign-in that approves or rejects (seam for tests; unset = the sign-in dialog).
    std::function<TUsuarioBI()> AcessarConta;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolBar();
    void buildStatusBar();
    void UpdateControls();
    void ShowProgress();
    void HideProgress();
    void UpdateZoomBox();
    void ZoomBoxChosen();
    // Prints the shown pages as the report asks; answers whether they were printed.
    bool PrintReport();
    // The raw job of a dot-matrix report; answers whether it was printed.
    bool PrintMatricial(const TPlanoImpressao &APlano);
    // The graphic job through the system's printer; answers whether it was printed.
    bool PrintGrafico(const TPlanoImpressao &APlano);
    TBIFastReportConfig *FastReportConfig() const;
    // The printer a print dialog chose becomes the report's printer in the default row, stored
    // when the window goes.
    void GuardaImpressora(const TConfigImpressora &AConfig);
    QString TipoModelo() const; // the report's print-model document type
    bool LeReimpressaoPermitida() const;
    void ExportAsText();
    bool ExportPdf();
    // Fills the PDF filter as the report asks (file name, description, company, user).
    void PreparaExportPdf();
    // The shown pages as a PDF attachment of a mail; answers whether it was sent.
    bool ExportEmail();
    // The windowless run of a bank file: build, "Guardar Como", write, offer the folder.
    int GeraArquivoBanco();
    void FindText();
    void AfterShow();
    void CarregaConfigPadrao();
    void AbrePopCheck();
    void MudaEstado(bool AAprobar);
    void AplicaConfiguracoes();
    // Collapse All / Expand All over the drill-down groups, then the report runs again;
    // collapsing returns to the first page.
    void ExpandeTudo(bool AExpandir);

    std::unique_ptr<TBIReport> m_biReport;
    std::unique_ptr<TFBIFastReportBase> m_runner;
    std::unique_ptr<TKvPDFExport> FPDFExport;
    std::unique_ptr<TBIRelatCFGUsua> FBIRelatCFGUsuaPadrao;
    rpt::PreviewWidget *m_preview = nullptr;
    std::vector<QLabel *> m_panels;
    QAction *m_drillSeparator = nullptr;
    bool FAtualizando = false;
    bool FFullScreen = false;
    bool FJustPrintAndGo = false;
    bool m_afterShowDone = false;
    bool m_zoomFromConfig = false;
    bool m_preparedMatricial = false; // set by ShowPrepared
    Qt::WindowStates FOldState;
    QString FFileName;
    QString m_lastFind;
    QElapsedTimer FEnlapsedTimeWatch;
    std::shared_ptr<std::atomic<bool>> m_buildFinished; // set by the pool thread at the end
};

// Registers the window for the printed report kinds (1, 2, 4, 5) in the viewer registry.
void RegistraFastReportPreview();

} // namespace ostrivo
