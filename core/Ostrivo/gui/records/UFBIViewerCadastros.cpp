#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"

#include "core/Ostrivo/UBIFiltros.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Forms/UPrintDoc.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QToolButton>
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
    : TFBIViewer(AOwner, AConnectionName, AIdConexao)
{
    setObjectName(QStringLiteral("FBIViewerCadastros"));
    setMinimumWidth(510);
    // The record buttons lead the grid viewer's tool bar.
    auto *barra = static_cast<QHBoxLayout *>(ToolBar->layout());
    int pos = 0;
    auto botao = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, ToolBar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        barra->insertWidget(pos++, b);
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
    SetBotoesCadastroVisiveis(false);
    Fetcher().SetAllowPause(true);
    btnFetchPage->setVisible(true);
    btnFetchAll->setVisible(true);

    connect(btnInsert, &QPushButton::clicked, this, [this] { ExecAcao(caInsere); });
    connect(btnEditar, &QPushButton::clicked, this, [this] { ExecAcao(caEdita); });
    connect(btnDeleta, &QPushButton::clicked, this, [this] { ExecAcao(caDeleta); });
    connect(btnVisualizar, &QPushButton::clicked, this, [this] { ExecAcao(caVisualizaFicha); });
    connect(btnPrintModelos, &QPushButton::clicked, this, [this] { ImprimeModelos(); });
    connect(btnSelectAll, &QToolButton::clicked, this, [this] {
        if (GetTableView())
            GetTableView()->treeView()->selectAll();
    });
    HabilitaBotoes(false);
}

TFBIViewerCadastros::~TFBIViewerCadastros() = default;

void TFBIViewerCadastros::Registra()
{
    SetViewerImpl(rtCadastroDinamico, [](QWidget *owner, const QString &name, int id) {
        return new TFBIViewerCadastros(owner, name, id);
    });
}

void TFBIViewerCadastros::ConectaGrade()
{
    auto *grade = GetTableView();
    if (!grade)
        return;
    if (FGradeConectada != grade) {
        FGradeConectada = grade;
        connect(grade->treeView(), &QTreeView::doubleClicked, this,
                [this](const QModelIndex &index) { DoOnLoGridDblClick(index); });
    }
    // The selection model is replaced whenever the grid sets a new model.
    disconnect(FConexaoFoco);
    auto *sel = grade->treeView()->selectionModel();
    if (!sel)
        return;
    FConexaoFoco = connect(sel, &QItemSelectionModel::currentChanged, this, [this] {
        const int64_t novo = GetTableView()->focusedRecord();
        const int64_t anterior = FFocado;
        FFocado = novo;
        DoOnFocusedRecordChanged(anterior, novo);
    });
}

void TFBIViewerCadastros::CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport,
                                           const QString &AConnectionName, int AIdConexao)
{
    TFBIViewer::CarregaRelatorio(std::move(ABIReport), AConnectionName, AIdConexao);
    CarregaCampos();
    ConectaGrade();
    HabilitaBotoes(false);
}

void TFBIViewerCadastros::CarregaCampos()
{
    FCampos.clear();
    auto *grade = GetTableView();
    TBIQuerie *main = Report() ? Report()->GetMainQuerie() : nullptr;
    if (!grade || !main)
        return;
    for (const auto &col : grade->state().columns) {
        TBICampoCadastro campo;
        campo.Nome = col.fieldName;
        campo.Descricao = col.caption;
        for (int i = 0; i < main->Campos()->Count(); ++i) {
            TBICampoQuery *c = main->Campos()->CampoQuery(i);
            if (c->Nome().compare(col.fieldName, Qt::CaseInsensitive) != 0)
                continue;
            campo.Descricao = c->Descricao();
            campo.IsKeyField = c->IsKeyField();
            campo.KeyIndex = c->GetKeyIndex();
            // The report marks no primary key apart: its key fields are the record's key.
            campo.IsPrimaryKey = c->IsKeyField();
            campo.Campo = c;
            break;
        }
        FCampos.push_back(campo);
    }
}

void TFBIViewerCadastros::DoOnAfterFetch(TKvDatasetFetcher &AFetcher)
{
    TFBIViewer::DoOnAfterFetch(AFetcher);
    ConectaGrade();
    HabilitaBotoes(false);
}

bool TFBIViewerCadastros::TemFiltrosVisiveis() const
{
    if (!Report() || !Report()->Filtros())
        return false;
    auto *filtros = Report()->Filtros();
    for (int i = 0; i < filtros->Count(); ++i)
        if (filtros->Filtro(i)->Visible())
            return true;
    return false;
}

void TFBIViewerCadastros::SetDados(platform::grid::DataModel ADados,
                                   const platform::grid::GridState &AState,
                                   std::vector<TBICampoCadastro> ACampos)
{
    FCampos = std::move(ACampos);
    FCampos.resize(AState.columns.size());
    FFocado = -1;
    CarregaDados(std::move(ADados), AState);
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
    const bool mais = FHasMoreRows || Fetcher().HaveMoreToFetch();
    btnFetchAll->setEnabled(!AEmAlteracao && mais);
    btnFetchPage->setEnabled(!AEmAlteracao && mais);
}

void TFBIViewerCadastros::SetMultiSelecao(bool AMulti)
{
    if (!GetTableView())
        return;
    GetTableView()->treeView()->setSelectionMode(AMulti ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    btnSelectAll->setVisible(true);
}

std::unique_ptr<TBIResultRecord> TFBIViewerCadastros::GetFocusedRecord()
{
    if (!GetTableView())
        return nullptr;
    const int64_t record = GetTableView()->focusedRecord();
    if (record < 0)
        return nullptr;
    auto result = std::make_unique<TBIResultRecord>();
    const auto &state = GetTableView()->state();
    for (size_t i = 0; i < state.columns.size(); ++i) {
        const auto &col = state.columns[i];
        const int mc = DataSet().Model().columnIndex(col.fieldName);
        Variant valor = Variant::null();
        if (mc >= 0) {
            valor = DataSet().Model().value(record, mc);
            // Dates travel as the text the user sees in the cell.
            if (valor.isDateTime())
                valor = Variant::fromString(state.columnText(DataSet().Model(), record, int(i), {}));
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
    if (!GetTableView())
        return lista;
    auto *model = GetTableView()->gridModel();
    auto *tree = GetTableView()->treeView();
    const auto records = GetTableView()->selectedRecords();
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
    return GetTableView() ? int(GetTableView()->selectedRecords().size()) : 0;
}

bool TFBIViewerCadastros::GetHasFocusedRecord() const
{
    return GetTableView() && GetTableView()->focusedRecord() >= 0;
}

int TFBIViewerCadastros::GetRecordCount() const
{
    return GetTableView() ? int(DataSet().Model().rowCount()) : 0;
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
    AbrirFiltros(false);
    FechaJanelaFiltros();
    QString resto = AValores;
    QStringList valores;
    for (qsizetype i = 0; i < chaves.size(); ++i)
        valores << GetProximoValorStr(resto);
    AplicaValoresChave(valores);
}

void TFBIViewerCadastros::AplicaValoresChave(const QStringList &AValores)
{
    // The query binds the viewer's own filter values each time it opens: the key values go
    // there, each into the filter that refers to its key field.
    if (TBIFiltrosParser *parser = FiltrosParser()) {
        const QStringList chaves = GetCamposChave();
        parser->ClearAll(nullptr);
        for (qsizetype k = 0; k < chaves.size(); ++k) {
            TBIFiltrosParserItem *item = parser->GetParseItemByCampoRef(chaves[k]);
            if (!item)
                throw framework::EAssertionFailed(
                    QStringLiteral("Campo \"%1\" no posee filtro como \"Campo Referencia\".")
                        .arg(chaves[k]));
            const Variant valor = Variant::fromString(AValores[k]);
            item->SetValue(valor);
            item->SetNewValue(valor);
        }
        ApplyMemoFilters(*parser);
        ApplyQueryFilters(*parser);
        RefreshQuery();
    }
    FocaValoresChave(AValores);
}

void TFBIViewerCadastros::FocaValoresChave(const QStringList &AValores)
{
    auto *grade = GetTableView();
    if (!grade)
        return;
    const auto &dados = DataSet().Model();
    std::vector<int> colunas;
    for (const auto &nome : GetCamposChave())
        colunas.push_back(dados.columnIndex(nome));
    auto *model = grade->gridModel();
    for (uint32_t pos : model->displayPositions()) {
        const int64_t record = int64_t(model->result()->records()[pos]);
        bool igual = true;
        for (size_t k = 0; k < colunas.size() && igual; ++k)
            igual = colunas[k] >= 0
                && dados.value(record, colunas[k]).toString() == AValores[qsizetype(k)];
        if (igual) {
            grade->treeView()->setCurrentIndex(model->indexOfPosition(pos));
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
    GetTableView()->reload();
}

void TFBIViewerCadastros::DoOnLoGridDblClick(const QModelIndex &AIndex)
{
    if (GetTableView()->gridModel()->positionOf(AIndex) < 0 || !GetHasFocusedRecord())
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
