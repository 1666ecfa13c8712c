/*
 * Runs a modal dialog in which the user moves rows of a filter's dataset between an available list
 * and a selected list, and answers the selected ones as a result list. Seleciona drives it: the
 * constructor opens the data and restores an old selection, exec lets the user work, and
 * GetResultList copies the outcome. The chosen records live in m_nodes, in the same order as the
 * items of the lower tree. FFiltros holds the exclusion lines of chosen rows, and ApplyFilter
 * turns them into m_excluded, by which the proxy hides those rows above. Moves therefore change
 * m_nodes and FFiltros first and then call ApplyFilter and HabilitaBotoes. A search refills the
 * upper list only and leaves the chosen records alone.
 */
#include "core/Ostrivo/gui/UBIFiltroListaMS.h"

#include <functional>

#include <QApplication>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/gui/UBIComponentes.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Session/KvPresenter.h"
#include "platform/rtl/DateTimeUtils.h"

namespace ostrivo::gui {

namespace rtl = platform::rtl;

namespace {

// Item data role that holds a row's key text. fillGrid stores it on the first column's item, and
// the proxy's accept function reads it back from column 0.
constexpr int kKeyRole = Qt::UserRole + 3;

// Dragged rows carry which list of which dialog they come from: a drop is taken only from the
// other list of the same dialog (the drag source itself is known only to a real drag).
const QString kMimeOrigem = QStringLiteral("application/x-ostrivo-selecao-origem");

// Adds the origin mark to the drag data and hands the object back to the caller. A null input gets
// a new object, so the mark is there even when the base class produced no data.
QMimeData *marcaOrigem(QMimeData *mime, const QByteArray &origem)
{
    if (!mime)
        mime = new QMimeData;
    mime->setData(kMimeOrigem, origem);
    return mime;
}

// Proxy between the row model and the upper view. Hiding a row here leaves the source model
// untouched, so source row numbers keep matching the dataset's row numbers.
class RowFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Decides by source row number whether a row shows; while it is unset, all rows show.
    std::function<bool(int)> accept;
    QByteArray origem;
    // invalidateRowsFilter is protected in Qt, so this makes it callable from the dialog. It must
    // run after each change of m_excluded, because the proxy can't notice that accept would now
    // answer differently.
    void refresh() { invalidateRowsFilter(); }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        return marcaOrigem(QSortFilterProxyModel::mimeData(indexes), origem);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &) const override
    {
        return !accept || accept(row);
    }
};

// Subclassed because the drag data of a QTreeWidget can only be extended by overriding its
// protected mimeData.
class SelecionadosTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    QByteArray origem;

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        return marcaOrigem(QTreeWidget::mimeData(items), origem);
    }
};

// Builds the mark from the dialog's address in hexadecimal and the list name: a dialog at 0x7f10
// gives "7f10/Disponiveis" for its upper list. Two dialogs open at once have different addresses,
// so their marks differ.
QByteArray origemDe(const QObject *dialog, const char *lista)
{
    return QByteArray::number(quintptr(dialog), 16) + '/' + lista;
}

} // namespace

QString TextoAjudaSelecao()
{
    return QStringLiteral(
        "To search:\r\n- All names containing JOHN, enter the text 'JOHN'\r\n- All names "
        "starting with JOHN, enter the text 'JOHN%'\r\n- All names ending with JOHN, enter the "
        "text '%JOHN'\r\n- All names containing JOHN and MARY, enter the text "
        "'JOHN%MARY'\r\n\r\n* Text without single quotes");
}

// The hint about the parent filter appears only when the filter has a master, since missing master
// data is then a possible cause of the empty list.
QString TFBIFiltroListaMS::TextoSemDados(const TBIFiltroCompListaMS &filtro)
{
    QString t = QStringLiteral("No data to select for the filter \"") + filtro.Caption()
        + QStringLiteral("\"!\r\n\r\nCauses or possible solutions:\r\n");
    if (!filtro.Mestre().isEmpty())
        t += QStringLiteral(" * Fill data for the parent filter: ") + filtro.Mestre()
            + QStringLiteral("\r\n");
    t += QStringLiteral(" * No privileges for this data.\r\n * Clear Filters.");
    return t;
}

// The order of the steps matters. Both lists and their models must exist before the signals are
// connected, CarregaCampos must have read the key and list fields before CarregaOldResult can
// match old keys, and HabilitaBotoes comes last because it looks at the final content of both
// lists. Without a parent the dialog attaches to the active window.
TFBIFiltroListaMS::TFBIFiltroListaMS(TBIFiltroCompListaMS &filtro, const Variant &oldSelecao,
                                     QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), FMS(filtro),
      FDAtaset(filtro.DataSet()), m_model(new QStandardItemModel(this)),
      m_proxy(new RowFilter(this))
{
    setWindowTitle(QStringLiteral("Selection") + QStringLiteral(" [ %1 ]").arg(filtro.Lista));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(483, 519);
    auto *main = new QVBoxLayout(this);

    groupFiltros = new QWidget(this);
    auto *grid = new QHBoxLayout(groupFiltros);
    grid->setContentsMargins(0, 0, 0, 0);
    LayoutLeftColumn = new QWidget(groupFiltros);
    LayoutRightControl = new QWidget(groupFiltros);
    for (QWidget *w : {LayoutLeftColumn, LayoutRightControl}) {
        auto *g = new QGridLayout(w);
        g->setContentsMargins(2, 2, 2, 2);
        g->setColumnStretch(1, 1);
        g->setAlignment(Qt::AlignTop);
    }
    auto *search = new QWidget(groupFiltros);
    btnPesquisar = new QPushButton(QStringLiteral("&Search"), search);
    (new QVBoxLayout(search))->addWidget(btnPesquisar, 0, Qt::AlignTop);
    // The three stretch factors add up to 1000, so they read as thousandths of the width: 41.3 %
    // and 40.8 % for the two columns of search boxes and 17.9 % for the button.
    grid->addWidget(LayoutLeftColumn, 413);
    grid->addWidget(LayoutRightControl, 408);
    grid->addWidget(search, 179);
    main->addWidget(groupFiltros);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *upper = new QWidget(splitter);
    auto *ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Available"), upper));
    header->addStretch();
    btnSelectAllDisponivel = new QPushButton(QStringLiteral("*"), upper);
    btnSelectAllDisponivel->setToolTip(QStringLiteral("Select all"));
    header->addWidget(btnSelectAllDisponivel);
    ul->addLayout(header);
    DBTVDisponiveis = new QTableView(upper);
    m_proxy->setSourceModel(m_model);
    static_cast<RowFilter *>(m_proxy)->origem = origemDe(this, "Disponiveis");
    DBTVDisponiveis->setModel(m_proxy);
    DBTVDisponiveis->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBTVDisponiveis->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBTVDisponiveis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBTVDisponiveis->verticalHeader()->hide();
    DBTVDisponiveis->horizontalHeader()->setStretchLastSection(true);
    DBTVDisponiveis->setDragEnabled(true);
    DBTVDisponiveis->setAcceptDrops(true);
    DBTVDisponiveis->viewport()->setAcceptDrops(true);
    ul->addWidget(DBTVDisponiveis);
    footerDisponiveis = new QLabel(upper);
    footerDisponiveis->setAlignment(Qt::AlignRight);
    ul->addWidget(footerDisponiveis);

    auto *move = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), upper);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), upper);
    btnSel1 = new QPushButton(QStringLiteral(">"), upper);
    btnDeSel1 = new QPushButton(QStringLiteral("<"), upper);
    btnSelAll = new QPushButton(QStringLiteral(">>"), upper);
    btnDeSelAll = new QPushButton(QStringLiteral("<<"), upper);
    btnSel1->setToolTip(QStringLiteral("Add selected to selection list"));
    btnDeSel1->setToolTip(QStringLiteral("Remove selected from selection list"));
    btnSelAll->setToolTip(QStringLiteral("Add all to selection list"));
    btnDeSelAll->setToolTip(QStringLiteral("Remove all from selection list"));
    for (QPushButton *b : {btnSel1, btnDeSel1, btnSelAll, btnDeSelAll}) {
        b->setEnabled(false);
        move->addWidget(b);
    }
    move->addStretch();
    move->addWidget(btnOK);
    move->addWidget(btnCancel);
    // Push buttons in a QDialog are auto-default, which would make Enter click one of them. With
    // that off, Enter reaches keyPressEvent, which uses it to step to the next control.
    for (QPushButton *b : {btnOK, btnCancel, btnSel1, btnDeSel1, btnSelAll, btnDeSelAll,
                           btnPesquisar, btnSelectAllDisponivel})
        b->setAutoDefault(false);
    ul->addLayout(move);

    auto *lower = new QWidget(splitter);
    auto *ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto *header2 = new QHBoxLayout;
    header2->addWidget(new QLabel(QStringLiteral("Selected"), lower));
    header2->addStretch();
    btnSelectAllSelecionados = new QPushButton(QStringLiteral("*"), lower);
    btnSelectAllSelecionados->setToolTip(QStringLiteral("Select all"));
    btnSelectAllSelecionados->setAutoDefault(false);
    header2->addWidget(btnSelectAllSelecionados);
    ll->addLayout(header2);
    auto *tree = new SelecionadosTree(lower);
    tree->origem = origemDe(this, "Selecionados");
    tlSelecionados = tree;
    tlSelecionados->setRootIsDecorated(false);
    tlSelecionados->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlSelecionados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlSelecionados->setDragEnabled(true);
    tlSelecionados->viewport()->setAcceptDrops(true);
    ll->addWidget(tlSelecionados);
    footerSelecionados = new QLabel(lower);
    footerSelecionados->setAlignment(Qt::AlignRight);
    ll->addWidget(footerSelecionados);
    main->addWidget(splitter, 1);
    statusBar = new QLabel(QStringLiteral("F1 - For search help"), this);
    statusBar->setFrameShape(QFrame::StyledPanel);
    main->addWidget(statusBar);

    // A row is hidden when its key text is in m_excluded. The lambda reads the set at call time,
    // so refilling the set and refreshing the proxy is enough to update the view.
    static_cast<RowFilter *>(m_proxy)->accept = [this](int row) {
        return !m_excluded.count(m_model->index(row, 0).data(kKeyRole).toString());
    };
    // Item views receive drag and drop events on their viewport, not on the view itself, so the
    // filter sits there. eventFilter compares against these same two viewports.
    DBTVDisponiveis->viewport()->installEventFilter(this);
    tlSelecionados->viewport()->installEventFilter(this);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSel1, &QPushButton::clicked, this, [this] { MoveSelecionadoToList(); });
    connect(btnSelAll, &QPushButton::clicked, this, [this] { MoveTudoToList(); });
    connect(btnDeSel1, &QPushButton::clicked, this, [this] { MoveSelecionadoToGrid(); });
    connect(btnDeSelAll, &QPushButton::clicked, this, [this] { MoveTudoToGrid(); });
    connect(btnPesquisar, &QPushButton::clicked, this, [this] { Search(); });
    connect(btnSelectAllDisponivel, &QPushButton::clicked, this, [this] {
        DBTVDisponiveis->selectAll();
        HabilitaBotoes();
    });
    connect(btnSelectAllSelecionados, &QPushButton::clicked, this, [this] {
        tlSelecionados->selectAll();
        HabilitaBotoes();
    });
    connect(DBTVDisponiveis, &QTableView::doubleClicked, this, [this] { MoveSelecionadoToList(); });
    connect(tlSelecionados, &QTreeWidget::itemDoubleClicked, this,
            [this] { MoveSelecionadoToGrid(); });
    // setModel gives the view a new selection model, so this connection has to come after it.
    // Setting another model later would need the connection made again.
    connect(DBTVDisponiveis->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { HabilitaBotoes(); });
    connect(tlSelecionados, &QTreeWidget::itemSelectionChanged, this, [this] { HabilitaBotoes(); });

    CarregaCampos();
    // A null or unassigned value counts as no old selection, and the dialog then starts with an
    // empty lower list.
    const QString old
        = oldSelecao.isNull() || oldSelecao.isUnassigned() ? QString() : rtl::varToStr(oldSelecao);
    if (!old.isEmpty()) {
        FFiltros.clear();
        CarregaOldResult(old);
    }
    HabilitaBotoes();
}

TFBIFiltroListaMS::~TFBIFiltroListaMS() = default;

// Opens the dataset if needed, reads the key and list fields, sets up the columns of the lower
// tree and makes a search box for each list field marked as searchable, then fills the upper list.
// Without a field description it stops early, leaving both field lists empty and the grid
// unfilled.
void TFBIFiltroListaMS::CarregaCampos()
{
    if (FDAtaset && !FDAtaset->Active())
        FDAtaset->Open();
    // Recorded once, at opening, so a later search without hits doesn't count as an empty list. A
    // filter without a dataset counts as empty too.
    FListaDataSetWasEmptyOnOpen = !FDAtaset || FDAtaset->IsEmpty();
    const TBICampos *campos = FMS.BILista() ? FMS.BILista()->Campos() : nullptr;
    if (!campos)
        return;
    for (const auto &[nome, c] : campos->GetKeyFieldNamesL())
        FkeyFields << nome;
    for (const auto &[nome, c] : campos->GetListFieldNamesL())
        FlistFields << nome;
    // The columns must exist before the loop, as resizeSection works on a section that is already
    // there.
    tlSelecionados->setColumnCount(int(FlistFields.size()));
    QStringList headers;
    int left = 0, right = 0;
    for (int i = 0; i < FlistFields.size(); ++i) {
        const TBICampo *c = nullptr;
        for (int k = 0; k < campos->Count(); ++k)
            if (campos->Campo(k)->Nome().compare(FlistFields[i], Qt::CaseInsensitive) == 0)
                c = campos->Campo(k);
        headers << (c && !c->Descricao().isEmpty() ? c->Descricao() : FlistFields[i]);
        // The first row's value stands for the type of the whole column: it sets the width here
        // and the kind of search box below. With no rows or no such column the sample is null.
        const int col = FDAtaset ? FDAtaset->FieldIndex(FlistFields[i]) : -1;
        const Variant sample = col >= 0 && !FDAtaset->Rows.empty() ? FDAtaset->Rows[0][size_t(col)]
                                                                   : Variant::null();
        tlSelecionados->header()->resizeSection(i, sample.isNumeric() ? 80 : 120);
        if (!c || !c->IsSearchField())
            continue;
        TBICriterioPesquisa::Tipo tipo = TBICriterioPesquisa::Texto;
        if (sample.isDateTime())
            tipo = TBICriterioPesquisa::Data;
        else if (sample.isNumeric())
            tipo = TBICriterioPesquisa::Numero;
        // The side follows the position among all list fields, not among the searchable ones. If
        // only fields 0, 2 and 4 are searchable, all three boxes go left and the right column
        // stays empty.
        QWidget *column = i % 2 == 0 ? LayoutLeftColumn : LayoutRightControl;
        const TBICaixaPesquisa caixa = CriaCaixaPesquisa(column, tipo, c->Nome(), headers.last());
        if (tipo == TBICriterioPesquisa::Data)
            resize(650, height());
        // The first text or date box gets the focus; number boxes are passed over.
        if (!FilterFocus && tipo != TBICriterioPesquisa::Numero)
            FilterFocus = caixa.focus;
        (column == LayoutLeftColumn ? left : right)++;
        FComponentes.push_back(caixa);
    }
    tlSelecionados->setHeaderLabels(headers);
    // The fuller column decides the height: three boxes left and one right give n = 3. With no
    // boxes the whole group is hidden, and above 10 the height is left to the layout.
    const int n = std::max(left, right);
    groupFiltros->setVisible(n > 0);
    if (n >= 1 && n <= 10)
        groupFiltros->setFixedHeight(FilterBoxHeight(n));
    fillGrid();
    if (FilterFocus)
        FilterFocus->setFocus();
}

// Rebuilds the upper list from the dataset's current rows, both at opening and after a search. Row
// r of the model is row r of the dataset, and selectedSourceRows and CriaResultRecord rely on
// that. clear also drops the headers, so they are set again each time.
void TFBIFiltroListaMS::fillGrid()
{
    m_model->clear();
    if (!FDAtaset)
        return;
    const TBICampos *campos = FMS.BILista() ? FMS.BILista()->Campos() : nullptr;
    m_model->setColumnCount(int(FlistFields.size()));
    for (int i = 0; i < FlistFields.size(); ++i) {
        QString caption = FlistFields[i];
        for (int k = 0; campos && k < campos->Count(); ++k)
            if (campos->Campo(k)->Nome().compare(FlistFields[i], Qt::CaseInsensitive) == 0
                && !campos->Campo(k)->Descricao().isEmpty())
                caption = campos->Campo(k)->Descricao();
        m_model->setHeaderData(i, Qt::Horizontal, caption);
    }
    for (int r = 0; r < int(FDAtaset->Rows.size()); ++r) {
        const auto &row = FDAtaset->Rows[size_t(r)];
        QList<QStandardItem *> items;
        for (const QString &f : FlistFields) {
            const int c = FDAtaset->FieldIndex(f);
            // A list field that the dataset doesn't have gives a blank cell instead of shifting
            // the columns after it.
            auto *item = new QStandardItem(c >= 0 ? TextoCelula(row[size_t(c)]) : QString());
            if (c >= 0 && row[size_t(c)].isNumeric())
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        // The row's key text, as the exclusion lines name it.
        if (!items.isEmpty())
            items.front()->setData(CriaResultRecord(r)->FieldsValuesToString(), kKeyRole);
        m_model->appendRow(items);
    }
    // The fresh rows may include some that are already chosen, and this hides them again.
    ApplyFilter();
}

// Builds the record of one dataset row, key fields first and then the list fields. A name
// occurring in both lists goes in once, as a key, whatever its case: keys ID with list fields Id
// and NAME give ID and NAME. A field without a column gets a null value. The row must exist, as
// Rows.at throws otherwise.
std::unique_ptr<TBIResultRecord> TFBIFiltroListaMS::CriaResultRecord(int row) const
{
    auto record = std::make_unique<TBIResultRecord>();
    const auto &values = FDAtaset->Rows.at(size_t(row));
    QStringList added;
    auto add = [&](const QString &nome, bool chave) {
        if (added.contains(nome, Qt::CaseInsensitive))
            return;
        added << nome;
        const int c = FDAtaset->FieldIndex(nome);
        record->AddField(nome, c >= 0 ? values[size_t(c)] : Variant::null(), QString(), nullptr,
                         chave);
    };
    for (const QString &k : FkeyFields)
        add(k, true);
    for (const QString &l : FlistFields)
        add(l, FkeyFields.contains(l, Qt::CaseInsensitive));
    return record;
}

// The line is both the exclusion rule and its identity: MoveSelecionadoToGrid builds it again to
// remove it, and ApplyFilter takes it apart. All three depend on this exact form and on CampoChave
// staying the same while lines exist.
QString TFBIFiltroListaMS::linha(const TBIResultRecord &record) const
{
    return QStringLiteral("(") + CampoChave + QStringLiteral(" <> ") + record.FieldsValuesToString()
        + QStringLiteral(")");
}

void TFBIFiltroListaMS::AddFiltro(const QString &line)
{
    if (!FFiltros.contains(line, Qt::CaseInsensitive))
        FFiltros << line;
}

void TFBIFiltroListaMS::ApplyFilter()
{
    // Each line hides the row whose key text it names.
    m_excluded.clear();
    // Cuts the key text out of each line. With CampoChave ID the head "(ID <> " has 7 characters,
    // so from the 9 characters of "(ID <> 7)" the part from 7 with length 9 - 7 - 1 = 1 remains,
    // which is "7". Lines with another head are ignored.
    const QString head = QStringLiteral("(") + CampoChave + QStringLiteral(" <> ");
    for (const QString &line : FFiltros)
        if (line.startsWith(head) && line.endsWith(u')'))
            m_excluded.insert(line.mid(head.size(), line.size() - head.size() - 1));
    static_cast<RowFilter *>(m_proxy)->refresh();
    footerDisponiveis->setText(QStringLiteral("Available = %1").arg(m_proxy->rowCount()));
}

// Restores an earlier selection from its text by looking for each of its records in the loaded
// rows. A record whose row is no longer in the data is dropped without a message.
void TFBIFiltroListaMS::CarregaOldResult(const QString &selecao)
{
    if (!FDAtaset || FDAtaset->IsEmpty())
        return;
    // With several key fields, a text without brackets doesn't show which values belong together,
    // so nothing is restored.
    if (FkeyFields.size() > 1 && !selecao.contains(u'('))
        return;
    CampoChave = FkeyFields.value(FkeyFields.size() - 1);
    for (const TBISelecaoRecord &rec : ParseSelecao(selecao)) {
        // The non-empty values are compared with the row's key values as text, in the order of
        // FkeyFields. With two keys, "1" and "20" match only a row whose first key reads 1 and
        // second 20; a different number of values never matches.
        QStringList wanted;
        for (const TBISelecaoValor &v : rec)
            if (!v.text.isEmpty())
                wanted << v.text;
        for (int row = 0; row < int(FDAtaset->Rows.size()); ++row) {
            QStringList have;
            for (const QString &k : FkeyFields)
                have << rtl::varToStr(FDAtaset->Rows[size_t(row)][size_t(FDAtaset->FieldIndex(k))]);
            if (have != wanted)
                continue;
            auto record = CriaResultRecord(row);
            if (!JaFoiIncluido(*record)) {
                AddFiltro(linha(*record));
                IncluiNode(std::move(record));
            }
            // The first matching row settles this record, even if it was already included.
            break;
        }
    }
    ApplyFilter();
}

bool TFBIFiltroListaMS::JaFoiIncluido(const TBIResultRecord &record) const
{
    for (const auto &r : m_nodes)
        if (r->Igual(record))
            return true;
    return false;
}

// Takes over the record and appends it to both the tree and m_nodes. Tree item i must stay the
// counterpart of m_nodes[i], because removal uses one index for both; sorting the tree would break
// that.
void TFBIFiltroListaMS::IncluiNode(std::unique_ptr<TBIResultRecord> record)
{
    auto *node = new QTreeWidgetItem(tlSelecionados);
    for (int i = 0; i < FlistFields.size(); ++i) {
        const Variant v = record->GetFieldValue(FlistFields[i]);
        node->setText(i, TextoCelula(v));
        if (v.isNumeric())
            node->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Fixes the name used in the exclusion lines at the first insertion, unless a restored
    // selection has already set it. It isn't changed afterwards, so lines built earlier can still
    // be found.
    if (CampoChave.isEmpty())
        CampoChave = FkeyFields.value(0);
    AddFiltro(linha(*record));
    m_nodes.push_back(std::move(record));
    footerSelecionados->setText(QStringLiteral("Selected = %1").arg(m_nodes.size()));
}

// Translates the selected proxy rows to source rows, which equal dataset rows. With row 0 hidden,
// the first visible row is proxy row 0 but source row 1.
std::vector<int> TFBIFiltroListaMS::selectedSourceRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &i : DBTVDisponiveis->selectionModel()->selectedRows())
        rows.push_back(m_proxy->mapToSource(i).row());
    return rows;
}

// Copies the selected rows to the lower list, skipping records already there. The proxy is
// refreshed once after the loop, not for each row.
void TFBIFiltroListaMS::MoveSelecionadoToList()
{
    for (int row : selectedSourceRows()) {
        auto record = CriaResultRecord(row);
        if (!JaFoiIncluido(*record))
            IncluiNode(std::move(record));
    }
    DBTVDisponiveis->clearSelection();
    tlSelecionados->setFocus();
    ApplyFilter();
    HabilitaBotoes();
}

void TFBIFiltroListaMS::MoveTudoToList()
{
    // Selects only what the proxy shows, so after a search just the rows found are moved.
    DBTVDisponiveis->selectAll();
    MoveSelecionadoToList();
}

void TFBIFiltroListaMS::MoveSelecionadoToGrid()
{
    std::vector<int> indexes;
    for (QTreeWidgetItem *node : tlSelecionados->selectedItems())
        indexes.push_back(tlSelecionados->indexOfTopLevelItem(node));
    // Highest index first, so that a removal doesn't shift the ones still to come. With items 1
    // and 3 selected, removing 1 first would turn 3 into 2.
    std::sort(indexes.rbegin(), indexes.rend());
    for (int i : indexes) {
        // The line is built from the record, so it has to go before the record is erased.
        // takeTopLevelItem passes ownership of the item to the caller, hence the delete.
        FFiltros.removeAll(linha(*m_nodes[size_t(i)]));
        delete tlSelecionados->takeTopLevelItem(i);
        m_nodes.erase(m_nodes.begin() + i);
    }
    ApplyFilter();
    footerSelecionados->setText(QStringLiteral("Selected = %1").arg(m_nodes.size()));
    HabilitaBotoes();
}

// Empties the lines, the tree and the records together. Rows come back above only as far as the
// current search result contains them.
void TFBIFiltroListaMS::MoveTudoToGrid()
{
    FFiltros.clear();
    tlSelecionados->clear();
    m_nodes.clear();
    ApplyFilter();
    footerSelecionados->setText(QStringLiteral("Selected = 0"));
    HabilitaBotoes();
}

// Derives the button states from both lists, so it runs after each change of selection or content.
// OK needs at least one chosen record; an empty selection can't be confirmed with it.
void TFBIFiltroListaMS::HabilitaBotoes()
{
    btnSel1->setEnabled(!DBTVDisponiveis->selectionModel()->selectedRows().isEmpty());
    btnSelAll->setEnabled(m_proxy->rowCount() > 0);
    btnDeSel1->setEnabled(!tlSelecionados->selectedItems().isEmpty()
                          || tlSelecionados->currentItem());
    btnDeSelAll->setEnabled(!m_nodes.empty());
    btnOK->setEnabled(!m_nodes.empty());
    footerSelecionados->setText(QStringLiteral("Selected = %1").arg(m_nodes.size()));
}

int TFBIFiltroListaMS::SelecionadosCount() const
{
    return int(m_nodes.size());
}

// Texts of one column as currently shown above. The name must match a list field exactly,
// including case; otherwise the column is -1 and each row yields an empty text.
QStringList TFBIFiltroListaMS::Disponiveis(const QString &campo) const
{
    QStringList out;
    const int c = int(FlistFields.indexOf(campo));
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        out << m_proxy->index(r, c).data().toString();
    return out;
}

void TFBIFiltroListaMS::Search()
{
    // The query starts from the filter's own SQL each time, read into a separate dataset, and not
    // from the SQL of the last search. Criteria of successive searches therefore replace each
    // other instead of piling up.
    TBIListaDataSet probe;
    FMS.SetSQLWithMasterToDataSet(probe);
    std::vector<TBICriterioPesquisa> criterios;
    for (const TBICaixaPesquisa &c : FComponentes)
        criterios.push_back(LeCaixaPesquisa(c));
    const TBISQLPesquisa sql = MontaSQLPesquisa(probe.SQL, criterios, true);
    FDAtaset->Close();
    FDAtaset->SQL = sql.SQL;
    FDAtaset->Params = probe.Params; // the master value stays bound
    // The parameters of the criteria follow those of the master value.
    FDAtaset->Params.insert(FDAtaset->Params.end(), sql.Params.begin(), sql.Params.end());
    FDAtaset->Open();
    fillGrid();
    HabilitaBotoes();
}

// Copies the records field by field, so the result stays valid after the dialog and its m_nodes
// are gone. The order is that of the lower list.
std::unique_ptr<TBIResultList> TFBIFiltroListaMS::GetResultList() const
{
    auto list = std::make_unique<TBIResultList>();
    for (const auto &r : m_nodes) {
        auto record = std::make_unique<TBIResultRecord>();
        for (int i = 0; i < r->Count(); ++i) {
            const TBIResultField *f = r->GetField(i);
            record->AddField(f->Campo(), f->Valor(), QString(), nullptr, f->Chave(),
                             f->ValueType());
        }
        // release gives up ownership here and leaves the record to the list.
        list->Add(record.release());
    }
    return list;
}

void TFBIFiltroListaMS::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        if (auto p = framework::KvPresenter())
            p->MessageBox(windowTitle(), TextoAjudaSelecao(), framework::TKvMsgIcon::Information,
                          framework::TKvMsgButtons::Ok, false);
        return;
    }
    // Enter steps to the next control and never confirms the dialog. Other keys, such as Escape,
    // keep QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFBIFiltroListaMS::eventFilter(QObject *watched, QEvent *event)
{
    // Rows dropped on the other list move there; nothing else is accepted.
    const bool onTree = watched == tlSelecionados->viewport();
    const bool onGrid = watched == DBTVDisponiveis->viewport();
    if (!onTree && !onGrid)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
        || event->type() == QEvent::Drop) {
        // Drag enter and drag move events derive from QDropEvent, so one cast serves the three
        // types.
        auto *drop = static_cast<QDropEvent *>(event);
        const QByteArray origem
            = drop->mimeData() ? drop->mimeData()->data(kMimeOrigem) : QByteArray();
        // The mark has to name the opposite list, which also refuses a drop on the list the drag
        // started from. The upper list must have selected rows as well, because the move works on
        // the current selection and not on the dragged data.
        const bool ok = onTree ? origem == origemDe(this, "Disponiveis")
                && !DBTVDisponiveis->selectionModel()->selectedRows().isEmpty()
                               : origem == origemDe(this, "Selecionados");
        if (!ok) {
            event->ignore();
            return true;
        }
        // A move action would make the source view remove the dragged rows itself when the drag
        // ends. The methods below already do the moving, so the drag is reported as a copy.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            if (onTree)
                MoveSelecionadoToList();
            else
                MoveSelecionadoToGrid();
        }
        // Consuming the event keeps the view's own drop handling from inserting the rows a second
        // time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Answers null both when the list was empty at opening and when the user cancels; validaMaxQuant
// then keeps the value the caller gave it.
std::unique_ptr<TBIResultList> TFBIFiltroListaMS::Seleciona(TBIFiltroCompListaMS &filtro,
                                                            const Variant &oldSelecao,
                                                            bool &validaMaxQuant)
{
    TFBIFiltroListaMS dialog(filtro, oldSelecao);
    if (dialog.ListaVaziaAoAbrir()) {
        if (auto p = framework::KvPresenter())
            p->MessageBox(QApplication::applicationDisplayName(), TextoSemDados(filtro),
                          framework::TKvMsgIcon::Information, framework::TKvMsgButtons::Ok, false);
        return nullptr;
    }
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // Set only after OK: 1000 chosen records give false, 1001 give true.
    validaMaxQuant = dialog.SelecionadosCount() > 1000;
    return dialog.GetResultList();
}

} // namespace ostrivo::gui
