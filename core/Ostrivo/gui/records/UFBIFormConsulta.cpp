#include "core/Ostrivo/gui/records/UFBIFormConsulta.h"

#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Forms/KvGuiPresenter.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrivo {

using platform::rtl::Variant;

TFBIViewerCadastros *CriaListaQCD(const QString &AUID, QWidget *AHost, bool ABotoes)
{
    TFBIBaseViewer *base
        = TFBIBaseViewer::CreateUID(AHost, AUID, QStringLiteral("BI"), 0);
    auto *viewer = qobject_cast<TFBIViewerCadastros *>(base);
    if (!viewer) {
        delete base;
        return nullptr;
    }
    viewer->SetFormToStore(AHost);
    viewer->SetCadastroImpl(dynamic_cast<IBICadastroImpl *>(AHost));
    viewer->SetBotoesCadastroVisiveis(ABotoes);
    return viewer;
}

void ExibeListaQCD(TFBIViewerCadastros *AViewer, QWidget *AControl)
{
    auto *layout = AControl->layout();
    if (!layout) {
        layout = new QVBoxLayout(AControl);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    AViewer->setParent(AControl);
    AViewer->setWindowFlags(Qt::Widget);
    layout->addWidget(AViewer);
    AViewer->show();
}

TFBIFormConsulta::TFBIFormConsulta(QWidget *AOwner, const QString &AUID)
    : TFormFilho(AOwner), FUID(AUID)
{
    Monta();
    FBIViewer = CriaListaQCD(FUID, this, false);
    if (FBIViewer)
        FBIViewer->SetCadastroImpl(this);
}

TFBIFormConsulta::TFBIFormConsulta(QWidget *AOwner, const QString &AUID,
                                   TFBIViewerCadastros *AViewer)
    : TFormFilho(AOwner), FUID(AUID), FBIViewer(AViewer)
{
    Monta();
    FBIViewer->setParent(this);
    FBIViewer->SetFormToStore(this);
    FBIViewer->SetBotoesCadastroVisiveis(false);
    FBIViewer->SetCadastroImpl(this);
}

TFBIFormConsulta::~TFBIFormConsulta()
{
    delete FBIViewer;
}

void TFBIFormConsulta::Monta()
{
    setObjectName(QStringLiteral("FBIFormConsulta"));
    // Consulta frees the form itself once it has read the answer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    panelQVR = new QWidget(this);
    panelQVR->setObjectName(QStringLiteral("panelQVR"));
    layout->addWidget(panelQVR, 1);
    panelButtons = new QWidget(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    auto *botoes = new QHBoxLayout(panelButtons);
    botoes->addStretch();
    btnOk = new QPushButton(QStringLiteral("Con&firm"), panelButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Ca&ncel"), panelButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    botoes->addWidget(btnOk);
    botoes->addWidget(btnCancel);
    layout->addWidget(panelButtons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
}

void TFBIFormConsulta::showEvent(QShowEvent *event)
{
    TFormFilho::showEvent(event);
    if (FExibido || !FBIViewer)
        return;
    FExibido = true;
    ExibeListaQCD(FBIViewer, panelQVR);
    HabilitaBotoes(); // a row may be focused already (positioned before the show)
    if (auto *r = FBIViewer->Relatorio())
        setWindowTitle(r->Configs()->Descricao());
    QMetaObject::invokeMethod(this, [this] { WMAfterShow(); }, Qt::QueuedConnection);
}

void TFBIFormConsulta::WMAfterShow()
{
    // Without a visible filter the lookup shows only the list.
    if (FBIViewer && !FBIViewer->TemFiltrosVisiveis()) {
        FBIViewer->gbFiltros->hide();
        FBIViewer->GroupGridLayout->hide();
    }
}

std::unique_ptr<TBIResultRecord>
TFBIFormConsulta::Consulta(const QString &AUID, const std::vector<Variant> &AValores)
{
    TFBIFormConsulta form(QApplication::activeWindow(), AUID);
    if (!form.FBIViewer)
        return nullptr;
    form.SetValoresVariaveis(AValores);
    form.FBIViewer->SetVariableValues(AValores);
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    return form.GetFocusedRecord();
}

void TFBIFormConsulta::Acao(TCadAcao AAcao)
{
    switch (AAcao) {
    case caVisualizaFicha:
        DoVisualizaFicha();
        break;
    case caMudouRegistro:
        HabilitaBotoes();
        DoRecordChanged();
        break;
    default:
        break;
    }
}

void TFBIFormConsulta::DoVisualizaFicha()
{
    if (FBIViewer && FBIViewer->GetHasFocusedRecord())
        accept();
}

void TFBIFormConsulta::HabilitaBotoes()
{
    btnOk->setEnabled(FBIViewer && FBIViewer->GetHasFocusedRecord());
}

std::unique_ptr<TBIResultRecord> TFBIFormConsulta::GetFocusedRecord()
{
    return FBIViewer ? FBIViewer->GetFocusedRecord() : nullptr;
}

int TFBIFormConsulta::GetRecordCount() const
{
    return FBIViewer ? FBIViewer->GetRecordCount() : 0;
}

void TFBIFormConsulta::PosicionaRegistro(const QString &AValores)
{
    if (FBIViewer)
        FBIViewer->PosicionaRegistro(AValores);
}

void TFBIFormConsulta::PosicionaRegistroRedirect(const QString &AValor, const QMetaObject *AClass)
{
    if (FBIViewer)
        FBIViewer->PosicionaRegistroRedirect(AValor, AClass);
}

void InstallLookupForm(framework::TKvGuiPresenter &APresenter, TConsultaProc AProc)
{
    if (!AProc)
        AProc = [](const QString &uid, const std::vector<Variant> &valores) {
            TFBIFormConsulta::Consulta(uid, valores);
        };
    APresenter.SetLookupOpener(
        [proc = std::move(AProc)](const QString &uid,
                                  const std::vector<std::pair<QString, QString>> &variaveis) {
            std::vector<Variant> valores;
            for (const auto &[nome, valor] : variaveis) {
                Q_UNUSED(nome)
                valores.push_back(Variant::fromString(valor));
            }
            proc(uid, valores);
        });
}

void InstallLookupForm()
{
    if (auto *gui = dynamic_cast<framework::TKvGuiPresenter *>(framework::KvPresenter().get()))
        InstallLookupForm(*gui);
}

} // namespace ostrivo
