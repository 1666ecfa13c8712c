/*
 * Implements a report's queries and fields: their property tables, change notification, copying,
 * lookup, ordering and validation. Each StaticClass builds its table once and ties it to the
 * parent's, and the property setters mostly go through the same methods that ordinary callers use.
 * Edits to a field's caption, flags or type reach that field's OnChange, while a query reports
 * only its own renaming. Validation runs downwards from the set of queries to each query, its
 * fields and their types, and the messages are gathered on the way back. One query is marked as
 * main by a flag, which is set by position when an item is created and rewritten when the main
 * query is replaced.
 */
#include "core/Ostrivo/UBIQueries.h"

#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;

// Letters may be any Unicode letter, but digits only 0 to 9 and not in first place. So "_1" and
// "Año" pass, while "", "1a" and "a b" fail.
bool IsValidIdent(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name[0];
    if (!(first.isLetter() || first == u'_'))
        return false;
    for (QChar c : name)
        if (!(c.isLetter() || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

// ---- bases ----

const ClassInfo &TBICampoCollectionItem::StaticClass()
{
    // The function-local static is built on the first call and shared afterwards. The parent's
    // StaticClass() is an argument, so the parent's table exists before this one.
    static const auto info = makeClass(ClassBuilder<TBICampoCollectionItem>(
        QStringLiteral("TBICampoCollectionItem"), TCollectionItem::StaticClass()));
    return *info;
}

const ClassInfo &TBICampoCollection::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TBICampoCollection>(QStringLiteral("TBICampoCollection"),
                                                     TCollection::StaticClass())
                        .itemClass(TBICampoCollectionItem::StaticClass())
                        .abstract());
    return *info;
}

// ---- TBICampo ----

namespace {
// Makes the getter and setter of a boolean property backed by one flag. The index is captured by
// value because the lambdas outlive this call. Any non-zero stored number counts as true, and
// writing goes through SetFlag, so a real change notifies.
template<class T> auto flagProp(int index)
{
    return std::pair([index](const T &o) { return o.GetFlag(index); },
                     [index](T &o, std::int64_t v) { o.SetFlag(index, v != 0); });
}
} // namespace

const ClassInfo &TBICampo::StaticClass()
{
    using T = TBICampo;
    auto k = flagProp<T>(fKey), l = flagProp<T>(fList), f = flagProp<T>(fFiltro),
         s = flagProp<T>(fSearch);
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICampo"), TBICampoCollectionItem::StaticClass())
            .integer(
                "ID", "Integer", OrdType::S32, [](const T &o) { return o.ID; },
                [](T &o, std::int64_t v) { o.ID = static_cast<int>(v); })
            .string("Nome", &T::Nome, &T::SetNome)
            .string("Descricao", &T::Descricao, &T::SetCaption)
            .integer(
                "IDConexao", "Integer", OrdType::S32, [](const T &o) { return o.IDConexao; },
                [](T &o, std::int64_t v) { o.IDConexao = static_cast<int>(v); })
            .boolean("IsKeyField", k.first, k.second)
            .boolean("IsListField", l.first, l.second)
            .boolean("IsFiltro", f.first, f.second)
            .boolean("IsSearchField", s.first, s.second));
    return *info;
}

TBICampo::TBICampo(TCollection *owner) : TBICampoCollectionItem(owner) { }

// The caption follows the name for as long as the two are equal. A new field has both empty, so
// SetNome("A") also gives caption "A". After SetCaption("Total"), SetNome("B") leaves "Total" in
// place. Notification comes only through SetCaption.
void TBICampo::SetNome(const QString &nome)
{
    if (nome == m_nome)
        return;
    // Must be evaluated before m_nome changes, otherwise the old caption would be compared with
    // the new name.
    const bool captionFollows = m_nome == m_descricao;
    m_nome = nome;
    if (captionFollows)
        SetCaption(nome);
}

void TBICampo::SetCaption(const QString &descricao)
{
    if (descricao == m_descricao)
        return;
    m_descricao = descricao;
    DoNotify();
}

// Valid indexes are 0 to 19, the size of m_flags; anything else throws ERttiError.
bool TBICampo::GetFlag(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_flags.size()))
        throw ERttiError(QStringLiteral("Flag index out of bounds (%1)").arg(index));
    return m_flags[static_cast<size_t>(index)];
}

void TBICampo::SetFlag(int index, bool value)
{
    // Besides skipping unchanged values, this call does the range check that the unchecked array
    // access below depends on.
    if (GetFlag(index) == value)
        return;
    m_flags[static_cast<size_t>(index)] = value;
    DoNotify();
}

QString TBICampo::ToString() const
{
    // Two-argument arg() fills both places in one pass, so a caption that itself contains "%2" is
    // left intact.
    return QStringLiteral("%1 [%2]").arg(m_descricao, m_nome);
}

void TBICampo::DoNotify()
{
    if (OnChange)
        OnChange(this);
}

// Writes the members of dest directly, so the copy raises no OnChange on dest. A destination that
// is not a TBICampo is left to TPersistent.
void TBICampo::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBICampo &>(dest);
    d.m_nome = m_nome;
    d.m_descricao = m_descricao;
    d.m_flags[fKey] = m_flags[fKey];
    d.m_flags[fList] = m_flags[fList];
    d.m_flags[fFiltro] = m_flags[fFiltro];
    // The copy keeps its own listener: taking the source's would make changes of the copy
    // notify whoever listens to the source.
}

// ---- TBICampos ----

const ClassInfo &TBICampos::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBICampos>(QStringLiteral("TBICampos"), TBICampoCollection::StaticClass())
            .itemClass(TBICampo::StaticClass()));
    return *info;
}

// Linear search in collection order. If two fields share a name, the one with the lower index is
// found; null means no match.
TBICampo *TBICampos::GetCampo(const QString &nome) const
{
    for (int i = 0; i < Count(); ++i)
        if (Campo(i)->Nome() == nome)
            return Campo(i);
    return nullptr;
}

// The result keeps collection order. Its pointers refer to fields still owned by the collection,
// so they must not be used after those fields are removed.
TBICampoList TBICampos::namesWithFlag(int flag) const
{
    TBICampoList out;
    for (int i = 0; i < Count(); ++i)
        if (Campo(i)->GetFlag(flag))
            out.emplace_back(Campo(i)->Nome(), Campo(i));
    return out;
}

// Gives, for example, "ID;Nome", without a trailing separator, and an empty string for an empty
// list.
static QString joinNames(const TBICampoList &l)
{
    QStringList names;
    for (const auto &p : l)
        names.append(p.first);
    return names.join(u';');
}

QString TBICampos::GetKeyFieldNames() const
{
    return joinNames(namesWithFlag(TBICampo::fKey));
}
TBICampoList TBICampos::GetKeyFieldNamesL() const
{
    return namesWithFlag(TBICampo::fKey);
}
QString TBICampos::GetListFieldNames() const
{
    return joinNames(namesWithFlag(TBICampo::fList));
}
TBICampoList TBICampos::GetListFieldNamesL() const
{
    return namesWithFlag(TBICampo::fList);
}
TBICampoList TBICampos::GetFiltroFieldNamesL() const
{
    return namesWithFlag(TBICampo::fFiltro);
}

// ---- TBICampoQuery ----

const ClassInfo &TBICampoQuery::StaticClass()
{
    using T = TBICampoQuery;
    auto v = flagProp<T>(fVisivel), i = flagProp<T>(fIgnorado), c = flagProp<T>(fCalculado);
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICampoQuery"), TBICampo::StaticClass())
            .boolean("IsVisivel", v.first, v.second)
            .boolean("IsIgnorado", i.first, i.second)
            .boolean("IsCalculado", c.first, c.second)
            .integer("KeyIndex", "Word", OrdType::U16, &T::GetKeyIndex, &T::SetKeyIndex)
            .object(
                "TipoCampo", TBICamposTipo::StaticClass(), [](const T &o) { return o.TipoCampo(); },
                [](T &o, std::unique_ptr<TPersistent> p) {
                    // Ownership passes from the generic pointer to the field. The cast relies on
                    // the object being of the class declared for this property.
                    o.SetTipoCampo(
                        std::unique_ptr<TBICamposTipo>(static_cast<TBICamposTipo *>(p.release())));
                }));
    return *info;
}

TBICampoQuery::TBICampoQuery(TCollection *owner)
    : TBICampo(owner), m_tipo(std::make_unique<TBICamposTipo>(tcTexto, false))
{
    // Defaults are set without notification: nobody listens yet.
    TBICampo::SetFlag(fVisivel, true);
    hookTipo();
}

// Forwards changes inside the type object to the field's own listener. It has to run for every
// object placed in m_tipo, or edits to that type would go unreported. Capturing this is sound
// because the field owns the type.
void TBICampoQuery::hookTipo()
{
    m_tipo->OnChange = [this](TPersistent *) {
        DoNotify();
    };
}

// A null type is ignored, which keeps m_tipo non-null; Valida and AssignTo use it unchecked. The
// previous type is freed, so pointers got earlier from TipoCampo() become invalid.
void TBICampoQuery::SetTipoCampo(std::unique_ptr<TBICamposTipo> tipo)
{
    if (!tipo || tipo.get() == m_tipo.get())
        return;
    m_tipo = std::move(tipo);
    hookTipo();
}

bool TBICampoQuery::Valida(QString &erro) const
{
    return m_tipo->Valida(erro);
}

void TBICampoQuery::AssignTo(TPersistent &dest) const
{
    TBICampo::AssignTo(dest);
    // The base call has already handled a plain TBICampo destination, which has no type or key
    // index to receive.
    if (!dest.InheritsFrom(StaticClass()))
        return;
    auto &d = static_cast<TBICampoQuery &>(dest);
    for (int f : {fVisivel, fIgnorado, fCalculado})
        d.m_flags[static_cast<size_t>(f)] = m_flags[static_cast<size_t>(f)];
    d.m_keyIndex = m_keyIndex;
    // The contents are copied into the destination's existing type object, so the two fields never
    // share one.
    d.m_tipo->Assign(*m_tipo);
}

// ---- TBICamposQuery ----

const ClassInfo &TBICamposQuery::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBICamposQuery>(QStringLiteral("TBICamposQuery"), TBICampos::StaticClass())
            .itemClass(TBICampoQuery::StaticClass()));
    return *info;
}

TBICampoQuery *TBICamposQuery::GetCampoQuery(const QString &nome) const
{
    // The cast holds because this collection creates its items as TBICampoQuery; a null result
    // stays null.
    return static_cast<TBICampoQuery *>(GetCampo(nome));
}

// No check for an existing field of that name is made. The new field's caption becomes the name as
// well, since both start empty.
TBICampoQuery *TBICamposQuery::AddCampo(const QString &nome)
{
    auto *c = static_cast<TBICampoQuery *>(Add());
    c->SetNome(nome);
    return c;
}

// Sorts the fields by their grid column position. All positions are collected before any index
// changes, because the first loop walks the collection by index. The second loop places fields
// from 0 upwards, so those already placed stay put: if A, B, C sorts to C, A, B, moving C to 0
// already gives the final order.
void TBICamposQuery::OrdenaCampos(bool grid)
{
    TBIGridColumnPositionSortList list;
    for (int i = 0; i < Count(); ++i)
        list.Add(*CampoQuery(i)->TipoCampo()->GridColumnPosition(), i, CampoQuery(i),
                 CampoQuery(i)->IsVisivel());
    list.Sort(grid);
    for (int i = 0; i < list.Count(); ++i)
        static_cast<TBICampoQuery *>(list.GetItem(i).RefObject)->SetIndex(i);
}

// Checks every field instead of stopping at the first bad one. The error list may be null when
// just the verdict is wanted.
bool TBICamposQuery::Valida(TBIErros *erros) const
{
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        QString erro;
        if (!CampoQuery(i)->Valida(erro)) {
            ok = false;
            if (erros)
                erros->Add(QStringLiteral(" Campo [%1]: %2").arg(CampoQuery(i)->Nome(), erro),
                           CampoQuery(i));
        }
    }
    if (!ok && erros)
        erros->Add(QString());
    return ok;
}

// ---- TBIQuerie ----

const ClassInfo &TBIQuerie::StaticClass()
{
    using T = TBIQuerie;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIQuerie"), TPersistent::StaticClass())
            .object("SQL", TStringList::StaticClass(), [](const T &o) { return o.SQL(); })
            .object("Campos", TBICamposQuery::StaticClass(), [](const T &o) { return o.Campos(); })
            .string("Nome", &T::Nome, &T::SetNome)
            .string(
                "Tabela", [](const T &o) { return o.Tabela; },
                [](T &o, const QString &v) { o.Tabela = v; }));
    return *info;
}

TBIQuerie::TBIQuerie()
    : m_sql(std::make_unique<TStringList>()), m_campos(std::make_unique<TBICamposQuery>())
{
}

TBIQuerie::~TBIQuerie() = default;

// Empty and unchanged names are ignored, so a named query cannot be made nameless here. The old
// name is saved before OnChange fires, letting a listener see both: renaming "a" to "b" leaves
// OldNome() at "a".
void TBIQuerie::SetNome(const QString &nome)
{
    if (nome.isEmpty() || nome == m_nome)
        return;
    m_oldNome = m_nome;
    m_nome = nome;
    if (OnChange)
        OnChange(this);
}

// Stops at the first failing stage: SQL text, then name, then fields. Field errors therefore
// appear only once the first two are in order. SQL made up of nothing but white space counts as
// missing.
bool TBIQuerie::Valida(TBIErros *erros) const
{
    if (m_sql->Lines().join(QLatin1String("\r\n")).trimmed().isEmpty()) {
        if (erros) {
            erros->Add(QStringLiteral(" SQL debe ser completado."), this);
            erros->Add(QString());
        }
        return false;
    }
    if (!IsValidIdent(m_nome)) {
        if (erros) {
            erros->Add(QStringLiteral(" No posee un nombre válido."), this);
            erros->Add(QString());
        }
        return false;
    }
    return m_campos->Valida(erros);
}

// Not const, because it may name the query: a nameless main query becomes "principal" for good.
// That bypasses SetNome, so OnChange does not fire and OldNome() is unchanged.
QString TBIQuerie::ToString()
{
    if (m_nome.isEmpty() && m_main)
        m_nome = QStringLiteral("principal");
    return QStringLiteral("%1 [%2]").arg(m_nome, ClassName());
}

// ---- TBIQuerieItem ----

const ClassInfo &TBIQuerieItem::StaticClass()
{
    using T = TBIQuerieItem;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIQuerieItem"), TCollectionItem::StaticClass())
            .object(
                "Querie", TBIQuerie::StaticClass(), [](const T &o) { return o.Querie(); },
                [](T &o, std::unique_ptr<TPersistent> p) {
                    o.SetQuerie(std::unique_ptr<TBIQuerie>(static_cast<TBIQuerie *>(p.release())));
                }));
    return *info;
}

TBIQuerieItem::TBIQuerieItem(TCollection *owner)
    : TCollectionItem(owner), m_querie(std::make_unique<TBIQuerie>())
{
    // Relies on the base constructor having placed the item in its owner, so that Index() is
    // meaningful. The first item's query starts as the main one.
    m_querie->m_main = Index() == 0;
}

TBIQuerieItem::~TBIQuerieItem() = default;

// Null is ignored, so an item always holds a query. The replaced query is freed, and pointers to
// it become invalid. At an index other than 0 the incoming query keeps whatever main flag it
// already had.
void TBIQuerieItem::SetQuerie(std::unique_ptr<TBIQuerie> querie)
{
    if (!querie || querie.get() == m_querie.get())
        return;
    m_querie = std::move(querie);
    if (Index() == 0)
        m_querie->m_main = true;
}

void TBIQuerieItem::AssignTo(TPersistent &dest) const
{
    TPersistent::AssignTo(dest);
}

// ---- TBIQueries ----

const ClassInfo &TBIQueries::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBIQueries>(QStringLiteral("TBIQueries"), TCollection::StaticClass())
            .itemClass(TBIQuerieItem::StaticClass()));
    return *info;
}

// Compares by address, not by name or content.
TBIQuerieItem *TBIQueries::GetQueryItem(const TBIQuerie *q) const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Querie() == q)
            return Item(i);
    return nullptr;
}

// Unlike the field lookup, this ignores case, so "Vendas" finds "VENDAS". The first match wins.
TBIQuerieItem *TBIQueries::GetQueryByName(const QString &nome) const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Querie()->Nome().compare(nome, Qt::CaseInsensitive) == 0)
            return Item(i);
    return nullptr;
}

// Goes by the main flag rather than by position, since SetMainQuerie can leave the main query at
// the end.
TBIQuerieItem *TBIQueries::GetMainQuerieItem() const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Querie()->MainQuerie())
            return Item(i);
    return nullptr;
}

TBIQuerie *TBIQueries::GetMainQuerie() const
{
    TBIQuerieItem *item = GetMainQuerieItem();
    return item ? item->Querie() : nullptr;
}

// The new query goes into an item added at the end, so with M, B, C and M as main, setting N gives
// B, C, N.
void TBIQueries::SetMainQuerie(std::unique_ptr<TBIQuerie> querie)
{
    if (!querie || querie.get() == GetMainQuerie())
        return;
    if (TBIQuerieItem *old = GetMainQuerieItem())
        Delete(old->Index());
    TBIQuerieItem *item = AddQuerie();
    item->SetQuerie(std::move(querie));
    // SetQuerie marks a query as main only at index 0, so the flag is rewritten on every query
    // here to leave exactly one main.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->m_main = Item(i) == item;
}

bool TBIQueries::Valida(TBIErros *erros) const
{
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        // Each query reports into a list of its own, whose text then becomes a single entry under
        // that query's name. The outer entry refers to the query, not to the field at fault.
        TBIErros own;
        if (!GetItem(i)->Valida(&own)) {
            ok = false;
            if (erros)
                erros->Add(QStringLiteral(" Querie [%1]: %2").arg(GetItem(i)->Nome(), own.Text()),
                           GetItem(i));
        }
    }
    if (!ok && erros)
        erros->Add(QString());
    return ok;
}

// The field type classes go first, as TBICampoQuery has a property of such a class. The two
// TBICampoCollection bases are not in the list and are reached only as parents.
void RegisterQueriesClasses()
{
    RegisterCamposTipoClasses();
    for (const ClassInfo *c :
         {&TBIQuerie::StaticClass(), &TBIQueries::StaticClass(), &TBIQuerieItem::StaticClass(),
          &TBICampos::StaticClass(), &TBICampo::StaticClass(), &TBICamposQuery::StaticClass(),
          &TBICampoQuery::StaticClass()})
        RegisterClass(*c);
}

} // namespace ostrivo
