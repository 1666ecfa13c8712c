#pragma once

// The inline filter panel: the runtime filters of an opened report as labelled editors in two
// columns of the host window. It keeps the editors and the filter parser in step, answers the
// entered values when the parser expands a query, and moves the focus between filters and on to
// the host's Search button.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/Ostrivo/gui/UBIComponentes.h"
#include "core/Ostrivo/gui/UFBIBaseViewer.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/gui/filters/UBIListaDados.h"
#include "core/Ostrivo/gui/filters/UBIPesquisaSQL.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"

class QLabel;
class QGridLayout;

namespace ostrivo {
class TBIFiltroEditFrame;
class TBIFiltroListaGenerica;
} // namespace ostrivo

namespace ostrivo::gui {

class TBIDateEdit;
class TBIFiltroCellEditor;
class TBIFiltroLookupEditor;

// Start and end date, each 43 % of the panel's width.
class TDateInterval : public componentes::TDateInterval
{
    Q_OBJECT
public:
    explicit TDateInterval(QWidget *owner = nullptr) : componentes::TDateInterval(owner, 43) { }
    TBIDateEdit *FDataInicio() const { return DataInicial(); }
    TBIDateEdit *FDataFinal() const { return DataFinal(); }
    void Clear();
};

// A code box and the lookup list: the code selects the row.
class TLookupSearch : public QWidget
{
    Q_OBJECT
public:
    TLookupSearch(TBIFiltrosParserItem *item, TBIFiltroLookupEditor *lookup, QWidget *parent);
    TBIFiltroLookupEditor *FLookup;
    TBICurrencyEdit *FCodigo;
    TBIFiltrosParserItem *FItem;
    void Clear();
    void Enable(bool on = true);
};

// Code and description of a "Frame" filter: leaving the code shows its row's name.
class TEditFrame : public QWidget
{
    Q_OBJECT
public:
    TEditFrame(TBIFiltrosParserItem *item, const QString &connectionName, int idConexao,
               QWidget *parent);
    QString FConnectionName;
    int FIdConexao;
    QLineEdit *FDescricao;
    TBICurrencyEdit *FCodigo;
    TBIFiltroEditFrame *FLookup; // the item's own filter
    TBIFiltrosParserItem *FItem;
    void Clear();
    void Enable(bool on = true);
    // Looks the code up (restricted by the master value) and shows code and name; a code
    // without a row is cleared.
    void Refresh(const Variant &mestreValue);

private:
    bool m_loaded = false;
};

class TContainerControl : public QObject, public IBIFiltrosContainer
{
    Q_OBJECT
public:
    enum TEditorKind {
        ekBarCode,
        ekDateInterval,
        ekEditFrame,
        ekButton,
        ekMask,
        ekLookupSearch,
        ekLookup,
        ekImageCombo,
        ekCheckBox,
        ekCurrency,
        ekDate
    };
    struct TLayoutItem
    {
        TBIFiltrosParserItem *FItem = nullptr;
        Variant FValue;
        bool FRequired = false;
        QWidget *FComponent = nullptr;
        TEditorKind Kind = ekMask;
        QLabel *Label = nullptr;
        QWidget *Column = nullptr;
        QString Caption() const { return FItem->Caption(); }
    };

    // Loader: how list editors read their rows (by default from the stored lists).
    TContainerControl(IFBIViewer *owner, TBIFiltrosParser *parser, QWidget *leftControl,
                      QWidget *rightControl, const QString &connectionName, int idConexao,
                      TBIListaLoader loader = {});
    ~TContainerControl() override;

    // Places the parser's items as the viewers do: visible ones (all when every one is
    // invisible, or every one for the designer), alternately left and right.
    void PlaceFilters(bool ownerIsDesigner = false);
    void createAndAddComponent(const QString &caption, TBIFiltrosParserItem *item, QWidget *target);
    void adjustLayout();
    void setDefaultValues();
    void execMethodsToOpenChildLists();
    void initParser();
    void clearComponents();
    void sendFocusToFocusedComponent();
    void setValue(const QString &caption, const Variant &value);

    bool isContainerCreated() const { return !m_items.empty(); }
    Variant getValuebyParseItem(const QString &caption);
    TLayoutItem *getItem(const QString &caption, bool next);
    void setEnabled(const QString &caption, bool flag);
    void goToNextFilter(const QString &caption);
    void buildListItems();
    void setItemRequired(TLayoutItem &item);
    void setItemValue(TLayoutItem &item, const Variant &value);
    void clearItemValue(TLayoutItem &item);
    void setDefaultItemValue(TLayoutItem &item);
    void setLastFilter();
    void ShowSearch(TLayoutItem &item);

    // IBIFiltrosContainer
    bool EditoresCriados() const override { return isContainerCreated(); }
    Variant getValuebyParseItem(TBIFiltrosParserItem *item) override;
    void setFocus(const QString &caption) override;
    void SetComboValues(const QString &caption,
                        const std::vector<std::pair<QString, Variant>> &choices) override;

    const QString &Ultimo() const { return FUltimo; }
    const QString &ComponentFocused() const { return FComponentFocused; }
    bool Searched() const { return FSearched; }
    // Every item, left column first (rebuilt by buildListItems).
    const std::vector<TLayoutItem *> &Items() const { return FItems; }
    // The widget that takes the focus for a filter (the code box of compound editors).
    QWidget *FocusWidget(const TLayoutItem &item) const;

    // The search dialog for list filters; answers the chosen key (one value, or the key text of
    // several), or nothing. By default the search dialog over the filter's loaded list.
    std::function<std::optional<Variant>(TBIFiltroListaGenerica &filtro, const QString &caption)>
        OnPesquisa;
    // The multi-select dialog of a "Lista-MultiSel." filter; answers the new selection text.
    std::function<std::optional<QString>(TBIFiltroListaGenerica &filtro, const Variant &old)>
        OnSelecionaMS;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init();
    QWidget *createEditor(TLayoutItem &li);
    void addToLayout(std::unique_ptr<TLayoutItem> li);
    void onExit(TLayoutItem *left, bool toSearch);
    void exitHandling();
    void userChanged(TLayoutItem &li);
    void watch(TLayoutItem &li, QWidget *w);
    TLayoutItem *itemOf(QObject *widget) const;
    TLayoutItem *itemOf(const TBIFiltroListaGenerica *filtro) const;
    bool editorEmpty(const TLayoutItem &li) const;
    std::vector<TLayoutItem *> placedItems() const; // visible (or all) enabled items
    void DoOnItemPropsChangeEx(TBIFiltrosParserItem *item, TPropsChangeExKind kind);
    void DoOnItemPropsFocus(TBIFiltrosParserItem *item);
    void applyMestre(TBIFiltroListaGenerica *detail, const Variant &value);
    Variant mestreValue(const TBIFiltroListaGenerica &filtro);

    IFBIViewer *FOwnerViewer;
    QPointer<QWidget> FParent;
    QString FCaption;
    Variant FValor;
    QString FUltimo;
    bool FSearched = false;
    TBIFiltrosParser *FFiltroParser;
    QString FComponentFocused;
    TBIFiltrosParserItem *FTmpGambi_ParseItem = nullptr;
    QPointer<QWidget> FLeftControl, FRightControl;
    QString FConnectionName;
    int FIdConexao;
    TBIListaLoader m_loader;
    std::vector<std::unique_ptr<TLayoutItem>> m_items; // owned, in the order added
    std::vector<TLayoutItem *> FItems;
    std::vector<TLayoutItem *> m_left, m_right;
    int m_setting = 0; // writing editors from the parser: no user change
    bool m_dying = false;
    int m_exiting = 0; // the host is moving the focus to its Search button
};

} // namespace ostrivo::gui
