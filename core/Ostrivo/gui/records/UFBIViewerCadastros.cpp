#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"

#include "core/Ostrivo/UBIFiltros.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Forms/UPrintDoc.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace ostrivo {

using platform::rtl::Variant;

namespace {
TImprimeModelosProc &ImprimeModelosProc()
{
    static TImprimeModelosProc proc;
    return proc;
}
// The non-empty values of a ";"-separated text.
int ContaValores(const QString &AValores)
{
    QString resto = AValores;
    int n = 0;
    while (!resto.isEmpty())
        if (!GetProximoValorStr(resto).isEmpty())
            ++n;
    return n;
}
} // namespace

QString GetProximoValorStr(QString &AValores)
{
    const qsizetype pos = AValores.indexOf(QLatin1Char(';'));
    if (pos < 0) {
        QString valor = AValores;
        AValores.clear();
        return valor;
    }
    QString valor = AValores.left(pos);
    AValores = AValores.mid(pos + 1);
    return valor;
}

TFBIViewerCadastros::TFBIViewerCadastros(QWidget *AOwner, const QString &AConnectionName,
                                         int AIdConexao)
    : TFBIBaseViewer(AOwner, AConnectionName, AIdConexao)
{
    setObjectName(QStringLiteral("FBIViewerCadastros"));
    setMinimumWidth(510);
    auto *layout = new QVBoxLayout(this);
    panelFiltros = new QWidget(this);
    panelFiltros->setObjectName(QStringLiteral("panelFiltros"));
    panelFiltros->hide();
    layout->addWidget(panelFiltros);

    auto *barra = new QHBoxLayout;
    auto botao = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        barra->addWidget(b);
        return b;
    };
    btnInsert = botao("btnInsert", QStringLiteral("Agregar"), QStringLiteral("F3 - Agregar"));
    btnInsert->setShortcut(Qt::Key_F3);
    btnEditar = botao("btnEditar", QStringLiteral("Alterar"), QStringLiteral("F4 - Alterar"));
    btnEditar->setShortcut(Qt::Key_F4);
    btnDeleta = botao("btnDeleta", QStringLiteral("Eliminar"), QStringLiteral("F5 - Eliminar"));
    btnDeleta->setShortcut(Qt::Key_F5);
    btnVisualizar = botao("btnVisualizar", QStringLiteral("&Ficha"),
                          QStringLiteral("Alt+F - Visualiza la ficha"));
    btnPrintModelos = botao(
        "btnPrintModelos", QStringLiteral("Modelos"),
        QStringLiteral("F8 - Imprime Modelos y otros relacionados con el movimento seleccionado"));
    btnPrintModelos->setShortcut(Qt::Key_F8);
    btnSelectAll = botao("btnSelectAll", QStringLiteral("Seleccionar todo"), QString());
    btnFetchPage = botao("btnFetchPage", QStringLiteral("Siguiente página"), QString());
    btnFetchAll = botao("btnFetchAll", QStringLiteral("Traer todo"), QString());
    barra->addStretch();
    layout->addLayout(barra);
    btnSelectAll->hide();
    SetBotoesCadastroVisiveis(false);

    FGrid = new platform::grid::BandedGridView(this);
    FGrid->setObjectName(QStringLiteral("LoGrid"));
    layout->addWidget(FGrid, 1);

    connect(btnInsert, &QPushButton::clicked, this, [this] { ExecAcao(caInsere); });
    connect(btnEditar, &QPushButton::clicked, this, [this] { ExecAcao(caEdita); });
    connect(btnDeleta, &QPushButton::clicked, this, [this] { ExecAcao(caDeleta); });
    connect(btnVisualizar, &QPushButton::clicked, this, [this] { ExecAcao(caVisualizaFicha); });
    connect(btnPrintModelos, &QPushButton::clicked, this, [this] { ImprimeModelos(); });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { FGrid->treeView()->selectAll(); });
    connect(FGrid->treeView(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { DoOnLoGridDblClick(index); });
    ConectaGrade();
    HabilitaBotoes(false);
}

TFBIViewerCadastros::~TFBIViewerCadastros() = default;

void TFBIViewerCadastros::ConectaGrade()
{
    // The selection model is replaced whenever the grid sets a new model.
    auto *sel = FGrid->treeView()->selectionModel();
    if (!sel)
        return;
    connect(sel, &QItemSelectionModel::currentChanged, this, [this] {
        const int64_t novo = FGrid->focusedRecord();
        const int64_t anterior = FFocado;
        FFocado = novo;
        DoOnFocusedRecordChanged(anterior, novo);
    });
}

void TFBIViewerCadastros::CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport,
                                           const QString &AConnectionName, int AIdConexao)
{
    FConnectionName = AConnectionName;
    FIdConexao = AIdConexao;
    FReport = std::move(ABIReport);
    HabilitaBotoes(false);
}

bool TFBIViewerCadastros::TemFiltrosVisiveis() const
{
    if (!FReport || !FReport->Filtros())
        return false;
    auto *filtros = FReport->Filtros();
    for (int i = 0; i < filtros->Count(); ++i)
        if (filtros->Filtro(i)->Visible())
            return true;
    return false;
}

void TFBIViewerCadastros::SetDados(platform::grid::DataModel ADados,
                                   const platform::grid::GridState &AState,
                                   std::vector<TBICampoCadastro> ACampos)
{
    FDados = std::move(ADados);
    FCampos = std::move(ACampos);
    FCampos.resize(AState.columns.size());
    FFocado = -1;
    FGrid->setData(&FDados, AState);
    ConectaGrade();
    HabilitaBotoes(false);
}

void TFBIViewerCadastros::SetHasMoreRows(bool AMais)
{
    FHasMoreRows = AMais;
    HabilitaBotoes(false);
}

void TFBIViewerCadastros::ExecAcao(TCadAcao AAcao)
{
    if (FCadastroImpl)
        FCadastroImpl->Acao(AAcao);
}

QStringList TFBIViewerCadastros::GetCamposChave() const
{
    std::vector<const TBICampoCadastro *> chaves;
    for (const auto &c : FCampos)
        if (c.IsKeyField)
            chaves.push_back(&c);
    std::stable_sort(chaves.begin(), chaves.end(),
                     [](auto *a, auto *b) { return a->KeyIndex < b->KeyIndex; });
    QStringList nomes;
    for (auto *c : chaves)
        nomes << c->Nome;
    return nomes;
}

void TFBIViewerCadastros::SetCadastroImpl(IBICadastroImpl *AImpl)
{
    FCadastroImpl = AImpl;
    HabilitaBotoes(false);
}

void TFBIViewerCadastros::SetBotoesCadastroVisiveis(bool AVisivel)
{
    for (auto *b : {btnInsert, btnEditar, btnDeleta, btnVisualizar, btnPrintModelos})
        b->setVisible(AVisivel);
}

void TFBIViewerCadastros::HabilitaBotoes(bool AEmAlteracao)
{
    const bool podeIncluir = !AEmAlteracao && FCadastroImpl;
    const bool comRegistro = podeIncluir && GetHasFocusedRecord();
    btnInsert->setEnabled(podeIncluir);
    for (auto *b : {btnEditar, btnDeleta, btnVisualizar, btnPrintModelos})
        b->setEnabled(comRegistro);
    btnFetchAll->setEnabled(!AEmAlteracao && FHasMoreRows);
    btnFetchPage->setEnabled(!AEmAlteracao && FHasMoreRows);
}

void TFBIViewerCadastros::SetMultiSelecao(bool AMulti)
{
    FGrid->treeView()->setSelectionMode(AMulti ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    btnSelectAll->setVisible(true);
}

std::unique_ptr<TBIResultRecord> TFBIViewerCadastros::GetFocusedRecord()
{
    const int64_t record = FGrid->focusedRecord();
    if (record < 0)
        return nullptr;
    auto result = std::make_unique<TBIResultRecord>();
    const auto &state = FGrid->state();
    for (size_t i = 0; i < state.columns.size(); ++i) {
        const auto &col = state.columns[i];
        const int mc = FDados.columnIndex(col.fieldName);
        Variant valor = Variant::null();
        if (mc >= 0) {
            valor = FDados.value(record, mc);
            // Dates travel as the text the user sees in the cell.
            if (valor.isDateTime())
                valor = Variant::fromString(state.columnText(FDados, record, int(i), {}));
        }
        const auto &campo = FCampos[i];
        result->AddField(campo.Nome.isEmpty() ? col.fieldName : campo.Nome, valor,
                         campo.Descricao, campo.Campo, campo.IsKeyField, campo.ValueType);
    }
    return result;
}

std::unique_ptr<TBIResultList> TFBIViewerCadastros::GetSelectedRecords()
{
    auto lista = std::make_unique<TBIResultList>();
    auto *model = FGrid->gridModel();
    auto *tree = FGrid->treeView();
    const auto records = FGrid->selectedRecords();
    for (const int64_t record : records) {
        // Focus each row in turn so the record is read as the focused one.
        for (uint32_t pos : model->displayPositions()) {
            if (int64_t(model->result()->records()[pos]) == record) {
                tree->selectionModel()->setCurrentIndex(model->indexOfPosition(pos),
                                                        QItemSelectionModel::NoUpdate);
                break;
            }
        }
        lista->Add(GetFocusedRecord().release());
    }
    return lista;
}

int TFBIViewerCadastros::GetSelectedRecordCount() const
{
    return int(FGrid->selectedRecords().size());
}

bool TFBIViewerCadastros::GetHasFocusedRecord() const
{
    return FGrid && FGrid->focusedRecord() >= 0;
}

int TFBIViewerCadastros::GetRecordCount() const
{
    return FGrid ? int(FDados.rowCount()) : 0;
}

void TFBIViewerCadastros::SetImprimeModelosProc(TImprimeModelosProc proc)
{
    ImprimeModelosProc() = std::move(proc);
}

void TFBIViewerCadastros::ImprimeModelos()
{
    auto record = GetFocusedRecord();
    if (!record)
        return;
    std::vector<Variant> chaves;
    for (size_t i = 0; i < FCampos.size(); ++i) {
        if (!FCampos[i].IsPrimaryKey)
            continue;
        auto *f = record->GetField(int(i));
        chaves.push_back(Variant::fromString(f->Campo()));
        chaves.push_back(f->Valor());
    }
    if (chaves.empty())
        return;
    if (ImprimeModelosProc())
        ImprimeModelosProc()(this, FUIDRELAT, chaves);
    else
        framework::ShowDialogPrintDoc(this, 0, {}, chaves, FUIDRELAT);
}

void TFBIViewerCadastros::PosicionaRegistro(const QString &AValores)
{
    const QStringList chaves = GetCamposChave();
    if (chaves.isEmpty())
        throw framework::EAssertionFailed(
            QStringLiteral("Debe tener por lo menos un campo marcado como llave."));
    if (ContaValores(AValores) != chaves.size())
        throw framework::EAssertionFailed(
            QStringLiteral("Número de llaves x parametros deben ser iguales."));
    FAbreFiltrosAoIniciar = false;
    QString resto = AValores;
    QStringList valores;
    for (qsizetype i = 0; i < chaves.size(); ++i)
        valores << GetProximoValorStr(resto);
    AplicaValoresChave(valores);
}

void TFBIViewerCadastros::AplicaValoresChave(const QStringList &AValores)
{
    const QStringList chaves = GetCamposChave();
    std::vector<int> colunas;
    for (const auto &nome : chaves)
        colunas.push_back(FDados.columnIndex(nome));
    auto *model = FGrid->gridModel();
    for (uint32_t pos : model->displayPositions()) {
        const int64_t record = int64_t(model->result()->records()[pos]);
        bool igual = true;
        for (size_t k = 0; k < colunas.size() && igual; ++k)
            igual = colunas[k] >= 0
                && FDados.value(record, colunas[k]).toString() == AValores[qsizetype(k)];
        if (igual) {
            FGrid->treeView()->setCurrentIndex(model->indexOfPosition(pos));
            return;
        }
    }
}

void TFBIViewerCadastros::PosicionaRegistroRedirect(const QString &AValor, const QMetaObject *)
{
    QString valor = AValor;
    while (valor.startsWith(QLatin1Char(';')))
        valor.remove(0, 1);
    PosicionaRegistro(valor);
}

void TFBIViewerCadastros::RefreshRecord()
{
    FGrid->reload();
}

void TFBIViewerCadastros::DoOnLoGridDblClick(const QModelIndex &AIndex)
{
    if (FGrid->gridModel()->positionOf(AIndex) < 0 || !GetHasFocusedRecord())
        return;
    ExecAcao(caVisualizaFicha);
}

void TFBIViewerCadastros::DoOnFocusedRecordChanged(int64_t APrev, int64_t ANovo)
{
    HabilitaBotoes(false);
    if ((APrev >= 0 || ANovo >= 0) && APrev != ANovo)
        ExecAcao(caMudouRegistro);
}

} // namespace ostrivo
