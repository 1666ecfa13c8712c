#pragma once

// Run-time state of the filters of one opened report: values, flags the filter script may
// change, validation, the master -> detail cascade, the filter-script events and the expansion
// of filter tags in a query's SQL into SQL with bound placeholders.

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>

#include "core/Ostrivo/UBIBindVariables.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace platform::sql {
class Query;
}
namespace expr {
class Evaluator;
}

namespace ostrivo {

using platform::rtl::Variant;

class TBICodigo;
class TBIFiltro;
class TBIFiltroListaGenerica;
class TBIFiltros;
class TBIVariaveisParser;
class TBIFiltrosParser;
class TBIFiltrosParserItem;
class TBIFiltrosScript;
struct TBIFiltrosTag;

enum TPropsChangeExKind { pceValor, pceObrigatorio, pceEnabled };

// The kinds of the host message routine the parser uses.
enum class TBIMsgKind { AutoSelect, Erro };

// A silent abort: the caller's action stops and no further message is shown.
class EAbort : public std::runtime_error
{
public:
    EAbort() : std::runtime_error("Operation aborted") { }
};

// What the parser needs from an inline filter panel bound to it (FContainer).
class IBIFiltrosContainer
{
public:
    virtual ~IBIFiltrosContainer() = default;
    virtual bool EditoresCriados() const = 0; // the panel's editors exist
    virtual Variant getValuebyParseItem(TBIFiltrosParserItem *item) = 0;
    virtual void setFocus(const QString &caption) = 0;
    // Replaces the choices of the panel's combo editor of that filter.
    virtual void SetComboValues(const QString &caption,
                                const std::vector<std::pair<QString, Variant>> &choices)
        = 0;
};

using TNotifyItemEvent = std::function<void(TBIFiltrosParserItem *)>;
using TNotifyPropsChangeEx = std::function<void(TBIFiltrosParserItem *, TPropsChangeExKind)>;
using TValidateEvent = std::function<void(TBIFiltrosParserItem *, Variant &displayValue,
                                          QString &errorText, bool &error)>;

class TBIFiltrosParserItem
{
public:
    TBIFiltrosParserItem(TBIFiltro *filtro, bool inicializaRepositorios,
                         const QString &connectionName, int idConexao);
    virtual ~TBIFiltrosParserItem() = default;

    TBIFiltro *Filtro() const { return m_filtro; }
    const QString &Caption() const;

    // Valor: a write stores only a different value, raises the property events and runs no
    // script event.
    Variant GetValor() const { return m_newValue; }
    void SetValor(const Variant &value);
    bool GetEnabled() const { return m_enabled; }
    void SetEnabled(bool value); // disabling clears the value
    bool GetObrigatorio() const { return m_obrigatorio; }
    void SetObrigatorio(bool value);
    bool GetVisible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    bool GetFocused() const { return m_focused; }
    void SetFocused(bool value) { m_focused = value; }
    const QString &GetMascara() const { return m_mascara; }
    void SetMascara(const QString &value) { m_mascara = value; }

    void SetFocus();
    void Clear();
    bool IsNull() const;
    int GetSearchType() const;
    virtual void SetDisplayText(QString &value);
    QString GetDisplayText();
    virtual void SetTextoImpressao(QString &value);
    virtual bool DeveImprimirFiltro();

    // The value an editor reports the user typed: becomes NewValue and runs OnChange.
    void RepoChange(const Variant &editValue);
    void RepoValidate(Variant &displayValue, QString &errorText, bool &error);

    const Variant &NewValue() const { return m_newValue; }
    void SetNewValue(const Variant &v) { m_newValue = v; } // raw: no event
    const Variant &Value() const { return m_value; }
    void SetValue(const Variant &v) { m_value = v; } // raw: no event
    std::uint16_t Tipo() const { return m_tipo; }
    bool RunningScript = false;
    void *RepoEditor = nullptr; // the panel's editor; not used by the parser

    TNotifyItemEvent OnChange;
    TNotifyItemEvent OnPropsChange;
    TNotifyPropsChangeEx OnPropsChangeEx;
    TNotifyItemEvent OnPropsFocus;
    TValidateEvent OnValidate;

private:
    void propsChanged(TPropsChangeExKind kind);

    QString m_connectionName;
    int m_idConexao = 0;
    bool m_enabled = true;
    bool m_obrigatorio = false;
    bool m_visible = true;
    bool m_focused = false;
    TBIFiltro *m_filtro;
    Variant m_newValue;
    Variant m_value;
    QString m_mascara;
    std::uint16_t m_tipo = 0;
};

class TBIFiltrosParser
{
public:
    // Throws EAssertionFailed with the compiler's messages when the filter script does not
    // compile.
    TBIFiltrosParser(TBIFiltros *filtros, TBICodigo *codigoFiltros, bool inicializaRepositorios,
                     TBIVariaveisParser *varParser, const QString &connectionName, int idConexao);
    virtual ~TBIFiltrosParser();
    TBIFiltrosParser(const TBIFiltrosParser &) = delete;
    TBIFiltrosParser &operator=(const TBIFiltrosParser &) = delete;

    void BeginUpdate() { m_updating = true; }
    void EndUpdate() { m_updating = false; }
    bool Updating() const { return m_updating; }
    virtual void LimpaFiltros();

    TBIFiltrosParserItem *GetParseItem(const QString &descricao);
    virtual TBIFiltrosParserItem *GetFiltro(const QString &nome) const;
    TBIFiltrosParserItem *GetParseItemByCampoRef(const QString &campo) const;
    virtual TBIFiltrosParserItem *GetMestre(TBIFiltrosParserItem *item) const;
    // The items that belong on a printed filter list, as (caption, item).
    std::vector<std::pair<QString, TBIFiltrosParserItem *>> GetItemsNotNull() const;
    bool allInvisible() const;

    virtual Variant GetVariavel(const QString &nome) const;
    virtual void SetVariavel(const QString &nome, const Variant &value);
    virtual void ClearAll(TBIFiltrosParserItem *exceto);
    virtual void EnableAll(bool value, TBIFiltrosParserItem *exceto);
    virtual void ObrigatorioAll(bool value, TBIFiltrosParserItem *exceto);
    // (description, value) pairs for a combo-box filter; a trailing odd element is ignored.
    virtual void SetValues(TBIFiltrosParserItem *combobox, const std::vector<Variant> &values);

    virtual bool ValidaFiltros();
    virtual void OnItemValueChange(TBIFiltrosParserItem *sender);
    virtual void OnItemValidate(TBIFiltrosParserItem *sender, Variant &displayValue,
                                QString &errorText, bool &error);
    virtual void CallEventoOnChange(TBIFiltrosParserItem *item);
    virtual void CallEventoOnValidate(TBIFiltrosParserItem *item, QString &errorText, bool &error);
    virtual void InicializaEventos();

    virtual void DoOnItemPropsChange(TBIFiltrosParserItem *sender);
    virtual void DoOnItemPropsChangeEx(TBIFiltrosParserItem *item, TPropsChangeExKind kind);
    virtual void DoOnItemPropsFocus(TBIFiltrosParserItem *sender);

    // Filter tags to SQL with ":BIF<n>" placeholders; fills BindVariables anew. Throws EAbort
    // when a mandatory panel filter is empty or an inner reference names no filter, and an
    // error when an IFEXPR test is not a truth value.
    virtual QString TransformSQL(const QString &sql);
    virtual QString TransformFiltro(const TBIFiltrosTag &tag);
    // Sets every entry of BindVariables on the query's parameter of the same name.
    void ApplyBindVariables(platform::sql::Query &query) const;

    int Count() const { return int(m_items.size()); }
    TBIFiltrosParserItem *Item(int i) const { return m_items.at(size_t(i)).get(); }
    const TBIBindVariables &BindVariables() const { return m_bindVariables; }
    TBIBindVariables &BindVariables() { return m_bindVariables; }
    TBIVariaveisParser *VarParser() const { return m_varParser; }
    const QString &ConnectionName() const { return m_connectionName; }
    TBIFiltrosScript *Script() const { return m_script.get(); }

    TNotifyItemEvent OnItemPropsChange;
    TNotifyPropsChangeEx OnItemPropsChangeEx;
    TNotifyItemEvent OnItemPropsFocus;

    IBIFiltrosContainer *FContainer = nullptr; // the bound filter panel; set by the panel

    // Reloads a detail lookup list for its master's new value; installed by whoever owns the
    // lists (the filter panel). Without it nothing is reloaded.
    std::function<void(TBIFiltroListaGenerica *detail, const Variant &masterValue,
                       const QString &connectionName)>
        ApplyMestreValue;
    // Loads a lookup item's list, restricted by its master's value, the first time its text is
    // asked without a panel, so the text shows the list fields and not the bare key. Does
    // nothing when no list backend is installed or the list is loaded; a list that cannot be
    // read leaves the bare key (the text is informative, the run goes on).
    void CarregaListaTexto(TBIFiltrosParserItem *item);
    // The key field names of a lookup list by name (the column of a lookup filter tag).
    static void SetListaKeyFieldNames(std::function<QString(const QString &lista)> fn);

    // The host message routine; by default the framework's message boxes.
    std::function<void(const QString &text, TBIMsgKind kind)> OnMessage;
    void Message(const QString &text, TBIMsgKind kind) const;

    platform::rtl::FormatSettings Settings = platform::rtl::FormatSettings::defaults();

protected:
    virtual void CarregaFiltros(bool inicializaRepositorios);

private:
    QString noValuePiece(const TBIFiltrosTag &tag, const TBIFiltrosParserItem &item) const;
    QString ifExprPiece(const TBIFiltrosTag &tag, const TBIFiltrosParserItem &item);

    QString m_connectionName;
    int m_idConexao = 0;
    TBIFiltros *m_filtros;
    std::vector<std::unique_ptr<TBIFiltrosParserItem>> m_items;
    TBIBindVariables m_bindVariables;
    bool m_emCriacao = false;
    bool m_updating = false;
    std::vector<TBIFiltrosParserItem *> m_cascading;
    std::unique_ptr<expr::Evaluator> m_evaluator;
    std::unique_ptr<TBIFiltrosScript> m_script;
    TBICodigo *m_codigoFiltros;
    TBIVariaveisParser *m_varParser;
};

// The names under which the filter script sees items and the parser.
using TFiltro = TBIFiltrosParserItem;
using TFiltros = TBIFiltrosParser;

} // namespace ostrivo
