/*
 * Keeps a report's variables under names made distinct without regard to case, and checks that the
 * variables used in query SQL are declared. The collection counts case-folded names in m_names,
 * and its items report to it through nameChanged when they are renamed, overwritten or destroyed.
 * Code that writes m_nome directly must report too, or GetNomeUnico decides on wrong counts.
 * Validation does not use that index but searches the items themselves.
 */
#include "core/Ostrivo/UBIVariaveis.h"

#include "core/Ostrivo/UBIDefaultValue.h"
#include "core/Ostrivo/UBIEnums.h"
#include "core/Ostrivo/UBILimites.h"
#include "core/Ostrivo/UBIQueries.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;

const ClassInfo &TBIVariavel::StaticClass()
{
    using T = TBIVariavel;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIVariavel"), TCollectionItem::StaticClass())
            .string("Nome", &T::Nome, &T::SetNome)
            .enumeration(
                "OrigemDosDados", enums::TBIVariavelOrigem(),
                [](const T &o) { return o.OrigemDosDados; },
                [](T &o, std::int64_t v) { o.OrigemDosDados = static_cast<TBIVariavelOrigem>(v); })
            .string("Querie", &T::Querie, &T::SetQuerie)
            .string("QuerieCampo", &T::QuerieCampo, &T::SetQuerieCampo)
            .string("VariavelAlvo", &T::VariavelAlvo, &T::SetVariavelAlvo)
            .variant(
                "ValorPadrao", [](const T &o) { return o.ValorPadrao; },
                [](T &o, const Variant &v) { o.ValorPadrao = v; }));
    return *info;
}

TBIVariavel::TBIVariavel(TCollection *owner) : TCollectionItem(owner) { }

TBIVariavel::~TBIVariavel()
{
    if (TBIVariaveis *coll = variaveis())
        coll->nameChanged(m_nome, QString());
}

TBIVariaveis *TBIVariavel::variaveis() const
{
    TCollection *coll = Collection();
    // The class is tested before the cast because an item may sit in a different kind of
    // collection; such an item, like one with no collection, simply has no name index.
    return coll && coll->InheritsFrom(TBIVariaveis::StaticClass())
        ? static_cast<TBIVariaveis *>(coll)
        : nullptr;
}

void TBIVariavel::SetNome(const QString &nome)
{
    // "  Data Inicial " becomes "Data_Inicial". If the collection already has that name, the
    // suffix of GetNomeUnico is added next.
    QString n = nome.trimmed();
    n.replace(u' ', u'_');
    if (TBIVariaveis *coll = variaveis())
        n = coll->GetNomeUnico(this, n);
    // An empty name is ignored and the old one stays; an unchanged name causes no notification.
    if (n.isEmpty() || n == m_nome)
        return;
    // The index is told while m_nome still holds the old name, which it needs in order to remove
    // the right entry.
    if (TBIVariaveis *coll = variaveis())
        coll->nameChanged(m_nome, n);
    m_oldNome = m_nome;
    m_nome = n;
    changed();
}

void TBIVariavel::SetQuerie(const QString &v)
{
    m_querie = v;
    changed();
}

void TBIVariavel::SetQuerieCampo(const QString &v)
{
    m_querieCampo = v;
    changed();
}

void TBIVariavel::SetVariavelAlvo(const QString &v)
{
    m_alvo = v;
    changed();
}

void TBIVariavel::changed()
{
    if (OnChange)
        OnChange(this);
}

bool TBIVariavel::Valida(QString &erro) const
{
    erro.clear();
    // SetNome does not enforce this rule: "1Data" can be set as a name and is refused here,
    // because an identifier cannot start with a digit.
    if (!IsValidIdent(m_nome)) {
        erro = QStringLiteral("Invalid name");
        return false;
    }
    return true;
}

QString TBIVariavel::ToString() const
{
    return QStringLiteral("%1 [%2]").arg(m_nome, ClassName());
}

Variant TBIVariavel::BuscaValorPadrao()
{
    // Unassigned means not evaluated yet, while null means evaluated with no default. Keeping the
    // two apart lets a variable without a default be answered from the cache as well.
    if (m_cachedDefault.isUnassigned()) {
        if (!ValorPadrao.isNull())
            m_cachedDefault
                = EvaluateSimpleFunction(platform::rtl::varToStr(ValorPadrao), ValorPadrao);
        else
            m_cachedDefault = Variant::null();
    }
    return m_cachedDefault;
}

void TBIVariavel::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIVariavel &>(dest);
    // The name is written past SetNome, so the index must be updated by hand. It is copied
    // unchanged, so two items of one collection can end up with the same name, which the index
    // handles by counting.
    if (TBIVariaveis *coll = d.variaveis())
        coll->nameChanged(d.m_nome, m_nome);
    d.m_nome = m_nome;
    d.OrigemDosDados = OrigemDosDados;
    d.m_querie = m_querie;
    d.m_querieCampo = m_querieCampo;
    d.ValorPadrao = ValorPadrao;
    d.m_alvo = m_alvo;
    // The copy keeps its own listener (see TBICampo::AssignTo).
}

// ---- TBIVariaveis ----

const ClassInfo &TBIVariaveis::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBIVariaveis>(QStringLiteral("TBIVariaveis"), TCollection::StaticClass())
            .itemClass(TBIVariavel::StaticClass()));
    return *info;
}

TBIVariaveis::~TBIVariaveis()
{
    // The items go while the index still exists, without keeping it up to date.
    m_closing = true;
    m_names.clear();
    // The item destructors call nameChanged, so they must run while this class is still whole; in
    // the base destructor m_names and m_closing would already be gone.
    Clear();
}

// "Data" and "DATA" both fold to "data" and share one hash. The hash is computed from folded, so
// folded must be declared before hash in the class.
TBIVariaveis::NameKey::NameKey(const QString &name)
    : folded(QString(name).toCaseFolded()), hash(qHash(folded))
{
}

void TBIVariaveis::nameChanged(const QString &oldName, const QString &newName)
{
    if (m_closing)
        return;
    if (!oldName.isEmpty()) {
        const NameKey key(oldName);
        m_names.remove(key.folded, key.hash);
    }
    if (!newName.isEmpty()) {
        const NameKey key(newName);
        m_names.add(key.folded, key.hash);
    }
}

void TBIVariaveis::Reserve(int count)
{
    TCollection::Reserve(count);
    // A negative count would turn into a huge size_t in the cast.
    if (count > 0)
        m_names.reserve(size_t(count));
}

TBIVariavel *TBIVariaveis::GetVariavel(const QString &nome) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Nome().compare(nome, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    return nullptr;
}

TBIVariavel *TBIVariaveis::AdicionaVariavel(const QString &nome)
{
    // The item joins the collection before it is named, so SetNome can see the other names. The
    // result may differ from the request: a second "Data" becomes "Data_V2".
    auto *v = static_cast<TBIVariavel *>(Add());
    v->SetNome(nome);
    return v;
}

QString TBIVariaveis::GetNomeUnico(const TBIVariavel *variavel, const QString &candidato) const
{
    // The variable being named is counted under its current name when it is one of ours.
    const bool counted = variavel && variavel->Collection() == this && !variavel->Nome().isEmpty();
    const QString own = counted ? variavel->Nome().toCaseFolded() : QString();
    QString name = candidato;
    for (;;) {
        // Tested on each round because the suffix makes the name grow; this limit also guarantees
        // that the loop ends.
        if (name.size() > kBIMaxNome)
            throw EBILimiteExcedido(
                QStringLiteral("The variable name \"%1...\" is longer than %2 characters")
                    .arg(candidato.left(40))
                    .arg(kBIMaxNome));
        const NameKey key(name);
        // The variable's own entry is taken off, so renaming "data" to "DATA" gives 1 - 1 = 0 and
        // is allowed. With "Data" and "Data_V2" taken by others, a third "Data" becomes
        // "Data_V2_V2".
        const int others
            = m_names.count(key.folded, key.hash) - (counted && key.folded == own ? 1 : 0);
        if (others <= 0)
            return name;
        name += QLatin1String("_V2");
    }
}

QStringList VariablesUsedInSql(const QString &sql)
{
    // Names are collected in order of use, without the colon and with repeats: "a = :Ini AND b =
    // ':x' AND c::date < :Fim" gives Ini and Fim.
    QStringList out;
    const qsizetype n = sql.size();
    auto isWord = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_';
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') { // quoted text or identifier
            // A doubled quote inside a text, as in 'it''s', reads as two quoted texts side by side
            // and is skipped all the same. An unclosed quote skips the rest.
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // Both colons are passed together; stepping over one would leave ":date" to be taken
            // for a variable.
            i += 2; // a cast: the type name that follows is no variable
            while (i < n && isWord(sql[i]))
                ++i;
        } else if (c == u':' && i + 1 < n && isWord(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isWord(sql[j]))
                ++j;
            out.append(sql.mid(i + 1, j - i - 1));
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

bool TBIVariaveis::Valida(TBIErros *erros, const TBIQueries &queries) const
{
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        QString erro;
        if (!GetItem(i)->Valida(erro)) {
            ok = false;
            if (erros)
                erros->Add(QStringLiteral(" Variable [%1]: %2").arg(GetItem(i)->Nome(), erro),
                           GetItem(i));
        }
    }
    for (int q = 0; q < queries.Count(); ++q) {
        const TBIQuerie *query = queries.GetItem(q);
        // The line breaks matter to the scanner: joined with spaces, a "--" comment would swallow
        // the lines after it and the variables in them.
        const QString sql = query->SQL()->Lines().join(QLatin1String("\r\n"));
        for (const QString &name : VariablesUsedInSql(sql)) {
            if (GetVariavel(name))
                continue;
            ok = false;
            if (erros)
                erros->Add(
                    QStringLiteral("Query [%1]: Used variable \"%2\", but it is not declared.")
                        .arg(query->Nome(), name),
                    query);
        }
    }
    // One empty line closes the block of messages, and only when something failed.
    if (!ok && erros)
        erros->Add(QString());
    return ok;
}

void RegisterVariaveisClasses()
{
    RegisterClass(TBIVariavel::StaticClass());
    RegisterClass(TBIVariaveis::StaticClass());
}

} // namespace ostrivo
