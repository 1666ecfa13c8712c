#pragma once

// The record-list helper (a record viewer made for a host form and docked into one of its
// controls) and the modal lookup form built on it: Consulta shows a report's rows and answers
// the row the user confirms.

#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"
#include "framework/Forms/UFormBase.h"

#include <functional>
#include <memory>

class QPushButton;

namespace framework {
class TKvGuiPresenter;
}

namespace ostrivo {

// A record viewer for the report of that UID owned by AHost, the host's record actions wired
// in; nil (after the viewer's message) when the report cannot be opened or is no record list.
TFBIViewerCadastros *CriaListaQCD(const QString &AUID, QWidget *AHost, bool ABotoes);
// Docks the viewer into the control, filling it.
void ExibeListaQCD(TFBIViewerCadastros *AViewer, QWidget *AControl);

class TFBIFormConsulta : public framework::TFormFilho, public IBICadastroImpl
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIFormConsulta")
public:
    TFBIFormConsulta(QWidget *AOwner, const QString &AUID);
    // Over a viewer made elsewhere (owned from here on).
    TFBIFormConsulta(QWidget *AOwner, const QString &AUID, TFBIViewerCadastros *AViewer);
    ~TFBIFormConsulta() override;

    // Shows the report's rows modally; the confirmed row (the caller owns it), or nil.
    static std::unique_ptr<TBIResultRecord> Consulta(const QString &AUID,
                                                     const std::vector<platform::rtl::Variant> &AValores);

    void Acao(TCadAcao AAcao) override;
    virtual void DoVisualizaFicha();
    virtual void HabilitaBotoes();
    virtual void DoRecordChanged() { }

    std::unique_ptr<TBIResultRecord> GetFocusedRecord();
    int GetRecordCount() const;
    void PosicionaRegistro(const QString &AValores) override;
    void PosicionaRegistroRedirect(const QString &AValor, const QMetaObject *AClass) override;

    TFBIViewerCadastros *Viewer() const { return FBIViewer; }
    // The variable values the viewer's report runs with.
    const std::vector<platform::rtl::Variant> &ValoresVariaveis() const { return FValores; }
    void SetValoresVariaveis(std::vector<platform::rtl::Variant> AValores)
    {
        FValores = std::move(AValores);
    }

    QWidget *panelQVR = nullptr;
    QWidget *panelButtons = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Monta();
    // Every filter invisible: only the list is shown.
    void WMAfterShow();

    QString FUID;
    TFBIViewerCadastros *FBIViewer = nullptr;
    std::vector<platform::rtl::Variant> FValores;
    bool FExibido = false;
};

// What opens a lookup report for a name/value list of its variables.
using TConsultaProc = std::function<void(const QString &AUID,
                                         const std::vector<platform::rtl::Variant> &AValores)>;
// Makes the lookup form what the desktop presenter opens for a lookup report (the row-lock
// dialog's "who holds it" list); AProc replaces the form (tests).
void InstallLookupForm(framework::TKvGuiPresenter &APresenter, TConsultaProc AProc = {});
// The same on the process's presenter, when it is the desktop one (after InstallGuiDialogs).
void InstallLookupForm();

} // namespace ostrivo
