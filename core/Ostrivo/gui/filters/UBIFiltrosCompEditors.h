#pragma once

// Cell editors of the built-in filter kinds: thin widgets that hold one filter value and report
// the user's changes. The filter panel and the filter window place them and keep their values.

#include <functional>
#include <memory>
#include <stdexcept>

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QWidget>

#include "core/Ostrivo/gui/filters/UBIListaDados.h"
#include "platform/rtl/FormatSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace ostrivo {
class TBIFiltro;
class TBiFiltroCompCombo;
class TBIFiltroCompCheckBox;
class TBIFiltroCompDate;
class TBIFiltroComp_Selecao;
class TBIFiltroCompTextEdit;
class TBIFiltroCompNumEdit;
class TBIFiltroEditFrame;
} // namespace ostrivo

namespace ostrivo::gui {

class TBIFiltroDateIntervalContainer;

// A filter kind has no editor, or its editor cannot be made.
class EBIFiltroEditor : public std::runtime_error
{
public:
    explicit EBIFiltroEditor(const QString &m) : std::runtime_error(m.toStdString()), message(m) { }
    QString message;
};

struct TBIFiltroEditorContext
{
    QString ConnectionName;
    int IdConexao = 0;
    TBIListaLoader Loader; // needed by the lookup-list kinds only
};

// Makes the cell editor of a filter by its kind, owned by parent. Throws EBIFiltroEditor for a
// kind without an editor here, framework::EAssertionFailed when a lookup list does not exist.
class TBIFiltroCellEditor;
TBIFiltroCellEditor *CriaRepositorio(TBIFiltro &filtro, const TBIFiltroEditorContext &context,
                                     QWidget *parent = nullptr);

// Qt display pattern of a date-time pattern of the regional settings ("dd/mm/yyyy hh:nn:ss").
QString QtDateTimePattern(const QString &pattern);

class TBIFiltroCellEditor : public QWidget
{
    Q_OBJECT
public:
    TBIFiltroCellEditor(TBIFiltro &filtro, QWidget *parent);
    ~TBIFiltroCellEditor() override;
    TBIFiltro &Filtro() const { return m_filtro; }

    virtual Variant EditValue() const = 0;
    // Shows a value; never reports it as a user change.
    virtual void SetEditValue(const Variant &value) = 0;
    // The words the filter shows for the current value.
    virtual QString DisplayText() const;

    // Two-way binding to wherever the filter's value lives: the editor shows read() now and on
    // Refresh, and every user change goes to write().
    void Bind(std::function<Variant()> read, std::function<void(const Variant &)> write);
    void Refresh();

signals:
    void EditValueChanged();

protected:
    // Reports a user change unless the editor is being set from outside.
    void userChanged();
    // Cuts every connection from the editor's inner widgets (and from extra, e.g. a popup) to
    // the editor. Each editor calls it first thing in its destructor: the inner widgets die
    // later, in ~QWidget, and a dying line edit still emits editingFinished (focus out) into
    // handlers of an editor that is already half destroyed.
    void disconnectInnerWidgets(QObject *extra = nullptr);
    struct Quiet
    {
        explicit Quiet(TBIFiltroCellEditor &e) : e(e) { ++e.m_quiet; }
        ~Quiet() { --e.m_quiet; }
        TBIFiltroCellEditor &e;
    };

private:
    TBIFiltro &m_filtro;
    int m_quiet = 0;
    std::function<Variant()> m_read;
    std::function<void(const Variant &)> m_write;
};

// A date (or date-time) editor that can also be empty. Empty shows no text; Delete empties it.
class TBIDateEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit TBIDateEdit(bool withTime, QWidget *parent = nullptr,
                         const platform::rtl::FormatSettings &fs
                         = platform::rtl::FormatSettings::defaults());
    Variant Value() const; // null or a date-time
    void SetValue(const Variant &value);
    bool IsNull() const;
    QString Text() const; // the date in the regional settings' form, empty when null

signals:
    void ValueEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_withTime;
    platform::rtl::FormatSettings m_fs;
};

// "ComboBox": the entries of Items sorted by description; the value is the chosen entry's Valor.
class TBIFiltroComboEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroComboEditor(TBiFiltroCompCombo &filtro, QWidget *parent);
    Variant EditValue() const override;
    void SetEditValue(const Variant &value) override;
    void RebuildItems(); // after Items changed
    QComboBox *Combo() const { return m_combo; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_combo;
};

// "CheckBox": two states only; null until a value is set or the user clicks.
class TBIFiltroCheckBoxEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroCheckBoxEditor(TBIFiltroCompCheckBox &filtro, QWidget *parent);
    Variant EditValue() const override;
    void SetEditValue(const Variant &value) override;
    QCheckBox *CheckBox() const { return m_check; }

private:
    TBIFiltroCompCheckBox &m_kind;
    QCheckBox *m_check;
    bool m_null = true;
    bool m_setting = false;
};

// "Fecha/Hora": date only, or date and time when DataEHora.
class TBIFiltroDateEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroDateEditor(TBIFiltroCompDate &filtro, QWidget *parent);
    Variant EditValue() const override;
    void SetEditValue(const Variant &value) override;
    TBIDateEdit *DateEdit() const { return m_edit; }

private:
    TBIDateEdit *m_edit;
};

// A read-only text with a drop-down button whose drop-down edits the value. Delete clears the
// value, Backspace is ignored, F4 or Alt+Down opens the drop-down.
class TBIFiltroPopupEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroPopupEditor(TBIFiltro &filtro, QWidget *parent);
    Variant EditValue() const override { return m_value; }
    void SetEditValue(const Variant &value) override;
    void ShowPopup();
    QLineEdit *LineEdit() const { return m_text; }

protected:
    // The drop-down (a top-level popup, owned by the derived editor) and what it does on each
    // opening.
    void setPopup(QWidget *popup);
    virtual void loadPopup() = 0;
    virtual QWidget *popupFocus() const = 0;
    // The drop-down's confirmed value: closes it and reports the change.
    void accept(const Variant &value);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_text;
    QToolButton *m_button;
    QWidget *m_popup = nullptr;
    Variant m_value = Variant::null();
};

// "Periodo (Fecha.Ini/Fin)": the start/end popup. The value is the interval text.
class TBIFiltroDateIntervalEditor : public TBIFiltroPopupEditor
{
    Q_OBJECT
public:
    TBIFiltroDateIntervalEditor(TBIFiltro &filtro, QWidget *parent);
    ~TBIFiltroDateIntervalEditor() override;
    QString DisplayText() const override;
    TBIFiltroDateIntervalContainer *Popup() const { return m_popup.get(); }

protected:
    void loadPopup() override;
    QWidget *popupFocus() const override;

private:
    std::unique_ptr<TBIFiltroDateIntervalContainer> m_popup;
};

// The drop-down of the bar-code kind: the captured code with OK. Enter presses OK, Escape
// empties the box.
class TBIFiltroBarCodeContainer : public QWidget
{
    Q_OBJECT
public:
    explicit TBIFiltroBarCodeContainer(QWidget *parent = nullptr);
    QString GetDisplayText() const; // the code box's text trimmed
    void DoClearBarCode(const QString &text);

    QGroupBox *gbPopupWindow;
    QLabel *lbCodigo;
    QLineEdit *edCodigo;
    QPushButton *btnOK;

signals:
    void Accepted(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// "Código Barras": the captured code, typed or read by a scanner in the drop-down.
class TBIFiltroBarCodeEditor : public TBIFiltroPopupEditor
{
    Q_OBJECT
public:
    TBIFiltroBarCodeEditor(TBIFiltro &filtro, QWidget *parent);
    ~TBIFiltroBarCodeEditor() override;
    TBIFiltroBarCodeContainer *Popup() const { return m_popup.get(); }

protected:
    void loadPopup() override;
    QWidget *popupFocus() const override;

private:
    std::unique_ptr<TBIFiltroBarCodeContainer> m_popup;
};

// Tells the user that a code below zero is not a code ("El Código no puede ser menor que
// CERO!").
void MostraCodigoNegativo();

// The drop-down of the "Frame" kind: the code and the name of its row. Enter or Tab shows the
// code's row and takes the code; F2 searches the list; a code without a row is emptied.
class TBIFiltroEditFrameContainer : public QWidget
{
    Q_OBJECT
public:
    TBIFiltroEditFrameContainer(TBIFiltroEditFrame &filtro, const QString &connectionName,
                                QWidget *parent = nullptr);
    // Code and name of the code in the code box (code 0 or less: emptied, the empty text).
    void RefreshLista();
    void LoadValue(const Variant &value);
    Variant Codigo() const; // null for none
    QString DisplayText() const; // code " - " name, or empty

    QGroupBox *gbPopupWindow;
    QLabel *lbFiltro;
    class TBICurrencyEdit *ceCodigo;
    QLineEdit *teNome;

signals:
    void Accepted(const Variant &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    TBIFiltroEditFrame &m_filtro;
    QString m_connectionName;
};

// "Frame": the code with its row's name, picked in the drop-down.
class TBIFiltroEditFrameEditor : public TBIFiltroPopupEditor
{
    Q_OBJECT
public:
    TBIFiltroEditFrameEditor(TBIFiltroEditFrame &filtro, const QString &connectionName,
                             QWidget *parent);
    ~TBIFiltroEditFrameEditor() override;
    QString DisplayText() const override;
    TBIFiltroEditFrameContainer *Popup() const { return m_popup.get(); }

protected:
    void loadPopup() override;
    QWidget *popupFocus() const override;

private:
    std::unique_ptr<TBIFiltroEditFrameContainer> m_popup;
};

// A number editor that can be empty: digits, one decimal separator ("." or ","), a leading
// minus sign.
class TBICurrencyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TBICurrencyEdit(int decimals = 2, QWidget *parent = nullptr);
    Variant Value() const; // null or a number (an integer without decimals)
    void SetValue(const Variant &value); // does not report a user change
    int Decimals() const { return m_decimals; }
    // A number format pattern (",0.00;,0.00") the value is shown in while the box has no
    // focus; typing shows the bare number. Empty: always the bare number.
    void SetDisplayFormat(const QString &format);
    const QString &DisplayFormat() const { return m_displayFormat; }

signals:
    void ValueEdited();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Variant parsed() const;
    void showValue(bool formatted);

    int m_decimals;
    QString m_displayFormat;
    Variant m_value = Variant::null(); // the value while the formatted text is shown
    bool m_formatted = false;
};

// Qt input mask of an edit mask of the component pack ("!99/99/0000;1;_"); empty for none.
QString QtInputMask(const QString &editMask);

// "TextEdit": a text with the kind's mask, letter case and length (0 means 50, written back).
class TBIFiltroTextEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroTextEditor(TBIFiltroCompTextEdit &filtro, QWidget *parent);
    Variant EditValue() const override; // the trimmed text, null when empty
    void SetEditValue(const Variant &value) override;
    QLineEdit *Edit() const { return m_edit; }

private:
    QLineEdit *m_edit;
};

// "NumericEdit": a number with the kind's decimals and length.
class TBIFiltroNumEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroNumEditor(TBIFiltroCompNumEdit &filtro, QWidget *parent);
    Variant EditValue() const override { return m_edit->Value(); }
    void SetEditValue(const Variant &value) override;
    TBICurrencyEdit *Edit() const { return m_edit; }

private:
    TBICurrencyEdit *m_edit;
};

// A read-only text with a button (selection kinds). The text is the filter's display text.
class TBIFiltroButtonEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroButtonEditor(TBIFiltro &filtro, QWidget *parent);
    Variant EditValue() const override { return m_value; }
    void SetEditValue(const Variant &value) override;
    QToolButton *Button() const { return m_button; }
    QLineEdit *LineEdit() const { return m_text; }
    // Sets the value as the user's change (the button's action).
    void Post(const Variant &value);

signals:
    void ButtonClicked();

private:
    QLineEdit *m_text;
    QToolButton *m_button;
    Variant m_value = Variant::null();
};

// "Lista-Lookup": a drop-down table of the list's rows; typing searches the displayed column
// (without regard to case) and only list values are accepted. The value is the row's key (an
// array when the key has several fields).
class TBIFiltroLookupEditor : public TBIFiltroCellEditor
{
    Q_OBJECT
public:
    TBIFiltroLookupEditor(TBIFiltroListaGenerica &filtro, TBIFiltroEditorContext context,
                          TBIListaDados dados, QWidget *parent);
    ~TBIFiltroLookupEditor() override;
    Variant EditValue() const override;
    void SetEditValue(const Variant &value) override;
    QString DisplayText() const override;

    const TBIListaDados &Dados() const { return m_dados; }
    QString KeyFieldNames() const { return m_dados.GetKeyFieldNames(); }
    // Reloads the rows for a master filter's value; the value is kept when its row remains.
    void ApplyMestreValue(const Variant &mestreValue);
    // Sorts by a shown column (index among the list fields), ascending; a column other than the
    // first moves to the first place and becomes the searched one.
    void SortByColumn(int listColumn);
    int DisplayedColumn() const; // list-field index of the column shown first

    QComboBox *Combo() const { return m_combo; }
    QTableView *View() const { return m_view; }

private:
    void fill();
    void useSortedSearch(int listColumn);
    int findRow(const Variant &value) const; // data row, -1 when none
    int currentDataRow() const;
    void commitText();

    TBIFiltroEditorContext m_context;
    TBIListaDados m_dados;
    std::vector<int> m_listColumns;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QComboBox *m_combo;
    QTableView *m_view;
};

} // namespace ostrivo::gui
