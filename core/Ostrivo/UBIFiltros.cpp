/*
 * Implements the report filters: their published properties, the SQL text made from their values,
 * and the registry of filter kinds. A value first passes through ConvertValue, which replaces null
 * by NullValue, and then becomes either a literal or an entry in the bind variables. Filters in
 * one TBIFiltroCollection share the index m_refs, which leads from a caption to the filters that
 * refer to it. ReferenceChanged maintains that index and SetCaption reads it to pass on a rename.
 * The registry is a single object whose entries are guarded by a lock in this file.
 */
#include "core/Ostrivo/UBIFiltros.h"

#include <mutex>
#include <shared_mutex>

#include "core/Ostrivo/UBIBindVariables.h"
#include "core/Ostrivo/UBIDefaultValue.h"
#include "core/Ostrivo/UBIEnums.h"
#include "core/Ostrivo/UBILimites.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;
namespace rtl = platform::rtl;

QString OperadorSQLText(TBIFiltroOperador op)
{
    switch (op) {
    case foIgual:
        return QStringLiteral("=");
    case foMaior:
        return QStringLiteral(">");
    case foMaiorIgual:
        return QStringLiteral(">=");
    case foMenor:
        return QStringLiteral("<");
    case foMenorIgual:
        return QStringLiteral("<=");
    case foDiferente:
        return QStringLiteral("<>");
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn when a
    // new operator has no case.
    return {};
}

// ---- TBIFiltroEventos ----

const ClassInfo &TBIFiltroEventos::StaticClass()
{
    using T = TBIFiltroEventos;
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBIFiltroEventos"), TPersistent::StaticClass())
                        .string(
                            "OnChange", [](const T &o) { return o.OnChange; },
                            [](T &o, const QString &v) { o.OnChange = v; })
                        .typeName("TBIFiltroEventosNotify")
                        .string(
                            "OnValidate", [](const T &o) { return o.OnValidate; },
                            [](T &o, const QString &v) { o.OnValidate = v; })
                        .typeName("TBIFiltroEventosNotifyValidate"));
    return *info;
}

void TBIFiltroEventos::AssignTo(TPersistent &dest) const
{
    // The cast below is valid only for this class or a descendant, so any other destination is
    // left to the base class.
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIFiltroEventos &>(dest);
    d.OnChange = OnChange;
    d.OnValidate = OnValidate;
}

// ---- bases ----

const ClassInfo &TBIFiltroCollectionItem::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TBIFiltroCollectionItem>(
        QStringLiteral("TBIFiltroCollectionItem"), TCollectionItem::StaticClass()));
    return *info;
}

const ClassInfo &TBIFiltroCollection::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TBIFiltroCollection>(QStringLiteral("TBIFiltroCollection"),
                                                      TCollection::StaticClass())
                        .itemClass(TBIFiltroCollectionItem::StaticClass())
                        .abstract());
    return *info;
}

TBIFiltroCollection::~TBIFiltroCollection()
{
    // The items go while the index still exists, without keeping it up to date.
    m_closing = true;
    m_refs.clear();
    // A ReferenceChanged call made while the items go returns at once on m_closing, so the emptied
    // index is not filled again.
    Clear();
}

// ---- TBIFiltro ----

const ClassInfo &TBIFiltro::StaticClass()
{
    using T = TBIFiltro;
    // Properties bound to a setter run its checks and notify OnChange when written through here.
    // Those with a lambda, such as NullValue and EmptyText, store the value without a notice.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltro"), TBIFiltroCollectionItem::StaticClass())
            .string("Caption", &T::Caption, &T::SetCaption)
            .string("Descricao", &T::Descricao, &T::SetDescricao)
            .variant("ValorPadrao", &T::ValorPadrao, &T::SetValorPadrao)
            .boolean("Obrigatorio", &T::Obrigatorio, &T::SetObrigatorio)
            .enumeration("SQLOperador", enums::TBIFiltroOperador(), &T::SQLOperador,
                         &T::SetSQLOperador)
            .variant(
                "NullValue", [](const T &o) { return o.NullValue; },
                [](T &o, const Variant &v) { o.NullValue = v; })
            .string(
                "EmptyText", [](const T &o) { return o.EmptyText; },
                [](T &o, const QString &v) { o.EmptyText = v; })
            .boolean(
                "ImprimirFiltro", [](const T &o) { return o.ImprimirFiltro; },
                [](T &o, std::int64_t v) { o.ImprimirFiltro = v != 0; })
            .string(
                "CampoReferencia", [](const T &o) { return o.CampoReferencia; },
                [](T &o, const QString &v) { o.CampoReferencia = v; })
            .object("Eventos", TBIFiltroEventos::StaticClass(),
                    [](const T &o) { return o.Eventos(); })
            .boolean("Visible", &T::Visible, &T::SetVisible)
            .boolean(
                "IsValorSQLTuplas", [](const T &o) { return o.IsValorSQLTuplas; },
                [](T &o, std::int64_t v) { o.IsValorSQLTuplas = v != 0; }));
    return *info;
}

TBIFiltro::TBIFiltro(TCollection *owner)
    : TBIFiltroCollectionItem(owner), m_eventos(std::make_unique<TBIFiltroEventos>(this))
{
    // ID 0 gives "filtro001" and ID 41 "filtro042"; from 1000 on the number just grows longer. The
    // field is set directly, so no rename or change notice goes out during construction.
    m_caption = QStringLiteral("filtro%1").arg(ID() + 1, 3, 10, QLatin1Char('0'));
}

TBIFiltro::~TBIFiltro() = default;

void TBIFiltro::changed()
{
    if (OnChange)
        OnChange(this);
}

// Null for a filter without an owner or in another kind of collection; such a filter has no index,
// and SetCaption then falls back to a scan.
TBIFiltroCollection *TBIFiltro::filtroCollection() const
{
    TCollection *coll = Collection();
    return coll && coll->InheritsFrom(TBIFiltroCollection::StaticClass())
        ? static_cast<TBIFiltroCollection *>(coll)
        : nullptr;
}

// An empty text stands for no reference: ("", "A") adds an entry, ("A", "") removes one, and ("A",
// "B") moves it. A filter that refers twice to the same caption has two entries, and each call
// removes just one of them.
void TBIFiltro::ReferenceChanged(const QString &oldRef, const QString &newRef)
{
    TBIFiltroCollection *coll = filtroCollection();
    if (!coll || coll->m_closing || oldRef == newRef)
        return;
    if (!oldRef.isEmpty()) {
        auto it = coll->m_refs.find(oldRef);
        if (it != coll->m_refs.end()) {
            auto &list = it.value();
            // From the back: a collection is cleared last item first.
            for (auto f = list.rbegin(); f != list.rend(); ++f)
                if (*f == this) {
                    // The base of a reverse iterator lies one past its element, so the next one's
                    // base is the element itself: for the last of three, index 2. Erasing
                    // invalidates the iterators, hence the break.
                    list.erase(std::next(f).base());
                    break;
                }
            // Captions that nobody refers to any more leave the index, so it does not grow with
            // every rename.
            if (list.empty())
                coll->m_refs.erase(it);
        }
    }
    if (!newRef.isEmpty())
        coll->m_refs[newRef].push_back(this);
}

void TBIFiltro::SetCaption(const QString &caption)
{
    // Checked before anything changes, so a caption that is too long leaves the filter as it was.
    // The message quotes only the first 40 characters.
    if (caption.size() > kBIMaxNome)
        throw EBILimiteExcedido(
            QStringLiteral("The filter caption \"%1...\" is longer than %2 characters")
                .arg(caption.left(40))
                .arg(kBIMaxNome));
    if (caption == m_caption)
        return;
    const QString old = m_caption;
    m_oldCaption = old;
    // Stored before the other filters are told, so that they already see the new caption if they
    // look this filter up.
    m_caption = caption;
    // An empty caption is never entered in the index, so there is nothing to pass on.
    if (!old.isEmpty()) {
        if (TBIFiltroCollection *coll = filtroCollection()) {
            const auto it = coll->m_refs.constFind(old);
            if (it != coll->m_refs.cend()) {
                const std::vector<TBIFiltro *> referring = it.value(); // renames change the index
                // A filter entered twice under the old caption is called twice, so CaptionRenamed
                // must tolerate a repeat.
                for (TBIFiltro *other : referring)
                    if (other != this)
                        other->CaptionRenamed(old, caption);
            }
        } else if (Collection()) {
            // Without an index every other item is asked; the cast requires that the collection
            // holds only TBIFiltro objects.
            for (int i = 0; i < Collection()->Count(); ++i) {
                auto *other = static_cast<TBIFiltro *>(Collection()->Items(i));
                if (other != this)
                    other->CaptionRenamed(old, caption);
            }
        }
    }
    changed();
}

void TBIFiltro::SetDescricao(const QString &v)
{
    m_descricao = v;
    changed();
}

void TBIFiltro::SetValorPadrao(const Variant &v)
{
    m_valorPadrao = v;
    m_cachedDefault = Variant::unassigned(); // evaluated again on the next use
    changed();
}

void TBIFiltro::SetObrigatorio(bool v)
{
    m_obrigatorio = v;
    changed();
}

void TBIFiltro::SetSQLOperador(TBIFiltroOperador v)
{
    m_operador = v;
    changed();
}

void TBIFiltro::SetVisible(bool v)
{
    m_visible = v;
    changed();
}

void TBIFiltro::SetDisplayText(QString &displayText, const Variant &value)
{
    // For a value that is not null the caller's text stays untouched.
    if (value.isNull())
        displayText = EmptyText;
}

void TBIFiltro::SetTextoImpressao(QString &printText, const Variant &value)
{
    if (value.isNull()) {
        printText.clear();
        return;
    }
    // The text passed in counts here: if it is empty, the value 5 prints as "5", but a text
    // already present is kept.
    SetDisplayText(printText, value);
    if (printText.isEmpty())
        printText = rtl::varToStr(value);
}

bool TBIFiltro::DeveImprimirFiltro(const Variant &value)
{
    // Tests the value as given, before ConvertValue, so a null is not printed even if NullValue
    // would replace it in the SQL.
    return !value.isNull() && ImprimirFiltro;
}

// Returns an empty text when the value is null and NullValue is too, so the caller must be ready
// to leave the condition out. With foMaiorIgual, the value 10 and no binds the result is ">= 10".
QString TBIFiltro::GetOperadorSQL(const Variant &value, TBIBindVariables *binds)
{
    const Variant w = ConvertValue(value);
    if (w.isNull())
        return {};
    // Both places are filled in one pass, so a "%1" inside the value is not taken for a
    // placeholder.
    return QStringLiteral("%1 %2").arg(OperadorSQLText(m_operador), GetValorSQL(w, binds));
}

QString TBIFiltro::LiteralSQL(const Variant &w)
{
    if (w.isNull())
        return QStringLiteral("NULL");
    // Numbers go unquoted with a decimal point whatever separator the text form uses, as "1,5"
    // becomes 1.5. Everything else is quoted with inner quotes doubled, so d'agua becomes
    // 'd''agua'.
    if (w.isNumeric())
        return w.toString().replace(u',', u'.');
    QString text = rtl::varToStr(w);
    text.replace(QLatin1String("'"), QLatin1String("''"));
    return u'\'' + text + u'\'';
}

QString TBIFiltro::GetValorSQL(const Variant &value, TBIBindVariables *binds)
{
    const Variant w = ConvertValue(value);
    if (!binds)
        return LiteralSQL(w);
    // Null is written as a keyword and takes no bind variable; other values are handed to binds,
    // and the text it returns stands in the SQL.
    if (w.isNull())
        return QStringLiteral("NULL");
    return binds->Add(w);
}

Variant TBIFiltro::ConvertValue(const Variant &value)
{
    return value.isNull() ? NullValue : value;
}

bool TBIFiltro::Valida(QString &erro, const QString &, int)
{
    // Cleared so that a message from an earlier check does not survive; this class accepts every
    // value.
    erro.clear();
    return true;
}

Variant TBIFiltro::GetEmptyValue()
{
    // Only a required filter falls back to its default when left empty.
    return m_obrigatorio ? BuscaValorPadrao() : Variant::null();
}

Variant TBIFiltro::BuscaValorPadrao()
{
    // Unassigned means not evaluated yet, while null is a valid stored result. The first result is
    // kept until SetValorPadrao resets it, so the evaluator has to be installed before the first
    // call, or the plain default is what gets stored.
    if (m_cachedDefault.isUnassigned()) {
        if (!m_valorPadrao.isNull())
            m_cachedDefault = EvaluateSimpleFunction(rtl::varToStr(m_valorPadrao), m_valorPadrao);
        else
            m_cachedDefault = Variant::null();
    }
    return m_cachedDefault;
}

QString TBIFiltro::ToString() const
{
    // The brackets stay empty when the filter's exact class is not in the registry.
    return QStringLiteral("%1 [%2]").arg(m_caption, TBIRegFiltros::Reg().Pesquisa(classInfo()));
}

QStringList TBIFiltro::GetFiltros() const
{
    QStringList out;
    if (!Collection())
        return out;
    for (int i = 0; i < Collection()->Count(); ++i)
        if (Collection()->Items(i) != this)
            out.append(static_cast<TBIFiltro *>(Collection()->Items(i))->Caption());
    return out;
}

// ---- TBIFiltros ----

const ClassInfo &TBIFiltros::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBIFiltros>(QStringLiteral("TBIFiltros"), TBIFiltroCollection::StaticClass())
            .itemClass(TBIFiltro::StaticClass()));
    return *info;
}

TBIFiltro *TBIFiltros::FindByCaption(const QString &caption) const
{
    // Case is ignored, and the first match in collection order wins when captions differ only in
    // case.
    for (int i = 0; i < Count(); ++i)
        if (Filtro(i)->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return Filtro(i);
    return nullptr;
}

// Goes on after a failure so that one run gathers the messages of all filters. With a null erros
// only the result tells of a failure.
bool TBIFiltros::Valida(TBIErros *erros, const QString &connectionName, int idConexao) const
{
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        QString erro;
        if (!Filtro(i)->Valida(erro, connectionName, idConexao)) {
            ok = false;
            if (erros)
                erros->Add(QStringLiteral(" Filtro [%1]: %2").arg(Filtro(i)->Caption(), erro),
                           Filtro(i));
        }
    }
    // One empty entry, tied to no filter, closes the messages, and only if there was a failure.
    if (!ok && erros)
        erros->Add(QString());
    return ok;
}

// ---- TBIRegFiltros ----

namespace {
std::shared_mutex g_regLock;
}

TBIRegFiltros &TBIRegFiltros::Reg()
{
    // Created on the first call, and only once even if several threads arrive together.
    static TBIRegFiltros reg;
    return reg;
}

void TBIRegFiltros::Register(const ClassInfo &kind, const QString &caption)
{
    // Done before the entry appears, so whoever finds the entry finds the class registered too;
    // Unregister works in the opposite order.
    RegisterClass(kind);
    std::unique_lock guard(g_regLock);
    m_entries.push_back({caption, &kind});
}

void TBIRegFiltros::Unregister(const ClassInfo &kind, const QString &caption)
{
    {
        std::unique_lock guard(g_regLock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->caption == caption) {
                m_entries.erase(it);
                // The erase invalidates the iterator, so the loop must stop; a second entry with
                // the same caption would remain.
                break;
            }
    }
    UnRegisterClass(kind);
}

std::vector<TBIRegFiltros::Entry> TBIRegFiltros::entriesCopy() const
{
    // The searches walk this copy without the lock, so a registration in another thread cannot
    // disturb their loops.
    std::shared_lock guard(g_regLock);
    return m_entries;
}

int TBIRegFiltros::Count() const
{
    std::shared_lock guard(g_regLock);
    return static_cast<int>(m_entries.size());
}

const ClassInfo *TBIRegFiltros::GetItem(int index) const
{
    std::shared_lock guard(g_regLock);
    // An index out of range throws std::out_of_range, and so does a negative one, which turns into
    // a huge unsigned number. A count read earlier may be stale if another thread unregisters a
    // kind.
    return m_entries.at(static_cast<size_t>(index)).kind;
}

QString TBIRegFiltros::Caption(int index) const
{
    std::shared_lock guard(g_regLock);
    return m_entries.at(static_cast<size_t>(index)).caption;
}

const ClassInfo *TBIRegFiltros::Pesquisa(const QString &className) const
{
    for (const Entry &e : entriesCopy())
        if (e.kind->name().compare(className, Qt::CaseInsensitive) == 0)
            return e.kind;
    return nullptr;
}

QString TBIRegFiltros::Pesquisa(const ClassInfo &kind) const
{
    for (const Entry &e : entriesCopy())
        if (e.kind == &kind)
            return e.caption;
    return {};
}

// Other filter kinds do not belong here: TBIRegFiltros::Register also registers their class.
void RegisterFiltrosClasses()
{
    RegisterClass(TBIFiltros::StaticClass());
    RegisterClass(TBIFiltro::StaticClass());
    RegisterClass(TBIFiltroEventos::StaticClass());
}

} // namespace ostrivo
