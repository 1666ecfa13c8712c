/*
 * Gives the host's windows their common behaviour in layers, each class building on the one
 * before. TFormSimples offers a menu that stores or removes a window's per-user settings through
 * SQL on the BI connection. TFormBasico lets Enter move to the next control, using an
 * application-wide event filter that asks ValidaEnter, and keeps its placement through
 * TFormStorage, restored on the first show and saved on close. TFormFilho disables the component
 * that called it while it is open. TFrameComponente, separate from the forms, passes the focus
 * into and out of a group of controls.
 */
#include "framework/Forms/UFormBase.h"

#include "framework/Gui/UTagUtils.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/HostForm/UMenu.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/TKvConnection.h"
#include "platform/registry/Registry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace framework {

namespace {

// ctag_DONT_NextDlg on a control or one of its containers stops Enter from moving the focus.
// ctag_FRAME_ENABLED marks the children that TFrameComponente::SetEnabled switches one by one.
constexpr int ctag_DONT_NextDlg = 8192;
constexpr int ctag_FRAME_ENABLED = 1;

// A schema name cannot be bound as a parameter, so it enters the statement as text and goes
// through CheckSqlIdentifier first.
QString ownerDot(const QString &schema)
{
    return schema.isEmpty() ? QStringLiteral(".") : CheckSqlIdentifier(schema) + QLatin1Char('.');
}

// Tells whether a drop-down list or calendar is showing. calendarPopup() is asked first because a
// date edit without it has no calendar to open; other widgets answer false.
bool popupOpen(QWidget *w)
{
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->view() && combo->view()->isVisible();
    if (auto *date = qobject_cast<QDateTimeEdit *>(w))
        return date->calendarPopup() && date->calendarWidget()
            && date->calendarWidget()->isVisible();
    return false;
}

} // namespace

// Each element of the result is one statement, with carriage returns as line ends, where
// miFixarClick splits it again. Names after a colon are parameters that miFixarClick fills by
// name, so a new one needs a branch there as well.
QStringList MontaSqlPerfil(TRotinaPerfil rotina, const QString &schema, const QString &userCode)
{
    const QString owner = ownerDot(schema);
    switch (rotina) {
    // The only routine with two statements: the first stores flag and position for the window
    // class, the second sets a flag on the user's row.
    case TRotinaPerfil::SaveAutoOpen:
        return {
            QStringList {QStringLiteral("UPDATE ") + owner + QStringLiteral("CFGDIUS"),
                         QStringLiteral("SET CFSDKDIUS = 'S',"),
                         QStringLiteral("NFOTPDIUS = :TOP,"), QStringLiteral("NFOLFDIUS = :LEFT"),
                         QStringLiteral(" WHERE NCODIUSUA = ") + userCode,
                         QStringLiteral("AND CCLASDIUS = :CCLASDIUS")}
                .join(u'\r'),
            QStringLiteral("UPDATE ") + owner
                + QStringLiteral("CFGUSUA SET\rCCAFLUSUA = 'S'\r WHERE NCODIUSUA = ") + userCode};
    // Flag and position are reset with constants, so CCLASDIUS is the only parameter left to bind.
    case TRotinaPerfil::RemoveAutoOpen:
        return {QStringList {QStringLiteral("UPDATE ") + owner + QStringLiteral("CFGDIUS"),
                             QStringLiteral("SET CFSDKDIUS = 'N',"),
                             QStringLiteral("NFOTPDIUS = 0,"), QStringLiteral("NFOLFDIUS = 0"),
                             QStringLiteral(" WHERE NCODIUSUA = ") + userCode,
                             QStringLiteral("AND CCLASDIUS = :CCLASDIUS")}
                    .join(u'\r')};
    case TRotinaPerfil::SaveCustom:
        return {QStringList {QStringLiteral("INSERT INTO ") + owner + QStringLiteral("CFGBRCU"),
                             QStringLiteral("(NCODIUSUA, CCLASDIUS, CNOATUSUA, NIMINBRCU)"),
                             QStringLiteral("VALUES"),
                             QStringLiteral("(:NCODIUSUA, :CCLASDIUS, :CNOATUSUA, :NIMINBRCU)")}
                    .join(u'\r')};
    case TRotinaPerfil::RemoveCustom:
        return {QStringList {QStringLiteral("DELETE ") + owner + QStringLiteral("CFGBRCU "),
                             QStringLiteral(" WHERE NCODIUSUA = ") + userCode,
                             QStringLiteral("AND CCLASDIUS = :CCLASDIUS")}
                    .join(u'\r')};
    }
    // Reached only for a value outside the four cases; an empty list means that nothing is
    // executed.
    return {};
}

QString MensagemPerfil(TRotinaPerfil rotina)
{
    switch (rotina) {
    case TRotinaPerfil::SaveAutoOpen:
        return QStringLiteral("Esta ventana ha sido guardada con éxito y se abrirá "
                              "automáticamente\rla próxima vez que acceda al sistema!");
    case TRotinaPerfil::RemoveAutoOpen:
        return QStringLiteral("Esta ventana ha sido removida con éxito del inicio automático!");
    case TRotinaPerfil::SaveCustom:
        return QStringLiteral("Esta ventana ha sido guardada con éxito y se quedará "
                              "disponible\rla próxima vez que acceda al sistema");
    case TRotinaPerfil::RemoveCustom:
        return QStringLiteral("Esta ventana ha sido removida con éxito del personalizado!");
    }
    return {};
}

// ---- TFormSimples -------------------------------------------------------------------------

TFormSimples::TFormSimples(QWidget *parent) : QDialog(parent)
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PMenuPin"));
    QMenu *window = m_menu->addMenu(QStringLiteral("Window"));
    window->setObjectName(QStringLiteral("Ventana1"));
    miFixar = window->addAction(QStringLiteral("Pin Window"));
    miLiberar = window->addAction(QStringLiteral("Unpin Window"));
    miDefinirPersonalizado = window->addAction(QStringLiteral("Set as Custom"));
    miRemoverPersonalizado = window->addAction(QStringLiteral("Remove from Custom"));
    // One handler serves the four items and recognises them by pointer, so the lambda captures the
    // item itself. The exception is caught here because Qt does not support exceptions that leave
    // a slot.
    for (QAction *item : {miFixar, miLiberar, miDefinirPersonalizado, miRemoverPersonalizado})
        connect(item, &QAction::triggered, this, [this, item] {
            try {
                miFixarClick(item);
            } catch (const std::exception &error) {
                TKvApplication::HandleException(this, error);
            }
        });
}

void TFormSimples::SemMenuJanela()
{
    m_menuJanela = false;
}

void TFormSimples::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_menuJanela)
        m_menu->popup(event->globalPos());
}

// Builds the key under which a window's rows are stored: "framework::TFormBasico" has its last
// "::" at 9, so the name starts at 11 and becomes "TFORMBASICO". A derived form needs its own
// Q_OBJECT, otherwise metaObject() reports the base class and both share one key.
QString TFormSimples::ChaveClasse() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    if (colon >= 0)
        name = name.mid(colon + 2);
    return name.toUpper();
}

void TFormSimples::miFixarClick(QAction *item)
{
    // Whatever is not one of the first three items counts as RemoveCustom, so a further menu item
    // needs its own branch.
    const TRotinaPerfil rotina = item == miFixar ? TRotinaPerfil::SaveAutoOpen
        : item == miLiberar                      ? TRotinaPerfil::RemoveAutoOpen
        : item == miDefinirPersonalizado         ? TRotinaPerfil::SaveCustom
                                                 : TRotinaPerfil::RemoveCustom;
    // The host form's user row is never loaded: the user code reads as an empty text.
    const QString userCode;
    TKvConnection bi(QStringLiteral("BI"));
    bool ok = false;
    try {
        bi.StartTransaction();
        for (const QString &statement : MontaSqlPerfil(rotina, HostContext().UserQuery, userCode)) {
            TKvQuery query(bi);
            // The text is set first because it carries the parameter names. Matching by name lets
            // one loop serve all four routines: a statement that has only CCLASDIUS simply never
            // enters the other branches.
            query.SQL = statement.split(u'\r');
            for (auto &param : query.Params()) {
                if (param.Name == QLatin1String("TOP"))
                    param.Value = y();
                else if (param.Name == QLatin1String("LEFT"))
                    param.Value = x();
                else if (param.Name == QLatin1String("NCODIUSUA"))
                    param.Value = userCode.toInt();
                else if (param.Name == QLatin1String("CNOATUSUA"))
                    param.Value = CaptionPersonalizado();
                else if (param.Name == QLatin1String("NIMINBRCU"))
                    param.Value = ImagemPersonalizado();
                else if (param.Name == QLatin1String("CCLASDIUS"))
                    param.Value = ChaveClasse().toUpper();
            }
            query.ExecSQL();
        }
        ok = true;
    } catch (...) {
        // The connection is committed whether the statement succeeded or not.
        if (bi.InTransaction())
            bi.Commit();
        throw;
    }
    bi.Commit();
    if (ok)
        MsgTessamo(MensagemPerfil(rotina), tmAutoSelect, nullptr);
}

// ---- Enter and placement -------------------------------------------------------------------

bool ValidaEnter(QWidget *activeControl)
{
    // Without an active control there is nothing that could need Enter for itself.
    if (!activeControl)
        return true;
    // Goes up through the parents, so a mark on a container covers everything inside it.
    for (QWidget *w = activeControl; w; w = w->parentWidget())
        if (TagExists(ctag_DONT_NextDlg, ControlTag(w)))
            return false;
    // While the list or calendar is open, Enter has to choose from it; once closed, it may move
    // on.
    if (qobject_cast<QComboBox *>(activeControl) || qobject_cast<QDateTimeEdit *>(activeControl))
        return !popupOpen(activeControl);
    // Enter is a line break in the text editors and belongs to the view in lists and grids, so the
    // focus stays.
    if (qobject_cast<QPlainTextEdit *>(activeControl) || qobject_cast<QTextEdit *>(activeControl)
        || qobject_cast<QAbstractItemView *>(activeControl))
        return false;
    return true;
}

// The object name alone tells forms apart: two forms with the same name share one placement.
QString TFormStorage::KeyOf(const QWidget *form)
{
    return QString::fromLatin1(kHostStorageRoot) + form->objectName() + QLatin1Char('\\');
}

void TFormStorage::Save(const QWidget *form)
{
    // Unnamed forms would all write to the same key, so they are not stored.
    if (form->objectName().isEmpty())
        return;
    platform::registry::TRegistry registry(platform::registry::HKEY_CURRENT_USER);
    if (!registry.OpenKey(KeyOf(form), true))
        return;
    // For a maximized form normalGeometry is the place it returns to, which is what should be
    // kept. When it is not valid, the current geometry is used.
    const QRect g = form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
    registry.WriteInteger(QStringLiteral("Left"), g.x());
    registry.WriteInteger(QStringLiteral("Top"), g.y());
    registry.WriteInteger(QStringLiteral("Width"), g.width());
    registry.WriteInteger(QStringLiteral("Height"), g.height());
    registry.WriteBool(QStringLiteral("Maximized"), form->isMaximized());
}

bool TFormStorage::Restore(QWidget *form)
{
    if (form->objectName().isEmpty())
        return false;
    platform::registry::TRegistry registry(platform::registry::HKEY_CURRENT_USER);
    // Width stands for the whole placement: if it is missing, nothing has been stored and the form
    // is left as it is.
    if (!registry.OpenKeyReadOnly(KeyOf(form)) || !registry.ValueExists(QStringLiteral("Width")))
        return false;
    QRect g(registry.ReadInteger(QStringLiteral("Left")),
            registry.ReadInteger(QStringLiteral("Top")),
            registry.ReadInteger(QStringLiteral("Width")),
            registry.ReadInteger(QStringLiteral("Height")));
    // A placement from a larger or other screen is pulled back onto this one.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Size first, then position. With an available area of 1920 by 1040 at 0,0, a stored 3000
        // by 900 at 2500,100 shrinks to 1920 by 900, still misses the area and moves to 0,0. A
        // form that overlaps the area only partly stays where it is.
        g.setSize(g.size().boundedTo(area.size()));
        if (!area.intersects(g))
            g.moveTopLeft(area.topLeft());
    }
    form->setGeometry(g);
    // Set on top of the normal geometry, so leaving the maximized state brings the form back to g.
    if (registry.ValueExists(QStringLiteral("Maximized"))
        && registry.ReadBool(QStringLiteral("Maximized")))
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
    return true;
}

// ---- TFormBasico ---------------------------------------------------------------------------

TFormBasico::TFormBasico(QWidget *parent) : TFormSimples(parent)
{
    // The form deletes itself on close. It must therefore be created with new, and plain pointers
    // to it are invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Key preview: the form sees the keys of its controls first.
    qApp->installEventFilter(this);
}

TFormBasico::~TFormBasico()
{
    // qApp is null once the application object is gone, which can happen when a form outlives it
    // at shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TFormBasico::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of every object in the program. isWidgetType makes the cast
    // valid, and the window test below limits the effect to controls of this form.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (w->window() == this && w != this && (key == Qt::Key_Return || key == Qt::Key_Enter)
            && ValidaEnter(w)) {
            focusNextChild();
            // Consumes the key, so neither the control nor the dialog's default button reacts to
            // the same Enter.
            return true;
        }
    }
    return TFormSimples::eventFilter(watched, event);
}

void TFormBasico::showEvent(QShowEvent *event)
{
    // A form gets further show events after being hidden; the flag keeps the stored placement from
    // replacing the one the user has chosen since.
    if (!m_placed) {
        m_placed = true;
        TFormStorage::Restore(this);
    }
    TFormSimples::showEvent(event);
}

void TFormBasico::closeEvent(QCloseEvent *event)
{
    try {
        TFormStorage::Save(this);
    } catch (const std::exception &) {
        // A placement that cannot be stored never keeps a form open.
    }
    TFormSimples::closeEvent(event);
}

// ---- TFormFilho ----------------------------------------------------------------------------

TFormFilho::TFormFilho(QWidget *parent) : TFormBasico(parent) { }

TFormFilho::~TFormFilho()
{
    // Covers a form that is destroyed without an accepted close, which would otherwise leave the
    // caller disabled.
    HabilitarComponenteChamada(true);
}

void TFormFilho::HabilitarComponenteChamada(bool enabled)
{
    // The caller may be a widget or a menu action, two unrelated Qt classes, hence two casts. If
    // it is null, both casts fail and nothing happens.
    if (auto *widget = qobject_cast<QWidget *>(FComponenteChamada.data()))
        widget->setEnabled(enabled);
    else if (auto *action = qobject_cast<QAction *>(FComponenteChamada.data()))
        action->setEnabled(enabled);
}

void TFormFilho::showEvent(QShowEvent *event)
{
    // Keeps the caller from being triggered again while this form is open.
    HabilitarComponenteChamada(false);
    TFormBasico::showEvent(event);
}

void TFormFilho::closeEvent(QCloseEvent *event)
{
    TFormBasico::closeEvent(event);
    // A refused close leaves the form open, so the caller has to stay disabled.
    if (event->isAccepted())
        HabilitarComponenteChamada(true);
}

// ---- TFrameComponente ----------------------------------------------------------------------

TFrameComponente::TFrameComponente(QWidget *parent) : QFrame(parent)
{
    // The frame must accept Tab itself, as focusInEvent is where it hands the focus to a child.
    setFocusPolicy(Qt::TabFocus);
    // The frame's own focus events do not report moves among its children or out of them, so the
    // application's signal is used.
    connect(qApp, &QApplication::focusChanged, this, &TFrameComponente::focusChanged);
}

void TFrameComponente::focusChanged(QWidget *old, QWidget *now)
{
    // A null pointer means that the focus comes from or goes to no widget of the program. A move
    // between two children is inside on both sides and calls neither handler.
    const bool wasIn = old && (old == this || isAncestorOf(old));
    const bool isIn = now && (now == this || isAncestorOf(now));
    if (!wasIn && isIn && OnFrameEnter)
        OnFrameEnter(this);
    if (wasIn && !isIn && OnFrameExit)
        OnFrameExit(this);
}

void TFrameComponente::SetEnabled(bool Value)
{
    setEnabled(Value);
    FEnabled = Value;
    // Qt does not re-enable a child that was disabled explicitly when its parent is enabled, so
    // the marked ones are switched directly, at any depth.
    for (QWidget *child : findChildren<QWidget *>())
        if (TagExists(ctag_FRAME_ENABLED, ControlTag(child)))
            child->setEnabled(Value);
}

void TFrameComponente::SetFocus(bool shiftTab)
{
    QWidget *form = window();
    // FEditRecebeuFoco tells whether the frame has already passed the focus inside. On the first
    // arrival it is false: the first usable child gets the focus and the flag turns true. On the
    // next arrival the frame is on the way out, so the focus goes past it, backwards for Shift+Tab
    // and forwards otherwise, and the flag is false again for a new round.
    if (FEditRecebeuFoco && shiftTab) {
        FEditRecebeuFoco = false;
        QWidget *previous = previousInFocusChain();
        // The focus chain is a ring, so the search ends back at the frame if no other control can
        // take the focus.
        while (previous != this
               && (previous == this || isAncestorOf(previous)
                   || !(previous->focusPolicy() & Qt::TabFocus) || !previous->isEnabled()
                   || !previous->isVisible()))
            previous = previous->previousInFocusChain();
        previous->setFocus(Qt::BacktabFocusReason);
    } else if (!FEditRecebeuFoco) {
        FEditRecebeuFoco = true;
        // The search covers the run of children right after the frame and stops at the first
        // widget outside it. With no usable child, the focus remains on the frame.
        for (QWidget *w = nextInFocusChain(); w != this && isAncestorOf(w);
             w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    } else {
        FEditRecebeuFoco = false;
        QWidget *next = nextInFocusChain();
        // The window is part of the ring too and serves as the end stop when no control after the
        // frame qualifies.
        while (next != form
               && (isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled()
                   || !next->isVisible()))
            next = next->nextInFocusChain();
        next->setFocus(Qt::TabFocusReason);
    }
}

void TFrameComponente::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // Only Shift+Tab counts as backwards; every other reason for receiving the focus takes the
    // forward route.
    SetFocus(event->reason() == Qt::BacktabFocusReason);
}

} // namespace framework
