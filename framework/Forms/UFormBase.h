#pragma once

// The ERP's chain of base forms and the base frame:
// - TFormSimples: window-menu entries to pin the window or add it to the user's custom list;
// - TFormBasico: Enter moves to the next control, the placement is kept per user in the
//   registry, and a closed form frees itself;
// - TFormFilho: the control or action that opened it is disabled while it is shown;
// - TFrameComponente: a frame that tabs as one unit and passes its enabled state to the
//   children tagged for it.

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;

namespace framework {

// The four profile writes of the window menu.
enum class TRotinaPerfil { SaveAutoOpen, RemoveAutoOpen, SaveCustom, RemoveCustom };

// The statements of a profile write (lines joined by CR) for the ERP user tables of `schema` and
// the user code as text (both empty in these programs, so the statement fails on the database). A
// schema that is not a plain identifier raises EArgumentException.
QStringList MontaSqlPerfil(TRotinaPerfil rotina, const QString &schema, const QString &userCode);
// The message shown after a successful write.
QString MensagemPerfil(TRotinaPerfil rotina);

class TFormSimples : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFormSimples")
public:
    explicit TFormSimples(QWidget *parent = nullptr);

    QMenu *PMenuPin() const { return m_menu; }
    QAction *miFixar = nullptr;
    QAction *miLiberar = nullptr;
    QAction *miDefinirPersonalizado = nullptr;
    QAction *miRemoverPersonalizado = nullptr;

    // Runs the profile write of the item and shows its message; a failure raises.
    void miFixarClick(QAction *item);

    // The class key the profile rows are stored under: the class name in upper case; a report
    // viewer answers the UID of its report.
    virtual QString ChaveClasse() const;
    virtual QString CaptionPersonalizado() const { return windowTitle(); }
    virtual int ImagemPersonalizado() const { return 20; }

protected:
    // Lookup forms carry no window-menu entries.
    void SemMenuJanela();
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QMenu *m_menu;
    bool m_menuJanela = true;
};

// Whether Enter in the active control moves to the next control.
bool ValidaEnter(QWidget *activeControl);

// The placement of a form (position, size, maximised) kept in the current user's registry
// under "Software\Korvane S.R.L\Tessamo\<form name>\".
class TFormStorage
{
public:
    static QString KeyOf(const QWidget *form);
    static void Save(const QWidget *form);
    // False when nothing was stored.
    static bool Restore(QWidget *form);
};

class TFormBasico : public TFormSimples
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFormBasico")
public:
    explicit TFormBasico(QWidget *parent = nullptr);
    ~TFormBasico() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_placed = false;
};

class TFormFilho : public TFormBasico
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFormFilho")
public:
    explicit TFormFilho(QWidget *parent = nullptr);
    ~TFormFilho() override;

    // The opener: a widget or an action; null unless a caller sets it.
    QObject *ComponenteChamada() const { return FComponenteChamada; }
    void SetComponenteChamada(QObject *opener) { FComponenteChamada = opener; }

    virtual void PosicionaRegistro(const QString &ValorBusca) { Q_UNUSED(ValorBusca) }
    virtual void PosicionaRegistroRedirect(const QString &ValorBusca,
                                           const QMetaObject *AClasseOriginal)
    {
        Q_UNUSED(ValorBusca)
        Q_UNUSED(AClasseOriginal)
    }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void HabilitarComponenteChamada(bool enabled);

private:
    QPointer<QObject> FComponenteChamada;
};

class TFrameComponente : public QFrame
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFrameComponente")
public:
    explicit TFrameComponente(QWidget *parent = nullptr);

    bool EditRecebeuFoco() const { return FEditRecebeuFoco; }
    std::function<void(QObject *sender)> OnFrameEnter;
    std::function<void(QObject *sender)> OnFrameExit;

    // Its own state, and the same state for every child whose tag holds bit 1.
    void SetEnabled(bool Value);
    // Focusing the frame: the first time its first child, the next time (or on Shift+Tab back)
    // the form's next (previous) control.
    void SetFocus(bool shiftTab = false);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);

    bool FEditRecebeuFoco = false;
    bool FEnabled = true;
};

} // namespace framework
