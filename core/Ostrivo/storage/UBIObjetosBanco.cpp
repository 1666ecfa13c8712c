/*
 * Reads the print-model names from CFGTPDI into a sorted list and keeps it in a cache for the
 * whole program. The free functions at the end are the entry points: they create one shared DAO on
 * demand, fill the cache on first use and hand out plain pointers that stay valid until
 * LimpaCache. Object, table and column look-ups all pass through GetDatabaseType, whose exception
 * travels up to the caller.
 */
#include "core/Ostrivo/storage/UBIObjetosBanco.h"

#include "framework/Session/KvExceptions.h"
#include "platform/rtti/ClassBuilder.h"

namespace ostrivo {

using namespace platform::rtti;
using platform::rtl::Variant;

const ClassInfo &TBIObjetosBanco::StaticClass()
{
    // Only the class name and its base are registered; the name and type are public members that
    // code reaches directly.
    static const auto info = makeClass(ClassBuilder<TBIObjetosBanco>(
        QStringLiteral("TBIObjetosBanco"), TKvGenericABS::StaticClass()));
    return *info;
}

// Both are defaulted here rather than in the class because FSubObjetos points to a list type that
// is still incomplete at that place in the header.
TBIObjetosBanco::TBIObjetosBanco() = default;
TBIObjetosBanco::~TBIObjetosBanco() = default;

TBIObjetosBancoList::~TBIObjetosBancoList()
{
    LimpaLista();
    // Each entry handed out by PurgeDelCache is deleted here, until it answers null.
    while (auto *e = PurgeDelCache())
        delete e;
}

int TBIObjetosBancoList::Compare(const framework::TKvGenericABS &a,
                                 const framework::TKvGenericABS &b) const
{
    return QString::compare(static_cast<const TBIObjetosBanco &>(a).FNomeObj,
                            static_cast<const TBIObjetosBanco &>(b).FNomeObj, Qt::CaseInsensitive);
}

int TBIObjetosBancoList::CompareKey(const framework::TKvGenericABS &entity,
                                    std::span<const Variant> key) const
{
    // Without a key the search text is empty, which sorts before every non-empty name.
    const QString k = key.empty() ? QString() : key[0].toString();
    return QString::compare(k, static_cast<const TBIObjetosBanco &>(entity).FNomeObj);
}

TBIObjetosBanco *TBIObjetosBancoList::Pesquisa(const QString &nomeObj) const
{
    if (Count() == 0)
        return nullptr;
    // CompareKey respects case, so the upper-cased key meets "NOTA" but not "Nota". The list must
    // already be sorted, as BuscaModelos leaves it, because the search is binary.
    const Variant key[] = {Variant(nomeObj.toUpper())};
    const int i = BuscaBinaria(key);
    // A negative index means the name was not found.
    return i < 0 ? nullptr : GetItem(i);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TBIObjetosBancoList> TBIObjetosBancoDAO::BuscaModelos(const QString &)
{
    BeginDAO();
    // The model types live in the ERP schema reached through "BI".
    if (Session().ConnectionName().compare(QStringLiteral("BI"), Qt::CaseInsensitive) != 0)
        Session().SetConnectionName(QStringLiteral("BI"));
    auto lista = std::make_unique<TBIObjetosBancoList>();
    {
        // The block around this cursor ends it before EndDAO is called.
        auto c = Session().Open(QStringLiteral("SELECT CNOMETPDI AS NOME, 'M' AS TIPO FROM CFGTPDI "
                                               "ORDER BY CNOMETPDI"));
        while (c.next()) {
            auto o = std::make_unique<TBIObjetosBanco>();
            o->FNomeObj = c[QStringLiteral("NOME")].asString();
            o->FTipoObj = QStringLiteral("M");
            lista->Add(o.release());
        }
    }
    // The database may collate names differently from Compare, so its ORDER BY is not enough for
    // the binary search in Pesquisa.
    lista->Sort();
    EndDAO();
    return lista;
}

QString TBIObjetosBancoDAO::GetDatabaseType()
{
    // Every call throws, which is why the three SQL builders below never return a text.
    throw framework::Exception(QStringLiteral("Error Message"));
}

QString TBIObjetosBancoDAO::GetSQLBuscaObjetos()
{
    return GetDatabaseType();
}

QString TBIObjetosBancoDAO::GetSQLBuscaTabelas()
{
    return GetDatabaseType();
}

QString TBIObjetosBancoDAO::GetSQLBuscaColunas()
{
    return GetDatabaseType();
}

std::unique_ptr<TBIObjetosBancoList> TBIObjetosBancoDAO::BuscaObjetos(const QString &)
{
    BeginDAO();
    // Called for its exception alone; the result is not used.
    GetSQLBuscaObjetos();
    return nullptr; // not reached: the builder fails
}

std::unique_ptr<TBIObjetosBancoList> TBIObjetosBancoDAO::BuscaTabelas(const QString &,
                                                                      const QString &)
{
    BeginDAO();
    GetSQLBuscaTabelas();
    return nullptr; // not reached: the builder fails
}

std::unique_ptr<TBIObjetosBancoList> TBIObjetosBancoDAO::BuscaColunas(const TBIObjetosBanco &,
                                                                      const QString &)
{
    BeginDAO();
    GetSQLBuscaColunas();
    return nullptr; // not reached: the builder fails
}

// ---------------------------------------------------------------------------------------------

namespace {

// Both stay empty until first use and are released together by LimpaCache.
std::unique_ptr<TBIObjetosBancoList> FCacheListaObj;
std::unique_ptr<TBIObjetosBancoDAO> FCacheDAO;

TBIObjetosBancoDAO &cacheDAO(const QString &connectionName)
{
    // The connection name counts only for the call that creates the DAO. Later calls get the same
    // object whatever name they pass, until LimpaCache drops it.
    if (!FCacheDAO)
        FCacheDAO = std::make_unique<TBIObjetosBancoDAO>(connectionName);
    return *FCacheDAO;
}

} // namespace

TBIObjetosBancoList *GetListaModelos(const QString &connectionName)
{
    TBIObjetosBancoDAO &dao = cacheDAO(connectionName);
    // If the read throws, nothing is assigned, so the cache stays empty and the next call tries
    // again.
    if (!FCacheListaObj)
        FCacheListaObj = dao.BuscaModelos(connectionName);
    return FCacheListaObj.get();
}

TBIObjetosBancoList *GetListaObjetos(const QString &connectionName)
{
    TBIObjetosBancoDAO &dao = cacheDAO(connectionName);
    if (!FCacheListaObj)
        FCacheListaObj = dao.BuscaObjetos(connectionName);
    return FCacheListaObj.get();
}

TBIObjetosBancoList *GetTabelas(const QString &tabela, const QString &connectionName)
{
    cacheDAO(connectionName).BuscaTabelas(tabela, connectionName);
    return nullptr; // not reached: the look-up fails
}

TBIObjetosBancoList *GetColunas(TBIObjetosBanco &tabela, const QString &connectionName)
{
    // Sub-objects already attached are answered without touching the DAO, and they still belong to
    // the table object.
    if (tabela.FSubObjetos)
        return tabela.FSubObjetos.get();
    cacheDAO(connectionName).BuscaColunas(tabela, connectionName);
    return nullptr; // not reached: the look-up fails
}

void LimpaCache()
{
    // Every list pointer handed out from the cache dangles after this, so callers must drop theirs
    // first. The next look-up builds a new DAO.
    FCacheListaObj.reset();
    FCacheDAO.reset();
}

} // namespace ostrivo
