/*
 * Shows the parser's filters as tree rows with an editor each and keeps both sides in step. An
 * edit goes from the cell editor to its parser item, and the parser reports back through three
 * callbacks that refresh, rebuild or focus the row's editor. The map from item to node is the link
 * between the two; widgets find their row by a caption property. Filtrar drives the whole: it
 * builds the window, runs it if asked, then commits or rolls back each value. The callbacks exist
 * only as long as the window does.
 */
#include "core/Ostrivo/gui/UBIViewerFiltros.h"

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/gui/UBIFiltroListaMS.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/gui/filters/UBIListaDadosStorage.h"
#include "core/Ostrivo/storage/UBIResultList.h"

namespace ostrivo::gui {

namespace rtl = platform::rtl;

namespace {
// Data role under which a node carries the pointer to its parser item; itemOf reads it back.
constexpr int kRole = Qt::UserRole + 7;
const QColor kMaroon(128, 0, 0);
} // namespace

// The parser is kept as a raw pointer and is still used in the destructor, so it must outlive the
// window. An empty loader is replaced by the one from MakeListaLoader.
TFBIViewerFiltros::TFBIViewerFiltros(TBIFiltrosParser *parser, const QString &connectionName,
                                     int idConexao, TBIListaLoader loader, QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), FFiltrosParser(parser),
      FConnectionName(connectionName), FIdConexao(idConexao),
      m_loader(loader ? std::move(loader) : MakeListaLoader())
{
    setWindowTitle(QStringLiteral("Report Filters"));
    setMinimumSize(330, 200);
    setMaximumSize(800, 600);
    auto *main = new QVBoxLayout(this);
    tlFiltros = new QTreeWidget(this);
    tlFiltros->setColumnCount(2);
    tlFiltros->setHeaderHidden(true);
    tlFiltros->setRootIsDecorated(false);
    tlFiltros->setItemsExpandable(false);
    tlFiltros->setIndentation(20);
    // The current filter is followed by the focus, not drawn as a selection over its caption.
    tlFiltros->setSelectionMode(QAbstractItemView::NoSelection);
    if (!AparenciaPadrao())
        tlFiltros->setStyleSheet(
            QStringLiteral("QTreeWidget::item { border-bottom: 1px solid palette(highlight); "
                           "border-right: 1px solid palette(highlight); }"));
    main->addWidget(tlFiltros, 1);
    auto *buttons = new QHBoxLayout;
    btnLimparFiltros = new QPushButton(QStringLiteral("&Clear"), this);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(btnLimparFiltros);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    // Push buttons in a QDialog are auto-default, so Enter could click one; here Enter has to move
    // to the next cell instead.
    for (QPushButton *b : {btnLimparFiltros, btnOK, btnCancel})
        b->setAutoDefault(false);
    main->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // When validation returns false the dialog simply stays open with the edits in place.
        if (FFiltrosParser->ValidaFiltros())
            accept();
    });
    connect(btnLimparFiltros, &QPushButton::clicked, this, [this] { LimpaFiltros(); });

    // First pass: a node per listed filter, under its master's node.
    const bool all = FFiltrosParser->allInvisible();
    const QFontMetrics fm(font());
    for (int i = 0; i < FFiltrosParser->Count(); ++i) {
        TBIFiltrosParserItem *item = FFiltrosParser->Item(i);
        if (!all && !item->GetVisible())
            continue;
        TBIFiltrosParserItem *mestre = FFiltrosParser->GetMestre(item);
        // A filter nests only under a master that already has its node, so the master must come
        // earlier in the parser's order. If the master is not listed, the filter goes to the top
        // level.
        QTreeWidgetItem *parentNode
            = mestre && m_nodes.count(mestre) ? m_nodes[mestre] : tlFiltros->invisibleRootItem();
        auto *node = new QTreeWidgetItem(parentNode, {item->Caption()});
        node->setData(0, kRole, QVariant::fromValue<void *>(item));
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_nodes[item] = node;
        int level = 0;
        for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
            ++level;
        // The 20 matches the tree's indentation. A caption of 80 pixels one level down needs 80 +
        // 20 + 5 = 105.
        m_captionWidth
            = std::max(m_captionWidth, fm.horizontalAdvance(item->Caption()) + 20 * level + 5);
    }
    // Second pass, with the parser in an update bracket: editors and their values.
    FFiltrosParser->BeginUpdate();
    FFiltrosParser->OnItemPropsChange = [this](TBIFiltrosParserItem *i) {
        DoOnItemPropsChange(i);
    };
    FFiltrosParser->OnItemPropsFocus = [this](TBIFiltrosParserItem *i) {
        SelecionaFiltro(i);
    };
    // Hands a master's value to the detail's lookup editor and then sets the detail's own new
    // value again, so that it is shown against the changed list. Details without a lookup editor
    // are passed over.
    FFiltrosParser->ApplyMestreValue = [this](TBIFiltroListaGenerica *detail, const Variant &v,
                                              const QString &) {
        for (const auto &[item, node] : m_nodes)
            if (item->Filtro() == detail)
                if (auto *e = qobject_cast<TBIFiltroLookupEditor *>(Editor(item->Caption()))) {
                    e->ApplyMestreValue(v);
                    e->SetEditValue(item->NewValue());
                }
    };
    // The map is ordered by item address, not by position in the tree, so nothing in this loop may
    // count on a master being handled before its details.
    for (const auto &[item, node] : m_nodes) {
        montaEditor(node, item);
        FFiltrosParser->OnItemValueChange(item);
    }
    FFiltrosParser->EndUpdate();
    tlFiltros->expandAll();
    // Details have to stay in view, so a collapse that still gets through is undone at once.
    connect(tlFiltros, &QTreeWidget::itemCollapsed, tlFiltros, &QTreeWidget::expandItem);

    // Sizing: 18 pixels a filter plus 2; the caption column as wide as the widest caption.
    // The cell's own padding comes on top of the measured caption.
    tlFiltros->header()->setMinimumSectionSize(m_captionWidth + 12);
    tlFiltros->setColumnWidth(0, m_captionWidth + 12);
    // The value column takes what the caption leaves of 320 pixels, but at least 210: a caption of
    // 100 gives 220, one of 150 gives 210 rather than 170.
    tlFiltros->setColumnWidth(1, std::max(210, 320 - m_captionWidth));
    const int rows = int(m_nodes.size());
    // Height is 26 pixels a row plus 90, held between 200 and 600: 3 rows give 168 and so 200, 10
    // rows give 350, 20 rows give 610 and so 600.
    resize(std::max(330, m_captionWidth + 260), std::min(600, std::max(200, rows * 26 + 90)));
    setMinimumWidth(width());
}

// The callbacks capture this window; left in the parser, they would run on a destroyed object at
// its next change.
TFBIViewerFiltros::~TFBIViewerFiltros()
{
    FFiltrosParser->OnItemPropsChange = nullptr;
    FFiltrosParser->OnItemPropsFocus = nullptr;
    FFiltrosParser->ApplyMestreValue = nullptr;
}

// A null node gives a null item, so callers can pass the result of Node() or currentItem()
// straight in and test only the item.
TBIFiltrosParserItem *TFBIViewerFiltros::itemOf(QTreeWidgetItem *node) const
{
    return node ? static_cast<TBIFiltrosParserItem *>(node->data(0, kRole).value<void *>())
                : nullptr;
}

// Gives the row a new editor in place of the one it has. Runs once per row at construction and
// again from DoOnItemPropsChange when the kind of editor no longer fits the filter's state.
void TFBIViewerFiltros::montaEditor(QTreeWidgetItem *node, TBIFiltrosParserItem *item)
{
    if (QWidget *old = tlFiltros->itemWidget(node, 1)) {
        tlFiltros->removeItemWidget(node, 1);
        // The old editor may be the one whose event led here, so it is destroyed only once control
        // is back in the event loop.
        old->deleteLater();
    }
    TBIFiltro &f = *item->Filtro();
    QWidget *editor = nullptr;
    if (item->GetEnabled() || AparenciaPadrao()) {
        try {
            TBIFiltroCellEditor *cell = nullptr;
            if (auto *ms = dynamic_cast<TBIFiltroCompListaMS *>(&f)) {
                ms->CarregaLista(QStringLiteral("BI"), FIdConexao);
                ms->AtualizaLista(FConnectionName);
                auto *button = new TBIFiltroButtonEditor(f, tlFiltros);
                // The button is also the context object of the connection, so the captured pointer
                // cannot outlive it. A null result, from a cancelled dialog or an empty list,
                // leaves the value alone.
                connect(button, &TBIFiltroButtonEditor::ButtonClicked, button, [button, ms] {
                    bool max = false;
                    if (auto r = TFBIFiltroListaMS::Seleciona(*ms, button->EditValue(), max))
                        button->Post(Variant(r->RecordsToString()));
                });
                cell = button;
            } else {
                cell = CriaRepositorio(f, {FConnectionName, FIdConexao, m_loader}, tlFiltros);
            }
            // The editor reads the pending new value rather than the committed one, and passes
            // edits to the item, so Filtrar can still decide what is kept.
            cell->Bind([item] { return item->NewValue(); },
                       [item](const Variant &v) { item->RepoChange(v); });
            editor = cell;
        } catch (const std::exception &) {
            editor = nullptr; // no editor for this kind here: shown as text
        }
    }
    if (!editor) {
        auto *text = new QLineEdit(item->GetDisplayText(), tlFiltros);
        text->setReadOnly(true);
        editor = text;
    }
    editor->setProperty("ostrivoFilter", item->Caption());
    // Focus and key events go to the inner widget, such as the line edit of a combo box, not to
    // its container. Each one therefore needs the event filter and the caption that leads back to
    // its row.
    QList<QWidget *> all = editor->findChildren<QWidget *>();
    all << editor;
    for (QWidget *w : all) {
        w->installEventFilter(this);
        w->setProperty("ostrivoFilter", item->Caption());
    }
    tlFiltros->setItemWidget(node, 1, editor);
    atualizaEstilo(node, item);
}

namespace {
std::atomic<bool> g_aparenciaPadrao {false};
} // namespace

void TFBIViewerFiltros::SetAparenciaPadrao(bool padrao)
{
    g_aparenciaPadrao = padrao;
}

bool TFBIViewerFiltros::AparenciaPadrao()
{
    return g_aparenciaPadrao;
}

// Run after each editor is built and after each property change, so it must give the same result
// when repeated on an already styled row.
void TFBIViewerFiltros::atualizaEstilo(QTreeWidgetItem *node, TBIFiltrosParserItem *item)
{
    node->setForeground(0, item->GetObrigatorio() ? QBrush(kMaroon) : palette().text());
    node->setBackground(0, palette().button());
    QWidget *e = tlFiltros->itemWidget(node, 1);
    if (!e)
        return;
    const bool enabled = item->GetEnabled();
    e->setEnabled(enabled);
    // With the standard look, the caption colours and the enabled state are all that is set.
    if (AparenciaPadrao())
        return;
    // Flat, on the window colour when editable and the button face when not, focused or not.
    const QBrush fundo = enabled ? palette().base() : palette().button();
    node->setBackground(1, fundo);
    QList<QWidget *> all = e->findChildren<QWidget *>();
    all << e;
    for (QWidget *w : all) {
        // Rows keep the height of a framed editor.
        const int altura = w->sizeHint().height();
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->setFrame(false);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->setFrame(false);
        else
            continue;
        w->setMinimumHeight(std::max(w->minimumHeight(), altura));
        QPalette pal = w->palette();
        // The disabled group gets the normal text colour too, so the value of a disabled filter
        // stays readable instead of greyed.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setBrush(group, QPalette::Base, fundo);
            pal.setBrush(group, QPalette::Text, palette().text());
        }
        w->setPalette(pal);
    }
}

// Null for an unknown caption and also for a row shown as plain text, so callers must test the
// result.
TBIFiltroCellEditor *TFBIViewerFiltros::Editor(const QString &caption) const
{
    QTreeWidgetItem *node = Node(caption);
    return node ? qobject_cast<TBIFiltroCellEditor *>(tlFiltros->itemWidget(node, 1)) : nullptr;
}

// Captions act as the row's key, compared without regard to case. If two were equal, the item with
// the lower address would be found.
QTreeWidgetItem *TFBIViewerFiltros::Node(const QString &caption) const
{
    for (const auto &[item, node] : m_nodes)
        if (item->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return node;
    return nullptr;
}

void TFBIViewerFiltros::SelecionaFiltro(TBIFiltrosParserItem *item)
{
    auto it = m_nodes.find(item);
    if (it == m_nodes.end())
        return;
    tlFiltros->setCurrentItem(it->second);
    // The current row moves even while the window is hidden, but the focus is given only to an
    // enabled editor in a visible window.
    if (QWidget *e = tlFiltros->itemWidget(it->second, 1); e && isVisible() && e->isEnabled())
        e->setFocus();
}

void TFBIViewerFiltros::DoOnItemPropsChange(TBIFiltrosParserItem *sender)
{
    auto it = m_nodes.find(sender);
    if (it == m_nodes.end())
        return;
    try {
        QWidget *w = tlFiltros->itemWidget(it->second, 1);
        const bool isCell = qobject_cast<TBIFiltroCellEditor *>(w) != nullptr;
        // An enabled filter, or any filter in the standard look, should have a cell editor, and
        // the others plain text. In the desktop look, disabling a filter makes this false != true,
        // so the row is rebuilt. A row whose editor could not be created is tried again here at
        // each change.
        if ((sender->GetEnabled() || AparenciaPadrao()) != isCell || !w)
            montaEditor(it->second, sender);
        else if (auto *cell = qobject_cast<TBIFiltroCellEditor *>(w))
            cell->Refresh();
        atualizaEstilo(it->second, sender);
    } catch (const std::exception &) {
        // A value the editor cannot show leaves the editor as it was.
    }
}

// Clears the node's filter, then its details, so a master is emptied before what depends on it.
void TFBIViewerFiltros::LimpaFiltro(QTreeWidgetItem *node)
{
    TBIFiltrosParserItem *item = itemOf(node);
    const bool protegido = item->Caption() == QStringLiteral("Sucursal")
        || item->Caption() == QStringLiteral("Departamento");
    QWidget *owner = parentWidget();
    // The two captions above are cleared only if the dialog's parent is missing, has no parent
    // itself, or has one of the class named here. Under any other class they keep their value,
    // though their details are still visited.
    const bool ownerFree = !owner || !owner->parentWidget()
        || QString::fromLatin1(owner->parentWidget()->metaObject()->className())
            == QStringLiteral("TFormFaturas");
    if (!protegido || ownerFree) {
        item->Clear();
        FFiltrosParser->OnItemValueChange(item);
        if (auto *cell = qobject_cast<TBIFiltroCellEditor *>(tlFiltros->itemWidget(node, 1)))
            cell->Refresh();
    }
    for (int i = 0; i < node->childCount(); ++i)
        LimpaFiltro(node->child(i));
}

void TFBIViewerFiltros::LimpaFiltros()
{
    for (int i = 0; i < tlFiltros->topLevelItemCount(); ++i)
        LimpaFiltro(tlFiltros->topLevelItem(i));
}

// Lets the user pick the current filter's value in a search window. Filters that are not list
// filters are ignored, and a cancelled or empty search changes nothing.
void TFBIViewerFiltros::ExibirPesquisa()
{
    TBIFiltrosParserItem *item = itemOf(tlFiltros->currentItem());
    auto *lista = item ? dynamic_cast<TBIFiltroCompLista *>(item->Filtro()) : nullptr;
    if (!lista)
        return;
    if (!lista->DataSet())
        lista->CarregaLista(QStringLiteral("BI"), FIdConexao);
    lista->RefreshLista(FConnectionName);
    const int antes = lista->DataSet()->RecordCount();
    QStringList keys;
    for (const auto &[nome, campo] : lista->BILista()->Campos()->GetKeyFieldNamesL())
        keys << nome;
    const std::unique_ptr<TBIResultList> r = TFBIViewerFiltrosPesquisa::Pesquisa(
        *lista->DataSet(), item->Caption(), keys, false, -1, *lista->BILista());
    if (!r || r->Count() == 0)
        return;
    const TBIResultRecord *record = r->GetItem(0);
    // One record with one field gives that field's own value. Two records, or one record with two
    // fields, give the text form of the whole result.
    const Variant v = r->Count() == 1 && record->Count() == 1 ? record->GetField(0)->Valor()
                                                              : Variant(r->RecordsToString());
    item->SetValue(v);
    item->RepoChange(v);
    if (auto *cell = Editor(item->Caption()))
        cell->Refresh();
    // The search works on the filter's own data set. If it went in with 50 rows and came back with
    // 3, the set is closed and read again for the editor's list.
    if (lista->DataSet()->RecordCount() != antes) {
        lista->DataSet()->Close();
        lista->RefreshLista(FConnectionName);
    }
}

bool TFBIViewerFiltros::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (QTreeWidgetItem *node = Node(watched->property("ostrivoFilter").toString()))
            tlFiltros->setCurrentItem(node);
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        TBIFiltrosParserItem *item = itemOf(Node(watched->property("ostrivoFilter").toString()));
        if (item && item->GetEnabled() && key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_F2) {
                tlFiltros->setCurrentItem(Node(item->Caption()));
                ExibirPesquisa();
                return true;
            }
            auto *line = qobject_cast<QLineEdit *>(watched);
            // Delete belongs to the text box while it is editable and holds text. In an empty box,
            // a read-only one or a button, it clears the whole filter.
            const bool editing = line && !line->isReadOnly() && !line->text().isEmpty();
            if (key->key() == Qt::Key_Delete && !editing) {
                item->Clear();
                FFiltrosParser->OnItemValueChange(item);
                if (auto *cell = Editor(item->Caption()))
                    cell->Refresh();
                return true;
            }
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier) {
            focusNextChild(); // next cell on Enter
            // Reporting the key as handled keeps it from the editor and from the dialog's own
            // Enter handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBIViewerFiltros::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come again, for instance after a restore, but the script's initial events
    // must run once. The zero timer puts them off until this event has been dealt with.
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, this, [this] { AfterShow(); });
    }
}

void TFBIViewerFiltros::AfterShow()
{
    // The events are initialised first, then the change event is called for each filter of the
    // parser, including those without a row.
    FFiltrosParser->InicializaEventos();
    for (int i = 0; i < FFiltrosParser->Count(); ++i)
        FFiltrosParser->CallEventoOnChange(FFiltrosParser->Item(i));
    TBIFiltrosParserItem *current = itemOf(tlFiltros->currentItem());
    // A script may already have moved to a filter through the focus callback; that choice stands
    // as long as the filter is enabled.
    if (!current || !current->GetEnabled())
        for (const auto &[item, node] : m_nodes)
            if (item->GetEnabled()) {
                SelecionaFiltro(item);
                break;
            }
}

bool TFBIViewerFiltros::Filtrar(TBIFiltrosParser *parser, bool show, bool separateWindow,
                                const QString &connectionName, int idConexao, TBIListaLoader loader)
{
    // Built even when it will not be shown: the constructor hooks the callbacks into the parser,
    // so the events run further down reach the editors.
    TFBIViewerFiltros window(parser, connectionName, idConexao, std::move(loader));
    bool result = false;
    if (show && separateWindow)
        result = parser->Count() == 0 || window.exec() == QDialog::Accepted;
    else if (show || separateWindow)
        result = true;
    // Covers all of the parser's filters, not just the listed ones. With a value of 5 and a new
    // value of 7, accepting makes the value 7 and cancelling puts the new value back to 5.
    for (int i = 0; i < parser->Count(); ++i) {
        TBIFiltrosParserItem *item = parser->Item(i);
        const Variant &nv = item->NewValue();
        if (!nv.isNull() && !nv.isUnassigned() && rtl::varToStr(nv).isEmpty())
            item->SetNewValue(Variant::null());
        if (result)
            item->SetValue(item->NewValue());
        else
            item->SetNewValue(item->Value());
    }
    // Comes after the rollback, so new values set by the initial events are not undone by it.
    if (!show && !separateWindow)
        window.AfterShow();
    return result;
}

} // namespace ostrivo::gui
