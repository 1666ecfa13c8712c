#pragma once

// The base form of every window that shows a stored report, the process-wide registry that maps
// a report type to the viewer class showing it, and CreateUID, the one way to open a stored
// report by its UID in the right viewer.

#include "core/Ostrivo/UBIReport.h"
#include "framework/Forms/UFormBase.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace ostrivo {

class TFBIBaseViewer;

// What a viewer offers to its inline filter panel (gui::TContainerControl).
enum TFBIViewerAction { vaPesquisar, vaFocusPesquisar };
class IFBIViewer
{
public:
    virtual ~IFBIViewer() = default;
    virtual void DoAction(TFBIViewerAction AAction) = 0;
    virtual QWidget *GetWinControl() = 0;
    // The height the panel needs for the box holding both its columns.
    virtual void SetFilterBoxHeight(int AHeight) { (void)AHeight; }
    // The print preview: both columns take the whole box.
    virtual bool IsPreview() const { return false; }
};

// A viewer class: makes a viewer (owner, connection definition, registered-database id).
using TFBIBaseViewerClass = std::function<TFBIBaseViewer *(
    QWidget *AOwner, const QString &AConnectionName, int AIdConexao)>;

struct TImplViewerPack
{
    TBIReportType Tipo;
    TFBIBaseViewerClass ViewerClass;
};

// A newer approved file of a report's artefact (file number, or 0 or less for none), and the
// update that stores it and answers its XML. Their artefact-repository versions are installed by
// the repository client; without one there is never a newer file.
using TNovoArquivoProc = std::function<int(const QString &codEmpresa, const QString &versao,
                                           const QString &codigoArquivo)>;
using TDoUpdateProc = std::function<QString(const QString &codEmpresa, const QString &versao,
                                            const QString &codigoArquivo)>;

class TFBIBaseViewer : public framework::TFormFilho
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIBaseViewer")
public:
    TFBIBaseViewer(QWidget *AOwner, const QString &AConnectionName, int AIdConexao);
    ~TFBIBaseViewer() override;

    // Reads the report from XML, applies a newer revision when the update check gives one, and
    // loads it (the designer's preview passes APreview: the viewer then keeps the report alive
    // for its caller).
    void Inicializa(const QString &AXMLRep, bool APreview);

    virtual void CarregaXML(const QString &AXML, const QString &AConnectionName, int AIdConexao);
    virtual void CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport,
                                  const QString &AConnectionName, int AIdConexao)
        = 0;
    // The XML of a newer revision, or empty.
    virtual QString checkUpdates(TBIReport &AReport);
    virtual void CentralizaForm();
    QWidget *GetFormToStore() const { return FFormToStore; }
    void SetFormToStore(QWidget *AForm) { FFormToStore = AForm; }
    const QString &GetUIDRELAT() const { return FUIDRELAT; }

    // The registry: appends (never replaces); the first entry of a type wins.
    static void SetViewerImpl(TBIReportType ATipo, TFBIBaseViewerClass AViewerClass);
    static TFBIBaseViewerClass GetViewerImpl(TBIReportType ATipo);
    static void ClearViewerImpl(); // tests

    // Opens a stored report in the viewer registered for its type; nil (after a message) when
    // the report is not in the catalogue or has no revision. The caller owns the viewer.
    static TFBIBaseViewer *CreateUID(QWidget *AOwner, const QString &AUIDRELAT,
                                     const QString &AConnectionName, int AIdConexao);

    static void SetNovoArquivoProc(TNovoArquivoProc proc);
    static void SetDoUpdateProc(TDoUpdateProc proc);

    QString FConnectionName;
    int FIdConexao = 0;
    bool FDisposeReport = true;
    bool FPreview = false;
    QString FUIDRELAT;
    QWidget *FFormToStore = nullptr;
    QString FNomeEmpresa;
    QString FActiveUserName;
    quint32 FActiveUserCode = 0;
    QDateTime FDataBanco;
    QDateTime FSyncDataBanco;
    QString FVersaoAtual;
    QString FDataAtual;
    bool FTemplate = false;
    bool FLoad = false;
    bool FAdministrador = true;
    bool FTemplateExists = false;
    // A viewer without a window (the headless engine) asks nothing during the update check.
    bool FSemJanela = false;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The message for a report that cannot be opened (`tipo` -1: not in the catalogue).
QString MensagemRelatorioNaoImportado(int tipo, const QString &descricao, const QString &caption);

// The reminder for users without administrator rights: at most once a day per file and user.
// True when the balloon is due (the value is then set to today).
bool LembreteAtualizacao(int arquivo, quint32 usuario, const QDate &hoje);

} // namespace ostrivo
