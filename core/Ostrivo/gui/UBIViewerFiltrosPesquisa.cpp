#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/gui/UBIComponentes.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Session/KvPresenter.h"
#include "platform/rtl/DateTimeUtils.h"

namespace ostrivo::gui {

namespace rtl = platform::rtl;

namespace {

const int kHeights[] = {42, 68, 97, 123, 151, 176, 206, 233, 257, 289};

// The kind of a result column, read from its first value.
std::optional<TBICriterioPesquisa::Tipo> tipoDaColuna(const TBIListaDataSet &ds, int c)
{
    for (const auto &row : ds.Rows) {
        const Variant &v = row[size_t(c)];
        if (v.isNull() || v.isUnassigned())
            continue;
        if (v.isDateTime())
            return TBICriterioPesquisa::Data;
        if (v.isNumeric())
            return TBICriterioPesquisa::Numero;
        if (v.isString())
            return TBICriterioPesquisa::Texto;
        return std::nullopt;
    }
    return TBICriterioPesquisa::Texto; // no rows to tell: searched as text
}

QString texto(const Variant &v)
{
    if (v.isNull() || v.isUnassigned())
        return {};
    if (v.isDateTime())
        return rtl::DateToStr(v.dateTimeValue(), rtl::FormatSettings::defaults());
    return rtl::varToStr(v);
}

} // namespace

QString TextoAjudaPesquisa()
{
    return QStringLiteral(
        "To search:\r\n- All names containing JOHN, enter text 'JOHN'\r\n- All names starting "
        "with JOHN, enter text 'JOHN%'\r\n- All names ending with JOHN, enter text "
        "'%JOHN'\r\n- All names containing JOHN and MARY, enter text 'JOHN%MARY'\r\n\r\n* Text "
        "without single quotes");
}

TFBIViewerFiltrosPesquisa::TFBIViewerFiltrosPesquisa(TBIListaDataSet &dataset,
                                                     const TBIListaDefinicao &lista,
                                                     QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), FDataset(dataset), FLista(lista)
{
    setWindowTitle(QStringLiteral("Search Filters"));
    setMinimumSize(500, 300);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto *main = new QVBoxLayout(this);
    topBox = new QWidget(this);
    auto *top = new QHBoxLayout(topBox);
    top->setContentsMargins(0, 0, 0, 0);
    LayoutLeftColumn = new QWidget(topBox);
    LayoutRightControl = new QWidget(topBox);
    LayoutSearch = new QWidget(topBox);
    for (QWidget *w : {LayoutLeftColumn, LayoutRightControl}) {
        auto *g = new QGridLayout(w);
        g->setContentsMargins(2, 2, 2, 2);
        g->setColumnStretch(1, 1);
        g->setAlignment(Qt::AlignTop);
    }
    btnPesquisar = new QPushButton(QStringLiteral("&Search"), LayoutSearch);
    btnPesquisar->setAutoDefault(false);
    (new QVBoxLayout(LayoutSearch))->addWidget(btnPesquisar, 0, Qt::AlignTop);
    top->addWidget(LayoutLeftColumn, 4);
    top->addWidget(LayoutRightControl, 4);
    top->addWidget(LayoutSearch, 2);
    main->addWidget(topBox);

    gridPesq = new QTableView(this);
    DSPesq = new QStandardItemModel(this);
    gridPesq->setModel(DSPesq);
    gridPesq->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPesq->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPesq->verticalHeader()->hide();
    gridPesq->horizontalHeader()->setStretchLastSection(true);
    main->addWidget(gridPesq, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton *b : {btnOK, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    main->addLayout(buttons);
    statusBar = new QLabel(QStringLiteral("F1 - For search help"), this);
    statusBar->setFrameShape(QFrame::StyledPanel);
    main->addWidget(statusBar);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPesquisar, &QPushButton::clicked, this, [this] { Search(); });
    connect(gridPesq->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { HabilitaBotoes(); });
    connect(gridPesq, &QTableView::doubleClicked, this, [this] {
        if (btnOK->isEnabled())
            btnOK->click();
    });
}

TFBIViewerFiltrosPesquisa::~TFBIViewerFiltrosPesquisa() = default;

const TBICampo *TFBIViewerFiltrosPesquisa::campo(const QString &nome) const
{
    const TBICampos *campos = FLista.Campos();
    for (int i = 0; campos && i < campos->Count(); ++i)
        if (campos->Campo(i)->Nome().compare(nome, Qt::CaseInsensitive) == 0)
            return campos->Campo(i);
    return nullptr;
}

QString TFBIViewerFiltrosPesquisa::descricao(const QString &nome) const
{
    const TBICampo *c = campo(nome);
    return c && !c->Descricao().isEmpty() ? c->Descricao() : nome;
}

void TFBIViewerFiltrosPesquisa::LoadData(const QStringList &keyNames, bool multiSelect)
{
    gridPesq->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    if (!FDataset.Active())
        FDataset.Open();
    int left = 0, right = 0;
    for (int c = 0; c < int(FDataset.Fields.size()); ++c) {
        const QString nome = FDataset.Fields[size_t(c)].Nome;
        const TBICampo *info = campo(nome);
        if (!info || !info->IsSearchField())
            continue;
        const auto tipo = tipoDaColuna(FDataset, c);
        if (!tipo)
            continue;
        QWidget *column = c % 2 == 0 ? LayoutLeftColumn : LayoutRightControl;
        QWidget *editor = nullptr;
        switch (*tipo) {
        case TBICriterioPesquisa::Texto: {
            auto *e = new QLineEdit(column);
            connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            });
            editor = e;
            break;
        }
        case TBICriterioPesquisa::Numero:
            editor = new TBICurrencyEdit(0, column);
            break;
        case TBICriterioPesquisa::Data:
            editor = new componentes::TDateInterval(column);
            resize(640, height());
            break;
        }
        editor->setObjectName(info->Nome());
        auto *label = new QLabel(descricao(nome), column);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *grid = static_cast<QGridLayout *>(column->layout());
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(editor, row, 1);
        (column == LayoutLeftColumn ? left : right)++;
        editor->installEventFilter(this);
        for (QWidget *child : editor->findChildren<QWidget *>())
            child->installEventFilter(this);
        FFiltros.push_back({nome, *tipo, editor});
        FilterFocus = *tipo == TBICriterioPesquisa::Data
            ? static_cast<QWidget *>(static_cast<componentes::TDateInterval *>(editor)->DataInicial())
            : editor;
        if (keyNames.contains(nome, Qt::CaseInsensitive) && !FColunasDaPk.contains(nome))
            FColunasDaPk << nome;
    }
    for (const QString &k : keyNames)
        if (!FColunasDaPk.contains(k, Qt::CaseInsensitive))
            FColunasDaPk << k;
    const int rows = std::max(left, right);
    if (rows == 0)
        topBox->setFixedHeight(42);
    else if (rows <= 10)
        topBox->setFixedHeight(kHeights[rows - 1]);
    fillGrid();
    if (FilterFocus && FilterFocus->isEnabled())
        FilterFocus->setFocus();
}

void TFBIViewerFiltrosPesquisa::fillGrid()
{
    DSPesq->clear();
    DSPesq->setColumnCount(int(FDataset.Fields.size()));
    for (int c = 0; c < int(FDataset.Fields.size()); ++c)
        DSPesq->setHeaderData(c, Qt::Horizontal, descricao(FDataset.Fields[size_t(c)].Nome));
    for (const auto &row : FDataset.Rows) {
        QList<QStandardItem *> items;
        for (const Variant &v : row)
            items << new QStandardItem(texto(v));
        DSPesq->appendRow(items);
    }
    for (int c = 0; c < int(FDataset.Fields.size()); ++c)
        if (FColunasDaPk.contains(FDataset.Fields[size_t(c)].Nome, Qt::CaseInsensitive))
            gridPesq->horizontalHeader()->resizeSection(
                c, std::max(80, gridPesq->horizontalHeader()->sectionSize(c)));
    HabilitaBotoes();
}

void TFBIViewerFiltrosPesquisa::HabilitaBotoes()
{
    btnOK->setEnabled(gridPesq->selectionModel()
                      && !gridPesq->selectionModel()->selectedRows().isEmpty());
}

void TFBIViewerFiltrosPesquisa::Search()
{
    std::vector<TBICriterioPesquisa> criterios;
    for (const Filtro &f : FFiltros) {
        TBICriterioPesquisa c;
        c.tipo = f.tipo;
        c.campo = f.campo;
        switch (f.tipo) {
        case TBICriterioPesquisa::Texto:
            c.valor = Variant(static_cast<QLineEdit *>(f.editor)->text());
            break;
        case TBICriterioPesquisa::Numero:
            c.valor = static_cast<TBICurrencyEdit *>(f.editor)->Value();
            break;
        case TBICriterioPesquisa::Data: {
            auto *d = static_cast<componentes::TDateInterval *>(f.editor);
            c.inicio = d->DataInicial()->Value();
            c.fim = d->DataFinal()->Value();
            break;
        }
        }
        criterios.push_back(c);
    }
    const TBISQLPesquisa sql = MontaSQLPesquisa(FLista.SQL(), criterios);
    FDataset.Close();
    FDataset.SQL = sql.SQL;
    FDataset.Params = sql.Params;
    FDataset.Open();
    fillGrid();
}

std::unique_ptr<TBIResultList> TFBIViewerFiltrosPesquisa::GetSelecao() const
{
    const QModelIndexList rows = gridPesq->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    auto list = std::make_unique<TBIResultList>();
    for (const QModelIndex &index : rows) {
        auto record = std::make_unique<TBIResultRecord>();
        const auto &row = FDataset.Rows.at(size_t(index.row()));
        for (const QString &k : FColunasDaPk) {
            const int c = FDataset.FieldIndex(k);
            if (c >= 0)
                record->AddField(FDataset.Fields[size_t(c)].Nome, row[size_t(c)], descricao(k),
                                 nullptr, true);
        }
        list->Add(record.release());
    }
    return list;
}

void TFBIViewerFiltrosPesquisa::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        if (auto p = framework::KvPresenter())
            p->MessageBox(windowTitle(), TextoAjudaPesquisa(), framework::TKvMsgIcon::Information,
                          framework::TKvMsgButtons::Ok, false);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild(); // Enter moves on like Tab
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFBIViewerFiltrosPesquisa::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<TBIResultList>
TFBIViewerFiltrosPesquisa::Pesquisa(TBIListaDataSet &dataset, const QString &caption,
                                    const QStringList &keyNames, bool multiSelect, int,
                                    const TBIListaDefinicao &lista)
{
    TFBIViewerFiltrosPesquisa dialog(dataset, lista);
    dialog.setWindowTitle(QStringLiteral("Searching for ") + caption);
    dialog.LoadData(keyNames, multiSelect);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return dialog.GetSelecao();
}

} // namespace ostrivo::gui
