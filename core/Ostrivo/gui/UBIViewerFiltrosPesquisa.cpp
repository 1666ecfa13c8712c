/*
 * Runs a modal dialog that narrows a list query through typed search boxes and hands back the key
 * values of the rows picked in its grid. Pesquisa drives the whole path: construct, LoadData,
 * exec, then GetSelecao. LoadData needs the query's rows, because the kind of each box is taken
 * from the data. Search reads the boxes into criteria, rebuilds the SQL and reopens the caller's
 * own dataset, which the dialog holds by reference. The grid is a text copy of the dataset in the
 * same row order, and that lets a grid row number serve as an index into FDataset.Rows.
 */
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

} // namespace

// Nulls are skipped and the first real value decides alone: a column holding null, null, 12, "A"
// is searched as a number, and the text after the 12 is not looked at.
std::optional<TBICriterioPesquisa::Tipo> TipoDaColuna(const TBIListaDataSet &ds, int c)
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
    // Also reached when there are rows but the column is null in all of them.
    return TBICriterioPesquisa::Texto; // no rows to tell: searched as text
}

// The column must already carry a QGridLayout, since its layout is cast without a check. The
// widgets belong to the column through Qt parenting; the returned struct only points at them.
TBICaixaPesquisa CriaCaixaPesquisa(QWidget *column, TBICriterioPesquisa::Tipo tipo,
                                   const QString &campo, const QString &caption)
{
    TBICaixaPesquisa caixa {campo, tipo, nullptr, nullptr};
    switch (tipo) {
    case TBICriterioPesquisa::Texto: {
        auto *e = new QLineEdit(column);
        // textEdited fires for typing but not for setText, so the handler does not call itself.
        // setText moves the cursor to the end, hence the saved position: typing b between A and C
        // gives ABC with the cursor still after the B.
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
        caixa.editor = caixa.focus = e;
        break;
    }
    case TBICriterioPesquisa::Numero:
        caixa.editor = caixa.focus = new TBICurrencyEdit(0, column);
        break;
    case TBICriterioPesquisa::Data: {
        auto *d = new componentes::TDateInterval(column);
        caixa.editor = d;
        // The interval holds two date editors, so the focus goes to its start date, while editor
        // stays the whole interval for LeCaixaPesquisa to cast back.
        caixa.focus = d->DataInicial();
        break;
    }
    }
    caixa.editor->setObjectName(campo);
    auto *label = new QLabel(caption, column);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *grid = static_cast<QGridLayout *>(column->layout());
    // Taken before the widgets are added, so the label and its editor share a fresh row below
    // those already there.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(caixa.editor, row, 1);
    return caixa;
}

// The casts rely on CriaCaixaPesquisa having made the editor class that matches tipo, so a new
// kind of box must be added to both switches. Text is trimmed at both ends; a date box fills
// inicio and fim and leaves valor as it was constructed.
TBICriterioPesquisa LeCaixaPesquisa(const TBICaixaPesquisa &caixa)
{
    TBICriterioPesquisa c;
    c.tipo = caixa.tipo;
    c.campo = caixa.campo;
    switch (caixa.tipo) {
    case TBICriterioPesquisa::Texto:
        c.valor = Variant(static_cast<QLineEdit *>(caixa.editor)->text().trimmed());
        break;
    case TBICriterioPesquisa::Numero:
        c.valor = static_cast<TBICurrencyEdit *>(caixa.editor)->Value();
        break;
    case TBICriterioPesquisa::Data: {
        auto *d = static_cast<componentes::TDateInterval *>(caixa.editor);
        c.inicio = d->DataInicial()->Value();
        c.fim = d->DataFinal()->Value();
        break;
    }
    }
    return c;
}

QString TextoAjudaPesquisa()
{
    return QStringLiteral(
        "To search:\r\n- All names containing JOHN, enter text 'JOHN'\r\n- All names starting "
        "with JOHN, enter text 'JOHN%'\r\n- All names ending with JOHN, enter text "
        "'%JOHN'\r\n- All names containing JOHN and MARY, enter text 'JOHN%MARY'\r\n\r\n* Text "
        "without single quotes");
}

// Both dataset and lista are kept by reference and must outlive the dialog. With no parent given,
// the active window takes that role. Only the frame is built here: the search boxes and grid rows
// need data and come with LoadData.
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
    // These are the grids that CriaCaixaPesquisa casts to, so they must exist before LoadData adds
    // a box.
    for (QWidget *w : {LayoutLeftColumn, LayoutRightControl}) {
        auto *g = new QGridLayout(w);
        g->setContentsMargins(2, 2, 2, 2);
        g->setColumnStretch(1, 1);
        g->setAlignment(Qt::AlignTop);
    }
    btnPesquisar = new QPushButton(QStringLiteral("&Search"), LayoutSearch);
    // Auto-default is off on the buttons because Enter is used here to move between the boxes, not
    // to press a button.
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
    // The selection model is created by setModel, so this connection has to come after it.
    // fillGrid refills the same item model instead of setting another one, which keeps the
    // connection alive.
    connect(gridPesq->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { HabilitaBotoes(); });
    // Goes through the OK button, so a double click accepts under the same condition as a press of
    // OK.
    connect(gridPesq, &QTableView::doubleClicked, this, [this] {
        if (btnOK->isEnabled())
            btnOK->click();
    });
}

TFBIViewerFiltrosPesquisa::~TFBIViewerFiltrosPesquisa() = default;

// Names are matched without regard to case. Null when the list has no field collection or no field
// of that name, so callers must test the result.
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

// Meant to run once per dialog: boxes, FFiltros and FColunasDaPk are appended to and not cleared,
// so a second call would add a second set.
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
        const auto tipo = TipoDaColuna(FDataset, c);
        if (!tipo)
            continue;
        // The side follows the column's index in the result, not the number of boxes placed. If
        // only columns 0, 2 and 4 are searchable, all three boxes go left, giving left = 3 and
        // right = 0.
        QWidget *column = c % 2 == 0 ? LayoutLeftColumn : LayoutRightControl;
        const TBICaixaPesquisa caixa
            = CriaCaixaPesquisa(column, *tipo, info->Nome(), descricao(nome));
        if (*tipo == TBICriterioPesquisa::Data)
            resize(640, height());
        (column == LayoutLeftColumn ? left : right)++;
        // The children are filtered too, because in a composite editor the key press goes to the
        // inner widget that has the focus.
        caixa.editor->installEventFilter(this);
        for (QWidget *child : caixa.editor->findChildren<QWidget *>())
            child->installEventFilter(this);
        FFiltros.push_back(caixa);
        // Overwritten on each pass, so the last box created is the one that gets the focus at the
        // end.
        FilterFocus = caixa.focus;
        if (keyNames.contains(nome, Qt::CaseInsensitive) && !FColunasDaPk.contains(nome))
            FColunasDaPk << nome;
    }
    // Adds the keys that got no search box. With keys ID and COD where only COD is searchable, the
    // loop above stores COD and this one appends ID.
    for (const QString &k : keyNames)
        if (!FColunasDaPk.contains(k, Qt::CaseInsensitive))
            FColunasDaPk << k;
    // The taller column sets the height: 3 boxes left and 1 right give 3 rows. No boxes at all
    // still reserve one row, and above 10 rows no fixed height is set.
    const int rows = std::max(left, right);
    if (rows <= 10)
        topBox->setFixedHeight(FilterBoxHeight(std::max(rows, 1)));
    fillGrid();
    if (FilterFocus && FilterFocus->isEnabled())
        FilterFocus->setFocus();
}

void TFBIViewerFiltrosPesquisa::fillGrid()
{
    // clear also drops the columns and their headers, so both are set again on every fill.
    DSPesq->clear();
    DSPesq->setColumnCount(int(FDataset.Fields.size()));
    for (int c = 0; c < int(FDataset.Fields.size()); ++c)
        DSPesq->setHeaderData(c, Qt::Horizontal, descricao(FDataset.Fields[size_t(c)].Nome));
    for (const auto &row : FDataset.Rows) {
        QList<QStandardItem *> items;
        for (const Variant &v : row)
            items << new QStandardItem(TextoCelula(v));
        DSPesq->appendRow(items);
    }
    // Key columns get at least 80 pixels; a wider section keeps its width.
    for (int c = 0; c < int(FDataset.Fields.size()); ++c)
        if (FColunasDaPk.contains(FDataset.Fields[size_t(c)].Nome, Qt::CaseInsensitive))
            gridPesq->horizontalHeader()->resizeSection(
                c, std::max(80, gridPesq->horizontalHeader()->sectionSize(c)));
    // Clearing the model resets the selection without a selectionChanged signal, so OK has to be
    // updated by hand.
    HabilitaBotoes();
}

void TFBIViewerFiltrosPesquisa::HabilitaBotoes()
{
    btnOK->setEnabled(gridPesq->selectionModel()
                      && !gridPesq->selectionModel()->selectedRows().isEmpty());
}

// Starts from the list's own SQL each time, not from the dataset's current one, so a new search
// replaces the previous one instead of narrowing it further.
void TFBIViewerFiltrosPesquisa::Search()
{
    std::vector<TBICriterioPesquisa> criterios;
    for (const TBICaixaPesquisa &f : FFiltros)
        criterios.push_back(LeCaixaPesquisa(f));
    const TBISQLPesquisa sql = MontaSQLPesquisa(FLista.SQL(), criterios);
    FDataset.Close();
    FDataset.SQL = sql.SQL;
    FDataset.Params = sql.Params;
    FDataset.Open();
    fillGrid();
}

// Values come from the dataset, not from the grid's text, so they keep their original type. This
// holds only while the grid shows the rows in dataset order; sorting the view would need a mapping
// here.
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
            // A key that is not a column of the result is left out of the record.
            const int c = FDataset.FieldIndex(k);
            if (c >= 0)
                record->AddField(FDataset.Fields[size_t(c)].Nome, row[size_t(c)], descricao(k),
                                 nullptr, true);
        }
        list->Add(record.release());
    }
    return list;
}

// Gets the keys that the focused widget did not consume. Enter returns early so that QDialog does
// not see it; other keys, such as Escape, keep their usual dialog meaning.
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

// Takes Enter before the editor sees it; returning true stops the event there, so the focus moves
// on exactly once.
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

// The dataset keeps the SQL, parameters and rows of the last search after the dialog closes, also
// when it was cancelled.
std::unique_ptr<TBIResultList> TFBIViewerFiltrosPesquisa::Pesquisa(TBIListaDataSet &dataset,
                                                                   const QString &caption,
                                                                   const QStringList &keyNames,
                                                                   bool multiSelect, int,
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
