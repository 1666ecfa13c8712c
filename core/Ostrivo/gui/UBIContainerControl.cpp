/*
 * Builds the panel of search filters and keeps its editors and the parser's items in step. The
 * constructor hooks the parser's callbacks, then PlaceFilters makes one label and one editor per
 * item, spread over two columns. User input travels from an editor through watch, userChanged,
 * eventFilter and onExit to the item's RepoChange. Changes made by the parser come back through
 * DoOnItemPropsChangeEx and applyMestre, largely by way of setItemValue. While m_setting is above
 * zero, editor signals are not passed on as user changes, which keeps the two directions from
 * feeding each other. The Kind stored in each TLayoutItem decides which class its FComponent is
 * cast to.
 */
#include "core/Ostrivo/gui/UBIContainerControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/gui/UBIFiltroListaMS.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/gui/filters/UBIListaDadosStorage.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "platform/rtl/NumberText.h"

namespace ostrivo::gui {

namespace rtl = platform::rtl;

namespace {

// Null and unassigned both mean an empty filter, so they are tested together; most callers then
// carry on with plain null.
bool isNullish(const Variant &v)
{
    return v.isNull() || v.isUnassigned();
}

// No margins, so that a compound editor lines up with the single-widget editors in the same grid
// column.
QHBoxLayout *flat(QWidget *w)
{
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    return l;
}

// The text of a stored number: "-" and "," removed (thousands marks and a trailing sign).
Variant numeroInicial(const Variant &v)
{
    // Values that are already numeric, and empty ones, pass through untouched; only text goes
    // through the cleaning below.
    if (isNullish(v) || v.isNumeric())
        return v;
    // Example: the text "1,234.50-" loses its comma and its sign, leaving "1234.50", which is
    // parsed as 1234.5.
    QString t = rtl::varToStr(v);
    t.remove(u'-');
    t.remove(u',');
    double d = 0;
    // Text that is still no number gives null, so the number box starts empty instead of showing a
    // wrong 0.
    if (!rtl::tryParseDotNumber(t.trimmed(), d))
        return Variant::null();
    return Variant(d);
}

// Marks the editors as being written by the panel: no change is reported as the user's.
class Setting
{
public:
    // A counter rather than a flag, because scopes nest: createEditor raises m_setting to 1, the
    // setItemValue it calls raises it to 2, and only the outermost end brings it back to 0. onExit
    // uses the same class for m_exiting.
    explicit Setting(int &n) : m_n(n) { ++m_n; }
    ~Setting() { --m_n; }

private:
    // Held by reference, so the counter must outlive the scope; the counters used here are members
    // of the container.
    int &m_n;
};

} // namespace

// ---- compound editors ----

void TDateInterval::Clear()
{
    // Clear cannot reach the container's m_setting, so it mutes the two date editors directly;
    // otherwise a cleared date could be reported as a user change.
    const QSignalBlocker a(DataInicial());
    const QSignalBlocker b(DataFinal());
    DataInicial()->SetValue(Variant::null());
    DataFinal()->SetValue(Variant::null());
}

// Puts a narrow code box in front of a lookup editor that already exists, and takes that lookup
// over as a child. The focus proxy makes setting the focus on the pair land in the code box.
TLookupSearch::TLookupSearch(TBIFiltrosParserItem *item, TBIFiltroLookupEditor *lookup,
                             QWidget *parent)
    : QWidget(parent), FLookup(lookup), FCodigo(new TBICurrencyEdit(0, this)), FItem(item)
{
    FCodigo->setFixedWidth(45);
    lookup->setParent(this);
    auto *l = flat(this);
    l->addWidget(FCodigo);
    l->addWidget(lookup, 1);
    setFocusProxy(FCodigo);
}

// Writes to both editors without muting them; clearItemValue raises m_setting around this call so
// that the lookup's change signal is ignored.
void TLookupSearch::Clear()
{
    FCodigo->SetValue(Variant::null());
    FLookup->SetEditValue(Variant::null());
}

void TLookupSearch::Enable(bool on)
{
    FCodigo->setEnabled(on);
    FLookup->setEnabled(on);
}

// Pairs a code box with a read-only name. FLookup comes from a dynamic_cast and is null for any
// other filter class; createEditor only gets here after the same cast has succeeded.
TEditFrame::TEditFrame(TBIFiltrosParserItem *item, const QString &connectionName, int idConexao,
                       QWidget *parent)
    : QWidget(parent), FConnectionName(connectionName), FIdConexao(idConexao),
      FDescricao(new QLineEdit(this)), FCodigo(new TBICurrencyEdit(0, this)),
      FLookup(dynamic_cast<TBIFiltroEditFrame *>(item->Filtro())), FItem(item)
{
    FCodigo->setFixedWidth(45);
    FDescricao->setReadOnly(true);
    // The name takes no focus, so Tab goes from the code straight to the next filter.
    FDescricao->setFocusPolicy(Qt::NoFocus);
    auto *l = flat(this);
    l->addWidget(FCodigo);
    l->addWidget(FDescricao, 1);
    setFocusProxy(FCodigo);
}

void TEditFrame::Clear()
{
    FCodigo->SetValue(Variant::null());
    FDescricao->clear();
}

void TEditFrame::Enable(bool on)
{
    FCodigo->setEnabled(on);
    FDescricao->setEnabled(on);
}

// Looks up the name for the code in the box, under the given master value. The code must already
// be in FCodigo, as setItemValue sees to, because it is read from there and not passed in.
void TEditFrame::Refresh(const Variant &mestreValue)
{
    const Variant code = FCodigo->Value();
    if (!FLookup)
        return;
    // The list is loaded on the first refresh and once per frame, so a frame created without a
    // value costs no load until it is used.
    if (!m_loaded) {
        FLookup->CarregaLista(QStringLiteral("BI"), FIdConexao);
        m_loaded = true;
    }
    // The master value is applied before the search, so the code is looked up under the current
    // master and not the previous one.
    FLookup->ApplyMestreValue(mestreValue, FConnectionName);
    // An empty box is looked up as code 0, and a fraction is cut off: 12.7 is searched as 12.
    const std::int64_t n = isNullish(code) ? 0 : std::int64_t(code.toDouble());
    if (n < 0)
        MostraCodigoNegativo();
    const std::optional<QString> nome = BuscaCodigoFrame(*FLookup, FConnectionName, n);
    // A code without a name is removed again, and the name box shows the filter's EmptyText.
    // onExit then reads null and the parser never receives the unknown code.
    if (!nome) {
        FCodigo->SetValue(Variant::null());
        FDescricao->setText(FLookup->EmptyText);
        FDescricao->setToolTip(QString());
        return;
    }
    FDescricao->setText(*nome);
    // The tooltip joins code and name, for example "12-" followed by the name found for code 12.
    FDescricao->setToolTip(QString::number(n) + u'-' + *nome);
}

// ---- TContainerControl ----

TContainerControl::TContainerControl(IFBIViewer *owner, TBIFiltrosParser *parser,
                                     QWidget *leftControl, QWidget *rightControl,
                                     const QString &connectionName, int idConexao,
                                     TBIListaLoader loader)
    : FOwnerViewer(owner), FFiltroParser(parser), FLeftControl(leftControl),
      FRightControl(rightControl), FConnectionName(connectionName), FIdConexao(idConexao),
      m_loader(loader ? std::move(loader) : MakeListaLoader())
{
    FSearched = false;
    // Hooks the parser only; the panel has no editors until PlaceFilters is called.
    init();
    // Default search behind F2. An empty optional means nothing was picked, and ShowSearch then
    // leaves the filter as it is.
    OnPesquisa
        = [](TBIFiltroListaGenerica &filtro, const QString &caption) -> std::optional<Variant> {
        // Both the data set and the list description are needed below: the first is searched, the
        // second supplies the key field names.
        if (!filtro.DataSet() || !filtro.BILista())
            return std::nullopt;
        QStringList keys;
        for (const auto &[nome, campo] : filtro.BILista()->Campos()->GetKeyFieldNamesL())
            keys << nome;
        const std::unique_ptr<TBIResultList> r = TFBIViewerFiltrosPesquisa::Pesquisa(
            *filtro.DataSet(), caption, keys, false, -1, *filtro.BILista());
        if (!r || r->Count() == 0)
            return std::nullopt;
        // One key value is the value itself; several are the key text.
        const TBIResultRecord *record = r->GetItem(0);
        if (r->Count() == 1 && record->Count() == 1)
            return record->GetField(0)->Valor();
        return Variant(r->RecordsToString());
    };
    // Default selection dialog for the multi-select button. An empty optional keeps the old value,
    // while an empty text is a real answer that clears the filter, as the ButtonClicked handler
    // shows.
    OnSelecionaMS
        = [](TBIFiltroListaGenerica &filtro, const Variant &old) -> std::optional<QString> {
        auto *ms = dynamic_cast<TBIFiltroCompListaMS *>(&filtro);
        bool validaMaxQuant = false;
        const std::unique_ptr<TBIResultList> r
            = ms ? TFBIFiltroListaMS::Seleciona(*ms, old, validaMaxQuant) : nullptr;
        if (!r)
            return std::nullopt;
        return r->RecordsToString();
    };
}

TContainerControl::~TContainerControl()
{
    // Dying editors lose the focus: nothing may be handled any more.
    m_dying = true;
    // The callbacks capture this container, so they are taken out of the parser before the editors
    // are destroyed. FContainer is reset only while it still points here, which leaves another
    // container's registration alone.
    if (FFiltroParser) {
        if (FFiltroParser->FContainer == this)
            FFiltroParser->FContainer = nullptr;
        FFiltroParser->OnItemPropsChangeEx = nullptr;
        FFiltroParser->OnItemPropsFocus = nullptr;
        FFiltroParser->ApplyMestreValue = nullptr;
    }
    for (QWidget *column : {FLeftControl.data(), FRightControl.data()}) {
        if (!column)
            continue;
        // The columns themselves are not deleted here, only the widgets directly inside them and
        // the layout.
        for (QWidget *w : column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete w;
        delete column->layout();
    }
}

void TContainerControl::init()
{
    // m_items owns the records while the other three lists hold bare pointers into it, so all four
    // are emptied together.
    m_items.clear();
    FItems.clear();
    m_left.clear();
    m_right.clear();
    for (QWidget *column : {FLeftControl.data(), FRightControl.data()}) {
        if (!column)
            continue;
        for (QWidget *w : column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete w;
        // A QWidget refuses a second layout while it still has one, so the old grid has to go
        // before the new one is made.
        delete column->layout();
        auto *grid = new QGridLayout(column);
        grid->setContentsMargins(4, 4, 4, 4);
        // Column 0 holds the labels and column 1 the editors; the spare width goes to the editors.
        grid->setColumnStretch(1, 1);
        grid->setAlignment(Qt::AlignTop);
    }
    FFiltroParser->OnItemPropsChange = nullptr;
    FFiltroParser->OnItemPropsChangeEx = [this](TBIFiltrosParserItem *i, TPropsChangeExKind k) {
        DoOnItemPropsChangeEx(i, k);
    };
    FFiltroParser->OnItemPropsFocus = [this](TBIFiltrosParserItem *i) {
        DoOnItemPropsFocus(i);
    };
    // The connection name passed by the parser is ignored; applyMestre works with the container's
    // own FConnectionName.
    FFiltroParser->ApplyMestreValue
        = [this](TBIFiltroListaGenerica *detail, const Variant &value, const QString &) {
              applyMestre(detail, value);
          };
    FFiltroParser->FContainer = this;
}

// Creates the editors in the parser's order, filling the columns in turn. Hidden items are left
// out unless everything is to be shown.
void TContainerControl::PlaceFilters(bool ownerIsDesigner)
{
    // When not one item is visible, all are placed rather than leaving an empty panel. placedItems
    // and setValue apply the same allInvisible rule later.
    const bool all = ownerIsDesigner || FFiltroParser->allInvisible();
    int placed = 0;
    for (int i = 0; i < FFiltroParser->Count(); ++i) {
        TBIFiltrosParserItem *item = FFiltroParser->Item(i);
        if (!all && !item->GetVisible())
            continue;
        // The column follows the number of filters placed, not the item's index: with items 0, 1
        // and 2 and item 1 hidden, 0 goes left and 2 goes right.
        createAndAddComponent(item->Caption(), item,
                              placed++ % 2 == 0 ? FLeftControl.data() : FRightControl.data());
    }
}

void TContainerControl::createAndAddComponent(const QString &caption, TBIFiltrosParserItem *item,
                                              QWidget *target)
{
    // FParent and FValor are inputs of createEditor and must be set before it runs.
    FParent = target;
    FCaption = caption;
    FTmpGambi_ParseItem = item;
    FValor = item->GetValor();
    // The caption is kept for sendFocusToFocusedComponent; when several items ask for the focus,
    // the last one placed wins.
    if (item->GetFocused() || item->Filtro()->Focused)
        FComponentFocused = caption;

    auto li = std::make_unique<TLayoutItem>();
    // createEditor reads FItem from the record, so it is filled in before the call.
    li->FItem = item;
    li->FValue = FValor;
    li->FRequired = item->GetObrigatorio();
    li->Column = target;
    li->FComponent = createEditor(*li);
    // Moving the unique_ptr leaves the record at its address, which matters because the handlers
    // connected in watch hold a pointer to it.
    addToLayout(std::move(li));
}

// Picks the editor by the filter's class, fills in the starting value and sets li.Kind. The first
// matching cast decides, so a derived filter class has to be tested before its base. Kind and the
// widget's class must agree, since the other methods use unchecked static_casts based on Kind.
QWidget *TContainerControl::createEditor(TLayoutItem &li)
{
    TBIFiltro &f = *li.FItem->Filtro();
    QWidget *parent = FParent;
    // Covers the whole creation, so starting values written to editors that are already connected
    // do not reach the parser as user changes.
    const Setting setting(m_setting);
    const Variant valor = isNullish(FValor) ? Variant::null() : FValor;
    TBIFiltroEditorContext context {FConnectionName, FIdConexao, m_loader};

    if (dynamic_cast<TBIFiltroBarCodeEdit *>(&f)) {
        li.Kind = ekBarCode;
        auto *e = new QLineEdit(parent);
        e->setProperty("tag", 0x4000);
        e->setFrame(true);
        e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); }"));
        e->setText(isNullish(valor) ? QString() : rtl::varToStr(valor));
        // textEdited fires for typing and not for setText, so the handler does not call itself.
        // setText moves the cursor to the end, hence the saved position, which lets the user go on
        // typing in the middle.
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
        watch(li, e);
        return e;
    }
    if (dynamic_cast<TBIFiltroCompDateInterval *>(&f)) {
        li.Kind = ekDateInterval;
        auto *e = new TDateInterval(parent);
        // setItemValue works on li.FComponent, so it is set here already, before the caller stores
        // the returned widget.
        li.FComponent = e;
        setItemValue(li, valor);
        // The two dates are watched one by one, which lets eventFilter tell which of them lost the
        // focus or got the key.
        watch(li, e->FDataInicio());
        watch(li, e->FDataFinal());
        return e;
    }
    if (dynamic_cast<TBIFiltroEditFrame *>(&f)) {
        li.Kind = ekEditFrame;
        auto *e = new TEditFrame(li.FItem, FConnectionName, FIdConexao, parent);
        li.FComponent = e;
        watch(li, e->FCodigo);
        // setItemValue refreshes the frame and thereby loads its list, so this is done only when
        // there is a code to show.
        if (!isNullish(valor))
            setItemValue(li, valor);
        return e;
    }
    if (auto *ms = dynamic_cast<TBIFiltroCompListaMS *>(&f)) {
        li.Kind = ekButton;
        ms->CarregaLista(QStringLiteral("BI"), FIdConexao);
        ms->AtualizaLista(FConnectionName);
        auto *e = new TBIFiltroButtonEditor(f, parent);
        e->SetEditValue(valor);
        // Opens the selection with the current value. No answer changes nothing, and an empty
        // answer is posted as null. The filter is captured by pointer and has to live as long as
        // the editor.
        connect(e, &TBIFiltroButtonEditor::ButtonClicked, this, [this, e, ms] {
            if (!OnSelecionaMS)
                return;
            if (std::optional<QString> nova = OnSelecionaMS(*ms, e->EditValue()))
                e->Post(nova->isEmpty() ? Variant::null() : Variant(*nova));
        });
        watch(li, e);
        return e;
    }
    if (dynamic_cast<TBIFiltroComp_Selecao *>(&f)) {
        li.Kind = ekButton;
        auto *e = CriaRepositorio(f, context, parent);
        e->SetEditValue(valor);
        watch(li, e);
        return e;
    }
    if (auto *t = dynamic_cast<TBIFiltroCompTextEdit *>(&f)) {
        li.Kind = ekMask;
        auto *e = new QLineEdit(parent);
        // A length of 0 is taken as not given: 50 is used and also written back into the filter
        // object.
        if (t->Comprimento == 0)
            t->Comprimento = 50;
        e->setMaxLength(int(t->Comprimento));
        // With an input mask QLineEdit takes its length limit from the mask, so the maximum set
        // above counts for unmasked text only.
        if (const QString mask = QtInputMask(t->Mascara); !mask.isEmpty())
            e->setInputMask(mask);
        e->setText(isNullish(valor) ? QString() : rtl::varToStr(valor));
        // Copied by value, so the handler below does not touch the filter object while the user
        // types.
        const TEditCharCase cc = t->CharCase;
        connect(e, &QLineEdit::textEdited, e, [e, cc](const QString &text) {
            const QString cased = cc == ecUpperCase ? text.toUpper()
                : cc == ecLowerCase                 ? text.toLower()
                                                    : text;
            // The text is rewritten only when the case really changes, so that ordinary typing
            // leaves cursor and undo history alone.
            if (cased != text) {
                const int pos = e->cursorPosition();
                e->setText(cased);
                e->setCursorPosition(pos);
            }
        });
        watch(li, e);
        return e;
    }
    if (auto *n = dynamic_cast<TBIFiltroCompNumEdit *>(&f)) {
        li.Kind = ekCurrency;
        auto *e = new TBICurrencyEdit(int(n->DecimalPlaces), parent);
        // Unlike the text box, a length of 0 here simply leaves the number box's own limit in
        // place.
        if (n->Comprimento > 0)
            e->setMaxLength(int(n->Comprimento));
        e->SetDisplayFormat(n->Mascara);
        e->SetValue(numeroInicial(valor));
        watch(li, e);
        return e;
    }
    if (auto *lista = dynamic_cast<TBIFiltroCompLista *>(&f)) {
        // The static_cast relies on CriaRepositorio returning a lookup editor for this filter
        // class. The same lookup is used alone or, for stFrame, inside a TLookupSearch.
        auto *lookup = static_cast<TBIFiltroLookupEditor *>(CriaRepositorio(f, context, parent));
        if (lista->SearchType == stFrame) {
            li.Kind = ekLookupSearch;
            auto *e = new TLookupSearch(li.FItem, lookup, parent);
            // The displayed column is shown first.
            if (const int coluna = lookup->Dados().ColunaExibida(); coluna > 0)
                lookup->SortByColumn(coluna);
            li.FComponent = e;
            setItemValue(li, valor);
            // A pick in the list is copied to the code box. An array holds several keys and cannot
            // be shown as one number, so the box is emptied then. Programmatic writes are skipped,
            // because setItemValue sets the code itself.
            connect(lookup, &TBIFiltroCellEditor::EditValueChanged, e, [e, this] {
                if (m_setting)
                    return;
                const Variant v = e->FLookup->EditValue();
                e->FCodigo->SetValue(isNullish(v) || v.isArray() ? Variant::null() : v);
            });
            watch(li, e->FCodigo);
            watch(li, lookup);
            return e;
        }
        li.Kind = ekLookup;
        lookup->setMinimumWidth(320);
        // The displayed column (the name rather than the code) is shown and searched first.
        if (const int coluna = lookup->Dados().ColunaExibida(); coluna > 0)
            lookup->SortByColumn(coluna);
        lookup->SetEditValue(valor);
        watch(li, lookup);
        return lookup;
    }
    // Kinds whose cell editor is used as it is.
    const std::pair<bool, TEditorKind> plain[] = {
        {dynamic_cast<TBiFiltroCompCombo *>(&f) != nullptr, ekImageCombo},
        {dynamic_cast<TBIFiltroCompCheckBox *>(&f) != nullptr, ekCheckBox},
        {dynamic_cast<TBIFiltroCompDate *>(&f) != nullptr, ekDate},
    };
    // At most one row applies, since the loop returns at the first match; without a match the code
    // falls through to the plain text box.
    for (const auto &[matches, kind] : plain) {
        if (!matches)
            continue;
        li.Kind = kind;
        auto *e = CriaRepositorio(f, context, parent);
        if (kind == ekImageCombo)
            e->setMinimumWidth(320);
        e->SetEditValue(valor);
        watch(li, e);
        return e;
    }
    // Any other kind: a plain text.
    li.Kind = ekMask;
    auto *e = new QLineEdit(parent);
    e->setText(isNullish(valor) ? QString() : rtl::varToStr(valor));
    watch(li, e);
    return e;
}

void TContainerControl::watch(TLayoutItem &li, QWidget *w)
{
    // Every focusable widget of the editor reports leaving, the named keys and user changes.
    QList<QWidget *> widgets = w->findChildren<QWidget *>();
    widgets.prepend(w);
    for (QWidget *x : widgets) {
        x->installEventFilter(this);
        // The caption ties each inner widget to its item: itemOf reads this property back when an
        // event arrives. Two items with the same caption would both resolve to the first.
        x->setProperty("ostrivoFilter", li.FItem->Caption());
    }
    TLayoutItem *p = &li;
    // One connection per widget, with the special classes tried before QLineEdit, so a number box
    // that is also a QLineEdit reports through ValueEdited and not through textEdited.
    if (auto *cell = qobject_cast<TBIFiltroCellEditor *>(w))
        connect(cell, &TBIFiltroCellEditor::EditValueChanged, this, [this, p] { userChanged(*p); });
    else if (auto *cur = qobject_cast<TBICurrencyEdit *>(w))
        connect(cur, &TBICurrencyEdit::ValueEdited, this, [this, p] { userChanged(*p); });
    else if (auto *line = qobject_cast<QLineEdit *>(w))
        connect(line, &QLineEdit::textEdited, this, [this, p] { userChanged(*p); });
    else if (auto *date = qobject_cast<TBIDateEdit *>(w))
        connect(date, &TBIDateEdit::ValueEdited, this, [this, p] { userChanged(*p); });
}

void TContainerControl::userChanged(TLayoutItem &li)
{
    // Values written by the panel itself end here; without this test, each value set by the parser
    // would be sent straight back to it.
    if (m_setting)
        return;
    // Typing is not a finished value for text boxes: their value reaches the parser on exit and
    // when the parser reads it.
    if (li.Kind == ekMask || li.Kind == ekBarCode || li.Kind == ekCurrency || li.Kind == ekEditFrame
        || li.Kind == ekLookupSearch)
        return;
    // The value is read back through getValuebyParseItem, so the parser gets the same form as when
    // it asks for the value itself, such as the tagged text of a date interval.
    li.FItem->RepoChange(getValuebyParseItem(li.FItem->Caption()));
}

void TContainerControl::addToLayout(std::unique_ptr<TLayoutItem> li)
{
    QWidget *column = li->Column;
    auto *grid = column ? qobject_cast<QGridLayout *>(column->layout()) : nullptr;
    li->Label = new QLabel(li->Caption(), column);
    li->Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    li->Label->setBuddy(li->FComponent);
    // Colours the label, so it can run only once the label exists.
    setItemRequired(*li);
    if (grid) {
        // An empty QGridLayout already counts one row, so the first filter lands in row 1 and each
        // further one directly below.
        const int row = grid->rowCount();
        grid->addWidget(li->Label, row, 0);
        grid->addWidget(li->FComponent, row, 1);
    }
    (column == FRightControl ? m_right : m_left).push_back(li.get());
    // The bare pointer was stored in its column list first; after this move li is empty.
    m_items.push_back(std::move(li));
    buildListItems();
}

// The order is the left column from top to bottom, then the right one. Filters placed as A, B, C,
// D therefore become A, C, B, D, and that is the order in which Enter walks through them.
void TContainerControl::buildListItems()
{
    FItems = m_left;
    FItems.insert(FItems.end(), m_right.begin(), m_right.end());
}

// Required filters get a dark red label; others get the application's text colour back, so the
// method also works when a filter stops being required.
void TContainerControl::setItemRequired(TLayoutItem &item)
{
    item.FRequired = item.FItem->GetObrigatorio();
    QPalette pal = item.Label->palette();
    pal.setColor(QPalette::WindowText,
                 item.FRequired ? QColor(128, 0, 0)
                                : QApplication::palette().color(QPalette::WindowText));
    item.Label->setPalette(pal);
}

void TContainerControl::adjustLayout()
{
    if (FLeftControl && FRightControl && FOwnerViewer) {
        if (FOwnerViewer->IsPreview()) {
            // The preview's filter box keeps its height: both columns fill it.
            for (QWidget *column : {FLeftControl.data(), FRightControl.data()})
                column->setSizePolicy(column->sizePolicy().horizontalPolicy(),
                                      QSizePolicy::Expanding);
        } else {
            // The longer column sets the height: five filters make three rows on the left and two
            // on the right, so the box is sized for three.
            const int rows = int(std::max(m_left.size(), m_right.size()));
            FOwnerViewer->SetFilterBoxHeight(FilterBoxHeight(rows));
        }
    }
    if (FLeftControl)
        FLeftControl->update();
    setLastFilter();
}

// Determines the caption after which Enter or Tab leads on to Search. It depends on which filters
// are enabled and is therefore run again after every onExit.
void TContainerControl::setLastFilter()
{
    if (!FLeftControl || !FRightControl)
        return;
    auto lastEnabled = [](const std::vector<TLayoutItem *> &column) -> QString {
        for (auto it = column.rbegin(); it != column.rend(); ++it)
            if ((*it)->FItem->GetEnabled())
                return (*it)->Caption();
        return {};
    };
    // The walk ends in the right column as soon as there is one. With A and C on the left and B on
    // the right, FUltimo is B; with A alone, it is A.
    if (m_left.size() == 1 && m_right.empty())
        FUltimo = lastEnabled(m_left);
    else if (m_left.size() >= m_right.size())
        FUltimo = lastEnabled(m_right);
}

// Finds an editor by caption, ignoring case, or with next the one after it in FItems order. The
// result is null for an unknown caption and for the one after the last.
TContainerControl::TLayoutItem *TContainerControl::getItem(const QString &caption, bool next)
{
    buildListItems();
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Caption().compare(caption, Qt::CaseInsensitive) == 0) {
            if (!next)
                return FItems[i];
            return i + 1 < FItems.size() ? FItems[i + 1] : nullptr;
        }
    return nullptr;
}

Variant TContainerControl::getValuebyParseItem(TBIFiltrosParserItem *item)
{
    return getValuebyParseItem(item->Caption());
}

// Reads the current editor content in the form the parser expects. An unknown caption and an empty
// editor both give null, so callers need not tell them apart.
Variant TContainerControl::getValuebyParseItem(const QString &caption)
{
    buildListItems();
    TLayoutItem *li = getItem(caption, false);
    if (!li)
        return Variant::null();
    QWidget *w = li->FComponent;
    auto nonNull = [](const Variant &v) {
        return isNullish(v) ? Variant::null() : v;
    };
    switch (li->Kind) {
    case ekMask:
    case ekBarCode: {
        // Blanks around the text are dropped, so a box holding only spaces counts as empty.
        const QString t = static_cast<QLineEdit *>(w)->text().trimmed();
        return t.isEmpty() ? Variant::null() : Variant(t);
    }
    case ekCurrency:
        return static_cast<TBICurrencyEdit *>(w)->Value();
    // An interval is read as tagged text, "<1:start/><2:end/>", and an empty end is left out: with
    // only the second date set the value is "<2:end/>". setItemValue takes the same form apart
    // again.
    case ekDateInterval: {
        auto *d = static_cast<TDateInterval *>(w);
        QString text;
        const Variant a = d->FDataInicio()->Value();
        const Variant b = d->FDataFinal()->Value();
        // A date value of 0 or less counts as no date, just like null.
        if (!isNullish(a) && a.toDouble() > 0)
            text += QStringLiteral("<1:") + d->FDataInicio()->Text() + QStringLiteral("/>");
        if (!isNullish(b) && b.toDouble() > 0)
            text += QStringLiteral("<2:") + d->FDataFinal()->Text() + QStringLiteral("/>");
        return text.isEmpty() ? Variant::null() : Variant(text);
    }
    case ekLookupSearch:
        // The lookup holds the value, and the code box beside it is only another way to enter it.
        return nonNull(static_cast<TLookupSearch *>(w)->FLookup->EditValue());
    case ekEditFrame:
        return static_cast<TEditFrame *>(w)->FCodigo->Value();
    case ekButton:
    case ekDate:
    case ekLookup:
    case ekImageCombo:
    case ekCheckBox:
        return nonNull(static_cast<TBIFiltroCellEditor *>(w)->EditValue());
    }
    return Variant::null();
}

// Compound editors are entered through their first input; for the others a focus proxy, if set,
// takes precedence over the widget itself.
QWidget *TContainerControl::FocusWidget(const TLayoutItem &item) const
{
    switch (item.Kind) {
    case ekLookupSearch:
        return static_cast<TLookupSearch *>(item.FComponent)->FCodigo;
    case ekEditFrame:
        return static_cast<TEditFrame *>(item.FComponent)->FCodigo;
    case ekDateInterval:
        return static_cast<TDateInterval *>(item.FComponent)->FDataInicio();
    default:
        return item.FComponent->focusProxy() ? item.FComponent->focusProxy() : item.FComponent;
    }
}

void TContainerControl::setFocus(const QString &caption)
{
    TLayoutItem *li = getItem(caption, false);
    if (!li)
        return;
    QWidget *w = FocusWidget(*li);
    // Disabled widgets and those that refuse the focus are left alone, so the focus stays where it
    // was.
    if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(Qt::OtherFocusReason);
}

// The filter marked as focused during placing comes first; without one it is the first filter in
// FItems order.
void TContainerControl::sendFocusToFocusedComponent()
{
    buildListItems();
    if (!FComponentFocused.isEmpty())
        setFocus(FComponentFocused);
    else if (!FItems.empty())
        setFocus(FItems.front()->Caption());
}

void TContainerControl::goToNextFilter(const QString &caption)
{
    // After the last filter there is nothing to walk to; eventFilter handles Enter there by
    // calling onExit instead.
    if (caption.compare(FUltimo, Qt::CaseInsensitive) == 0)
        return;
    if (TLayoutItem *next = getItem(caption, true))
        setFocus(next->Caption());
}

// Writes a value into an editor without reporting it as the user's. The parser is not told, so a
// caller that needs it to know must do so itself.
void TContainerControl::setItemValue(TLayoutItem &item, const Variant &value)
{
    const Setting setting(m_setting);
    const Variant v = isNullish(value) ? Variant::null() : value;
    QWidget *w = item.FComponent;
    switch (item.Kind) {
    case ekMask:
        static_cast<QLineEdit *>(w)->setText(v.isNull() ? QString() : rtl::varToStr(v));
        break;
    case ekBarCode:
        // Null leaves a bar code box as it is; emptying it is the job of clearItemValue.
        if (!v.isNull())
            static_cast<QLineEdit *>(w)->setText(rtl::varToStr(v));
        break;
    case ekCurrency:
        static_cast<TBICurrencyEdit *>(w)->SetValue(numeroInicial(v));
        break;
    case ekEditFrame: {
        auto *e = static_cast<TEditFrame *>(w);
        e->FCodigo->SetValue(v);
        // Refresh reads the code just written. The master's editor has to be placed already,
        // otherwise mestreValue finds no item and gives null.
        e->Refresh(mestreValue(*e->FLookup));
        break;
    }
    case ekLookupSearch: {
        auto *e = static_cast<TLookupSearch *>(w);
        e->FLookup->SetEditValue(v);
        // The code box shows what the lookup holds after the write, not what was passed in, so the
        // two cannot disagree when the lookup does not take the value.
        const Variant k = e->FLookup->EditValue();
        e->FCodigo->SetValue(isNullish(k) || k.isArray() ? Variant::null() : k);
        break;
    }
    case ekDateInterval: {
        auto *e = static_cast<TDateInterval *>(w);
        const QSignalBlocker a(e->FDataInicio());
        const QSignalBlocker b(e->FDataFinal());
        const QString text = v.isNull() ? QString() : rtl::varToStr(v);
        // Text without a tag is one single date and fills both ends, so the interval covers just
        // that day. Tagged text fills each end from its own part.
        if (!text.contains(u'<')) {
            const Variant d = TBIFiltroCompDateInterval::ParseData(text, 1);
            e->FDataInicio()->SetValue(d);
            e->FDataFinal()->SetValue(d);
        } else {
            e->FDataInicio()->SetValue(TBIFiltroCompDateInterval::ParseData(text, 1));
            e->FDataFinal()->SetValue(TBIFiltroCompDateInterval::ParseData(text, 2));
        }
        break;
    }
    default:
        // The remaining kinds, ekButton, ekDate, ekLookup, ekImageCombo and ekCheckBox, were all
        // created as cell editors, which makes this cast valid.
        static_cast<TBIFiltroCellEditor *>(w)->SetEditValue(v);
        break;
    }
}

// Empties an editor. Some kinds are enabled again on the way, the date interval among them, so a
// caller that wants the editor disabled must do that afterwards.
void TContainerControl::clearItemValue(TLayoutItem &item)
{
    switch (item.Kind) {
    case ekEditFrame:
        static_cast<TEditFrame *>(item.FComponent)->Clear();
        static_cast<TEditFrame *>(item.FComponent)->Enable();
        break;
    case ekLookupSearch: {
        // Blocking the frame does not block its children, so m_setting is raised as well; that is
        // what keeps the lookup's change signal from being handled.
        const QSignalBlocker b(item.FComponent);
        ++m_setting;
        static_cast<TLookupSearch *>(item.FComponent)->Clear();
        --m_setting;
        static_cast<TLookupSearch *>(item.FComponent)->Enable();
        break;
    }
    case ekDateInterval:
        static_cast<TDateInterval *>(item.FComponent)->Clear();
        item.FComponent->setEnabled(true);
        break;
    case ekBarCode:
        // Cleared directly, because setItemValue ignores null for this kind.
        static_cast<QLineEdit *>(item.FComponent)->clear();
        break;
    default:
        setItemValue(item, Variant::null());
        break;
    }
}

// Only the first editor with this caption that is enabled, and visible unless all are hidden, is
// written; for any other caption the call does nothing.
void TContainerControl::setValue(const QString &caption, const Variant &value)
{
    const bool all = FFiltroParser->allInvisible();
    for (TLayoutItem *li : FItems)
        if (li->Caption().compare(caption, Qt::CaseInsensitive) == 0
            && (all || li->FItem->GetVisible()) && li->FItem->GetEnabled()) {
            setItemValue(*li, value);
            return;
        }
}

void TContainerControl::setEnabled(const QString &caption, bool flag)
{
    TLayoutItem *li = getItem(caption, false);
    if (!li)
        return;
    // Before the editor is locked it goes back to the item's stored value, so unfinished typing
    // does not stay on show.
    if (!flag)
        setItemValue(*li, li->FItem->GetValor());
    li->FComponent->setEnabled(flag);
    li->Label->setEnabled(flag);
}

// Lists the editors in use, as a separate vector. Callers can loop over it while callbacks rebuild
// FItems.
std::vector<TContainerControl::TLayoutItem *> TContainerControl::placedItems() const
{
    const bool all = FFiltroParser->allInvisible();
    std::vector<TLayoutItem *> out;
    for (TLayoutItem *li : FItems)
        if ((all || li->FItem->GetVisible()) && li->FItem->GetEnabled())
            out.push_back(li);
    return out;
}

bool TContainerControl::editorEmpty(const TLayoutItem &li) const
{
    // Reading rebuilds FItems and is therefore not const; the const_cast is needed only for that,
    // as the list ends up with the same content.
    return isNullish(const_cast<TContainerControl *>(this)->getValuebyParseItem(li.Caption()));
}

void TContainerControl::setDefaultValues()
{
    buildListItems();
    for (TLayoutItem *li : placedItems())
        setDefaultItemValue(*li);
}

// Fills in the filter's default where the editor is empty and enables the editor. Only the kinds
// of the default branch also pass the default on to the parser here.
void TContainerControl::setDefaultItemValue(TLayoutItem &item)
{
    Variant padrao = item.FItem->Filtro()->BuscaValorPadrao();
    if (padrao.isUnassigned())
        padrao = Variant::null();
    switch (item.Kind) {
    case ekDate: {
        auto *e = static_cast<TBIFiltroDateEditor *>(item.FComponent);
        const Variant v = e->EditValue();
        // A date of 0 or below counts as empty, so it is replaced by the default as well.
        if (isNullish(v) || v.toDouble() <= 0)
            setItemValue(item, padrao);
        break;
    }
    case ekDateInterval: {
        auto *e = static_cast<TDateInterval *>(item.FComponent);
        const QString text = isNullish(padrao) ? QString() : rtl::varToStr(padrao);
        // A default without tags serves for both ends. Each end is tested on its own, so a start
        // date already entered stays while the empty end date is filled.
        const bool single = !text.contains(u'<');
        const QSignalBlocker a(e->FDataInicio());
        const QSignalBlocker b(e->FDataFinal());
        if (e->FDataInicio()->IsNull())
            e->FDataInicio()->SetValue(TBIFiltroCompDateInterval::ParseData(text, 1));
        if (e->FDataFinal()->IsNull())
            e->FDataFinal()->SetValue(TBIFiltroCompDateInterval::ParseData(text, single ? 1 : 2));
        break;
    }
    case ekLookupSearch: {
        auto *e = static_cast<TLookupSearch *>(item.FComponent);
        ++m_setting;
        if (isNullish(e->FLookup->EditValue()))
            e->FLookup->SetEditValue(padrao);
        if (e->FCodigo->Value().isNull())
            e->FCodigo->SetValue(padrao);
        --m_setting;
        e->Enable();
        break;
    }
    default:
        // Without a default neither the editor nor the parser is touched.
        if (!padrao.isNull()) {
            if (editorEmpty(item))
                setItemValue(item, padrao);
            item.FItem->SetNewValue(padrao);
            FFiltroParser->OnItemValueChange(item.FItem);
        }
        break;
    }
    item.FComponent->setEnabled(true);
    item.Label->setEnabled(true);
}

// Reports a value for every editor as if it had just changed, so that the parser's reactions to it
// run. The default is preferred and the stored value is used when there is none.
void TContainerControl::execMethodsToOpenChildLists()
{
    buildListItems();
    for (TLayoutItem *li : FItems) {
        Variant v = li->FItem->Filtro()->BuscaValorPadrao();
        if (isNullish(v))
            v = li->FItem->GetValor();
        li->FItem->SetNewValue(v);
        FFiltroParser->OnItemValueChange(li->FItem);
    }
}

void TContainerControl::initParser()
{
    // The events are set up before the loop fires the change event of each item.
    FFiltroParser->InicializaEventos();
    for (int i = 0; i < FFiltroParser->Count(); ++i)
        FFiltroParser->CallEventoOnChange(FFiltroParser->Item(i));
}

void TContainerControl::clearComponents()
{
    // Enabling comes first, because placedItems skips disabled items and these would otherwise
    // keep their old content.
    FFiltroParser->EnableAll(true, nullptr);
    FFiltroParser->LimpaFiltros();
    buildListItems();
    for (TLayoutItem *li : placedItems()) {
        clearItemValue(*li);
        li->FComponent->setEnabled(true);
        li->Label->setEnabled(true);
    }
    // A new search is possible from here on, so leaving the last filter may lead to Search again.
    FSearched = false;
    // Runs after the clearing, since defaults go only into editors that are empty; the focus is
    // set last, once the editors are enabled.
    setDefaultValues();
    sendFocusToFocusedComponent();
}

// Brings each editor's enabled state in line with its item, which the parser may have changed in
// reaction to another filter's value.
void TContainerControl::exitHandling()
{
    if (FItems.empty())
        buildListItems();
    for (TLayoutItem *li : FItems) {
        const bool enabled = li->FItem->GetEnabled();
        if (li->Kind == ekLookup && enabled) {
            // A header click may have shown another column: a left lookup shows its own again.
            auto *lookup = static_cast<TBIFiltroLookupEditor *>(li->FComponent);
            const int coluna = lookup->Dados().ColunaExibida();
            if (coluna >= 0 && lookup->DisplayedColumn() != coluna)
                lookup->SortByColumn(coluna);
        }
        if (li->FComponent->isEnabled() == enabled)
            continue;
        // Clearing has to come before the setEnabled below, because clearItemValue enables some
        // editors again.
        if (!enabled)
            clearItemValue(*li);
        li->FComponent->setEnabled(enabled);
        li->Label->setEnabled(enabled);
        // The bar code box gets its grey or normal colours set explicitly, in step with its
        // enabled state.
        if (li->Kind == ekBarCode) {
            QPalette pal = li->FComponent->palette();
            pal.setColor(QPalette::Base,
                         enabled ? QApplication::palette().color(QPalette::Base)
                                 : QApplication::palette().color(QPalette::Button));
            pal.setColor(QPalette::Text, enabled ? Qt::black : Qt::gray);
            li->FComponent->setPalette(pal);
        }
    }
}

// Finishes the entry in one filter: hand over the value, follow the enabled states, move on to
// Search if this was the last one. The order matters, as RepoChange can change which filters are
// enabled.
void TContainerControl::onExit(TLayoutItem *left, bool toSearch)
{
    // The value of a text box is final when it is left.
    if (left
        && (left->Kind == ekMask || left->Kind == ekBarCode || left->Kind == ekCurrency
            || left->Kind == ekLookupSearch || left->Kind == ekEditFrame)) {
        const Variant v = getValuebyParseItem(left->Caption());
        const Variant old = left->FItem->NewValue();
        // Only a real change is reported, so tabbing through untouched filters triggers nothing.
        // The type is compared too: the text "5" and the number 5 count as different.
        if (!(v.varType() == old.varType() && v.identical(old)))
            left->FItem->RepoChange(v);
    }
    exitHandling();
    if (left && toSearch && left->Caption().compare(FUltimo, Qt::CaseInsensitive) == 0 && !FSearched
        && FOwnerViewer) {
        // The focus change the host makes leaves this editor again: that exit is this one.
        const Setting exiting(m_exiting);
        // Only the last filter leads to Search, and not once FSearched is set; m_exiting makes
        // eventFilter ignore the FocusOut that this action causes.
        FOwnerViewer->DoAction(vaFocusPesquisar);
    }
    // The enabled filters may be different by now, and with them the last one.
    setLastFilter();
}

// Resolves a watched inner widget to its record by the caption that watch stored on it. The
// comparison is exact, unlike getItem, which ignores case.
TContainerControl::TLayoutItem *TContainerControl::itemOf(QObject *widget) const
{
    const QString caption = widget->property("ostrivoFilter").toString();
    for (TLayoutItem *li : FItems)
        if (li->Caption() == caption)
            return li;
    return nullptr;
}

// Finds the record by the filter object itself, because the parser's master callback hands over
// the filter and not a caption.
TContainerControl::TLayoutItem *TContainerControl::itemOf(const TBIFiltroListaGenerica *f) const
{
    for (const auto &li : m_items)
        if (li->FItem->Filtro() == f)
            return li.get();
    return nullptr;
}

// Turns leaving an editor and the keys F2 and Enter into panel actions. Returning false lets the
// widget handle the event as usual; true swallows the key.
bool TContainerControl::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dying || (event->type() != QEvent::FocusOut && event->type() != QEvent::KeyPress))
        return QObject::eventFilter(watched, event);
    TLayoutItem *li = itemOf(watched);
    if (!li)
        return QObject::eventFilter(watched, event);

    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // An opening popup or a switch to another window is not the end of an entry, and with
        // m_exiting set the exit is already being handled.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_exiting)
            return false;
        // Moving inside one compound editor is not leaving it; the to-date of an interval is.
        QWidget *now = QApplication::focusWidget();
        // Going on from the last filter leads to Search; picking another filter does not.
        const bool toSearch = reason == Qt::TabFocusReason || !now || !itemOf(now);
        // Qt has already recorded the new focus widget when FocusOut arrives, so now tells where
        // the focus went. A target inside the same compound editor ends the handling here, except
        // from the start date, which is checked next.
        if (now && li->FComponent->isAncestorOf(now) && now != watched
            && !(li->Kind == ekDateInterval
                 && watched == static_cast<TDateInterval *>(li->FComponent)->FDataInicio()))
            return false;
        // Going from the start date to the end date stays within the interval; going anywhere else
        // from it counts as leaving.
        if (li->Kind == ekDateInterval
            && watched == static_cast<TDateInterval *>(li->FComponent)->FDataInicio()
            && now == static_cast<TDateInterval *>(li->FComponent)->FDataFinal())
            return false;
        if (li->Kind == ekLookupSearch
            && watched == static_cast<TLookupSearch *>(li->FComponent)->FCodigo) {
            // Leaving the code selects it in the list; a code with a row moves on.
            auto *e = static_cast<TLookupSearch *>(li->FComponent);
            const Variant code = e->FCodigo->Value();
            if (!code.isNull()) {
                // Muted, so that selecting the code in the list neither writes back to the code
                // box nor reports a change; onExit reports the final value once.
                ++m_setting;
                e->FLookup->SetEditValue(code);
                --m_setting;
                // If the lookup ends up without a value for this code, the code is removed, so the
                // box does not show something the filter does not hold.
                if (isNullish(e->FLookup->EditValue()))
                    e->FCodigo->SetValue(Variant::null());
            }
        }
        if (li->Kind == ekEditFrame
            && watched == static_cast<TEditFrame *>(li->FComponent)->FCodigo) {
            auto *e = static_cast<TEditFrame *>(li->FComponent);
            // Must run before onExit reads the code, because Refresh empties the box when no name
            // is found.
            e->Refresh(mestreValue(*e->FLookup));
        }
        // Leaving a filled bar code box starts the search at once. onExit goes first so that the
        // parser has the code by then, and FSearched then keeps later exits from sending the focus
        // to Search.
        if (li->Kind == ekBarCode
            && !static_cast<QLineEdit *>(li->FComponent)->text().trimmed().isEmpty()) {
            onExit(li, false);
            FSearched = true;
            if (FOwnerViewer)
                FOwnerViewer->DoAction(vaPesquisar);
            return false;
        }
        onExit(li, toSearch);
        return false;
    }

    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_F2 && !(key->modifiers() & Qt::ShiftModifier)
        && (li->Kind == ekLookup || li->Kind == ekLookupSearch || li->Kind == ekEditFrame)) {
        ShowSearch(*li);
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && key->modifiers() == Qt::NoModifier) {
        // With the list open, Enter picks the entry, so the key is left to the combo box.
        if (auto *combo = qobject_cast<QComboBox *>(watched); combo && combo->view()->isVisible())
            return false;
        // Enter walks through the two dates before it goes on to the next filter.
        if (li->Kind == ekDateInterval
            && watched == static_cast<TDateInterval *>(li->FComponent)->FDataInicio()) {
            static_cast<TDateInterval *>(li->FComponent)
                ->FDataFinal()
                ->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (li->Caption().compare(FUltimo, Qt::CaseInsensitive) == 0) {
            // The focus is still in the editor here, so the exit is run by hand; onExit moves the
            // focus on afterwards.
            onExit(li, true);
            return true;
        }
        goToNextFilter(li->Caption());
        return true;
    }
    return false;
}

// Lets the user pick a value for a list filter in the search dialog and takes it over as if
// entered in the editor. A filter that is no list, or a cancelled search, changes nothing.
void TContainerControl::ShowSearch(TLayoutItem &item)
{
    auto *lista = dynamic_cast<TBIFiltroListaGenerica *>(item.FItem->Filtro());
    if (!lista || !OnPesquisa)
        return;
    if (item.Kind == ekEditFrame) {
        auto *e = static_cast<TEditFrame *>(item.FComponent);
        // Brings the frame's list up to date with the current master before it is searched.
        e->Refresh(mestreValue(*lista));
        PreparaPesquisaFrame(*lista, FConnectionName);
    } else {
        if (!dynamic_cast<TBIFiltroCompLista *>(lista))
            return;
        // The list may not have been loaded yet, so this is made up for before the refresh.
        if (!lista->DataSet())
            lista->CarregaLista(QStringLiteral("BI"), FIdConexao);
        lista->RefreshLista(FConnectionName);
    }
    const std::optional<Variant> r = OnPesquisa(*lista, item.Caption());
    if (!r)
        return;
    const Variant v = *r;
    item.FItem->SetValue(v);
    item.FItem->SetNewValue(v);
    setItemValue(item, v);
    // The value is read back from the editor, so the parser is told what the editor actually took
    // over and not simply what was picked.
    item.FItem->RepoChange(getValuebyParseItem(item.Caption()));
    // The search was given the filter's own data set, so it is closed and the list refreshed
    // before its next use.
    if (lista->DataSet() && !lista->DataSet()->IsEmpty()) {
        lista->DataSet()->Close();
        lista->RefreshLista(FConnectionName);
    }
}

void TContainerControl::SetComboValues(const QString &caption,
                                       const std::vector<std::pair<QString, Variant>> &)
{
    // The parser has already replaced the filter's items by the time the editor rebuilds.
    TLayoutItem *li = getItem(caption, false);
    if (!li || li->Kind != ekImageCombo)
        return;
    // Queued, so the items are rebuilt after the current call has returned. The editor is looked
    // up again by caption, as it may be gone by then, and Qt drops the call if the container is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, caption] {
            if (TLayoutItem *x = getItem(caption, false); x && x->Kind == ekImageCombo)
                static_cast<TBIFiltroComboEditor *>(x->FComponent)->RebuildItems();
        },
        Qt::QueuedConnection);
}

// Follows a change made to an item by the parser. Enabled states are adjusted first for all
// editors, so this also covers items other than the one reported.
void TContainerControl::DoOnItemPropsChangeEx(TBIFiltrosParserItem *item, TPropsChangeExKind kind)
{
    exitHandling();
    TLayoutItem *li = getItem(item->Caption(), false);
    if (!li)
        return;
    switch (kind) {
    case pceValor:
        setItemValue(*li, item->GetValor());
        break;
    case pceObrigatorio:
        setItemRequired(*li);
        break;
    case pceEnabled:
        // Cleared before the stored value is written, because writing null does not empty every
        // kind: a bar code box would keep its old text.
        if (!item->GetEnabled())
            clearItemValue(*li);
        setItemValue(*li, item->GetValor());
        li->FComponent->setEnabled(item->GetEnabled());
        li->Label->setEnabled(item->GetEnabled());
        break;
    }
}

void TContainerControl::DoOnItemPropsFocus(TBIFiltrosParserItem *item)
{
    setFocus(item->Caption());
}

// The master is named by its caption and its value is read from the editor on the panel. A filter
// without a master, or one whose master is not placed, gets null.
Variant TContainerControl::mestreValue(const TBIFiltroListaGenerica &filtro)
{
    if (filtro.Mestre().isEmpty())
        return Variant::null();
    return getValuebyParseItem(filtro.Mestre());
}

// Passes a new master value on to the detail filter's editor. Everything runs muted, since the
// detail's selection changes because of the master and not by the user's hand.
void TContainerControl::applyMestre(TBIFiltroListaGenerica *detail, const Variant &value)
{
    TLayoutItem *li = itemOf(detail);
    if (!li)
        return;
    const Setting setting(m_setting);
    switch (li->Kind) {
    case ekLookup: {
        auto *e = static_cast<TBIFiltroLookupEditor *>(li->FComponent);
        e->ApplyMestreValue(value);
        // Once the master is applied, the item's latest value is selected again, so the editor
        // shows what the parser holds.
        e->SetEditValue(li->FItem->NewValue());
        break;
    }
    case ekLookupSearch: {
        auto *e = static_cast<TLookupSearch *>(li->FComponent);
        e->FLookup->ApplyMestreValue(value);
        // Goes through setItemValue so that the code box follows the lookup.
        setItemValue(*li, li->FItem->NewValue());
        break;
    }
    case ekEditFrame:
        static_cast<TEditFrame *>(li->FComponent)->Refresh(value);
        break;
    case ekButton:
        // This editor is not given the master value itself, so it is applied to the filter and the
        // button is then given the item's value again.
        detail->ApplyMestreValue(value, FConnectionName);
        static_cast<TBIFiltroCellEditor *>(li->FComponent)->SetEditValue(li->FItem->NewValue());
        break;
    default:
        break;
    }
}

} // namespace ostrivo::gui
