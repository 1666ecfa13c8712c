/*
 * Supplies the in-cell editor widget for a filter and carries values between the filter and that
 * widget. CriaRepositorio picks the editor from the filter's dynamic type; Bind then attaches a
 * read and a write function and loads the stored value through Refresh. A user's change goes
 * through userChanged, which writes first and signals afterwards, while loading a value with
 * SetEditValue writes nothing back. The popup kinds keep a separate drop-down container that is
 * reloaded from the stored value at each opening. The lookup kind keeps its rows in memory and
 * maps the sorted, visible list back to them.
 */
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltroDateIntervalContainer.h"
#include "core/Ostrivo/gui/filters/UBIPesquisaSQL.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvPresenter.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"

namespace ostrivo::gui {

namespace rtl = platform::rtl;

namespace {

// varEqual may throw when two values cannot be compared. Counting that as "different" lets the
// searches through items and rows go on to the next candidate.
bool sameValue(const Variant &a, const Variant &b)
{
    try {
        return rtl::varEqual(a, b);
    } catch (const std::exception &) {
        return false;
    }
}

// With no margins or spacing the inner widgets fill the whole cell. The layout belongs to w, so
// the caller does not delete it.
QHBoxLayout *flatLayout(QWidget *w)
{
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

QString kindCaption(const TBIFiltro &f)
{
    return TBIRegFiltros::Reg().Pesquisa(f.classInfo());
}

// Reads the rows of a list filter, or throws: EBIFiltroEditor when the context has no Loader,
// EAssertionFailed when the loader returns nothing. A list with no rows is not an error. mestre is
// null for the first load and holds the master's value when ApplyMestreValue reloads.
TBIListaDados carregaLista(const TBIFiltroListaGenerica &f, const TBIFiltroEditorContext &c,
                           const Variant &mestre)
{
    if (!c.Loader)
        throw EBIFiltroEditor(
            QStringLiteral("The filter %1 has no way to read its list.").arg(f.Caption()));
    std::optional<TBIListaDados> dados = c.Loader(f, c.ConnectionName, c.IdConexao, mestre);
    if (!dados)
        throw framework::EAssertionFailed(
            QStringLiteral("La Lista [%1] proporcionada al Filtro: %2 [Lista-Lookup] no fue "
                           "encontrada!")
                .arg(f.Lista, f.Caption()));
    return std::move(*dados);
}

// Sort key of a list cell: numbers and dates by value, texts as they stand.
QVariant sortKey(const Variant &v)
{
    // Numbers must stay numbers here: compared as text, 10 would come before 9.
    if (v.isNumeric())
        return v.toDouble();
    if (v.isDateTime())
        return v.dateTimeValue();
    return rtl::varToStr(v);
}

// kRowRole holds a cell's row index in m_dados.Linhas, which stays right however the proxy sorts.
// kSortRole holds the typed key that the proxy compares instead of the shown text.
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;

} // namespace

// Translates a date pattern to Qt's letters one run of equal letters at a time: "dd/mm/yyyy
// hh:nn:ss" becomes "dd/MM/yyyy HH:mm:ss". Quoted text is copied as a literal, and letters with no
// counterpart are quoted so that Qt does not read them as fields.
QString QtDateTimePattern(const QString &pattern)
{
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the pattern as its literal.
            const QString lit = pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
            // Qt writes a single quote inside a literal as two, so those in the text are doubled
            // before it is wrapped.
            out += u'\'' + QString(lit).replace(u'\'', QStringLiteral("''")) + u'\'';
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        // The run length ignores case, so "Mm" is one run of two, just like "mm".
        qsizetype n = 1;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c.toLower())
            ++n;
        const QChar lc = c.toLower();
        if (lc == u'd' || lc == u'y' || lc == u's' || lc == u'z') {
            out += QString(n, lc);
        } else if (lc == u'm') {
            // After an hour "m" means minutes, as "n" does.
            out += QString(n, afterHour && n <= 2 ? u'm' : u'M');
        } else if (lc == u'n') {
            out += QString(n, u'm');
        } else if (lc == u'h') {
            out += QString(n, u'H');
        } else if (c.isLetter()) {
            out += u'\'' + pattern.mid(i, n) + u'\'';
        } else {
            out += pattern.mid(i, n);
        }
        // Separators and quoted literals leave the flag alone, so the "mm" of "hh:mm" still
        // follows the hour. Any other letter run resets it: "hh:mm dd/mm" becomes "HH:mm dd/MM".
        if (c.isLetter())
            afterHour = lc == u'h';
        i += n;
    }
    return out;
}

// ---- base ----

TBIFiltroCellEditor::TBIFiltroCellEditor(TBIFiltro &filtro, QWidget *parent)
    : QWidget(parent), m_filtro(filtro)
{
}

// The inner widgets are children and are deleted only after this destructor body. Cutting their
// connections first keeps a late signal from running a lambda on an object that is already partly
// gone.
TBIFiltroCellEditor::~TBIFiltroCellEditor()
{
    disconnectInnerWidgets();
}

// Drops the write function and all connections from child objects to this editor. extra is for an
// object that is not a child, such as a drop-down container made without a parent, which
// findChildren would not reach.
void TBIFiltroCellEditor::disconnectInnerWidgets(QObject *extra)
{
    m_write = nullptr;
    for (QObject *inner : findChildren<QObject *>())
        QObject::disconnect(inner, nullptr, this, nullptr);
    if (extra)
        QObject::disconnect(extra, nullptr, this, nullptr);
}

// Null and unassigned values start as an empty text. The filter's SetDisplayText is called for
// them too, before the text is returned.
QString TBIFiltroCellEditor::DisplayText() const
{
    Variant v = EditValue();
    if (v.isUnassigned())
        v = Variant::null();
    QString text = v.isNull() ? QString() : rtl::varToStr(v);
    m_filtro.SetDisplayText(text, v);
    return text;
}

// Loads the current value at once. The write function is already set by then, so this relies on
// SetEditValue never writing back.
void TBIFiltroCellEditor::Bind(std::function<Variant()> read,
                               std::function<void(const Variant &)> write)
{
    m_read = std::move(read);
    m_write = std::move(write);
    Refresh();
}

// Does nothing until Bind has supplied a read function.
void TBIFiltroCellEditor::Refresh()
{
    if (m_read)
        SetEditValue(m_read());
}

// The common end of every user edit. The value is written before the signal goes out, so a
// listener that reads the filter finds the new value. While m_quiet is set, neither happens.
void TBIFiltroCellEditor::userChanged()
{
    if (m_quiet)
        return;
    if (m_write)
        m_write(EditValue());
    emit EditValueChanged();
}

// ---- date editor ----

TBIDateEdit::TBIDateEdit(bool withTime, QWidget *parent, const rtl::FormatSettings &fs)
    : QDateTimeEdit(parent), m_withTime(withTime), m_fs(fs)
{
    // Day 0 of the date serial stands for "no date", as the filter panel reads it.
    setMinimumDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // Qt shows this text in place of the minimum date. It has to be a blank, because an empty text
    // would switch the feature off and the minimum date itself would appear.
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    QString pattern = fs.ShortDateFormat;
    if (withTime)
        pattern += u' ' + fs.LongTimeFormat;
    setDisplayFormat(QtDateTimePattern(pattern));
    // Starts without a date. This comes before the connect below, so construction reports no edit.
    setDateTime(minimumDateTime());
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { emit ValueEdited(); });
}

bool TBIDateEdit::IsNull() const
{
    return dateTime() <= minimumDateTime();
}

// Without time only the calendar day is converted, so the serial is whole: 1900-01-01 at 12:00
// gives 2, and 2.5 when the editor shows the time.
Variant TBIDateEdit::Value() const
{
    if (IsNull())
        return Variant::null();
    double serial = rtl::fromQDate(date());
    if (m_withTime)
        serial = rtl::fromQDateTime(dateTime());
    return Variant::fromDateTime(serial);
}

// Loads a value without emitting ValueEdited, since the blocker silences this object's own
// signals. Null, unassigned and unconvertible values, and serials of zero or less, all show as no
// date.
void TBIDateEdit::SetValue(const Variant &value)
{
    const QSignalBlocker block(this);
    double serial = 0;
    if (!value.isNull() && !value.isUnassigned()) {
        try {
            serial = value.toDateTime(m_fs);
        } catch (const std::exception &) {
            serial = 0; // a value that is no date shows as empty
        }
    }
    if (serial <= 0) {
        setDateTime(minimumDateTime());
        return;
    }
    // A date-only editor drops the time part, so the shown day and the value read back agree.
    if (m_withTime)
        setDateTime(rtl::toQDateTime(serial));
    else
        setDateTime(QDateTime(rtl::toQDate(serial), QTime(0, 0)));
}

// Gives an empty string for no date, although the widget itself shows a blank then. Otherwise it
// uses the same format settings the display pattern was built from.
QString TBIDateEdit::Text() const
{
    if (IsNull())
        return {};
    const double v = Value().dateTimeValue();
    return m_withTime ? rtl::DateTimeToStr(v, m_fs) : rtl::DateToStr(v, m_fs);
}

// Plain Delete clears the whole date rather than one section. The change runs through
// dateTimeChanged, so it is reported and stored like a typed date. Delete with a modifier keeps
// its usual meaning.
void TBIDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        setDateTime(minimumDateTime());
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

// ---- ComboBox ----

TBIFiltroComboEditor::TBIFiltroComboEditor(TBiFiltroCompCombo &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_combo(new QComboBox(this))
{
    flatLayout(this)->addWidget(m_combo);
    setFocusProxy(m_combo);
    m_combo->installEventFilter(this);
    // Filled before the connect below, so choosing the first items is not taken for a user's edit.
    RebuildItems();
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { userChanged(); });
}

// Fills the list sorted by description while each row keeps, as its data, the item's index in the
// filter's Items(). With the items Norte and Centro, row 0 shows Centro and holds 1. The value is
// read before the list is cleared and then chosen again by value; if it is no longer offered,
// nothing is chosen.
void TBIFiltroComboEditor::RebuildItems()
{
    const Quiet quiet(*this);
    const Variant keep = EditValue();
    const auto *items = static_cast<TBiFiltroCompCombo &>(Filtro()).Items();
    std::vector<int> order(items->Count());
    for (int i = 0; i < items->Count(); ++i)
        order[i] = i;
    // The stable sort keeps items with equal descriptions in the filter's own order.
    std::stable_sort(order.begin(), order.end(), [items](int a, int b) {
        return QString::compare(items->Item(a)->Descricao, items->Item(b)->Descricao,
                                Qt::CaseInsensitive)
            < 0;
    });
    m_combo->clear();
    for (int i : order)
        m_combo->addItem(items->Item(i)->Descricao, i);
    SetEditValue(keep);
}

// Goes from the row to the item through the stored index, not the row number. An index past the
// end of Items(), possible if items were removed since the last RebuildItems, reads as null.
Variant TBIFiltroComboEditor::EditValue() const
{
    const auto *items = static_cast<TBiFiltroCompCombo &>(Filtro()).Items();
    const QVariant index = m_combo->currentData();
    if (m_combo->currentIndex() < 0 || !index.isValid() || index.toInt() >= items->Count())
        return Variant::null();
    return items->Item(index.toInt())->Valor;
}

// Compares values, not descriptions, and the first matching row in sorted order wins. Null or a
// value outside the list leaves the box with no choice.
void TBIFiltroComboEditor::SetEditValue(const Variant &value)
{
    const Quiet quiet(*this);
    const auto *items = static_cast<TBiFiltroCompCombo &>(Filtro()).Items();
    int found = -1;
    if (!value.isNull() && !value.isUnassigned())
        for (int row = 0; row < m_combo->count() && found < 0; ++row)
            if (sameValue(items->Item(m_combo->itemData(row).toInt())->Valor, value))
                found = row;
    m_combo->setCurrentIndex(found);
}

bool TBIFiltroComboEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_combo && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace) {
        // Backspace removes the choice. The index change reaches userChanged, so null is written
        // to the filter.
        m_combo->setCurrentIndex(-1);
        return true;
    }
    return TBIFiltroCellEditor::eventFilter(watched, event);
}

// ---- CheckBox ----

TBIFiltroCheckBoxEditor::TBIFiltroCheckBoxEditor(TBIFiltroCompCheckBox &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_kind(filtro), m_check(new QCheckBox(this))
{
    // The box shows only two states, so null looks like unchecked; m_null is what tells them
    // apart. From null, the first click gives ValueChecked and the second ValueUnChecked.
    m_check->setTristate(false);
    flatLayout(this)->addWidget(m_check);
    setFocusProxy(m_check);
    connect(m_check, &QCheckBox::toggled, this, [this] {
        // Only a real toggle ends the null state. m_setting marks a toggle caused by SetEditValue,
        // which has already decided m_null.
        if (!m_setting)
            m_null = false;
        userChanged();
    });
}

Variant TBIFiltroCheckBoxEditor::EditValue() const
{
    if (m_null)
        return Variant::null();
    return m_check->isChecked() ? m_kind.ValueChecked : m_kind.ValueUnChecked;
}

// Quiet alone is not enough here, because the toggled handler changes m_null before it reaches
// userChanged; hence the extra m_setting flag. A value that is neither ValueChecked nor a true
// Boolean shows unchecked.
void TBIFiltroCheckBoxEditor::SetEditValue(const Variant &value)
{
    const Quiet quiet(*this);
    m_setting = true;
    m_null = value.isNull() || value.isUnassigned();
    const bool checked = !m_null
        && (sameValue(value, m_kind.ValueChecked) || (value.isBoolean() && value.boolValue()));
    m_check->setChecked(checked);
    m_setting = false;
}

// ---- Fecha/Hora ----

TBIFiltroDateEditor::TBIFiltroDateEditor(TBIFiltroCompDate &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_edit(new TBIDateEdit(filtro.DataEHora, this))
{
    flatLayout(this)->addWidget(m_edit);
    setFocusProxy(m_edit);
    // Fires for each changed date, also while the user is still typing, so the filter follows the
    // editor without waiting for focus to leave.
    connect(m_edit, &TBIDateEdit::ValueEdited, this, [this] { userChanged(); });
}

Variant TBIFiltroDateEditor::EditValue() const
{
    return m_edit->Value();
}

void TBIFiltroDateEditor::SetEditValue(const Variant &value)
{
    const Quiet quiet(*this);
    m_edit->SetValue(value);
}

// ---- Periodo (Fecha.Ini/Fin) ----

TBIFiltroPopupEditor::TBIFiltroPopupEditor(TBIFiltro &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_text(new QLineEdit(this)),
      m_button(new QToolButton(this))
{
    // The text is only a display. The value changes through accept or the Delete key, never by
    // typing.
    m_text->setReadOnly(true);
    m_button->setArrowType(Qt::DownArrow);
    // Clicking the arrow leaves the focus on the text, where the key handling below is installed.
    m_button->setFocusPolicy(Qt::NoFocus);
    auto *l = flatLayout(this);
    l->addWidget(m_text);
    l->addWidget(m_button);
    setFocusProxy(m_text);
    m_text->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, [this] { ShowPopup(); });
}

// To be called from the derived constructor once its container exists: the last line asks
// DisplayText for the initial text, and the derived version may use the container. The popup is
// not owned here; the derived class holds it in a unique_ptr.
void TBIFiltroPopupEditor::setPopup(QWidget *popup)
{
    m_popup = popup;
    m_popup->setWindowFlags(Qt::Popup);
    SetEditValue(Variant::null());
}

// Stores the value and redraws the text, and writes nothing to the filter. Callers acting for the
// user must call userChanged afterwards.
void TBIFiltroPopupEditor::SetEditValue(const Variant &value)
{
    m_value = value.isUnassigned() ? Variant::null() : value;
    m_text->setText(DisplayText());
}

void TBIFiltroPopupEditor::ShowPopup()
{
    // Each opening starts from the stored value: what was not confirmed with OK is dropped.
    loadPopup();
    // Places the popup with its top left corner at the lower left corner of the cell.
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    popupFocus()->setFocus();
}

// Takes over a confirmed value. userChanged reads EditValue, so the new value has to be set before
// it runs.
void TBIFiltroPopupEditor::accept(const Variant &value)
{
    m_popup->hide();
    SetEditValue(value);
    userChanged();
}

bool TBIFiltroPopupEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace)
            return true; // the text cannot be shortened by typing
        // Plain Delete empties the filter at once, without opening the popup.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            SetEditValue(Variant::null());
            userChanged();
            return true;
        }
        // F4 and Alt+Down open the popup, as they do for an ordinary combo box.
        if (key->key() == Qt::Key_F4
            || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
            ShowPopup();
            return true;
        }
    }
    return TBIFiltroCellEditor::eventFilter(watched, event);
}

TBIFiltroDateIntervalEditor::TBIFiltroDateIntervalEditor(TBIFiltro &filtro, QWidget *parent)
    : TBIFiltroPopupEditor(filtro, parent),
      m_popup(std::make_unique<TBIFiltroDateIntervalContainer>())
{
    setPopup(m_popup.get());
    connect(m_popup.get(), &TBIFiltroDateIntervalContainer::Accepted, this,
            [this](const QString &text) { accept(Variant(text)); });
    // Cancel just hides the window. The stored value was never touched, and the next opening
    // reloads it over the abandoned dates.
    connect(m_popup.get(), &TBIFiltroDateIntervalContainer::Cancelled, m_popup.get(),
            &QWidget::hide);
}

// The container has no parent, so the base destructor's search of the children would miss it. It
// must be disconnected here, before the unique_ptr deletes it after this body.
TBIFiltroDateIntervalEditor::~TBIFiltroDateIntervalEditor()
{
    disconnectInnerWidgets(m_popup.get());
}

// Null goes to the base version, so the filter decides what an empty value shows; other values are
// put into words by the container.
QString TBIFiltroDateIntervalEditor::DisplayText() const
{
    const Variant v = EditValue();
    if (v.isNull() || !m_popup)
        return TBIFiltroCellEditor::DisplayText();
    return m_popup->GetDisplayText(v);
}

void TBIFiltroDateIntervalEditor::loadPopup()
{
    m_popup->LoadValues(rtl::varToStr(EditValue()));
}

QWidget *TBIFiltroDateIntervalEditor::popupFocus() const
{
    return m_popup->edDataInicial;
}

// ---- Código Barras ----

TBIFiltroBarCodeContainer::TBIFiltroBarCodeContainer(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbPopupWindow = new QGroupBox(this);
    outer->addWidget(gbPopupWindow);
    lbCodigo = new QLabel(QStringLiteral("Captured Code"), gbPopupWindow);
    edCodigo = new QLineEdit(gbPopupWindow);
    btnOK = new QPushButton(QStringLiteral("OK"), gbPopupWindow);
    btnOK->setAutoDefault(false);
    auto *l = new QVBoxLayout(gbPopupWindow);
    l->addWidget(lbCodigo);
    l->addWidget(edCodigo);
    l->addWidget(btnOK, 0, Qt::AlignRight);
    // setText moves the cursor to the end, so its position is put back to allow typing in the
    // middle of a code. setText does not emit textEdited, so the handler does not call itself.
    connect(edCodigo, &QLineEdit::textEdited, edCodigo, [this](const QString &t) {
        const int pos = edCodigo->cursorPosition();
        edCodigo->setText(t.toUpper());
        edCodigo->setCursorPosition(pos);
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { emit Accepted(GetDisplayText()); });
    edCodigo->installEventFilter(this);
}

QString TBIFiltroBarCodeContainer::GetDisplayText() const
{
    return edCodigo->text().trimmed();
}

// Puts the given text into the field, whatever was there before; the editor passes the stored
// code, or an empty text for null, at each opening.
void TBIFiltroBarCodeContainer::DoClearBarCode(const QString &text)
{
    edCodigo->setText(text);
}

bool TBIFiltroBarCodeContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edCodigo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter goes through the button, so keyboard and mouse confirm along the same path.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnOK->click();
            return true;
        }
        // Escape empties the field and is consumed here, so it does not also close the popup.
        if (key == Qt::Key_Escape) {
            edCodigo->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TBIFiltroBarCodeEditor::TBIFiltroBarCodeEditor(TBIFiltro &filtro, QWidget *parent)
    : TBIFiltroPopupEditor(filtro, parent), m_popup(std::make_unique<TBIFiltroBarCodeContainer>())
{
    setPopup(m_popup.get());
    // The code arrives trimmed. An empty one is stored as null, so confirming an empty field
    // clears the filter instead of storing an empty text.
    connect(m_popup.get(), &TBIFiltroBarCodeContainer::Accepted, this, [this](const QString &code) {
        accept(code.isEmpty() ? Variant::null() : Variant(code));
    });
}

// As in the date-interval editor, the parentless container is disconnected before its unique_ptr
// deletes it.
TBIFiltroBarCodeEditor::~TBIFiltroBarCodeEditor()
{
    disconnectInnerWidgets(m_popup.get());
}

void TBIFiltroBarCodeEditor::loadPopup()
{
    const Variant v = EditValue();
    m_popup->DoClearBarCode(v.isNull() ? QString() : rtl::varToStr(v));
}

QWidget *TBIFiltroBarCodeEditor::popupFocus() const
{
    return m_popup->edCodigo;
}

// ---- Frame ----

void MostraCodigoNegativo()
{
    // Without a presenter the warning is skipped silently.
    if (auto p = framework::KvPresenter())
        p->MessageBox(QApplication::applicationDisplayName(),
                      QStringLiteral("El Código no puede ser menor que CERO!"),
                      framework::TKvMsgIcon::Warning, framework::TKvMsgButtons::Ok, false);
}

TBIFiltroEditFrameContainer::TBIFiltroEditFrameContainer(TBIFiltroEditFrame &filtro,
                                                         const QString &connectionName,
                                                         QWidget *parent)
    : QWidget(parent), m_filtro(filtro), m_connectionName(connectionName)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbPopupWindow = new QGroupBox(this);
    outer->addWidget(gbPopupWindow);
    lbFiltro = new QLabel(filtro.Caption().isEmpty() ? QStringLiteral("Filter") : filtro.Caption(),
                          gbPopupWindow);
    // Zero decimals: the field accepts whole numbers and its Value is an integer.
    ceCodigo = new TBICurrencyEdit(0, gbPopupWindow);
    ceCodigo->setFixedWidth(70);
    teNome = new QLineEdit(gbPopupWindow);
    teNome->setReadOnly(true);
    teNome->setFocusPolicy(Qt::NoFocus);
    auto *l = new QHBoxLayout(gbPopupWindow);
    l->addWidget(lbFiltro);
    l->addWidget(ceCodigo);
    l->addWidget(teNome, 1);
    ceCodigo->installEventFilter(this);
    setMinimumWidth(360);
}

// Codes start at 1 here: zero and negative numbers count as no code and read as null.
Variant TBIFiltroEditFrameContainer::Codigo() const
{
    const Variant v = ceCodigo->Value();
    return v.isNull() || v.toDouble() <= 0 ? Variant::null() : v;
}

// Looks up the name for the typed code and brings both fields into step. A missing code is looked
// up as 0. A negative one shows the warning first, and the lookup still runs.
void TBIFiltroEditFrameContainer::RefreshLista()
{
    const Variant code = ceCodigo->Value();
    const std::int64_t n = code.isNull() ? 0 : std::int64_t(code.toDouble());
    if (n < 0)
        MostraCodigoNegativo();
    const std::optional<QString> nome = BuscaCodigoFrame(m_filtro, m_connectionName, n);
    // An unknown code is removed from the field, so Codigo is null afterwards and cannot be
    // confirmed.
    if (!nome) {
        ceCodigo->SetValue(Variant::null());
        teNome->setText(m_filtro.EmptyText);
        teNome->setToolTip(QString());
        return;
    }
    // The name is shown in capitals while the tooltip keeps its own spelling: code 12 with Centro
    // shows CENTRO and the tooltip 12-Centro.
    teNome->setText(nome->toUpper());
    teNome->setToolTip(QString::number(n) + u'-' + *nome);
}

// Accepts a number or its text and cuts off decimals, so "12.7" loads as 12; anything else empties
// the code. It ends with RefreshLista, so each load costs a name lookup.
void TBIFiltroEditFrameContainer::LoadValue(const Variant &value)
{
    double d = 0;
    const bool number = !value.isNull() && !value.isUnassigned()
        && rtl::tryParseDotNumber(rtl::varToStr(value), d);
    ceCodigo->SetValue(number ? Variant::fromInteger(std::int64_t(d)) : Variant::null());
    RefreshLista();
}

// Joins code and name, for example "12 - CENTRO". It reads the fields as they stand, so
// RefreshLista must have run for the current code.
QString TBIFiltroEditFrameContainer::DisplayText() const
{
    const Variant code = Codigo();
    if (code.isNull())
        return {};
    return (ceCodigo->text() + QStringLiteral(" - ") + teNome->text()).trimmed();
}

// Opens the search window on the filter's data set. Without a data set or list definition it does
// nothing. PreparaPesquisaFrame comes first, as the viewer works on the same data set.
void TBIFiltroEditFrameContainer::search()
{
    if (!m_filtro.DataSet() || !m_filtro.BILista())
        return;
    PreparaPesquisaFrame(m_filtro, m_connectionName);
    QStringList keys;
    for (const auto &[nome, campo] : m_filtro.BILista()->Campos()->GetKeyFieldNamesL())
        keys << nome;
    const std::unique_ptr<TBIResultList> r = TFBIViewerFiltrosPesquisa::Pesquisa(
        *m_filtro.DataSet(), m_filtro.Caption(), keys, false, -1, *m_filtro.BILista());
    // No result or an empty one leaves the present code alone. A chosen record comes back as text
    // and takes the normal LoadValue path, including the name lookup.
    if (r && r->Count() > 0)
        LoadValue(Variant(r->RecordsToString()));
}

bool TBIFiltroEditFrameContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ceCodigo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            // The lookup must run before Codigo is read: it turns an unknown code into null, so
            // the signal never carries a code that was not found.
            RefreshLista();
            emit Accepted(Codigo());
            return true;
        }
        if (key == Qt::Key_F2) {
            search();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TBIFiltroEditFrameEditor::TBIFiltroEditFrameEditor(TBIFiltroEditFrame &filtro,
                                                   const QString &connectionName, QWidget *parent)
    : TBIFiltroPopupEditor(filtro, parent),
      m_popup(std::make_unique<TBIFiltroEditFrameContainer>(filtro, connectionName))
{
    setPopup(m_popup.get());
    connect(m_popup.get(), &TBIFiltroEditFrameContainer::Accepted, this,
            [this](const Variant &code) { accept(code); });
}

TBIFiltroEditFrameEditor::~TBIFiltroEditFrameEditor()
{
    disconnectInnerWidgets(m_popup.get());
}

// The name lookup lives in the container, so showing a value first loads it there; each redraw
// therefore repeats the lookup and overwrites the container's fields. If the code is not found the
// container's text is empty, and the raw value is shown instead: a stored 99 without a name
// appears as "99".
QString TBIFiltroEditFrameEditor::DisplayText() const
{
    if (EditValue().isNull() || !m_popup)
        return TBIFiltroCellEditor::DisplayText();
    const_cast<TBIFiltroEditFrameContainer &>(*m_popup).LoadValue(EditValue());
    const QString text = m_popup->DisplayText();
    return text.isEmpty() ? rtl::varToStr(EditValue()) : text;
}

void TBIFiltroEditFrameEditor::loadPopup()
{
    m_popup->LoadValue(EditValue());
}

QWidget *TBIFiltroEditFrameEditor::popupFocus() const
{
    return m_popup->ceCodigo;
}

// ---- number editor ----

TBICurrencyEdit::TBICurrencyEdit(int decimals, QWidget *parent)
    : QLineEdit(parent), m_decimals(decimals)
{
    setAlignment(Qt::AlignRight);
    // With 2 decimals the pattern lets "-12,34" and "12." through and refuses "12,345". Comma and
    // dot are both accepted, whatever the locale; with 0 decimals neither is.
    const QString pattern = decimals > 0 ? QStringLiteral("-?\\d*([.,]\\d{0,%1})?").arg(decimals)
                                         : QStringLiteral("-?\\d*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    // textEdited comes from the user's typing and not from setText, so loading or reformatting a
    // value is not reported as an edit.
    connect(this, &QLineEdit::textEdited, this, &TBICurrencyEdit::ValueEdited);
}

// A formatted text may hold separators or symbols that do not parse, so m_value answers while it
// is shown. During editing the text itself is the value.
Variant TBICurrencyEdit::Value() const
{
    return m_formatted ? m_value : parsed();
}

// Reads the plain text with either decimal sign, so "1,5" gives 1.5. Empty text, or text that is
// no number, gives null.
Variant TBICurrencyEdit::parsed() const
{
    QString t = text().trimmed();
    t.replace(u',', u'.');
    double d = 0;
    if (t.isEmpty() || !rtl::tryParseDotNumber(t, d))
        return Variant::null();
    if (m_decimals == 0)
        return Variant::fromInteger(static_cast<std::int64_t>(d));
    return Variant(d);
}

// Numeric values are taken directly, others through their text, without the comma replacement that
// parsed() does. With 0 decimals the fraction is cut, not rounded: 7.9 becomes 7. What is not a
// number becomes null.
void TBICurrencyEdit::SetValue(const Variant &value)
{
    double d = 0;
    bool numero = false;
    if (value.isNumeric()) {
        d = value.toDouble();
        numero = true;
    } else if (!value.isNull() && !value.isUnassigned()) {
        numero = rtl::tryParseDotNumber(rtl::varToStr(value).trimmed(), d);
    }
    if (!numero)
        m_value = Variant::null();
    else if (m_decimals == 0)
        m_value = Variant::fromInteger(static_cast<std::int64_t>(d));
    else
        m_value = Variant(d);
    // The formatted form is for display only; a field that has the focus keeps the plain, editable
    // text.
    showValue(!hasFocus());
}

void TBICurrencyEdit::SetDisplayFormat(const QString &format)
{
    // The current value is saved first because showValue redraws the text from m_value; otherwise
    // something just typed would be lost.
    m_value = Value();
    m_displayFormat = format;
    showValue(!hasFocus());
}

// Redraws the text from m_value and records in m_formatted which form is on screen, which Value
// depends on. The formatted form needs both a format and a value. The plain form is one that
// parsed() can read back: 1234.5 with 2 decimals shows as 1234.50.
void TBICurrencyEdit::showValue(bool formatted)
{
    const QSignalBlocker block(this);
    m_formatted = formatted && !m_displayFormat.isEmpty() && !m_value.isNull();
    if (m_value.isNull())
        clear();
    else if (m_formatted)
        setText(rtl::FormatFloat(m_displayFormat, m_value.toDouble(),
                                 rtl::FormatSettings::defaults()));
    else
        setText(m_decimals == 0 ? QString::number(m_value.toInt64())
                                : QString::number(m_value.toDouble(), 'f', m_decimals));
}

void TBICurrencyEdit::focusInEvent(QFocusEvent *event)
{
    // The plain text goes in before the base class handles the focus, so a select-all on entry
    // applies to the text that will be edited.
    if (m_formatted)
        showValue(false);
    QLineEdit::focusInEvent(event);
}

void TBICurrencyEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (the context menu) does not end the editing.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // The text is still in its plain form here, so it can be parsed before the formatted text
    // replaces it.
    m_value = parsed();
    showValue(true);
}

// Example: "!99/99/0000;1;_" becomes "00/00/9999;_". The "!" is dropped, digits 9 and 0 swap, the
// slashes pass through, and the third part gives the blank character. The second part is not used.
QString QtInputMask(const QString &editMask)
{
    // mask;keep literals;blank character. Qt's required and optional digit are the other way
    // round; letters and "any character" take Qt's letters.
    const QStringList parts = editMask.split(u';');
    const QString mask = parts.value(0);
    if (mask.isEmpty())
        return {};
    // Characters with a meaning in Qt masks. One that reaches the default case below is a plain
    // literal in the source mask and needs a backslash, so "H" becomes "\H".
    static const QString qtSpecial = QStringLiteral("AaNnXx90DdHhBb#><!\\[]{}");
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case u'0':
            out += u'9';
            break;
        case u'9':
            out += u'0';
            break;
        case u'#':
            out += u'#';
            break;
        case u'L':
            out += u'A';
            break;
        case u'l':
            out += u'a';
            break;
        case u'A':
            out += u'N';
            break;
        case u'a':
            out += u'n';
            break;
        case u'C':
            out += u'X';
            break;
        case u'c':
            out += u'x';
            break;
        case u'>':
        case u'<':
            // The pair "<>" ends case conversion, which Qt writes as "!". Both characters are
            // consumed together; a single "<" or ">" means the same in Qt.
            if (c == u'<' && i + 1 < mask.size() && mask.at(i + 1) == u'>') {
                out += QStringLiteral("!");
                ++i;
            } else {
                out += c;
            }
            break;
        case u'!':
            break; // trimming of blanks: Qt trims on its own
        case u'\\':
            // The escaped character is copied unchanged and skipped, so the switch does not
            // translate it. A backslash at the very end escapes nothing and is dropped.
            if (i + 1 < mask.size()) {
                out += u'\\';
                out += mask.at(++i);
            }
            break;
        default:
            if (qtSpecial.contains(c))
                out += u'\\';
            out += c;
        }
    }
    const QString blank = parts.value(2);
    if (!blank.isEmpty())
        out += u';' + blank.left(1);
    return out;
}

TBIFiltroTextEditor::TBIFiltroTextEditor(TBIFiltroCompTextEdit &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_edit(new QLineEdit(this))
{
    flatLayout(this)->addWidget(m_edit);
    setFocusProxy(m_edit);
    // A length of 0 means none was set. The default of 50 is stored in the filter itself, so it
    // outlives this editor.
    if (filtro.Comprimento == 0)
        filtro.Comprimento = 50;
    m_edit->setMaxLength(int(filtro.Comprimento));
    // An input mask sets its own length, so the maximum above matters for filters without one.
    if (const QString mask = QtInputMask(filtro.Mascara); !mask.isEmpty())
        m_edit->setInputMask(mask);
    const TEditCharCase cc = filtro.CharCase;
    // The case is corrected before userChanged, so the filter receives the text in its final form.
    // The cursor is put back because setText moves it to the end. cc was copied at construction,
    // so a later change of the filter's CharCase has no effect on this editor.
    connect(m_edit, &QLineEdit::textEdited, this, [this, cc](const QString &text) {
        const QString cased = cc == ecUpperCase ? text.toUpper()
            : cc == ecLowerCase                 ? text.toLower()
                                                : text;
        if (cased != text) {
            const int pos = m_edit->cursorPosition();
            m_edit->setText(cased);
            m_edit->setCursorPosition(pos);
        }
        userChanged();
    });
}

// Outer blanks are not part of the value, and a text of blanks alone reads as null.
Variant TBIFiltroTextEditor::EditValue() const
{
    const QString t = m_edit->text().trimmed();
    return t.isEmpty() ? Variant::null() : Variant(t);
}

void TBIFiltroTextEditor::SetEditValue(const Variant &value)
{
    const Quiet quiet(*this);
    m_edit->setText(value.isNull() || value.isUnassigned() ? QString() : rtl::varToStr(value));
}

TBIFiltroNumEditor::TBIFiltroNumEditor(TBIFiltroCompNumEdit &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent),
      m_edit(new TBICurrencyEdit(int(filtro.DecimalPlaces), this))
{
    flatLayout(this)->addWidget(m_edit);
    setFocusProxy(m_edit);
    // The limit counts characters, including the sign and the decimal sign, not just digits.
    if (filtro.Comprimento > 0)
        m_edit->setMaxLength(int(filtro.Comprimento));
    // With an empty Mascara the number stays in its plain form even without focus.
    m_edit->SetDisplayFormat(filtro.Mascara);
    connect(m_edit, &TBICurrencyEdit::ValueEdited, this, [this] { userChanged(); });
}

void TBIFiltroNumEditor::SetEditValue(const Variant &value)
{
    const Quiet quiet(*this);
    m_edit->SetValue(value);
}

// ---- button editor ----

TBIFiltroButtonEditor::TBIFiltroButtonEditor(TBIFiltro &filtro, QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_text(new QLineEdit(this)),
      m_button(new QToolButton(this))
{
    m_text->setReadOnly(true);
    m_button->setText(QStringLiteral("..."));
    auto *l = flatLayout(this);
    l->addWidget(m_text);
    l->addWidget(m_button);
    setFocusProxy(m_text);
    // The editor does not know how its value is chosen. Whoever handles ButtonClicked does that
    // and hands the result back through Post.
    connect(m_button, &QToolButton::clicked, this, &TBIFiltroButtonEditor::ButtonClicked);
    SetEditValue(Variant::null());
}

void TBIFiltroButtonEditor::SetEditValue(const Variant &value)
{
    m_value = value.isUnassigned() ? Variant::null() : value;
    m_text->setText(DisplayText());
}

// Stores a value chosen outside the editor and reports it as a user's change, which SetEditValue
// alone would not do.
void TBIFiltroButtonEditor::Post(const Variant &value)
{
    SetEditValue(value);
    userChanged();
}

// ---- Lista-Lookup ----

TBIFiltroLookupEditor::TBIFiltroLookupEditor(TBIFiltroListaGenerica &filtro,
                                             TBIFiltroEditorContext context, TBIListaDados dados,
                                             QWidget *parent)
    : TBIFiltroCellEditor(filtro, parent), m_context(std::move(context)),
      m_model(new QStandardItemModel(this)), m_proxy(new QSortFilterProxyModel(this)),
      m_combo(new QComboBox(this)), m_view(new QTableView(this))
{
    // The rows go from m_model through the sorting proxy to the combo box and its table view. Row
    // numbers seen by the combo box are therefore proxy rows, not positions in m_dados.
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(kSortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_combo->setEditable(true);
    // Typed text may find a row but never adds one to the list.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setModel(m_proxy);
    m_combo->setView(m_view);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo->lineEdit()->setAlignment(Qt::AlignLeft);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setVisible(true);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    if (QCompleter *c = m_combo->completer()) {
        c->setCaseSensitivity(Qt::CaseInsensitive);
        c->setCompletionMode(QCompleter::InlineCompletion);
    }
    flatLayout(this)->addWidget(m_combo);
    setFocusProxy(m_combo);

    m_dados = std::move(dados);
    fill();
    // A combo box picks its first row by itself when rows arrive in an empty one. The choice is
    // undone here, before the connects below, so a new editor is empty and nothing is reported.
    m_combo->setCurrentIndex(-1);

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { SortByColumn(logical); });
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { userChanged(); });
    // editingFinished comes on Enter and when the focus leaves, the moments when typed text must
    // settle on a row.
    connect(m_combo->lineEdit(), &QLineEdit::editingFinished, this, [this] { commitText(); });
}

// The base destructor would disconnect too, but by then m_dados and the other members are gone. A
// late editingFinished must not reach commitText in between.
TBIFiltroLookupEditor::~TBIFiltroLookupEditor()
{
    disconnectInnerWidgets();
}

// Rebuilds the model from m_dados. Two column numberings meet here: m_listColumns[i] is the data
// column behind list column i. With a hidden id followed by nome and cidade it holds 1 and 2, so
// list column 0 is data column 1.
void TBIFiltroLookupEditor::fill()
{
    const Quiet quiet(*this);
    m_listColumns = m_dados.ListColumns();
    // When no column is marked for display, all of them are shown.
    if (m_listColumns.empty())
        for (int c = 0; c < int(m_dados.Colunas.size()); ++c)
            m_listColumns.push_back(c);
    m_model->clear();
    m_model->setColumnCount(int(m_listColumns.size()));
    for (int c = 0; c < int(m_listColumns.size()); ++c) {
        const TBIListaColuna &col = m_dados.Colunas[m_listColumns[c]];
        m_model->setHeaderData(c, Qt::Horizontal,
                               col.Descricao.isEmpty() ? col.Nome : col.Descricao);
    }
    for (int r = 0; r < int(m_dados.Linhas.size()); ++r) {
        QList<QStandardItem *> row;
        for (int c : m_listColumns) {
            // A row may have fewer cells than there are columns; the missing ones count as null.
            const Variant &v
                = c < int(m_dados.Linhas[r].size()) ? m_dados.Linhas[r][c] : Variant::null();
            auto *item = new QStandardItem(rtl::varToStr(v));
            // Each cell carries its data row, so the row can be found from any column after
            // sorting.
            item->setData(r, kRowRole);
            item->setData(sortKey(v), kSortRole);
            item->setEditable(false);
            row.append(item);
        }
        m_model->appendRow(row);
    }
    // A fresh list shows its first column first, sorted ascending.
    QHeaderView *header = m_view->horizontalHeader();
    // SortByColumn may have moved columns around, and the header keeps that order across a refill,
    // so each section is put back in its own place.
    for (int c = 0; c < header->count(); ++c)
        header->moveSection(header->visualIndex(c), c);
    m_combo->setModelColumn(0);
    m_proxy->sort(m_listColumns.empty() ? -1 : 0, Qt::AscendingOrder);
    useSortedSearch(0);
}

void TBIFiltroLookupEditor::useSortedSearch(int listColumn)
{
    // A text column sorted without regard to case lets typing find its rows by halving the
    // list instead of reading every row at each key (a long list stays quick to search).
    bool texto = true;
    if (listColumn >= 0 && listColumn < int(m_listColumns.size())) {
        const int c = m_listColumns[size_t(listColumn)];
        // The first cell with a value decides for the whole column, and a column without values
        // counts as text. Numbers are sorted by value, 9 before 10, but as text "10" comes before
        // "9"; halving such a list would miss rows, so it is searched unsorted.
        for (const auto &row : m_dados.Linhas) {
            const Variant &v = c < int(row.size()) ? row[size_t(c)] : Variant::null();
            if (v.isNull() || v.isUnassigned())
                continue;
            texto = v.isString();
            break;
        }
    }
    if (QCompleter *completer = m_combo->completer())
        completer->setModelSorting(texto ? QCompleter::CaseInsensitivelySortedModel
                                         : QCompleter::UnsortedModel);
}

// Turns the chosen proxy row into an index in m_dados.Linhas, or -1 when nothing is chosen.
int TBIFiltroLookupEditor::currentDataRow() const
{
    const int row = m_combo->currentIndex();
    if (row < 0)
        return -1;
    return m_proxy->index(row, 0).data(kRowRole).toInt();
}

// The value is the key of the chosen row, not its shown text. One key column gives the cell's
// plain value; several give an array in the order of KeyColumns, which findRow relies on.
Variant TBIFiltroLookupEditor::EditValue() const
{
    const int r = currentDataRow();
    if (r < 0)
        return Variant::null();
    const std::vector<int> keys = m_dados.KeyColumns();
    const auto &row = m_dados.Linhas[r];
    auto cell = [&row](int c) {
        return c < int(row.size()) ? row[c] : Variant::null();
    };
    if (keys.size() == 1)
        return cell(keys[0]);
    platform::rtl::VariantList values;
    for (int k : keys)
        values.push_back(cell(k));
    return Variant::fromArray(std::move(values));
}

// Finds the first row whose key cells all equal the value, or -1. With several keys the array is
// compared position by position, and a part the value does not have is compared as null.
int TBIFiltroLookupEditor::findRow(const Variant &value) const
{
    if (value.isNull() || value.isUnassigned())
        return -1;
    const std::vector<int> keys = m_dados.KeyColumns();
    if (keys.empty())
        return -1;
    for (int r = 0; r < int(m_dados.Linhas.size()); ++r) {
        const auto &row = m_dados.Linhas[r];
        bool all = true;
        for (size_t i = 0; i < keys.size() && all; ++i) {
            const Variant &want = keys.size() == 1
                ? value
                : (value.isArray() && qsizetype(i) < value.arrayLength() ? value.at(qsizetype(i))
                                                                         : Variant::null());
            all = keys[i] < int(row.size()) && sameValue(row[keys[i]], want);
        }
        if (all)
            return r;
    }
    return -1;
}

void TBIFiltroLookupEditor::SetEditValue(const Variant &value)
{
    const Quiet quiet(*this);
    const int r = findRow(value);
    int proxyRow = -1;
    // findRow gives a position in the data; the same row usually sits elsewhere in the sorted
    // proxy, so it is searched there by its stored index.
    for (int p = 0; r >= 0 && p < m_proxy->rowCount() && proxyRow < 0; ++p)
        if (m_proxy->index(p, 0).data(kRowRole).toInt() == r)
            proxyRow = p;
    m_combo->setCurrentIndex(proxyRow);
    // Empties the line edit too, so no text stays behind without a row.
    if (proxyRow < 0)
        m_combo->setEditText(QString());
}

// A chosen row shows its visible columns joined, such as "7 - Centro". With no row, or a key
// without text, the filter's SetDisplayText is consulted instead.
QString TBIFiltroLookupEditor::DisplayText() const
{
    const Variant v = EditValue();
    // A key of several fields is an array: never empty, and it has no text of its own.
    QString text = v.isNull() || v.isArray() ? QString() : rtl::varToStr(v);
    const int r = currentDataRow();
    if (r < 0 || (text.isEmpty() && !v.isArray())) {
        Filtro().SetDisplayText(text, v);
        return text;
    }
    QStringList parts;
    for (int c : m_listColumns)
        parts << rtl::varToStr(m_dados.Linhas[r][c]);
    return parts.join(QStringLiteral(" - "));
}

// Makes typed text end as a list row or not at all. Emptying the text clears the choice and so
// writes null. The match needs the whole text: "centro" finds Centro, while "cen" falls back to
// the row chosen before.
void TBIFiltroLookupEditor::commitText()
{
    const QString typed = m_combo->currentText();
    if (typed.isEmpty()) {
        m_combo->setCurrentIndex(-1);
        return;
    }
    const int row = m_combo->findText(typed, Qt::MatchFixedString); // case-insensitive
    if (row >= 0) {
        m_combo->setCurrentIndex(row);
        // Replaces what was typed with the list's own spelling.
        m_combo->setEditText(m_combo->itemText(row));
        return;
    }
    // Only list values are accepted: fall back to the chosen row's text.
    const int current = m_combo->currentIndex();
    m_combo->setEditText(current >= 0 ? m_combo->itemText(current) : QString());
}

// A position among the visible list columns, not an index into Colunas.
int TBIFiltroLookupEditor::DisplayedColumn() const
{
    return m_combo->modelColumn();
}

// Sorts by the clicked column, moves it to the far left and makes it the column that is shown and
// searched while typing.
void TBIFiltroLookupEditor::SortByColumn(int listColumn)
{
    if (listColumn < 0 || listColumn >= m_model->columnCount())
        return;
    // The chosen row and its key stay the same, so nothing may be written to the filter during the
    // reordering.
    const Quiet quiet(*this);
    QHeaderView *header = m_view->horizontalHeader();
    header->moveSection(header->visualIndex(listColumn), 0);
    m_proxy->sort(listColumn, Qt::AscendingOrder);
    // Read after the sort: the combo box follows the chosen row, whose number may have changed.
    const int current = m_combo->currentIndex();
    m_combo->setModelColumn(listColumn);
    useSortedSearch(listColumn);
    m_combo->setEditText(current >= 0 ? m_combo->itemText(current) : QString());
}

// Reloads the rows for a new master value and chooses the same key again if the new list still has
// it; otherwise the editor becomes empty. The reload itself writes nothing to the filter.
void TBIFiltroLookupEditor::ApplyMestreValue(const Variant &mestreValue)
{
    const Variant keep = EditValue();
    TBIListaDados dados
        = carregaLista(static_cast<TBIFiltroListaGenerica &>(Filtro()), m_context, mestreValue);
    // The new rows replace the old ones only after loading succeeded; if carregaLista throws, the
    // editor keeps its present list.
    m_dados = std::move(dados);
    fill();
    SetEditValue(keep);
}

// ---- lookup rows ----

int TBIListaDados::IndexOf(const QString &nome) const
{
    for (int c = 0; c < int(Colunas.size()); ++c)
        if (Colunas[c].Nome.compare(nome, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Indexes into Colunas, equally valid for the cells of a row in Linhas. Their order fixes the
// order of a multi-field key value.
std::vector<int> TBIListaDados::KeyColumns() const
{
    std::vector<int> out;
    for (int c = 0; c < int(Colunas.size()); ++c)
        if (Colunas[c].Chave)
            out.push_back(c);
    return out;
}

std::vector<int> TBIListaDados::ListColumns() const
{
    std::vector<int> out;
    for (int c = 0; c < int(Colunas.size()); ++c)
        if (Colunas[c].Exibir)
            out.push_back(c);
    return out;
}

// Picks the visible column worth showing, as a position in ListColumns(). Of exactly two columns
// it takes the first that is not a key. Otherwise the widest text up to 200 wins: sizes 10, 60 and
// 250 give position 1. On equal sizes the first is kept, with no usable size the last column is
// taken, and with no visible column the result is -1.
int TBIListaDados::ColunaExibida() const
{
    const std::vector<int> lista = ListColumns();
    if (lista.size() == 2) {
        for (int i = 0; i < 2; ++i)
            if (!Colunas[size_t(lista[size_t(i)])].Chave)
                return i;
    }
    int escolhida = int(lista.size()) - 1;
    int maior = 0;
    for (int i = 0; i < int(lista.size()); ++i) {
        const int tamanho = Colunas[size_t(lista[size_t(i)])].TamanhoTexto;
        if (tamanho > maior && tamanho <= 200) {
            maior = tamanho;
            escolhida = i;
        }
    }
    return escolhida;
}

// Gives the key field names in KeyColumns order, separated by semicolons; empty when there is no
// key.
QString TBIListaDados::GetKeyFieldNames() const
{
    QStringList names;
    for (int c : KeyColumns())
        names << Colunas[c].Nome;
    return names.join(u';');
}

// ---- factory ----

TBIFiltroCellEditor *CriaRepositorio(TBIFiltro &filtro, const TBIFiltroEditorContext &context,
                                     QWidget *parent)
{
    // The tests run from top to bottom and the first matching type decides, so a kind derived from
    // another one listed here must be tested before it. A returned editor belongs to parent; a
    // kind without an editor throws.
    if (auto *f = dynamic_cast<TBiFiltroCompCombo *>(&filtro))
        return new TBIFiltroComboEditor(*f, parent);
    if (auto *f = dynamic_cast<TBIFiltroCompCheckBox *>(&filtro))
        return new TBIFiltroCheckBoxEditor(*f, parent);
    if (auto *f = dynamic_cast<TBIFiltroCompDate *>(&filtro))
        return new TBIFiltroDateEditor(*f, parent);
    if (dynamic_cast<TBIFiltroCompDateInterval *>(&filtro))
        return new TBIFiltroDateIntervalEditor(filtro, parent);
    if (auto *f = dynamic_cast<TBIFiltroCompTextEdit *>(&filtro))
        return new TBIFiltroTextEditor(*f, parent);
    if (auto *f = dynamic_cast<TBIFiltroCompNumEdit *>(&filtro))
        return new TBIFiltroNumEditor(*f, parent);
    if (dynamic_cast<TBIFiltroBarCodeEdit *>(&filtro))
        return new TBIFiltroBarCodeEditor(filtro, parent);
    if (auto *f = dynamic_cast<TBIFiltroEditFrame *>(&filtro)) {
        // The data set is loaded once and kept by the filter, whereas the list is refreshed for
        // every new editor.
        if (!f->DataSet())
            f->CarregaLista(QStringLiteral("BI"), context.IdConexao);
        f->RefreshLista(context.ConnectionName);
        return new TBIFiltroEditFrameEditor(*f, context.ConnectionName, parent);
    }
    if (auto *f = dynamic_cast<TBIFiltroCompListaMS *>(&filtro)) {
        // The list is loaded and the button editor made, but there is no editor to hand out:
        // the multi-select dialog is where this kind is edited.
        carregaLista(*f, context, Variant::null());
        // Held in a unique_ptr so that the throw below deletes it; otherwise it would stay behind
        // as a child of parent.
        auto editor = std::make_unique<TBIFiltroButtonEditor>(*f, parent);
        throw EBIFiltroEditor(QStringLiteral("The filter %1 [Lista-MultiSel.] has no cell "
                                             "editor: its values are chosen in the selection "
                                             "dialog.")
                                  .arg(f->Caption()));
    }
    // A list that cannot be read throws out of carregaLista, and the caller gets no editor.
    if (auto *f = dynamic_cast<TBIFiltroCompLista *>(&filtro))
        return new TBIFiltroLookupEditor(*f, context, carregaLista(*f, context, Variant::null()),
                                         parent);
    if (auto *f = dynamic_cast<TBIFiltroComp_Selecao *>(&filtro)) {
        auto *editor = new TBIFiltroButtonEditor(*f, parent);
        // The editor is also the context of the connection, so the handler disappears with it. f
        // is captured as a pointer, so the filter must outlive the editor.
        QObject::connect(editor, &TBIFiltroButtonEditor::ButtonClicked, editor, [editor, f] {
            const Variant value = editor->EditValue();
            const QString selecao = value.isNull() ? QString() : rtl::varToStr(value);
            QString nova;
            // A refused click or an empty selection keeps the present value.
            if (f->DoRepoClick(selecao, nova) && !nova.isEmpty())
                editor->Post(Variant(nova));
        });
        return editor;
    }
    throw EBIFiltroEditor(QStringLiteral("The filter %1 [%2] has no cell editor here.")
                              .arg(filtro.Caption(), kindCaption(filtro)));
}

} // namespace ostrivo::gui
