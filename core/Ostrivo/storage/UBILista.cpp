/*
 * Loads and stores lookup lists, each a BILISTA row with its ordered BICAMPL field rows. A read
 * runs the header query to its end, then fetches the fields of each list with a second query, and
 * last clears the changed flag that the setters raised. A write saves the header and then replaces
 * the field rows inside one UnitOfWork, so it joins a transaction the caller already has open. The
 * field SQL sits in free functions that both DAOs call with their own session; those functions
 * start no transaction, so the calling method has to supply it.
 */
#include "core/Ostrivo/storage/UBILista.h"

#include "core/Ostrivo/storage/StorageSql.h"
#include "platform/rtti/ClassBuilder.h"

namespace ostrivo {

using namespace platform::rtti;
using platform::rtl::Variant;
using platform::sql::Params;
using namespace storage_detail;

const ClassInfo &TBIListaCampo::StaticClass()
{
    // Built on the first call and kept for the life of the program. The base class info is asked
    // for while this initialiser runs, so a base is ready before its descendant whatever the order
    // of static initialisation.
    static const auto info = makeClass(
        ClassBuilder<TBIListaCampo>(QStringLiteral("TBIListaCampo"), TBICampo::StaticClass()));
    return *info;
}

const ClassInfo &TBIListaCampos::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBIListaCampos>(QStringLiteral("TBIListaCampos"), TBICampos::StaticClass())
            .itemClass(TBIListaCampo::StaticClass()));
    return *info;
}

const ClassInfo &TBILista::StaticClass()
{
    using T = TBILista;
    // The properties are bound to the setters, so a value written through the class info raises
    // the changed flag just as a direct call does.
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBILista"), TKvGenericABS::StaticClass())
                        .integer(QStringLiteral("ID"), QStringLiteral("Integer"), OrdType::S32,
                                 &T::ID, &T::SetID)
                        .string(QStringLiteral("Nome"), &T::Nome, &T::SetNome)
                        .string(QStringLiteral("SQL"), &T::SQL, &T::SetSQL)
                        .string(QStringLiteral("Situacao"), &T::Situacao, &T::SetSituacao)
                        .integer(QStringLiteral("IDConexao"), QStringLiteral("Integer"),
                                 OrdType::S32, &T::IDConexao, &T::SetIDConexao));
    return *info;
}

// The field collection exists from the start because GravaCampos dereferences Campos() without a
// null check.
TBILista::TBILista() : FCampos(std::make_unique<TBIListaCampos>()) { }
TBILista::~TBILista() = default;

// Each generated setter raises the changed flag even when the value is the same as before. Code
// that fills a list from the database must therefore clear the flag afterwards, as busca does.
#define OSTRIVO_SETTER(Name, Field, Type)                                                          \
    void TBILista::Set##Name(Type v)                                                               \
    {                                                                                              \
        Field = v;                                                                                 \
        SetChanged(true);                                                                          \
    }
OSTRIVO_SETTER(ID, FID, int)
OSTRIVO_SETTER(Nome, FNome, const QString &)
OSTRIVO_SETTER(SQL, FSQL, const QString &)
OSTRIVO_SETTER(Situacao, FSituacao, const QString &)
OSTRIVO_SETTER(IDConexao, FIDConexao, int)
#undef OSTRIVO_SETTER

void TBILista::SetCampos(std::unique_ptr<TBIListaCampos> campos)
{
    // A null argument becomes an empty collection, which keeps Campos() from ever being null. The
    // changed flag is not raised here, so Update cannot rely on it to notice replaced fields.
    FCampos = campos ? std::move(campos) : std::make_unique<TBIListaCampos>();
}

// ---------------------------------------------------------------------------------------------

TBIListaList::~TBIListaList()
{
    LimpaLista();
    // PurgeDelCache gives up one entry per call and null when none is left; what it gives up is
    // deleted here.
    while (auto *e = PurgeDelCache())
        delete e;
}

TBILista *TBIListaList::Pesquisa(const QString &nome) const
{
    // A linear scan, so the answer does not depend on the list having been sorted.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Nome() == nome)
            return GetItem(i);
    return nullptr;
}

int TBIListaList::Compare(const framework::TKvGenericABS &a,
                          const framework::TKvGenericABS &b) const
{
    // Case counts in this order: "Zeta" comes before "alfa", since upper-case Latin letters have
    // the lower codes.
    return QString::compare(static_cast<const TBILista &>(a).Nome(),
                            static_cast<const TBILista &>(b).Nome());
}

int TBIListaList::CompareKey(const framework::TKvGenericABS &entity,
                             std::span<const Variant> key) const
{
    // A missing key is treated as the empty text, which sorts before every non-empty name. The key
    // is the left operand, so the result is negative when the key belongs before the entity: "B"
    // against "C" gives a negative number.
    const QString k = key.empty() ? QString() : key[0].toString();
    return QString::compare(k, static_cast<const TBILista &>(entity).Nome());
}

// ---------------------------------------------------------------------------------------------

namespace ListaCamposStorage {

std::unique_ptr<TBIListaCampos> BuscaCampos(framework::TKvConnection &session, int idLista)
{
    auto campos = std::make_unique<TBIListaCampos>();
    // NORDECAMPL holds the index GravaCampos wrote, so sorting by it brings the fields back in the
    // order they were saved.
    auto c = session.Open(QStringLiteral("SELECT NIDLISTA, CNOMECAMPL, CDESCCAMPL, CIKEYCAMPL, "
                                         "CILISCAMPL, CIFILCAMPL, CISRCCAMPL FROM BICAMPL "
                                         "WHERE NIDLISTA = :NIDLISTA ORDER BY NORDECAMPL"),
                          {{QStringLiteral("NIDLISTA"), idLista}});
    while (c.next()) {
        TBIListaCampo *f = campos->AddCampo();
        // This is the id of the owning list, not one of the field: all fields of a list carry the
        // same number.
        f->ID = c[QStringLiteral("NIDLISTA")].asInteger();
        f->SetNome(c[QStringLiteral("CNOMECAMPL")].asString());
        f->SetCaption(c[QStringLiteral("CDESCCAMPL")].asString());
        // IsS trims first, so a padded "S " still sets the flag, while "N" or a lower-case "s"
        // clears it.
        f->SetFlag(TBICampo::fKey, IsS(c[QStringLiteral("CIKEYCAMPL")]));
        f->SetFlag(TBICampo::fList, IsS(c[QStringLiteral("CILISCAMPL")]));
        f->SetFlag(TBICampo::fFiltro, IsS(c[QStringLiteral("CIFILCAMPL")]));
        f->SetFlag(TBICampo::fSearch, IsS(c[QStringLiteral("CISRCCAMPL")]));
    }
    return campos;
}

void GravaCampos(framework::TKvConnection &session, const TBILista &lista)
{
    // Deleting first turns the save into a full replacement: dropped, renamed and reordered fields
    // need no matching against the old rows, and an empty collection leaves no rows. Outside a
    // transaction, a failed insert further down would leave the list with only part of its fields.
    session.ExecSQL(QStringLiteral("DELETE FROM BICAMPL WHERE NIDLISTA = :NIDLISTA"),
                    {{QStringLiteral("NIDLISTA"), lista.ID()}});
    const TBIListaCampos &campos = *lista.Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        const TBICampo &f = *campos.Campo(i);
        // The loop index becomes the position, so three fields are stored as 0, 1 and 2. The list
        // name is repeated in every field row, which means a renamed list needs its fields written
        // again too.
        session.ExecSQL(
            QStringLiteral("INSERT INTO BICAMPL (NIDLISTA, CNOMELISTA, CNOMECAMPL, CDESCCAMPL, "
                           "CIKEYCAMPL, CILISCAMPL, CIFILCAMPL, NORDECAMPL, CISRCCAMPL) VALUES "
                           "(:NIDLISTA, :CNOMELISTA, :CNOMECAMPL, :CDESCCAMPL, :CIKEYCAMPL, "
                           ":CILISCAMPL, :CIFILCAMPL, :NORDECAMPL, :CISRCCAMPL)"),
            {{QStringLiteral("NIDLISTA"), lista.ID()},
             {QStringLiteral("CNOMELISTA"), lista.Nome()},
             {QStringLiteral("CNOMECAMPL"), f.Nome()},
             {QStringLiteral("CDESCCAMPL"), f.Descricao()},
             {QStringLiteral("CIKEYCAMPL"), SN(f.IsKeyField())},
             {QStringLiteral("CILISCAMPL"), SN(f.IsListField())},
             {QStringLiteral("CIFILCAMPL"), SN(f.IsFiltro())},
             {QStringLiteral("NORDECAMPL"), i},
             {QStringLiteral("CISRCCAMPL"), SN(f.IsSearchField())}});
    }
}

} // namespace ListaCamposStorage

// ---------------------------------------------------------------------------------------------

bool TBIListaDAO::Insert(framework::TKvGenericABS &entity)
{
    // The cast is unchecked, so the caller must pass a TBILista.
    auto &l = static_cast<TBILista &>(entity);
    BeginDAO();
    // The id is left out because both branches share these values and only the Oracle one names
    // the key itself.
    const Params valores {{QStringLiteral("CNOMELISTA"), l.Nome()},
                          {QStringLiteral("CSQL_LISTA"), l.SQL()},
                          {QStringLiteral("CSITULISTA"), l.Situacao()},
                          {QStringLiteral("NIDCONEXAO"), l.IDConexao()}};
    // Both are saved before the work starts, since SetID inside it overwrites the id and raises
    // the flag.
    const int idAnterior = l.ID();
    const bool changed = l.Changed();
    try {
        UnitOfWork(Session(), [&] {
            int id = 0;
            if (IsOracle(Session())) {
                // Oracle gives the key from a sequence; the insert then names it.
                auto c
                    = Session().Open(QStringLiteral("SELECT SEQ_BILISTA.NEXTVAL AS NID FROM DUAL"));
                c.next();
                id = c[0].asInteger();
                // The copy leaves the shared values untouched; NID is added only for this
                // statement.
                Params p = valores;
                p.set(QStringLiteral("NID"), id);
                Session().ExecSQL(
                    QStringLiteral("INSERT INTO BILISTA (NID, CNOMELISTA, CSQL_LISTA, "
                                   "CSITULISTA, NIDCONEXAO) VALUES (:NID, "
                                   ":CNOMELISTA, :CSQL_LISTA, :CSITULISTA, "
                                   ":NIDCONEXAO)"),
                    p);
            } else {
                // RETURNING makes the insert answer a row, so it is opened like a query and the
                // new key is read from that same statement.
                auto c = Session().Open(
                    QStringLiteral("INSERT INTO BILISTA (CNOMELISTA, CSQL_LISTA, CSITULISTA, "
                                   "NIDCONEXAO) VALUES (:CNOMELISTA, :CSQL_LISTA, :CSITULISTA, "
                                   ":NIDCONEXAO) RETURNING NID"),
                    valores);
                c.next();
                id = c[0].asInteger();
            }
            // The id has to be in place before the fields are written, because GravaCampos takes
            // NIDLISTA from the list.
            l.SetID(id);
            ListaCamposStorage::GravaCampos(Session(), l);
        });
    } catch (...) {
        // Nothing was stored, so the list stays new.
        l.SetID(idAnterior);
        // This must follow SetID, which would raise the flag again.
        l.SetChanged(changed);
        EndDAO();
        throw;
    }
    // A newly stored list gets its key as identity, so id 42 gives "42"; lists read by busca are
    // numbered by position instead.
    l.SetInternalID(QString::number(l.ID()));
    return true;
}

bool TBIListaDAO::Update(framework::TKvGenericABS &entity)
{
    auto &l = static_cast<TBILista &>(entity);
    BeginDAO();
    UnitOfWork(Session(), [&] {
        // An unchanged header is skipped, but the fields are rewritten every time because
        // SetCampos leaves the flag alone. NIDCONEXAO is not in the statement: busca does not load
        // it, so a list that was read holds 0 there.
        if (l.Changed())
            Session().ExecSQL(QStringLiteral("UPDATE BILISTA SET CNOMELISTA = :CNOMELISTA, "
                                             "CSQL_LISTA = :CSQL_LISTA, CSITULISTA = :CSITULISTA "
                                             "WHERE NID = :NID"),
                              {{QStringLiteral("CNOMELISTA"), l.Nome()},
                               {QStringLiteral("CSQL_LISTA"), l.SQL()},
                               {QStringLiteral("CSITULISTA"), l.Situacao()},
                               {QStringLiteral("NID"), l.ID()}});
        ListaCamposStorage::GravaCampos(Session(), l);
    });
    return true;
}

bool TBIListaDAO::Delete(framework::TKvGenericABS &)
{
    return true;
}

// The condition is pasted into the SQL as it stands, so it must be fixed text with named
// parameters, and the values must travel in params.
std::unique_ptr<TBIListaList> TBIListaDAO::busca(const QString &where, const Params &params)
{
    BeginDAO();
    auto lista = std::make_unique<TBIListaList>();
    {
        // The enclosing block destroys this cursor before the field queries below open theirs on
        // the same session.
        auto c = Session().Open(QStringLiteral("SELECT NID, CNOMELISTA, CSQL_LISTA, CSITULISTA "
                                               "FROM BILISTA WHERE ")
                                    + where + QStringLiteral(" ORDER BY CNOMELISTA"),
                                params);
        int posicao = 0;
        while (c.next()) {
            auto l = std::make_unique<TBILista>();
            l->SetID(c[QStringLiteral("NID")].asInteger());
            l->SetNome(c[QStringLiteral("CNOMELISTA")].asString());
            l->SetSQL(c[QStringLiteral("CSQL_LISTA")].asString());
            l->SetSituacao(c[QStringLiteral("CSITULISTA")].asString());
            // The identity of a read list is its position in the answer.
            l->SetInternalID(QString::number(++posicao));
            // The list owns its entries, so ownership passes to it here.
            lista->Add(l.release());
        }
    }
    for (int i = 0; i < lista->Count(); ++i) {
        TBILista *l = lista->GetItem(i);
        l->SetCampos(ListaCamposStorage::BuscaCampos(Session(), l->ID()));
        // This comes after the last setter, so a list fresh from the database counts as unchanged
        // and a later Update skips its header row.
        l->SetChanged(false);
    }
    EndDAO();
    return lista;
}

std::unique_ptr<TBILista> TBIListaDAO::BuscaLista(const QString &nome, int idConexao)
{
    auto lista
        = busca(QStringLiteral("CNOMELISTA = :CNOMELISTA AND NIDCONEXAO = :NIDCONEXAO"),
                {{QStringLiteral("CNOMELISTA"), nome}, {QStringLiteral("NIDCONEXAO"), idConexao}});
    if (lista->Count() == 0)
        return nullptr;
    // For a moment both the pointer and the list hold the entry. Remove takes it out before the
    // list is destroyed, so it is not deleted twice. Further matches, if there are any, go away
    // with the list.
    std::unique_ptr<TBILista> l(lista->GetItem(0));
    lista->Remove(l.get());
    return l;
}

std::unique_ptr<TBIListaList> TBIListaDAO::BuscaListas(int idConexao)
{
    // With no match this answers an empty list, unlike BuscaLista, which answers null.
    return busca(QStringLiteral("NIDCONEXAO = :NIDCONEXAO"),
                 {{QStringLiteral("NIDCONEXAO"), idConexao}});
}

std::unique_ptr<TBILista> TBIListaDAO::BuscaLista(int id, int)
{
    auto lista = busca(QStringLiteral("NID = :NID"), {{QStringLiteral("NID"), id}});
    if (lista->Count() == 0)
        return nullptr;
    std::unique_ptr<TBILista> l(lista->GetItem(0));
    lista->Remove(l.get());
    return l;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TBIListaCampos> TBIListaCamposDAO::BuscaCampos(const TBILista &lista)
{
    BeginDAO();
    return ListaCamposStorage::BuscaCampos(Session(), lista.ID());
}

void TBIListaCamposDAO::GravaCampos(const TBILista &lista)
{
    BeginDAO();
    // In a transaction of its own, a failed insert also undoes the delete, so the earlier field
    // rows come back.
    UnitOfWork(Session(), [&] { ListaCamposStorage::GravaCampos(Session(), lista); });
}

} // namespace ostrivo
