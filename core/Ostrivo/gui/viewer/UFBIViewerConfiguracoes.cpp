#include "core/Ostrivo/gui/viewer/UFBIViewerConfiguracoes.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "framework/Rotinas/URotinasPub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrivo {

namespace {

const char *const kSemOpcao = "Option not available";
enum { ColCheck, ColFiltro, ColPesquisa };

bool isFrame(const TBIFiltro *f)
{
    return f && f->InheritsFrom(TBIFiltroEditFrame::StaticClass());
}

} // namespace

void HabilitaControles(TBIViewerConfigEstado &e, bool ASenderSeparada, bool AFastReport)
{
    e.AbrirAoIniciarEnabled = e.JanelaSeparada;
    e.AplicarAoIniciarEnabled = !e.AbrirAoIniciar;
    if (!e.AplicarAoIniciarEnabled)
        e.AplicarAoIniciar = false;
    e.FocusEnabled = !e.JanelaSeparada;
    if (!e.FocusEnabled)
        e.FocusIndex = -1;
    e.PosPesquisaEnabled = !e.JanelaSeparada;
    if (!e.PosPesquisaEnabled)
        e.PosPesquisaIndex = 1;
    if (ASenderSeparada)
        e.AbrirAoIniciar = false;
    if (AFastReport) {
        e.AplicarAoIniciar = false;
        e.AplicarAoIniciarEnabled = false;
    }
}

TFBIViewerConfiguracoes::TFBIViewerConfiguracoes(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FBIViewerConfiguracoes"));
    setWindowTitle(QStringLiteral("Settings"));
    auto *main = new QVBoxLayout(this);

    auto *perf = new QGroupBox(QStringLiteral("Performance"), this);
    auto *pl = new QHBoxLayout(perf);
    edCacheLeitura = new QSpinBox(perf);
    edCacheLeitura->setObjectName(QStringLiteral("edCacheLeitura"));
    edCacheLeitura->setRange(3, 1000);
    edCacheLeitura->setSingleStep(10);
    edCacheLeitura->setValue(50);
    edCacheLeitura->setToolTip(QStringLiteral("Cache size for reading database requests."));
    pl->addWidget(new QLabel(QStringLiteral("Cache Lectura"), perf));
    pl->addWidget(edCacheLeitura);
    GroupBox2 = new QGroupBox(QStringLiteral("Standard Configuration"), perf);
    auto *g2 = new QHBoxLayout(GroupBox2);
    btnSalvarTemplate = new QPushButton(QStringLiteral("Save"), GroupBox2);
    btnSalvarTemplate->setObjectName(QStringLiteral("btnSalvarTemplate"));
    btnSalvarTemplate->setToolTip(
        QStringLiteral("Define the currently loaded configuration as standard."));
    btnCopiartemplate = new QPushButton(QStringLiteral("Copy"), GroupBox2);
    btnCopiartemplate->setObjectName(QStringLiteral("btnCopiartemplate"));
    btnCopiartemplate->setToolTip(QStringLiteral("Copy the standard configuration for this user"));
    g2->addWidget(btnSalvarTemplate);
    g2->addWidget(btnCopiartemplate);
    pl->addStretch();
    pl->addWidget(GroupBox2);
    main->addWidget(perf);

    auto *filtros = new QGroupBox(QStringLiteral("Filters"), this);
    auto *fl = new QVBoxLayout(filtros);
    auto check = [filtros, fl](const char *name, const char *text, const char *hint) {
        auto *c = new QCheckBox(QString::fromUtf8(text), filtros);
        c->setObjectName(QString::fromLatin1(name));
        if (*hint)
            c->setToolTip(QString::fromUtf8(hint));
        fl->addWidget(c);
        return c;
    };
    ckAbrirFiltroAoIniciar = check("ckAbrirFiltroAoIniciar", "Open filter window on startup",
                                   "When checked, the filter window will be opened when this "
                                   "Report starts.");
    ckGrandTotal = check("ckGrandTotal", "Display Grand Total", "Display Grand Total in Pivot Grid.");
    ckAplicarFiltroAoIniciar = check(
        "ckAplicarFiltroAoIniciar", "Apply filters on startup",
        "When checked, previously defined filters will be automatically applied when opening the "
        "window.");
    ckAbrirJanelaSeparada = check("ckAbrirJanelaSeparada", "Open filter in separate window", "");
    GroupBox1 = new QGroupBox(QStringLiteral("Filters used"), filtros);
    auto *g1 = new QVBoxLayout(GroupBox1);
    ckSelecionarTodos = new QCheckBox(QStringLiteral("Select all"), GroupBox1);
    ckSelecionarTodos->setObjectName(QStringLiteral("ckSelecionarTodos"));
    tlFiltros = new QTreeWidget(GroupBox1);
    tlFiltros->setObjectName(QStringLiteral("tlFiltros"));
    tlFiltros->setRootIsDecorated(false);
    tlFiltros->setColumnCount(3);
    tlFiltros->setHeaderLabels({QString(), QStringLiteral("Filter"), QStringLiteral("Search")});
    tlFiltros->header()->setSectionResizeMode(ColFiltro, QHeaderView::Stretch);
    tlFiltros->setColumnWidth(ColCheck, 28);
    tlFiltros->setMinimumHeight(120);
    g1->addWidget(ckSelecionarTodos);
    g1->addWidget(tlFiltros);
    fl->addWidget(GroupBox1);
    auto *form = new QFormLayout;
    lstFocusList = new QComboBox(filtros);
    lstFocusList->setObjectName(QStringLiteral("lstFocusList"));
    lstFocusList->setToolTip(QStringLiteral(
        "Select a filter to be used as the starting point for search. The selected filter will be "
        "marked when the window is opened."));
    cbbPosPesquisa = new QComboBox(filtros);
    cbbPosPesquisa->setObjectName(QStringLiteral("cbbPosPesquisa"));
    cbbPosPesquisa->addItems({QStringLiteral("Return to filter(s)"),
                              QStringLiteral("Go to search results")});
    cbbPosPesquisa->setToolTip(QStringLiteral(
        "Select where the focus should be after the search is performed. It can return to the "
        "search filter or go to the search results."));
    form->addRow(QStringLiteral("Start search in"), lstFocusList);
    form->addRow(QStringLiteral("After Search"), cbbPosPesquisa);
    fl->addLayout(form);
    ckAgruparColunas = check("ckAgruparColunas",
                             "Allow grouping columns in the search results grid", "");
    CbTipoImpressao = new QComboBox(filtros);
    CbTipoImpressao->setObjectName(QStringLiteral("CbTipoImpressao"));
    CbTipoImpressao->addItem(QStringLiteral("Graphic"), 0);
    CbTipoImpressao->addItem(QStringLiteral("Matrix"), 1);
    CbTipoImpressao->setPlaceholderText(QString::fromLatin1(kSemOpcao));
    auto *tipo = new QFormLayout;
    tipo->addRow(QStringLiteral("Print Type"), CbTipoImpressao);
    fl->addLayout(tipo);
    main->addWidget(filtros);

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ckAbrirFiltroAoIniciar, &QCheckBox::toggled, this, [this] { HabilitaControles(nullptr); });
    connect(ckAbrirJanelaSeparada, &QCheckBox::toggled, this,
            [this] { HabilitaControles(ckAbrirJanelaSeparada); });
    connect(ckSelecionarTodos, &QCheckBox::toggled, this, [this](bool on) {
        for (int i = 0; i < tlFiltros->topLevelItemCount(); ++i)
            tlFiltros->topLevelItem(i)->setCheckState(ColCheck, on ? Qt::Checked : Qt::Unchecked);
    });
    connect(btnSalvarTemplate, &QPushButton::clicked, this, [this] {
        framework::msgAviso(QStringLiteral("Current configuration has been set as standard!"));
        Template = true;
        accept();
    });
    connect(btnCopiartemplate, &QPushButton::clicked, this, [this] {
        framework::msgAviso(QStringLiteral("Standard configuration has been copied!\nTo use it, "
                                           "you need to reopen the document"));
        Load = true;
        accept();
    });
}

bool TFBIViewerConfiguracoes::fastReportOwner() const
{
    return FOwner && QString::fromLatin1(FOwner->metaObject()->className()).endsWith(
                         QLatin1String("TFBIFastReportPreview"));
}

void TFBIViewerConfiguracoes::HabilitaControles(QObject *ASender)
{
    if (Starting)
        return;
    TBIViewerConfigEstado e;
    e.AbrirAoIniciar = ckAbrirFiltroAoIniciar->isChecked();
    e.AplicarAoIniciar = ckAplicarFiltroAoIniciar->isChecked();
    e.JanelaSeparada = ckAbrirJanelaSeparada->isChecked();
    e.FocusIndex = lstFocusList->currentIndex();
    e.PosPesquisaIndex = cbbPosPesquisa->currentIndex();
    ostrivo::HabilitaControles(e, ASender == ckAbrirJanelaSeparada, fastReportOwner());
    const QSignalBlocker block(ckAbrirFiltroAoIniciar);
    ckAbrirFiltroAoIniciar->setEnabled(e.AbrirAoIniciarEnabled);
    ckAbrirFiltroAoIniciar->setChecked(e.AbrirAoIniciar);
    ckAplicarFiltroAoIniciar->setEnabled(e.AplicarAoIniciarEnabled);
    ckAplicarFiltroAoIniciar->setChecked(e.AplicarAoIniciar);
    lstFocusList->setEnabled(e.FocusEnabled);
    lstFocusList->setCurrentIndex(e.FocusIndex);
    cbbPosPesquisa->setEnabled(e.PosPesquisaEnabled);
    cbbPosPesquisa->setCurrentIndex(e.PosPesquisaIndex);
}

void TFBIViewerConfiguracoes::keyPressEvent(QKeyEvent *event)
{
    // Esc on a drop-down list clears it; elsewhere it cancels.
    if (event->key() == Qt::Key_Escape
        && (lstFocusList->hasFocus() || cbbPosPesquisa->hasFocus())) {
        static_cast<QComboBox *>(focusWidget())->setCurrentIndex(-1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFBIViewerConfiguracoes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FOwner && FOwner->isWindow()) {
        const QPoint origin = FOwner->mapToGlobal(QPoint(0, 0));
        move(origin.x() + (FOwner->width() - width()) / 2,
             origin.y() + (FOwner->height() - height()) / 2);
    }
}

bool TFBIViewerConfiguracoes::Execute(QWidget *AOwner, TBIPerformanceConfig &APerfConfig,
                                      TBIFiltrosParser &AParser, bool &ATemplate, bool &ALoad,
                                      bool APodeGravar, bool ATemplateExists,
                                      const TBIReport &AReport)
{
    TFBIViewerConfiguracoes d(AOwner);
    d.Template = false;
    d.Load = false;
    d.Starting = true;
    d.FOwner = AOwner;
    d.btnSalvarTemplate->setEnabled(APodeGravar);
    d.btnCopiartemplate->setEnabled(ATemplateExists);
    d.edCacheLeitura->setValue(APerfConfig.NumeroRegistrosPorFetch);
    d.ckAbrirFiltroAoIniciar->setChecked(APerfConfig.AbrirFiltrosAoIniciar);
    d.ckAbrirJanelaSeparada->setChecked(APerfConfig.AbrirFiltroJanelaSeparada);
    d.ckAplicarFiltroAoIniciar->setChecked(APerfConfig.AplicarFiltrosAoIniciar);
    d.ckGrandTotal->setChecked(APerfConfig.ExhibirGrandTotal);
    if (d.fastReportOwner()) {
        for (QCheckBox *c : {d.ckAgruparColunas, d.ckGrandTotal}) {
            c->setChecked(false);
            c->setEnabled(false);
        }
    } else {
        d.ckAgruparColunas->setChecked(APerfConfig.AgruparColunas);
        d.ckGrandTotal->setChecked(APerfConfig.ExhibirGrandTotal);
    }
    const TBIReportType tipo = AReport.Configs()->Tipo();
    const bool tipoImpressao = AReport.Configs()->ConverteGraficoxMatricial
                               && (tipo == rtFRRelatorio || tipo == rtFRModelo);
    d.CbTipoImpressao->setEnabled(tipoImpressao);
    d.CbTipoImpressao->setCurrentIndex(-1);
    if (tipoImpressao) {
        if (APerfConfig.TipoImpressao == tiGrafico)
            d.CbTipoImpressao->setCurrentIndex(0);
        else if (APerfConfig.TipoImpressao == tiMatricial)
            d.CbTipoImpressao->setCurrentIndex(1);
    }
    d.Starting = false;
    d.HabilitaControles(nullptr);

    d.lstFocusList->clear();
    for (int i = 0; i < AParser.Count(); ++i)
        d.lstFocusList->addItem(AParser.Item(i)->Caption());
    d.lstFocusList->setCurrentIndex(-1);
    d.tlFiltros->clear();
    for (int i = 0; i < AParser.Count(); ++i) {
        TBIFiltrosParserItem *item = AParser.Item(i);
        auto *node = new QTreeWidgetItem(d.tlFiltros);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(ColCheck, item->GetVisible() ? Qt::Checked : Qt::Unchecked);
        node->setText(ColFiltro, item->Caption()
                                     + (item->GetObrigatorio() ? QStringLiteral(" (required)")
                                                               : QString()));
        node->setData(ColFiltro, Qt::UserRole, item->Caption());
        if (isFrame(item->Filtro())) {
            const bool manual = item->GetSearchType() == tpTyped;
            node->setData(ColPesquisa, Qt::UserRole, manual ? QStringLiteral("M") : QStringLiteral("A"));
            node->setText(ColPesquisa, manual ? QStringLiteral("Manual") : QStringLiteral("Automatic"));
        }
        if (item->GetFocused())
            d.lstFocusList->setCurrentIndex(i);
    }
    // A click on the "Search" cell of a frame filter switches Automatic and Manual.
    connect(d.tlFiltros, &QTreeWidget::itemClicked, &d, [](QTreeWidgetItem *node, int column) {
        if (column != ColPesquisa || node->data(ColPesquisa, Qt::UserRole).isNull())
            return;
        const bool manual = node->data(ColPesquisa, Qt::UserRole).toString() == QLatin1String("M");
        node->setData(ColPesquisa, Qt::UserRole, manual ? QStringLiteral("A") : QStringLiteral("M"));
        node->setText(ColPesquisa, manual ? QStringLiteral("Automatic") : QStringLiteral("Manual"));
    });
    d.cbbPosPesquisa->setCurrentIndex(APerfConfig.DestinoPosBusca == dpResult ? 1 : 0);

    if (d.exec() != QDialog::Accepted)
        return false;
    ATemplate = d.Template;
    ALoad = d.Load;
    APerfConfig.NumeroRegistrosPorFetch = std::uint16_t(d.edCacheLeitura->value());
    APerfConfig.AbrirFiltrosAoIniciar = d.ckAbrirFiltroAoIniciar->isChecked();
    APerfConfig.AplicarFiltrosAoIniciar = d.ckAplicarFiltroAoIniciar->isChecked();
    APerfConfig.AbrirFiltroJanelaSeparada = d.ckAbrirJanelaSeparada->isChecked();
    APerfConfig.AgruparColunas = d.ckAgruparColunas->isChecked();
    APerfConfig.ExhibirGrandTotal = d.ckGrandTotal->isChecked();
    if (tipoImpressao) {
        const int v = d.CbTipoImpressao->currentIndex();
        APerfConfig.TipoImpressao = v == 0 ? tiGrafico : v == 1 ? tiMatricial : tiDefault;
    }
    APerfConfig.DestinoPosBusca = d.cbbPosPesquisa->currentIndex() == 1 ? dpResult : dpFiltros;
    const QString foco = d.lstFocusList->currentIndex() >= 0 ? d.lstFocusList->currentText()
                                                             : QString();
    for (int i = 0; i < d.tlFiltros->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = d.tlFiltros->topLevelItem(i);
        const QString caption = node->data(ColFiltro, Qt::UserRole).toString();
        TBIFiltrosParserItem *item = AParser.GetParseItem(caption);
        if (!item)
            continue;
        item->SetVisible(node->checkState(ColCheck) == Qt::Checked);
        if (isFrame(item->Filtro()))
            item->Filtro()->FiltroSearchType
                = node->data(ColPesquisa, Qt::UserRole).toString() == QLatin1String("M")
                      ? tpTyped
                      : tpOnCreate;
        item->SetFocused(!foco.isEmpty() && caption == foco);
    }
    return true;
}

} // namespace ostrivo
