#include "core/Ostrivo/gui/viewer/UFBIViewer.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/expressions/UBIExpressionService.h"
#include "core/Ostrivo/gui/UBIContainerControl.h"
#include "core/Ostrivo/gui/UBIViewerFiltros.h"
#include "core/Ostrivo/gui/auth/AuthenticationForm.h"
#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"
#include "core/Ostrivo/gui/viewer/UBIGridLayoutAdapters.h"
#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"
#include "core/Ostrivo/gui/viewer/UFBIConfigUsuarioGUI.h"
#include "core/Ostrivo/gui/viewer/UFBIViewerConfiguracoes.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIFiltrosValuesParser.h"
#include "core/Ostrivo/runtime/UBIReportQuery.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "core/Ostrivo/repository/UBILib.h"
#include "core/Ostrivo/repository/UBILibUpdate.h"
#include "core/Ostrivo/storage/UBIRelatCFGUsua.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Session/KvPresenter.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/PivotGridView.h"
#include "platform/rtl/RtlError.h"

#include <QApplication>

#include <algorithm>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrivo {

namespace g = platform::grid;
using platform::rtl::Variant;

namespace {

const char *const kNenhumaInfo = "Ninguna información procesada. Por favor Filtre nuevamente!";

g::GroupFooterMode footerMode(TBIGridGroupFootersMode m)
{
    switch (m) {
    case gfInvisible:
        return g::GroupFooterMode::Hidden;
    case gfVisibleWhenExpanded:
        return g::GroupFooterMode::VisibleWhenExpanded;
    case gfAlwaysVisible:
        break;
    }
    return g::GroupFooterMode::AlwaysVisible;
}

void showPlainMessage(const QString &text)
{
    if (auto p = framework::KvPresenter())
        p->MessageBox(QApplication::applicationName(), text, framework::TKvMsgIcon::Warning,
                      framework::TKvMsgButtons::Ok, false);
}

// A calculated value as the grid keeps it: a number, or Null.
Variant calcNumber(const Variant &value)
{
    if (value.isNull() || value.isEmpty())
        return Variant::null();
    try {
        return Variant::fromDouble(value.toDouble());
    } catch (const platform::rtl::EVariantError &e) {
        throw platform::rtl::EVariantError(
            QStringLiteral("Só é aceito campos calculados numericos! Valor atual -->")
            + value.toString() + QStringLiteral("\r\n") + e.message());
    }
}

} // namespace

TFBIViewer::TFBIViewer(QWidget *AOwner, const QString &AConnectionName, int AIdConexao)
    : TFBIBaseViewer(AOwner, AConnectionName, AIdConexao), ODSBiBase(AConnectionName)
{
    if (FActiveUserCode == 0)
        FActiveUserCode = framework::ActiveUserCod();
    FPerfConfig = std::make_unique<TBIPerformanceConfig>();
    dsFetcher = std::make_unique<TKvDatasetFetcher>(&ODSBiBase, false);
    dsFetcher->FOnAfterFetch = [this](TKvDatasetFetcher &f) { DoOnAfterFetch(f); };
    ODSBiBase.OnRowsAdded = [this](int64_t first) { fillCalcColumns(first); };
    buildForm();
}

TFBIViewer::~TFBIViewer()
{
    ODSBiBase.Close();
    if (!FPreview && FReport && FBIRelatCFGUsuaPadrao) {
        try {
            GravaConfigUsuario(FBIRelatCFGUsuaPadrao.get(), true);
        } catch (const std::exception &e) {
            // A destructor cannot pass the failure on; the user still learns of it.
            showPlainMessage(QString::fromUtf8(e.what()));
        }
    }
    // The views borrow the model: they go before it (and a running export before them).
    FExpChunks.reset();
    delete FLoGridView;
    delete FLoPivot;
}

void TFBIViewer::Registra()
{
    SetViewerImpl(rtDinamico, [](QWidget *owner, const QString &name, int id) {
        return new TFBIViewer(owner, name, id);
    });
}

void TFBIViewer::buildForm()
{
    setObjectName(QStringLiteral("FBIViewer"));
    resize(1000, 640);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);

    gbBotoes = new QGroupBox(this);
    gbBotoes->setObjectName(QStringLiteral("gbBotoes"));
    auto *botoes = new QHBoxLayout(gbBotoes);
    botoes->setContentsMargins(4, 2, 4, 2);
    LArquivo = new QLabel(gbBotoes);
    LArquivo->setObjectName(QStringLiteral("LArquivo"));
    // A row of plain tool buttons: a QToolBar would tie each button's enabled state to the
    // visibility of its action.
    ToolBar = new QWidget(gbBotoes);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *toolLayout = new QHBoxLayout(ToolBar);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->setSpacing(2);
    auto button = [this, toolLayout](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        toolLayout->addWidget(b);
        return b;
    };
    btnFiltro = button("btnFiltro", QStringLiteral("Filtros"),
                       QStringLiteral("Alt + O - Display Filters window"));
    btnLimpar = button("btnLimpar", QStringLiteral("Limpiar"),
                       QStringLiteral("Alt + L - Clear search filters"));
    btnRefresh = button("btnRefresh", QStringLiteral("Actualizar"),
                        QStringLiteral("Refresh Report data"));
    btnExport = button("btnExport", QStringLiteral("Exportar"), QStringLiteral("Export..."));
    btnPrint = button("btnPrint", QStringLiteral("Imprimir"),
                      QStringLiteral("Open print preview window"));
    btnSelColunas = button("btnSelColunas", QStringLiteral("Columnas"),
                           QStringLiteral("Select columns to display"));
    btnExibeTotais = button("btnExibeTotais", QStringLiteral("Totales"),
                            QStringLiteral("Display totals"));
    btnExpand = button("btnExpand", QStringLiteral("Expandir"), QStringLiteral("Expand nodes"));
    btnCollapse = button("btnCollapse", QStringLiteral("Contraer"),
                         QStringLiteral("Collapse nodes"));
    btnSelectAll = button("btnSelectAll", QStringLiteral("Todo"), QString());
    btnSelectAll->setVisible(false);
    btnPerformanceConfig = button("btnPerformanceConfig", QStringLiteral("Configurar"),
                                  QStringLiteral("Display this report configuration window"));
    btnSair = button("btnSair", QStringLiteral("Salir"), QStringLiteral("Close this Window"));
    btnCheck = button("btnCheck", QStringLiteral("Estado"), QString());
    BtnAnexo = button("BtnAnexo", QStringLiteral("Anexos"),
                      QStringLiteral("Access to Attachments"));
    btnFetchPage = button("btnFetchPage", QStringLiteral("Página"),
                          QStringLiteral("Alt + PgDn - Fetch next page of data"));
    btnFetchAll = button("btnFetchAll", QStringLiteral("Todo"),
                         QStringLiteral("Alt + End - Fetch last page of data"));
    for (QToolButton *b : {btnCheck, BtnAnexo, btnFetchPage, btnFetchAll})
        b->setVisible(false);
    popCheck = new QMenu(btnCheck);
    popCheck->setObjectName(QStringLiteral("popCheck"));
    miAprobar = popCheck->addAction(QStringLiteral("Aprobar"));
    miAprobar->setObjectName(QStringLiteral("miAprobar"));
    miAprobar->setToolTip(QStringLiteral("Aprueba y libera al uso"));
    miRechazar = popCheck->addAction(QStringLiteral("Rechazar"));
    miRechazar->setObjectName(QStringLiteral("miRechazar"));
    miRechazar->setToolTip(QStringLiteral("Rechaza y devuelve a desarollo"));
    popCheck->setToolTipsVisible(true);
    btnCheck->setMenu(popCheck);
    btnCheck->setPopupMode(QToolButton::InstantPopup);
    toolLayout->addStretch();
    btnGravarPreview = new QPushButton(QStringLiteral("Copy Column Design"), gbBotoes);
    btnGravarPreview->setObjectName(QStringLiteral("btnGravarPreview"));
    btnGravarPreview->setVisible(false);
    btnPesquisar = new QPushButton(QStringLiteral("&Search"), gbBotoes);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    botoes->addWidget(LArquivo);
    botoes->addWidget(ToolBar, 1);
    botoes->addWidget(btnGravarPreview);
    botoes->addWidget(btnPesquisar);

    gbFiltros = new QGroupBox(this);
    gbFiltros->setObjectName(QStringLiteral("gbFiltros"));
    auto *fl = new QVBoxLayout(gbFiltros);
    memoFiltros = new QPlainTextEdit(gbFiltros);
    memoFiltros->setObjectName(QStringLiteral("memoFiltros"));
    memoFiltros->setReadOnly(true);
    memoFiltros->setStyleSheet(QStringLiteral("QPlainTextEdit { background: silver; }"));
    memoFiltros->setMaximumHeight(90);
    fl->addWidget(memoFiltros);

    GroupGridLayout = new QGroupBox(QStringLiteral("Filters"), this);
    GroupGridLayout->setObjectName(QStringLiteral("GroupGridLayout"));
    auto *gl = new QHBoxLayout(GroupGridLayout);
    LayoutLeftColumn = new QWidget(GroupGridLayout);
    LayoutLeftColumn->setObjectName(QStringLiteral("LayoutLeftColumn"));
    LayoutRightControl = new QWidget(GroupGridLayout);
    LayoutRightControl->setObjectName(QStringLiteral("LayoutRightControl"));
    new QVBoxLayout(LayoutLeftColumn);
    new QVBoxLayout(LayoutRightControl);
    gl->addWidget(LayoutLeftColumn);
    gl->addWidget(LayoutRightControl);

    panelReport = new QWidget(this);
    panelReport->setObjectName(QStringLiteral("panelReport"));
    auto *pl = new QVBoxLayout(panelReport);
    pl->setContentsMargins(0, 0, 0, 0);

    cxSplitter1 = new QSplitter(Qt::Vertical, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->addWidget(gbFiltros);
    cxSplitter1->addWidget(GroupGridLayout);
    cxSplitter1->addWidget(panelReport);
    cxSplitter1->setStretchFactor(2, 1);
    cxSplitter1->setChildrenCollapsible(false);
    main->addWidget(gbBotoes);
    main->addWidget(cxSplitter1, 1);

    PopupMenuGrids = new QMenu(this);
    PopupMenuGrids->setObjectName(QStringLiteral("PopupMenuGrids"));

    connect(btnPesquisar, &QPushButton::clicked, this, [this] { Pesquisar(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { RefreshQuery(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { ExportReport(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnSelColunas, &QToolButton::clicked, this, [this] { SelecionarColunas(); });
    connect(btnExibeTotais, &QToolButton::clicked, this, [this] {
        if (FLoGridView)
            SetaGridFooterVisible(!FLoGridView->footerVisible());
    });
    connect(btnExpand, &QToolButton::clicked, this, [this] { ExpandirColunas(true); });
    connect(btnCollapse, &QToolButton::clicked, this, [this] { ExpandirColunas(false); });
    connect(btnSair, &QToolButton::clicked, this, [this] {
        if (QWidget *w = GetFormToStore() ? GetFormToStore() : this)
            w->close();
    });
    connect(btnPerformanceConfig, &QToolButton::clicked, this, [this] { btnPerformanceConfigClick(); });
    connect(btnFiltro, &QToolButton::clicked, this, [this] { DoFiltrar(true, false); });
    connect(btnLimpar, &QToolButton::clicked, this, [this] {
        if (FContainer)
            FContainer->clearComponents();
    });
    connect(btnFetchPage, &QToolButton::clicked, this, [this] {
        HabilitaFetchButtons(true, false);
        dsFetcher->FetchPage();
    });
    connect(btnFetchAll, &QToolButton::clicked, this, [this] {
        HabilitaFetchButtons(true, false);
        dsFetcher->FetchAll();
    });
    connect(PopupMenuGrids, &QMenu::aboutToShow, this, [this] { CarregaPopup(); });
    connect(popCheck, &QMenu::aboutToShow, this, [this] { AbrePopCheck(); });
    connect(miAprobar, &QAction::triggered, this, [this] { MudaEstado(true); });
    connect(miRechazar, &QAction::triggered, this, [this] { MudaEstado(false); });
    connect(BtnAnexo, &QToolButton::clicked, this, [this] {
        if (!FReport)
            return;
        const TBIReportConfig *c = FReport->Configs();
        if (AbreAnexosProc)
            AbreAnexosProc(c->CodigoArtefato, c->CodigoArquivo);
        else
            AbreAnexos(c->CodigoArtefato, c->CodigoArquivo);
    });
}

void TFBIViewer::CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport,
                                  const QString &AConnectionName, int AIdConexao)
{
    FReport = std::move(ABIReport);
    FUIDRELAT = FReport->UID();
    // The filter panel and window read their lists from the database the report was opened on.
    FConnectionName = AConnectionName;
    FIdConexao = AIdConexao;
    try {
        FTemplateExists = framework::ExisteTemplate(FReport->UID());
    } catch (const std::exception &) {
        FTemplateExists = false;
    }
    FVariaveisParser
        = std::make_unique<TBIVariaveisParser>(FReport->Variaveis(), FReport->Queries());
    FFiltrosParser = std::make_unique<TBIFiltrosParser>(
        FReport->Filtros(), FReport->CodigoFiltros(), true, FVariaveisParser.get(),
        AConnectionName, AIdConexao);
    FExprService = std::make_unique<TBIExpressionSERVICE>();
    setWindowTitle(FReport->Configs()->Descricao());

    CarregaCamposCalculados();
    CarregaConfigUsuario();
    CarregaLayout();
    AplicaConfiguracoes(FBIRelatCFGUsuaPadrao.get(), false);

    btnGravarPreview->setVisible(FPreview);
    const double arquivo = FReport->Configs()->CodigoArquivo;
    btnCheck->setVisible(arquivo > 0);
    BtnAnexo->setVisible(arquivo > 0 && KorvaneConnected());
    if (arquivo > 0)
        LArquivo->setText(QStringLiteral(" Archivo ") + QString::number(qint64(arquivo)));
}

void TFBIViewer::CarregaCamposCalculados()
{
    ODSBiBase.Close();
    TBIQuerie *main = FReport->GetMainQuerie();
    FSQLPrincipal = main ? main->SQL()->Text() : QString();
    ODSBiBase.SQL = FSQLPrincipal;
    // Every open goes through the entry point: filter tags expanded, their values bound, the
    // session and report variables set on the query's own connection.
    ODSBiBase.BeforeOpen = [this](platform::sql::Query &q) {
        for (CalcField &c : FCalcFields)
            c.Column = -2;
        PrepareReportQuery(q, FSQLPrincipal, FFiltrosParser.get(), FVariaveisParser.get());
    };
    FCalcFields.clear();
    if (!main)
        return;
    for (int i = 0; i < main->Campos()->Count(); ++i) {
        TBICampoQuery *c = main->Campos()->CampoQuery(i);
        if (c->IsCalculado() && c->TipoCampo()
            && !c->TipoCampo()->Expressoes()->CalcFieldExpression.trimmed().isEmpty())
            FCalcFields.push_back({c, -2});
    }
}

void TFBIViewer::fillCalcColumns(int64_t firstNewRow)
{
    g::DataModel &model = ODSBiBase.Model();
    if (FCalcFields.empty() || model.columnCount() == 0)
        return;
    const int queryColumns = [&] {
        int n = model.columnCount();
        for (const CalcField &c : FCalcFields)
            if (c.Column >= 0)
                --n;
        return n;
    }();
    for (CalcField &c : FCalcFields) {
        if (c.Column != -2)
            continue;
        // A field the query returns itself is not calculated here.
        c.Column = model.columnIndex(c.Campo->Nome()) >= 0
                       ? -1
                       : model.addColumn(c.Campo->Nome(), g::ColumnKind::Float);
    }
    TBIExprFieldsValues values;
    for (int i = 0; i < queryColumns; ++i)
        values.AddFieldValue(model.column(i).name(), Variant::null());
    const int64_t rows = model.rowCount();
    for (int64_t r = firstNewRow; r < rows; ++r) {
        for (int i = 0; i < queryColumns; ++i)
            values.SetValue(i, model.column(i).value(r));
        TBIExprFieldsValues row = values;
        for (const CalcField &c : FCalcFields) {
            if (c.Column < 0)
                continue;
            const auto *e = c.Campo->TipoCampo()->Expressoes();
            const Variant v
                = calcNumber(FExprService->EvaluateExpr(e->CalcFieldExpression, &row,
                                                        e->CalcFieldEngine));
            g::Column &col = model.column(c.Column);
            if (v.isNull())
                col.appendNull();
            else
                col.appendReal(v.toDouble());
            // Later calculated fields may use earlier ones.
            row.AddFieldValue(c.Campo->Nome(), v);
        }
    }
}

void TFBIViewer::CarregaLayout()
{
    btnExibeTotais->setEnabled(FReport->Configs()->Layout == rlGrideSimples);
    if (FReport->Configs()->Layout == rlGrideSimples)
        createGridColumns();
    else
        createPivotFields();
}

void TFBIViewer::CarregaDados(g::DataModel ADados, const g::GridState &AState)
{
    ODSBiBase.Close();
    if (!FLoGridView)
        createGridView();
    ODSBiBase.Model() = std::move(ADados);
    FLoGridView->setData(&ODSBiBase.Model(), AState);
}

void TFBIViewer::createGridView()
{
    FLoGridView = new g::BandedGridView(panelReport);
    FLoGridView->setObjectName(QStringLiteral("LoGridView"));
    panelReport->layout()->addWidget(FLoGridView);
    FLoGridView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FLoGridView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenuGrids->popup(FLoGridView->mapToGlobal(p)); });
    FLoGridView->setNoDataText(QStringLiteral("Ningún dato para exhibir"));
    FLoGridView->setRowColors(QColor(Qt::white), QColor(0xE9, 0xFD, 0xEC));
}

void TFBIViewer::createGridColumns()
{
    createGridView();
    g::GridState state;
    state.dateTimeGroupingByDate = true;
    state.groupSummaryLayout = g::GroupSummaryLayout(int(FReport->Configs()->GridGroupSummaryLayout));
    TBIQuerie *main = FReport->GetMainQuerie();
    for (int i = 0; main && i < main->Campos()->Count(); ++i) {
        TBICampoQuery *c = main->Campos()->CampoQuery(i);
        if (c->IsIgnorado())
            continue;
        g::GridColumn col;
        col.fieldName = c->Nome();
        col.caption = c->Descricao();
        col.visible = false;
        if (TBICamposTipo *t = c->TipoCampo()) {
            if (t->Opcoes())
                col.displayFormat = t->Opcoes()->GetDisplayFormat();
            state.columns.push_back(col);
            TBIGridStateView view(state);
            t->GridColumnSummary()->SetValuesTo(view.Column(view.ColumnCount() - 1)->Summary());
            // A calculated column with a group expression shows the value the viewer fills in.
            if (c->IsCalculado() && !t->Expressoes()->GroupExpression.isEmpty())
                for (auto &s : state.columns.back().summaries)
                    if (s.kind == g::SummaryKind::None && s.format.isEmpty())
                        s.format = QStringLiteral(",0.######");
        } else {
            state.columns.push_back(col);
        }
    }
    FLoGridView->setData(&ODSBiBase.Model(), state);
    FLoGridView->setAfterSummary([this](g::GroupingResult &r) { afterSummary(r); });
}

void TFBIViewer::createPivotFields()
{
    FLoPivot = new g::PivotGridView(panelReport);
    FLoPivot->setObjectName(QStringLiteral("LoPivot"));
    panelReport->layout()->addWidget(FLoPivot);
    FLoPivot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FLoPivot, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenuGrids->popup(FLoPivot->mapToGlobal(p)); });
    FPivotSpec = {};
    FPivotNames.clear();
    TBIQuerie *main = FReport->GetMainQuerie();
    for (int i = 0; main && i < main->Campos()->Count(); ++i) {
        TBICampoQuery *c = main->Campos()->CampoQuery(i);
        if (c->IsIgnorado())
            continue;
        g::PivotField f;
        f.caption = c->Descricao();
        f.visible = false;
        if (c->TipoCampo() && c->TipoCampo()->Opcoes())
            f.format = c->TipoCampo()->Opcoes()->GetDisplayFormat();
        FPivotSpec.fields.push_back(f);
        FPivotNames.push_back(c->Nome());
        if (c->TipoCampo()) {
            TBIPivotSpecView view(FPivotSpec, FPivotNames);
            c->TipoCampo()->PivotColumnSummary()->SetValuesTo(*view.Field(view.FieldCount() - 1));
        }
    }
    // Calculated data fields: their expression over the sums of the other data fields.
    FPivotSpec.customSummary = [this](const std::vector<Variant> &sums, int dataField) -> Variant {
        const g::PivotResult *r = FLoPivot ? FLoPivot->result() : nullptr;
        if (!r)
            return Variant::null();
        const auto &data = r->dataFields();
        const int fieldIndex = data.at(size_t(dataField));
        const QString name = FPivotNames.at(size_t(fieldIndex));
        const CalcField *calc = nullptr;
        for (const CalcField &c : FCalcFields)
            if (c.Campo->Nome().compare(name, Qt::CaseInsensitive) == 0)
                calc = &c;
        if (!calc)
            return Variant::null();
        TBIExprFieldsValues values;
        for (size_t i = 0; i < data.size(); ++i)
            if (int(i) != dataField && !sums[i].isNull())
                values.AddFieldValue(FPivotNames.at(size_t(data[i])),
                                     Variant::fromDouble(sums[i].toDouble()));
        const auto *e = calc->Campo->TipoCampo()->Expressoes();
        return calcNumber(
            FExprService->EvaluateExpr(e->CalcFieldExpression, &values, e->CalcFieldEngine));
    };
}

g::PivotSpec TFBIViewer::PivotSpec() const
{
    return FModelBound && FLoPivot ? FLoPivot->spec() : FPivotSpec;
}

void TFBIViewer::SetPivotSpec(const g::PivotSpec &spec)
{
    FPivotSpec = spec;
    if (FModelBound && FLoPivot)
        bindModel();
}

void TFBIViewer::bindModel()
{
    if (!FLoPivot)
        return;
    const g::DataModel &model = ODSBiBase.Model();
    if (model.columnCount() == 0)
        return;
    // Fields are bound by name; a field the query does not return stays out.
    g::PivotSpec spec = FPivotSpec;
    for (size_t i = 0; i < spec.fields.size(); ++i) {
        spec.fields[i].column = model.columnIndex(FPivotNames[i]);
        if (spec.fields[i].column < 0) {
            spec.fields[i].visible = false;
            spec.fields[i].column = 0;
        }
    }
    FLoPivot->setData(&model, spec);
    FModelBound = true;
}

void TFBIViewer::afterSummary(g::GroupingResult &result)
{
    if (FCalcFields.empty() || !ODSBiBase.Active())
        return;
    const g::DataModel &model = result.model();
    const auto &items = result.spec().summaries;
    auto calcOf = [&](int column) -> const CalcField * {
        for (const CalcField &c : FCalcFields)
            if (c.Column == column && column >= 0)
                return &c;
        return nullptr;
    };
    auto evaluate = [&](const CalcField &c, const TBIExprFieldsValues &values) {
        const auto *e = c.Campo->TipoCampo()->Expressoes();
        return calcNumber(FExprService->EvaluateExpr(e->CalcFieldExpression, &values,
                                                     e->CalcFieldEngine));
    };
    // Groups: the row's items, then the footer's, each with its own list.
    for (int node = 0; node < int(result.nodes().size()); ++node) {
        for (g::SummaryPosition pos : {g::SummaryPosition::Group, g::SummaryPosition::GroupFooter}) {
            TBIExprFieldsValues values;
            std::vector<std::pair<int, const CalcField *>> pending;
            for (int i = 0; i < int(items.size()); ++i) {
                if (items[size_t(i)].position != pos)
                    continue;
                if (const CalcField *c = calcOf(items[size_t(i)].column)) {
                    pending.emplace_back(i, c);
                } else {
                    const Variant v = result.groupSummary(node, i);
                    values.AddFieldValue(model.column(items[size_t(i)].column).name(),
                                         v.isNull() ? v : Variant::fromDouble(v.toDouble()));
                }
            }
            for (const auto &[i, c] : pending) {
                if (!result.groupSummary(node, i).isNull())
                    continue;
                const Variant v = evaluate(*c, values);
                result.setGroupSummary(node, i, v);
                values.AddFieldValue(c->Campo->Nome(), v);
            }
        }
    }
    TBIExprFieldsValues values;
    std::vector<std::pair<int, const CalcField *>> pending;
    for (int i = 0; i < int(items.size()); ++i) {
        if (items[size_t(i)].position != g::SummaryPosition::Footer)
            continue;
        if (const CalcField *c = calcOf(items[size_t(i)].column)) {
            pending.emplace_back(i, c);
        } else {
            const Variant v = result.footerSummary(i);
            if (!v.isNull())
                values.AddFieldValue(model.column(items[size_t(i)].column).name(),
                                     Variant::fromDouble(v.toDouble()));
        }
    }
    for (const auto &[i, c] : pending) {
        if (!result.footerSummary(i).isNull())
            continue;
        const Variant v = evaluate(*c, values);
        result.setFooterSummary(i, v);
        values.AddFieldValue(c->Campo->Nome(), v);
    }
}

void TFBIViewer::CarregaConfigUsuario()
{
    if (FPreview)
        return;
    TBIRelatCFGUsuaDAO dao;
    FBIRelatCFGUsuaPadrao = dao.BuscaConfigPadrao(FReport->UID(), FActiveUserCode);
    FBIRelatCFGUsuaList = dao.BuscaConfigsUsuario(FReport->UID(), FActiveUserCode);
    if (FBIRelatCFGUsuaPadrao) {
        try {
            FBIRelatCFGUsuaPadrao->CarregaConfigUsuario();
        } catch (const std::exception &) {
            framework::MsgTessamo(
                QStringLiteral("No fue posible cargar su configuración personalizada.\r\nLa "
                               "configuración padron será utilizada!"),
                framework::tmAutoSelect);
        }
    } else {
        FBIRelatCFGUsuaPadrao = CriaNovoCFGUsua(true, true);
    }
}

std::unique_ptr<TBIRelatCFGUsua> TFBIViewer::CriaNovoCFGUsua(bool APadrao, bool AGranTotal,
                                                             const QString &ANome, bool APublica)
{
    auto cfg = std::make_unique<TBIRelatCFGUsua>();
    cfg->SetUIDCFGUS(framework::CriaNovoUID());
    cfg->SetUIDRELAT(FReport->UID());
    cfg->SetNCODIUSUA(FActiveUserCode);
    cfg->SetPadrao(APadrao);
    cfg->SetPublica(APadrao ? false : APublica);
    cfg->SetGranTotal(AGranTotal);
    cfg->SetDescricao(APadrao ? QStringLiteral("personalizado") : ANome);
    return cfg;
}

TBIRelatCFGUsua *TFBIViewer::SalvarComo(const QString &ANome, bool APublica)
{
    auto cfg = CriaNovoCFGUsua(false, FPerfConfig->ExhibirGrandTotal, ANome, APublica);
    if (!FBIRelatCFGUsuaList)
        FBIRelatCFGUsuaList = std::make_unique<TBIRelatCFGUsuaList>();
    TBIRelatCFGUsua *row = cfg.release();
    FBIRelatCFGUsuaList->Add(row);
    GravaConfigUsuario(row, false);
    return row;
}

void TFBIViewer::RestauraConfig(TBIRelatCFGUsua *ACFG)
{
    if (ACFG != FBIRelatCFGUsuaPadrao.get() && !ACFG->RefConfigUsuario())
        ACFG->CarregaConfigUsuario();
    AplicaConfiguracoes(ACFG, true);
}

void TFBIViewer::ApagaConfig(TBIRelatCFGUsua *ACFG)
{
    if (!FBIRelatCFGUsuaList || FBIRelatCFGUsuaList->IndexOf(ACFG) < 0)
        return;
    framework::TKvGenericDAO::DoInternalDelete<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), *ACFG);
    FBIRelatCFGUsuaList->Remove(ACFG);
    const bool ativo = FBIRelatCFGUsuaAtivo == ACFG;
    delete ACFG;
    if (ativo) {
        FBIRelatCFGUsuaAtivo = nullptr;
        AplicaConfiguracoes(FBIRelatCFGUsuaPadrao.get(), true);
    }
}

void TFBIViewer::btnPerformanceConfigClick()
{
    if (!FReport)
        return;
    if (!TFBIViewerConfiguracoes::Execute(this, *FPerfConfig, *FFiltrosParser, FTemplate, FLoad,
                                          FAdministrador, FTemplateExists, *FReport))
        return;
    if (FLoad) {
        TBIRelatCFGUsuaDAO dao;
        FBIRelatCFGUsuaLoaded = dao.BuscaConfigTemplate(FReport->UID());
        if (FBIRelatCFGUsuaLoaded)
            FBIRelatCFGUsuaLoaded->CarregaConfigUsuario();
    }
    if (FTemplate && FBIRelatCFGUsuaAtivo) {
        FBIRelatCFGUsuaAtivo->SetTemplate(true);
        GravaConfigUsuario(FBIRelatCFGUsuaAtivo, true);
    }
}

bool TFBIViewer::RenomeiaConfig(TBIRelatCFGUsua *ACFG)
{
    QString nome = ACFG->Descricao();
    bool publica = ACFG->Publica();
    if (!TFBIConfigUsuarioGUI::Execute(false, nome, publica))
        return false;
    ACFG->SetDescricao(nome);
    ACFG->SetPublica(publica);
    ACFG->SetChanged(true);
    framework::TKvGenericDAO::DoInternalGrava<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), *ACFG);
    return true;
}

void TFBIViewer::AplicaConfiguracoes(TBIRelatCFGUsua *ACFG, bool ALayoutOnly)
{
    SetLayoutConfigs(ACFG);
    TBIConfigUsuario *cfg = ACFG ? ACFG->RefConfigUsuario() : nullptr;
    CarregaPrintSystem();
    if (cfg && FCompPrinterBi->CurrentLink())
        cfg->PrintSystemConfig()->SetValuesFrom(*FCompPrinterBi->CurrentLink());
    if (!ALayoutOnly) {
        if (cfg) {
            SetValuesTo(*cfg->Filtros(), *FFiltrosParser);
            cfg->PerformanceConfig()->Clone(*FPerfConfig);
            FPerfConfig->TipoImpressao = cfg->PerformanceConfig()->TipoImpressao;
        }
        ApplyQueryFilters(*FFiltrosParser);
        ApplyMemoFilters(*FFiltrosParser);
        if (FLoPivot) {
            FPivotSpec.rowGrandTotals = FPerfConfig->ExhibirGrandTotal;
            FPivotSpec.columnGrandTotals = FPerfConfig->ExhibirGrandTotal;
            if (FModelBound)
                bindModel();
        }
    }
    FBIRelatCFGUsuaAtivo = ACFG;
}

void TFBIViewer::forEachLayoutColumn(
    TBIConfigUsuario *cfg, bool grid,
    const std::function<void(const QString &, bool, const TBIGridColumnPosition &)> &apply)
{
    if (cfg) {
        cfg->Colunas()->OrdenaColunas(grid);
        for (int i = 0; i < cfg->Colunas()->Count(); ++i) {
            TBIColunasValue *c = cfg->Colunas()->Coluna(i);
            apply(c->Nome, c->Visivel, *c->GridColumnPosition());
        }
        return;
    }
    TBIQuerie *main = FReport->GetMainQuerie();
    if (!main)
        return;
    main->Campos()->OrdenaCampos(grid);
    for (int i = 0; i < main->Campos()->Count(); ++i) {
        TBICampoQuery *c = main->Campos()->CampoQuery(i);
        if (!c->IsIgnorado() && c->TipoCampo())
            apply(c->Nome(), c->IsVisivel(), *c->TipoCampo()->GridColumnPosition());
    }
}

void TFBIViewer::SetLayoutConfigs(TBIRelatCFGUsua *ACFG)
{
    TBIConfigUsuario *cfg = ACFG ? ACFG->RefConfigUsuario() : nullptr;
    const TBIGridColumnPosition defaults;
    if (FLoPivot) {
        g::PivotSpec spec = PivotSpec();
        std::vector<QString> names = FPivotNames;
        {
            TBIPivotSpecView view(spec, names);
            for (int i = 0; i < view.FieldCount(); ++i) {
                view.Field(i)->SetVisible(false);
                defaults.SetValuesTo(view.Field(i));
            }
        }
        int place = 0;
        auto apply = [&](const QString &name, bool visible, const TBIGridColumnPosition &pos) {
            int index = -1;
            for (int i = 0; i < int(names.size()); ++i)
                if (names[size_t(i)].compare(name, Qt::CaseInsensitive) == 0)
                    index = i;
            if (index < 0)
                return;
            TBIPivotSpecView view(spec, names);
            view.Field(index)->SetVisible(visible);
            pos.SetValuesTo(view.Field(index));
            MoveToIndex(spec.fields, index, place);
            MoveToIndex(names, index, place);
            ++place;
        };
        forEachLayoutColumn(cfg, false, apply);
        FPivotNames = names;
        SetPivotSpec(spec);
        return;
    }
    if (!FLoGridView)
        return;
    g::GridState state = FLoGridView->state();
    state.columnAutoWidth = false;
    {
        TBIGridStateView view(state);
        for (int i = 0; i < view.ColumnCount(); ++i) {
            view.Column(i)->SetVisible(false);
            defaults.SetValuesTo(view.Column(i));
        }
    }
    int place = 0;
    auto apply = [&](const QString &name, bool visible, const TBIGridColumnPosition &pos) {
        const int index = state.find(name);
        if (index < 0)
            return;
        TBIGridStateView view(state);
        view.Column(index)->SetVisible(visible);
        pos.SetValuesTo(view.Column(index));
        MoveToIndex(state.columns, index, place);
        ++place;
    };
    forEachLayoutColumn(cfg, true, apply);
    state.columnAutoWidth = FReport->Configs()->GridColsAutoWidth;
    FLoGridView->setState(state);
    if (cfg && !cfg->ExibirTotal.isNull() && !cfg->ExibirTotal.isEmpty())
        SetaGridFooterVisible(cfg->ExibirTotal.toBoolean());
    else
        SetaGridFooterVisible(FReport->Configs()->GridFooter);
}

void TFBIViewer::GravaLayoutIntoConfig(TBIConfigUsuario &AConfig)
{
    AConfig.Colunas()->Clear();
    if (FLoGridView) {
        g::GridState state = FLoGridView->state();
        TBIGridStateView view(state);
        for (int i = 0; i < view.ColumnCount(); ++i)
            AConfig.Colunas()->IncluiColuna(view.Column(i)->FieldName(), view.Column(i)->Visible(),
                                            view.Column(i));
        AConfig.ExibirTotal = Variant(FLoGridView->footerVisible());
        AConfig.Colunas()->OrdenaColunas(true);
    } else if (FLoPivot) {
        g::PivotSpec spec = PivotSpec();
        TBIPivotSpecView view(spec, FPivotNames);
        for (int i = 0; i < view.FieldCount(); ++i)
            AConfig.Colunas()->IncluiColuna(view.Field(i)->FieldName(), view.Field(i)->Visible(),
                                            view.Field(i));
        AConfig.Colunas()->OrdenaColunas(false);
    }
    if (FCompPrinterBi && FCompPrinterBi->CurrentLink())
        AConfig.PrintSystemConfig()->GetValuesFrom(*FCompPrinterBi->CurrentLink());
}

void TFBIViewer::GravaConfigUsuario(TBIRelatCFGUsua *ACFG, bool AFull)
{
    if (!ACFG)
        return;
    std::unique_ptr<TBIConfigUsuario> config;
    const bool copiado = FLoad && FBIRelatCFGUsuaLoaded && FBIRelatCFGUsuaLoaded->RefConfigUsuario();
    if (copiado) {
        config = GetConfigUsuarioFromXml(GetXmlFromConfigUsuario(
            *FBIRelatCFGUsuaLoaded->RefConfigUsuario()));
        ACFG->SetTemplate(false);
    } else {
        config = std::make_unique<TBIConfigUsuario>();
        FPerfConfig->Clone(*config->PerformanceConfig());
        config->PerformanceConfig()->TipoImpressao = FPerfConfig->TipoImpressao;
    }
    // A copied standard keeps its own columns: capturing the current arrangement over them
    // would store this user's layout again instead of the standard the user asked for.
    if (!copiado)
        GravaLayoutIntoConfig(*config);
    if (AFull) {
        if (!FLoad && !FBIRelatCFGUsuaLoaded)
            GetValuesFrom(*config->Filtros(), *FFiltrosParser);
        QWidget *form = GetFormToStore() ? GetFormToStore() : this;
        TBIFormConfig *fc = config->Form();
        fc->Ativo = true;
        fc->Left = form->x();
        fc->Top = form->y();
        fc->Width = form->width();
        fc->Height = form->height();
        fc->WindowState = form->isMaximized() ? wsMaximized
                          : form->isMinimized() ? wsMinimized
                                                : wsNormal;
        fc->SplitterState = gbFiltros->isVisible() || GroupGridLayout->isVisible() ? ssOpened
                                                                                   : ssClosed;
    }
    ACFG->SetXMLConfiguracoes(GetXmlFromConfigUsuario(*config));
    ACFG->CarregaConfigUsuario();
    ACFG->SetChanged(true);
    framework::TKvGenericDAO::DoInternalGrava<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), *ACFG);
}

void TFBIViewer::ResetConfigUsuario()
{
    if (!FBIRelatCFGUsuaPadrao)
        return;
    // Without its parsed configuration the default arranges the report's own field settings.
    FBIRelatCFGUsuaPadrao->LiberaConfigUsuario();
    AplicaConfiguracoes(FBIRelatCFGUsuaPadrao.get(), true);
}

void TFBIViewer::ApplyQueryFilters(TBIFiltrosParser &AParser)
{
    Q_UNUSED(AParser)
    // The expansion and the binding run with each open (the entry point keeps them together).
    ODSBiBase.Close();
    ODSBiBase.SQL = FSQLPrincipal;
}

void TFBIViewer::ApplyMemoFilters(TBIFiltrosParser &AParser)
{
    QStringList lines;
    for (const auto &[caption, item] : AParser.GetItemsNotNull()) {
        QString text = item->GetDisplayText();
        item->SetTextoImpressao(text);
        lines << QStringLiteral("%1 = %2").arg(caption, text);
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Sin filtros");
    memoFiltros->setPlainText(lines.join(QLatin1Char('\n')));
    memoFiltros->moveCursor(QTextCursor::Start);
}

void TFBIViewer::ApplyCancelMemoFilters(bool ACanceled)
{
    if (ACanceled)
        memoFiltros->setPlainText(QString::fromUtf8(kNenhumaInfo));
    btnRefresh->setEnabled(!ACanceled);
}

bool TFBIViewer::AbreJanelaFiltros() const
{
    return FPerfConfig->AbrirFiltroJanelaSeparada;
}

void TFBIViewer::DoFiltrar(bool AAbreFiltros, bool APesquisar)
{
    if (APesquisar) {
        ApplyQueryFilters(*FFiltrosParser);
        RefreshQuery();
        return;
    }
    const bool inline_ = !FPerfConfig->AbrirFiltroJanelaSeparada;
    const bool abre = AAbreFiltros || FPerfConfig->AbrirFiltrosAoIniciar;
    // The filter window is asked only when the opening step or the button wants it.
    const bool vai = (abre
                      && (inline_
                          || gui::TFBIViewerFiltros::Filtrar(FFiltrosParser.get(), true, true,
                                                             FConnectionName, FIdConexao)))
                     || (!AAbreFiltros && FPerfConfig->AplicarFiltrosAoIniciar);
    if (vai) {
        if (!inline_)
            ApplyMemoFilters(*FFiltrosParser);
        ApplyQueryFilters(*FFiltrosParser);
        RefreshQuery();
    } else if (!ODSBiBase.Active()) {
        ApplyCancelMemoFilters(true);
    }
}

void TFBIViewer::Pesquisar()
{
    DoFiltrar(false, true);
}

void TFBIViewer::DoAction(TFBIViewerAction AAction)
{
    if (AAction == vaPesquisar) {
        if (btnPesquisar->isEnabled())
            btnPesquisar->click();
    } else if (AAction == vaFocusPesquisar) {
        if (btnPesquisar->isEnabled() && btnPesquisar->isVisible())
            btnPesquisar->setFocus();
    }
}

void TFBIViewer::RefreshQuery()
{
    // While the rows are read again (the wait window runs events), the grid's groups still
    // point at the old rows: it must neither paint nor take input until it reloads.
    QWidget *vista = FLoGridView ? static_cast<QWidget *>(FLoGridView)
                                 : static_cast<QWidget *>(FLoPivot);
    const bool ativa = vista && vista->isEnabled();
    if (vista) {
        vista->setUpdatesEnabled(false);
        vista->setEnabled(false);
    }
    const auto reativa = qScopeGuard([vista, ativa] {
        if (vista) {
            vista->setEnabled(ativa);
            vista->setUpdatesEnabled(true);
        }
    });
    ODSBiBase.Close();
    ODSBiBase.RowsetSize = FPerfConfig->NumeroRegistrosPorFetch;
    dsFetcher->AutoFetch();
    // The grid reads every row (its grouping and summaries need them): the first rowset is
    // followed by the rest unless the user pressed Stop or Cancel.
    if (dsFetcher->HaveMoreToFetch() && !dsFetcher->WasCanceled() && !dsFetcher->WasPaused()
        && !dsFetcher->AllowPause())
        dsFetcher->FetchAll();
    if (FOnRefreshQuery)
        FOnRefreshQuery();
}

void TFBIViewer::DoOnAfterFetch(TKvDatasetFetcher &AFetcher)
{
    ApplyCancelMemoFilters(AFetcher.WasCanceled());
    if (FLoGridView)
        FLoGridView->reload();
    if (FLoPivot)
        bindModel();
    HabilitaFetchButtons(false, true);
    if (FAutoExpandAfterFetch)
        ExpandirColunas(true);
    postGridFocus();
}

void TFBIViewer::HabilitaFetchButtons(bool AFetching, bool AAfterFetch)
{
    const bool more = dsFetcher->HaveMoreToFetch();
    const bool on = (!AFetching && !btnFetchAll->isHidden() && more) || (AFetching && AAfterFetch);
    btnFetchAll->setEnabled(on);
    btnFetchPage->setEnabled(on);
}

void TFBIViewer::ExpandirColunas(bool AExpand)
{
    if (FLoGridView)
        FLoGridView->expandAll(AExpand);
    if (FLoPivot && FModelBound)
        FLoPivot->expandAll(AExpand);
}

void TFBIViewer::SelecionarColunas()
{
    if (FLoGridView)
        FLoGridView->showCustomization();
    else if (FLoPivot)
        FLoPivot->showCustomization();
}

void TFBIViewer::SetaGridFooterVisible(bool AValue)
{
    if (!FLoGridView)
        return;
    g::GridState state = FLoGridView->state();
    state.footerVisible = AValue;
    if (!AValue)
        state.groupFooters = g::GroupFooterMode::Hidden;
    else if (FReport->Configs()->GridGroupFooters != gfInvisible)
        state.groupFooters = footerMode(FReport->Configs()->GridGroupFooters);
    else
        state.groupFooters = g::GroupFooterMode::AlwaysVisible;
    FLoGridView->setState(state);
}

void TFBIViewer::SetGridFocus()
{
    if (FLoGridView && isVisible() && FLoGridView->isEnabled())
        FLoGridView->setFocus();
}

void TFBIViewer::postGridFocus()
{
    QTimer::singleShot(0, this, [this] {
        if (FContainer
            && (FPerfConfig->DestinoPosBusca == dpFiltros || FOpenning))
            FContainer->sendFocusToFocusedComponent();
        else
            SetGridFocus();
        FOpenning = false;
    });
}

void TFBIViewer::SetFilterBoxHeight(int AHeight)
{
    // The box's title and margins come on top of the rows here: never cut an editor off. The
    // editors know their size once polished, after the show that placed them.
    GroupGridLayout->setMinimumHeight(AHeight);
    QTimer::singleShot(0, this, [this, AHeight] {
        GroupGridLayout->setMinimumHeight(
            std::max(AHeight, GroupGridLayout->minimumSizeHint().height()));
    });
}

void TFBIViewer::criaPainelFiltros()
{
    FContainer = std::make_unique<gui::TContainerControl>(this, FFiltrosParser.get(),
                                                          LayoutLeftColumn, LayoutRightControl,
                                                          FConnectionName, FIdConexao);
    FContainer->PlaceFilters();
    FContainer->adjustLayout();
    FContainer->setDefaultValues();
    FContainer->execMethodsToOpenChildLists();
}

void TFBIViewer::CentralizaForm()
{
    TBIConfigUsuario *cfg = FBIRelatCFGUsuaPadrao ? FBIRelatCFGUsuaPadrao->RefConfigUsuario()
                                                  : nullptr;
    if (!cfg || !cfg->Form()->Ativo)
        TFBIBaseViewer::CentralizaForm();
}

void TFBIViewer::showEvent(QShowEvent *event)
{
    TFBIBaseViewer::showEvent(event);
    // The opening step runs at the first show only (a window shown again after being
    // minimised or hidden keeps its rows).
    if (FMostrado || event->spontaneous() || !FReport)
        return;
    FMostrado = true;
    FOpenning = true;
    const bool separada = (FReport->Configs()->Tipo() != rtDinamico
                           && FReport->Configs()->Tipo() != rtCadastroDinamico)
                          || FPerfConfig->AbrirFiltroJanelaSeparada;
    GroupGridLayout->setVisible(!separada);
    btnPesquisar->setVisible(!separada);
    gbFiltros->setVisible(separada);
    btnFiltro->setVisible(FPerfConfig->AbrirFiltroJanelaSeparada);
    btnLimpar->setVisible(!FPerfConfig->AbrirFiltroJanelaSeparada);
    if (FLoGridView && FLoGridView->groupByBox())
        FLoGridView->setGroupByBoxVisible(FPerfConfig->AgruparColunas);
    TBIConfigUsuario *cfg = FBIRelatCFGUsuaPadrao ? FBIRelatCFGUsuaPadrao->RefConfigUsuario()
                                                  : nullptr;
    if (cfg && cfg->Form()->Ativo) {
        QWidget *form = GetFormToStore() ? GetFormToStore() : this;
        const TBIFormConfig *fc = cfg->Form();
        if (fc->Width > 0 && fc->Height > 0)
            form->setGeometry(fc->Left, fc->Top, fc->Width, fc->Height);
        if (fc->WindowState == wsMaximized)
            form->setWindowState(Qt::WindowMaximized);
    }
    if (!separada && !FContainer)
        criaPainelFiltros();
    // The opening filter step runs once the window is up.
    QTimer::singleShot(0, this, [this] {
        if (FContainer)
            FContainer->initParser();
        if (FAbreFiltrosAoIniciar)
            DoFiltrar(false, false);
    });
    if (!FPerfConfig->AplicarFiltrosAoIniciar)
        postGridFocus();
}

void TFBIViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::AltModifier) {
        QAbstractButton *b = nullptr;
        switch (event->key()) {
        case Qt::Key_PageDown:
            b = btnFetchPage;
            break;
        case Qt::Key_End:
            b = btnFetchAll;
            break;
        case Qt::Key_A:
            b = btnRefresh;
            break;
        case Qt::Key_L:
            b = FPerfConfig->AbrirFiltroJanelaSeparada ? nullptr : btnLimpar;
            break;
        case Qt::Key_O:
            b = FPerfConfig->AbrirFiltroJanelaSeparada ? btnFiltro : nullptr;
            break;
        default:
            break;
        }
        if (b) {
            if (b->isEnabled())
                b->click();
            event->accept();
            return;
        }
    }
    TFBIBaseViewer::keyPressEvent(event);
}

bool TFBIViewer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The base form's Enter handling does not apply here: the filter panel moves
            // between its filters itself. Enter released where it was pressed, in the left
            // column, moves on; a key the press already moved the focus with does not move it
            // again.
            QWidget *focus = QApplication::focusWidget();
            if (type == QEvent::KeyPress) {
                if (!key->isAutoRepeat() && watched == focus)
                    FEnterPressionado = focus;
            } else if (!key->isAutoRepeat() && watched == focus && FEnterPressionado == focus) {
                FEnterPressionado = nullptr;
                if (LayoutLeftColumn->isAncestorOf(focus))
                    QTimer::singleShot(0, this, [this] { focusNextChild(); });
            }
            return TFormSimples::eventFilter(watched, event);
        }
    }
    return TFBIBaseViewer::eventFilter(watched, event);
}

void TFBIViewer::FechaJanelaFiltros()
{
    QWidget *ativa = QApplication::activeModalWidget();
    if (!ativa)
        ativa = QApplication::activeWindow();
    if (auto *janela = qobject_cast<gui::TFBIViewerFiltros *>(ativa))
        janela->reject();
}

void TFBIViewer::AbrePopCheck()
{
    bool emTeste = false;
    bool lido = true;
    if (FReport) {
        try {
            emTeste = GetState(nullptr, FReport->Configs()->CodigoArquivo) == stTeste;
        } catch (const std::exception &e) {
            // The state could not be read: that failure is what the user needs to know.
            framework::msgErro(QString::fromUtf8(e.what()));
            lido = false;
        }
    }
    if (!emTeste && lido)
        framework::MsgTessamo(
            QStringLiteral("No se puede Aprobar o Rechazar si el artefacto no si encuentra EN PRUEBA"),
            framework::tmAutoSelect);
    miAprobar->setEnabled(emTeste);
    miRechazar->setEnabled(emTeste);
}

void TFBIViewer::MudaEstado(bool AAprobar)
{
    if (!FReport)
        return;
    const TUsuarioBI conta = AcessarConta ? AcessarConta() : TAuthenticationForm::Acessar();
    if (conta.UserID.isEmpty())
        return;
    try {
        ChangeState(nullptr, *FReport, AAprobar ? stHomologado : stReprovado, conta.UserID, true,
                    stNenhum, false);
    } catch (const std::exception &e) {
        // A slot cannot pass the failure on to the event loop.
        framework::msgErro(QString::fromUtf8(e.what()));
    }
}

void TFBIViewer::CarregaPopup()
{
    PopupMenuGrids->clear();
    PopupMenuGrids->addAction(QStringLiteral("Export data"), this, [this] { ExportReport(); });
    PopupMenuGrids->addAction(QStringLiteral("Print"), this, [this] { btnPrintClick(); });
    QMenu *layout = PopupMenuGrids->addMenu(QStringLiteral("Layout"));
    layout->setEnabled(!FPreview);
    if (FPreview)
        return;
    layout->addAction(QStringLiteral("Actual (%1)")
                          .arg(FBIRelatCFGUsuaAtivo ? FBIRelatCFGUsuaAtivo->Descricao()
                                                    : QString()))
        ->setEnabled(false);
    layout->addAction(QStringLiteral("Restore Default"), this, [this] { ResetConfigUsuario(); });
    QMenu *restaurar = layout->addMenu(QStringLiteral("Restore"));
    QMenu *salvar = layout->addMenu(QStringLiteral("Save"));
    QMenu *apagar = layout->addMenu(QStringLiteral("Delete"));
    QMenu *renomear = layout->addMenu(QStringLiteral("Rename"));
    salvar->addAction(QStringLiteral("Guardar Como"), this, [this] {
        QString nome;
        bool publica = false;
        if (TFBIConfigUsuarioGUI::Execute(true, nome, publica))
            SalvarComo(nome, publica);
    });
    auto add = [this](QMenu *m, TBIRelatCFGUsua *cfg, auto fn) {
        m->addAction(cfg->Descricao(), this, [cfg, fn] { fn(cfg); });
    };
    if (FBIRelatCFGUsuaPadrao) {
        add(restaurar, FBIRelatCFGUsuaPadrao.get(), [this](TBIRelatCFGUsua *c) { RestauraConfig(c); });
        add(salvar, FBIRelatCFGUsuaPadrao.get(),
            [this](TBIRelatCFGUsua *c) { GravaConfigUsuario(c, false); });
    }
    for (int i = 0; FBIRelatCFGUsuaList && i < FBIRelatCFGUsuaList->Count(); ++i) {
        TBIRelatCFGUsua *c = FBIRelatCFGUsuaList->GetItem(i);
        add(restaurar, c, [this](TBIRelatCFGUsua *x) { RestauraConfig(x); });
        if (c->NCODIUSUA() == FActiveUserCode) {
            add(salvar, c, [this](TBIRelatCFGUsua *x) { GravaConfigUsuario(x, false); });
            add(apagar, c, [this](TBIRelatCFGUsua *x) { ApagaConfig(x); });
            add(renomear, c, [this](TBIRelatCFGUsua *x) { RenomeiaConfig(x); });
        }
    }
    apagar->setEnabled(!apagar->actions().isEmpty());
    renomear->setEnabled(!renomear->actions().isEmpty());
}

} // namespace ostrivo
