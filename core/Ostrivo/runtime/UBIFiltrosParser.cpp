/*
 * Holds the run-time values of a report's filters and turns the filter tags in its SQL into
 * conditions. The constructor wraps each filter in an item whose callbacks lead back to the
 * parser, then builds the script. An edit enters through RepoChange and reaches OnItemValueChange,
 * which resets dependent lists before running the OnChange script. TransformSQL replaces the tags
 * and collects bind variables, so ApplyBindVariables belongs after it, on a query made from its
 * result.
 */
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"

#include "core/Ostrivo/UBIFiltros.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosScript.h"
#include "core/Ostrivo/runtime/UBIFiltrosTags.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "platform/expr/Evaluator.h"
#include "platform/sql/Connection.h"

#include <algorithm>
#include <mutex>

namespace ostrivo {

namespace rtl = platform::rtl;

namespace {

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Compares class information, so a derived class does not match, as it would with dynamic_cast.
template<typename T> bool exactlyOf(const TBIFiltro *f)
{
    return f && &f->classInfo() == &T::StaticClass();
}

// The value kind of a filter's editor: text editors 256, currency 5, date 7.
std::uint16_t tipoDoFiltro(const TBIFiltro *f)
{
    if (dynamic_cast<const TBIFiltroCompNumEdit *>(f))
        return 5;
    if (dynamic_cast<const TBIFiltroCompDate *>(f))
        return 7;
    return 256;
}

// Guards the function below, which is shared by all parsers. TransformFiltro holds the lock while
// calling it, so the function must not call SetListaKeyFieldNames.
std::mutex g_listaMutex;
std::function<QString(const QString &)> &listaKeyFieldNames()
{
    static std::function<QString(const QString &)> fn;
    return fn;
}

const QString CRLF = QStringLiteral("\r\n");

} // namespace

// ---- item ----

TBIFiltrosParserItem::TBIFiltrosParserItem(TBIFiltro *filtro, bool, const QString &connectionName,
                                           int idConexao)
    : m_connectionName(connectionName), m_idConexao(idConexao), m_filtro(filtro)
{
    // Copies, so that a script can change these states for this run without altering the filter
    // definition. The filter must not be null and has to outlive the item, which keeps reading it.
    m_obrigatorio = filtro->Obrigatorio();
    m_visible = filtro->Visible();
    m_focused = filtro->Focused;
    m_value = filtro->BuscaValorPadrao();
    m_newValue = m_value;
    m_tipo = tipoDoFiltro(filtro);
}

const QString &TBIFiltrosParserItem::Caption() const
{
    return m_filtro->Caption();
}

void TBIFiltrosParserItem::propsChanged(TPropsChangeExKind kind)
{
    if (OnPropsChange)
        OnPropsChange(this);
    if (OnPropsChangeEx)
        OnPropsChangeEx(this, kind);
}

void TBIFiltrosParserItem::SetValor(const Variant &value)
{
    // An identical value raises no event, so a script that sets what is already there starts no
    // new round. The type counts too: going from integer 5 to text "5" is a change.
    if (value.varType() == m_newValue.varType() && value.identical(m_newValue))
        return;
    m_newValue = value;
    propsChanged(pceValor);
}

void TBIFiltrosParserItem::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    // Disabling also empties the value, so listeners can get a pceValor notice before the
    // pceEnabled one. Enabling again does not bring the old value back.
    if (!value)
        Clear();
    propsChanged(pceEnabled);
}

void TBIFiltrosParserItem::SetObrigatorio(bool value)
{
    if (value == m_obrigatorio)
        return;
    m_obrigatorio = value;
    propsChanged(pceObrigatorio);
}

void TBIFiltrosParserItem::SetFocus()
{
    if (OnPropsFocus)
        OnPropsFocus(this);
}

void TBIFiltrosParserItem::Clear()
{
    SetValor(m_filtro->GetEmptyValue());
}

bool TBIFiltrosParserItem::IsNull() const
{
    // Empty text counts as no value, but a zero does not. ValidaFiltros therefore tests frame
    // codes for 0 separately.
    return m_newValue.isNull() || rtl::varToStr(m_newValue).isEmpty();
}

int TBIFiltrosParserItem::GetSearchType() const
{
    return int(m_filtro->FiltroSearchType);
}

void TBIFiltrosParserItem::SetDisplayText(QString &value)
{
    m_filtro->SetDisplayText(value, m_newValue);
}

QString TBIFiltrosParserItem::GetDisplayText()
{
    QString text;
    m_filtro->SetDisplayText(text, m_newValue);
    return text;
}

void TBIFiltrosParserItem::SetTextoImpressao(QString &value)
{
    m_filtro->SetTextoImpressao(value, m_newValue);
}

bool TBIFiltrosParserItem::DeveImprimirFiltro()
{
    return m_filtro->DeveImprimirFiltro(m_newValue);
}

void TBIFiltrosParserItem::RepoChange(const Variant &editValue)
{
    // Stored directly and not through SetValor: the value comes from the editor, so no property
    // notice goes back to it. Only OnChange fires, which starts the cascade to dependent filters.
    m_newValue = editValue;
    if (OnChange)
        OnChange(this);
}

void TBIFiltrosParserItem::RepoValidate(Variant &displayValue, QString &errorText, bool &error)
{
    if (OnValidate)
        OnValidate(this, displayValue, errorText, error);
}

// ---- parser ----

void TBIFiltrosParser::SetListaKeyFieldNames(std::function<QString(const QString &)> fn)
{
    std::lock_guard lock(g_listaMutex);
    listaKeyFieldNames() = std::move(fn);
}

TBIFiltrosParser::TBIFiltrosParser(TBIFiltros *filtros, TBICodigo *codigoFiltros,
                                   bool inicializaRepositorios, TBIVariaveisParser *varParser,
                                   const QString &connectionName, int idConexao)
    : m_connectionName(connectionName), m_idConexao(idConexao), m_filtros(filtros),
      m_codigoFiltros(codigoFiltros), m_varParser(varParser)
{
    m_evaluator = std::make_unique<expr::Evaluator>(Settings);
    // While this is set, OnItemValueChange does not clear dependent filters, which protects their
    // default values during loading.
    m_emCriacao = true;
    CarregaFiltros(inicializaRepositorios);
    m_emCriacao = false;
    m_updating = false;
}

TBIFiltrosParser::~TBIFiltrosParser()
{
    // The script was given a reference to this parser and works on its items, so it goes before
    // them.
    m_script.reset();
    while (!m_items.empty())
        m_items.pop_back();
}

void TBIFiltrosParser::CarregaFiltros(bool inicializaRepositorios)
{
    if (m_filtros) {
        for (int i = 0; i < m_filtros->Count(); ++i) {
            TBIFiltro *f = m_filtros->Filtro(i);
            auto item = std::make_unique<TBIFiltrosParserItem>(f, inicializaRepositorios,
                                                               m_connectionName, m_idConexao);
            // These callbacks capture the parser's address, so the parser must stay in place for
            // as long as its items live.
            item->OnChange = [this](TBIFiltrosParserItem *s) {
                OnItemValueChange(s);
            };
            item->OnPropsChange = [this](TBIFiltrosParserItem *s) {
                DoOnItemPropsChange(s);
            };
            item->OnPropsChangeEx = [this](TBIFiltrosParserItem *s, TPropsChangeExKind k) {
                DoOnItemPropsChangeEx(s, k);
            };
            item->OnPropsFocus = [this](TBIFiltrosParserItem *s) {
                DoOnItemPropsFocus(s);
            };
            item->OnValidate = [this](TBIFiltrosParserItem *s, Variant &d, QString &t, bool &e) {
                OnItemValidate(s, d, t, e);
            };
            m_items.push_back(std::move(item));
        }
    }
    // Comes after the loop because the script is built on this parser and its items have to exist
    // by then.
    InicializaEventos();
}

void TBIFiltrosParser::Message(const QString &text, TBIMsgKind kind) const
{
    // A handler set by the host replaces the standard message. Without one, every kind except Erro
    // is shown as a warning.
    if (OnMessage) {
        OnMessage(text, kind);
        return;
    }
    framework::MsgTessamo(text, kind == TBIMsgKind::Erro ? framework::tmErro : framework::tmAviso);
}

void TBIFiltrosParser::LimpaFiltros()
{
    for (auto &item : m_items) {
        // Both values become null, unlike Clear, which sets the filter's own empty value and can
        // notify listeners.
        item->SetValue(Variant::null());
        item->SetNewValue(Variant::null());
    }
}

TBIFiltrosParserItem *TBIFiltrosParser::GetFiltro(const QString &nome) const
{
    // Captions are compared without regard to case, and with duplicates the first in filter order
    // wins.
    for (const auto &item : m_items)
        if (sameText(item->Caption(), nome))
            return item.get();
    return nullptr;
}

TBIFiltrosParserItem *TBIFiltrosParser::GetParseItem(const QString &descricao)
{
    TBIFiltrosParserItem *item = GetFiltro(descricao);
    if (item && exactlyOf<TBIFiltroEditFrame>(item->Filtro()) && !item->NewValue().isNull()) {
        // A frame keeps its code as text in the panel; the SQL wants the integer code.
        bool ok = false;
        const qint64 code = rtl::varToStr(item->NewValue()).trimmed().toLongLong(&ok);
        // This lookup changes the item: the text "0042" is stored back as the integer 42, and text
        // that is not a number as 0.
        item->SetNewValue(Variant::fromInteger(ok ? code : 0));
    }
    return item;
}

TBIFiltrosParserItem *TBIFiltrosParser::GetParseItemByCampoRef(const QString &campo) const
{
    for (const auto &item : m_items) {
        const QString &ref = item->Filtro()->CampoReferencia;
        // Filters without a reference are skipped, so an empty name finds nothing instead of the
        // first of them.
        if (!ref.isEmpty() && sameText(ref, campo))
            return item.get();
    }
    return nullptr;
}

TBIFiltrosParserItem *TBIFiltrosParser::GetMestre(TBIFiltrosParserItem *item) const
{
    const auto *lista
        = item ? dynamic_cast<const TBIFiltroListaGenerica *>(item->Filtro()) : nullptr;
    if (!lista || lista->Mestre().isEmpty())
        return nullptr;
    return GetFiltro(lista->Mestre());
}

void TBIFiltrosParser::CarregaListaTexto(TBIFiltrosParserItem *item)
{
    auto *lista = item ? dynamic_cast<TBIFiltroListaGenerica *>(item->Filtro()) : nullptr;
    // A list that is already loaded is left alone, as is any filter that is not a generic list.
    if (!lista || lista->BILista() || !ListaBackend())
        return;
    try {
        // Lists are stored with the metadata ("BI"); they run on the report's connection.
        lista->CarregaLista(QStringLiteral("BI"), m_idConexao);
        TBIFiltrosParserItem *mestre = GetMestre(item);
        // The master's list is loaded before its value is applied to this one. With no master,
        // null is applied.
        if (mestre)
            CarregaListaTexto(mestre);
        lista->ApplyMestreValue(mestre ? mestre->GetValor() : Variant::null(), m_connectionName);
    } catch (const std::exception &error) {
        // A list that cannot be read is only logged, so the remaining filters stay usable.
        qWarning("The list of filter %s could not be read: %s", qUtf8Printable(item->Caption()),
                 error.what());
    }
}

std::vector<std::pair<QString, TBIFiltrosParserItem *>> TBIFiltrosParser::GetItemsNotNull() const
{
    std::vector<std::pair<QString, TBIFiltrosParserItem *>> out;
    for (const auto &item : m_items)
        if (item->DeveImprimirFiltro())
            out.emplace_back(item->Caption(), item.get());
    return out;
}

// Required filters are left out of the test, so the answer is also true when the only visible ones
// are required, or when there are no filters. TransformFiltro then reads the editors of invisible
// filters as well.
bool TBIFiltrosParser::allInvisible() const
{
    for (const auto &item : m_items)
        if (!item->GetObrigatorio() && item->GetVisible())
            return false;
    return true;
}

Variant TBIFiltrosParser::GetVariavel(const QString &nome) const
{
    return m_varParser ? m_varParser->GetVariable(nome) : Variant::null();
}

void TBIFiltrosParser::SetVariavel(const QString &nome, const Variant &value)
{
    if (m_varParser)
        m_varParser->SetVariableValue(nome, value);
}

void TBIFiltrosParser::ClearAll(TBIFiltrosParserItem *exceto)
{
    // The exception is matched by address; null excludes nothing. Each change goes through the
    // item's own setter, so listeners are told.
    for (auto &item : m_items)
        if (item.get() != exceto)
            item->Clear();
}

void TBIFiltrosParser::EnableAll(bool value, TBIFiltrosParserItem *exceto)
{
    for (auto &item : m_items)
        if (item.get() != exceto)
            item->SetEnabled(value);
}

void TBIFiltrosParser::ObrigatorioAll(bool value, TBIFiltrosParserItem *exceto)
{
    for (auto &item : m_items)
        if (item.get() != exceto)
            item->SetObrigatorio(value);
}

void TBIFiltrosParser::SetValues(TBIFiltrosParserItem *combobox, const std::vector<Variant> &values)
{
    if (!combobox || !exactlyOf<TBiFiltroCompCombo>(combobox->Filtro()))
        return;
    auto *combo = static_cast<TBiFiltroCompCombo *>(combobox->Filtro());
    std::vector<std::pair<QString, Variant>> choices;
    // Values come flat, as text and value in turn: {"Yes", 1, "No", 0} gives two choices. A last
    // text without a value is dropped, and writing k + 1 keeps the test valid for an empty vector.
    for (size_t k = 0; k + 1 < values.size(); k += 2)
        choices.emplace_back(rtl::varToStr(values[k]), values[k + 1]);
    if (FContainer)
        FContainer->SetComboValues(combobox->Caption(), choices);
    // The definition is updated along with the editor, so both offer the same choices.
    combo->Items()->Clear();
    for (const auto &[descricao, valor] : choices)
        combo->Items()->AddPair(descricao, valor);
}

// Stops at the first filter that fails, puts the focus on it and returns false; later filters are
// not looked at.
bool TBIFiltrosParser::ValidaFiltros()
{
    for (auto &item : m_items) {
        bool missing = false;
        if (item->GetObrigatorio()) {
            missing = item->IsNull();
            if (!missing && exactlyOf<TBIFiltroEditFrame>(item->Filtro())) {
                bool ok = false;
                const qint64 code = rtl::varToStr(item->NewValue()).trimmed().toLongLong(&ok);
                // A frame holds its code as text, so "0" or "abc" passes IsNull and still counts
                // as missing here.
                missing = !ok || code == 0;
            }
        }
        if (missing) {
            Message(QStringLiteral("The Filter %1 must be completed!").arg(item->Caption()),
                    TBIMsgKind::AutoSelect);
            DoOnItemPropsFocus(item.get());
            return false;
        }
        // An optional filter left empty is valid and its script is not called.
        if (item->IsNull())
            continue;
        // A copy: on an error OnItemValidate resets this variable, not the item's value.
        Variant display = item->GetValor();
        QString errorText;
        bool error = false;
        OnItemValidate(item.get(), display, errorText, error);
        if (error) {
            DoOnItemPropsFocus(item.get());
            return false;
        }
    }
    return true;
}

void TBIFiltrosParser::OnItemValueChange(TBIFiltrosParserItem *sender)
{
    // Masters that (by mistake) name each other in a ring would cascade forever: an item
    // already cascading further up the chain is not entered again.
    if (std::find(m_cascading.begin(), m_cascading.end(), sender) != m_cascading.end())
        return;
    m_cascading.push_back(sender);
    // Removes the sender on every way out, including an exception from a script. Left in the list,
    // it would be ignored on later changes.
    struct Pop
    {
        std::vector<TBIFiltrosParserItem *> &v;
        ~Pop() { v.pop_back(); }
    } pop {m_cascading};

    // During creation or an update the detail lists still receive the master's value, but their
    // own values are kept and the cascade stops at the first level.
    const bool quiet = m_emCriacao || m_updating;
    for (auto &detail : m_items) {
        if (detail.get() == sender)
            continue;
        auto *lista = dynamic_cast<TBIFiltroListaGenerica *>(detail->Filtro());
        if (!lista || !sameText(lista->Mestre(), sender->Caption()))
            continue;
        // The old choice may not belong to the new master value. With Country, State and City in a
        // chain, changing Country clears State, and the call below for State then clears City.
        if (!quiet)
            detail->SetNewValue(Variant::null());
        if (ApplyMestreValue)
            ApplyMestreValue(lista, sender->GetValor(), m_connectionName);
        if (!quiet)
            OnItemValueChange(detail.get());
    }
    // Runs last, so the sender's script finds the details already cleared, and the scripts of the
    // details have run before it.
    CallEventoOnChange(sender);
}

void TBIFiltrosParser::OnItemValidate(TBIFiltrosParserItem *sender, Variant &displayValue,
                                      QString &errorText, bool &error)
{
    // The incoming text goes to the script through a local copy and the caller's text is left
    // empty, since the message is shown here. Callers learn of a failure from the error flag
    // alone.
    QString text = errorText;
    errorText.clear();
    // An error flagged beforehand skips the script but is still reported below. Empty values are
    // not validated.
    if (!error && !displayValue.isNull() && !rtl::varToStr(displayValue).isEmpty())
        CallEventoOnValidate(sender, text, error);
    if (error) {
        Message(text, TBIMsgKind::Erro);
        // Puts the item's current value back in place of the rejected one.
        displayValue = sender->GetValor();
    }
}

namespace {
// Marks an item while its script runs, so a script that changes its own filter does not start
// itself again. The destructor clears the mark even when the script throws.
struct RunningGuard
{
    TBIFiltrosParserItem *item;
    explicit RunningGuard(TBIFiltrosParserItem *i) : item(i) { item->RunningScript = true; }
    ~RunningGuard() { item->RunningScript = false; }
};
} // namespace

void TBIFiltrosParser::CallEventoOnChange(TBIFiltrosParserItem *item)
{
    if (!m_script || !item || item->RunningScript || !item->Filtro()->Eventos())
        return;
    const QString name = item->Filtro()->Eventos()->OnChange.trimmed();
    if (name.isEmpty())
        return;
    RunningGuard guard(item);
    m_script->CallOnChange(name, item);
}

void TBIFiltrosParser::CallEventoOnValidate(TBIFiltrosParserItem *item, QString &errorText,
                                            bool &error)
{
    // The running mark is shared by both events: while an item's OnChange script runs, its
    // OnValidate script is skipped, leaving error as it was.
    if (!m_script || !item || item->RunningScript || !item->Filtro()->Eventos())
        return;
    const QString name = item->Filtro()->Eventos()->OnValidate.trimmed();
    if (name.isEmpty())
        return;
    RunningGuard guard(item);
    m_script->CallOnValidate(name, item, errorText, error);
}

void TBIFiltrosParser::InicializaEventos()
{
    if (!m_codigoFiltros || m_codigoFiltros->SourceCode()->Text().trimmed().isEmpty())
        return;
    // The previous script is destroyed before the new one is built, so two never exist side by
    // side for this parser.
    m_script.reset();
    m_script = std::make_unique<TBIFiltrosScript>(
        *this, m_codigoFiltros->SourceCode()->Lines().join(CRLF));
}

void TBIFiltrosParser::DoOnItemPropsChange(TBIFiltrosParserItem *sender)
{
    if (OnItemPropsChange)
        OnItemPropsChange(sender);
}

void TBIFiltrosParser::DoOnItemPropsChangeEx(TBIFiltrosParserItem *item, TPropsChangeExKind kind)
{
    if (OnItemPropsChangeEx)
        OnItemPropsChangeEx(item, kind);
}

void TBIFiltrosParser::DoOnItemPropsFocus(TBIFiltrosParserItem *sender)
{
    if (OnItemPropsFocus)
        OnItemPropsFocus(sender);
}

// ---- filter-tag expansion ----

QString TBIFiltrosParser::TransformSQL(const QString &sql)
{
    // Tags are taken once from the original SQL, so tag-like text brought in by a replacement is
    // not expanded in turn.
    const TBIFiltrosTags tags = ExtractTags(sql);
    // Drops the variables of the previous statement; TransformFiltro adds the new ones tag by tag.
    m_bindVariables.Clear();
    QString text = sql;
    for (const auto &tag : tags)
        text = ReplaceAndComplete(text, tag.TagText, TransformFiltro(tag));
    return text;
}

QString TBIFiltrosParser::noValuePiece(const TBIFiltrosTag &tag,
                                       const TBIFiltrosParserItem &item) const
{
    const TBIFiltrosTagOption *isNull = tag.Options.GetOption(QStringLiteral("IsNull"));
    // The line break ends the SQL comment; without it the rest of the statement on that line would
    // be commented out too.
    if (!isNull)
        return QStringLiteral("-- %1 es nulo").arg(tag.Name) + CRLF;
    // Text inside a tag option carries doubled quotes, so "X = ''A''" becomes "X = 'A'". Empty
    // text is not null here and takes the branch below.
    if (item.NewValue().isNull() || item.NewValue().isUnassigned())
        return QString(isNull->Value).replace(QLatin1String("''"), QLatin1String("'"));
    return QStringLiteral("-- %1 no es nulo - IsNull Ignorado").arg(tag.Name) + CRLF;
}

QString TBIFiltrosParser::ifExprPiece(const TBIFiltrosTag &tag, const TBIFiltrosParserItem &item)
{
    const TBIFiltrosTagOption *exprOpt = tag.Options.GetOption(QStringLiteral("expr"));
    const TBIFiltrosTagOption *sqlOpt = tag.Options.GetOption(QStringLiteral("sql"));
    if (!exprOpt || !sqlOpt)
        return QStringLiteral(" ERROR!!! %1 ignorado - tag invalida ").arg(tag.Name);

    // Values reach the evaluator as slots, never as text, so no value can change the test.
    QString missingInner;
    expr::Context context;
    context.names = QStringList {QStringLiteral("VALOR")};
    // Remembers the first unknown filter name during compilation, so the failure can be reported
    // by name and not as a plain expression error.
    context.innerExists = [&](const QString &name) {
        if (GetFiltro(name))
            return true;
        if (missingInner.isEmpty())
            missingInner = name;
        return false;
    };
    const QString &text = exprOpt->Value;
    auto fail = [&](const QString &message) {
        return std::runtime_error(
            QStringLiteral("IFEXPR tag %1: expression %2 is not a truth value: %3")
                .arg(tag.Name, text, message)
                .toStdString());
    };
    expr::Error error;
    const auto compiled = m_evaluator->compile(text, context, &error);
    if (!compiled) {
        if (!missingInner.isEmpty()) {
            Message(QStringLiteral("The Filter [%1] was not found!").arg(missingInner),
                    TBIMsgKind::Erro);
            // The user has already seen the message, so the expansion is abandoned with EAbort.
            // Other compile errors carry their text in the exception.
            throw EAbort();
        }
        throw fail(error.message);
    }
    std::vector<Variant> slotValues;
    // The values must follow the order of the slot list. An inner filter contributes its Value and
    // VALOR the NewValue of the tag's own item. The lookup cannot give null, because compilation
    // succeeded only if innerExists found each such name.
    for (const auto &slot : compiled->slotList()) {
        if (slot.kind == expr::SlotKind::Inner)
            slotValues.push_back(GetFiltro(slot.name)->Value());
        else
            slotValues.push_back(expr::hostValue(item.NewValue(), Settings));
    }
    const Variant result = m_evaluator->evaluate(*compiled, slotValues, &error);
    if (!error.message.isEmpty())
        throw fail(error.message);
    bool truth = false;
    // A number is true unless it is 0, so 2 counts as true. Text or null is refused with an error
    // instead of being read as false.
    if (result.isBoolean())
        truth = result.boolValue();
    else if (result.isNumeric())
        truth = result.toDouble() != 0;
    else
        throw fail(QStringLiteral("the result is %1").arg(result.kindName()));
    if (truth)
        return QString(sqlOpt->Value).replace(QLatin1String("''"), QLatin1String("'"));
    return QStringLiteral("-- %1 Expr %2 = false")
               .arg(tag.Name, m_evaluator->displayText(*compiled, slotValues))
        + CRLF;
}

QString TBIFiltrosParser::TransformFiltro(const TBIFiltrosTag &tag)
{
    TBIFiltrosParserItem *item = GetParseItem(tag.Name);
    if (!item)
        return QStringLiteral(" ERROR!!! no existe filtro equivalente a esta tag [%1] ")
            .arg(tag.Name);

    if (FContainer && FContainer->EditoresCriados()) {
        // While editors exist they are the source of the values. An invisible filter is cleared so
        // that a value the user cannot see does not restrict the report, unless allInvisible
        // holds.
        if (item->GetVisible() || allInvisible()) {
            const Variant v = FContainer->getValuebyParseItem(item);
            item->SetValue(v);
            item->SetNewValue(v);
        } else {
            item->Clear();
        }
        if (item->GetObrigatorio() && item->NewValue().isNull()) {
            Message(QStringLiteral("The filter ") + item->Caption()
                        + QStringLiteral(" must be filled!"),
                    TBIMsgKind::AutoSelect);
            FContainer->setFocus(item->Caption());
            throw EAbort();
        }
    }

    const TBIFiltrosTagOption *resultOpt = tag.Options.GetOption(QStringLiteral("result"));
    const QString kind = resultOpt ? resultOpt->Value : QStringLiteral("filtro");
    TBIFiltro *filtro = item->Filtro();

    if (sameText(kind, QLatin1String("filtro")) || sameText(kind, QLatin1String("condicional"))) {
        // An empty operator means the value gives no condition, so the tag turns into its IsNull
        // text or an SQL comment. Otherwise the filter can add its bind variables to the list
        // passed in.
        const QString op = filtro->GetOperadorSQL(item->NewValue(), &m_bindVariables);
        if (op.isEmpty())
            return noValuePiece(tag, *item);
        QString column;
        // A column named in the tag takes precedence over the key field looked up for a list
        // filter.
        if (const auto *col = tag.Options.GetOption(QStringLiteral("filtro"))) {
            column = col->Value;
        } else if (auto *lista = dynamic_cast<TBIFiltroCompLista *>(filtro)) {
            std::lock_guard lock(g_listaMutex);
            if (listaKeyFieldNames())
                column = listaKeyFieldNames()(lista->Lista);
        }
        // Makes the left side a pair to fit a filter whose value is written as tuples: "C.ID"
        // becomes "(C.ID, 0)".
        if (filtro->IsValorSQLTuplas && !column.isEmpty())
            column = u'(' + column + QStringLiteral(", 0)");
        const QString piece = column + u' ' + op;
        // With column "C.ID" and operator "= :P", "filtro" gives "AND C.ID = :P" and "condicional"
        // gives "C.ID = :P", for places where the SQL supplies its own connective.
        return sameText(kind, QLatin1String("filtro")) ? QStringLiteral("AND ") + piece : piece;
    }
    if (sameText(kind, QLatin1String("NULL")))
        return noValuePiece(tag, *item);
    if (sameText(kind, QLatin1String("IFEXPR")))
        return ifExprPiece(tag, *item);
    if (sameText(kind, QLatin1String("valor")))
        return filtro->GetValorSQL(item->NewValue(), &m_bindVariables);
    // An unknown result kind yields empty text, so the tag vanishes from the statement without a
    // message.
    return {};
}

void TBIFiltrosParser::ApplyBindVariables(platform::sql::Query &query) const
{
    // Only parameters the statement really has: a placeholder left inside a comment piece is
    // not one.
    const QStringList names = query.paramNames();
    for (const auto &bind : m_bindVariables.Items()) {
        if (!names.contains(bind.Name, Qt::CaseInsensitive))
            continue;
        // A variable that was not given a value is sent as an SQL null.
        query.setParam(bind.Name, bind.Value.isUnassigned() ? Variant::null() : bind.Value);
    }
}

} // namespace ostrivo
