/*
 * Stores and finds the saved configurations of a report, one BICFGUS row each, with the settings
 * XML kept compressed in BCONFCFGUS. A write sends the plain columns first and then the XML
 * through GravaBLOB, inside one UnitOfWork. The searches supply a WHERE text and its values to
 * busca, which reads on a connection of its own and returns objects with the XML already expanded.
 * The XML becomes a TBIConfigUsuario only when CarregaConfigUsuario is called, and the entity
 * keeps that object.
 */
#include "core/Ostrivo/storage/UBIRelatCFGUsua.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/storage/StorageSql.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "framework/Session/UIntHist.h"
#include "platform/rtti/ClassBuilder.h"

namespace ostrivo {

using namespace platform::rtti;
using platform::rtl::Variant;
using platform::sql::Params;
using namespace storage_detail;

// Built once, on the first call, and shared from then on. The names given here are the property
// names seen by code that works through the class description, so they are independent of the
// column names in BICFGUS.
const ClassInfo &TBIRelatCFGUsua::StaticClass()
{
    using T = TBIRelatCFGUsua;
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBIRelatCFGUsua"), TKvGenericABS::StaticClass())
                        .string(QStringLiteral("UIDCFGUS"), &T::UIDCFGUS, &T::SetUIDCFGUS)
                        .string(QStringLiteral("Descricao"), &T::Descricao, &T::SetDescricao)
                        .boolean(QStringLiteral("Padrao"), &T::Padrao, &T::SetPadrao)
                        .boolean(QStringLiteral("Template"), &T::Template, &T::SetTemplate)
                        .boolean(QStringLiteral("Publica"), &T::Publica, &T::SetPublica)
                        .string(QStringLiteral("UIDRELAT"), &T::UIDRELAT, &T::SetUIDRELAT)
                        .integer(QStringLiteral("NCODIUSUA"), QStringLiteral("Cardinal"),
                                 OrdType::U32, &T::NCODIUSUA, &T::SetNCODIUSUA)
                        .string(QStringLiteral("XMLConfiguracoes"), &T::XMLConfiguracoes,
                                &T::SetXMLConfiguracoes)
                        .boolean(QStringLiteral("GranTotal"), &T::GranTotal, &T::SetGranTotal));
    return *info;
}

TBIRelatCFGUsua::TBIRelatCFGUsua() = default;
TBIRelatCFGUsua::~TBIRelatCFGUsua() = default;

// Assigning the same value still raises the changed flag. SetXMLConfiguracoes replaces only the
// text: a configuration object parsed earlier keeps its old contents until CarregaConfigUsuario
// runs again.
#define OSTRIVO_SETTER(Name, Field, Type)                                                          \
    void TBIRelatCFGUsua::Set##Name(Type v)                                                        \
    {                                                                                              \
        Field = v;                                                                                 \
        SetChanged(true);                                                                          \
    }
OSTRIVO_SETTER(UIDCFGUS, FUIDCFGUS, const QString &)
OSTRIVO_SETTER(Descricao, FDescricao, const QString &)
OSTRIVO_SETTER(Padrao, FPadrao, bool)
OSTRIVO_SETTER(Template, FTemplate, bool)
OSTRIVO_SETTER(Publica, FPublica, bool)
OSTRIVO_SETTER(UIDRELAT, FUIDRELAT, const QString &)
OSTRIVO_SETTER(NCODIUSUA, FNCODIUSUA, std::uint32_t)
OSTRIVO_SETTER(XMLConfiguracoes, FXMLConfiguracoes, const QString &)
OSTRIVO_SETTER(GranTotal, FGranTotal, bool)
#undef OSTRIVO_SETTER

void TBIRelatCFGUsua::LiberaConfigUsuario()
{
    // Only the parsed object is let go. The XML text remains, so it can be loaded again later.
    FRefConfigUsuario.reset();
}

// Parses the XML afresh on each call. The former object is dropped first, so if parsing throws, no
// outdated one is left behind. The entity holds the result: callers must not delete it, nor use it
// after the next load or release. Changes made to the object are not copied back into the XML text
// here.
TBIConfigUsuario *TBIRelatCFGUsua::CarregaConfigUsuario()
{
    FRefConfigUsuario.reset();
    FRefConfigUsuario = GetConfigUsuarioFromXml(FXMLConfiguracoes);
    return FRefConfigUsuario.get();
}

// ---------------------------------------------------------------------------------------------

TBIRelatCFGUsuaList::~TBIRelatCFGUsuaList()
{
    // The live entries go first, then the removed ones that wait in the delete cache, which hands
    // them over one at a time until it answers null.
    LimpaLista();
    while (auto *e = PurgeDelCache())
        delete e;
}

// Looks by the report's UID, not by the configuration's own UIDCFGUS, which is what Compare sorts
// by. A report can have several configurations, and the first in list order is returned; null if
// there is none.
TBIRelatCFGUsua *TBIRelatCFGUsuaList::Pesquisa(const QString &uid) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->UIDRELAT() == uid)
            return GetItem(i);
    return nullptr;
}

int TBIRelatCFGUsuaList::Compare(const framework::TKvGenericABS &a,
                                 const framework::TKvGenericABS &b) const
{
    return QString::compare(static_cast<const TBIRelatCFGUsua &>(a).UIDCFGUS(),
                            static_cast<const TBIRelatCFGUsua &>(b).UIDCFGUS());
}

// Compares the key with the configuration's UID, key on the left as the sign requires. A missing
// key counts as empty text and sorts before any non-empty UID.
int TBIRelatCFGUsuaList::CompareKey(const framework::TKvGenericABS &entity,
                                    std::span<const Variant> key) const
{
    const QString k = key.empty() ? QString() : key[0].toString();
    return QString::compare(k, static_cast<const TBIRelatCFGUsua &>(entity).UIDCFGUS());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Supplies the values for both INSERT and UPDATE. The XML is left out because GravaBLOB writes it
// in a statement of its own. The flags go through SN to match the 'S' and 'N' that the searches
// test for, and the user number is widened so that large unsigned values stay positive.
Params colunas(const TBIRelatCFGUsua &c)
{
    return {{QStringLiteral("UIDCFGUS"), c.UIDCFGUS()},
            {QStringLiteral("NCODIUSUA"), std::int64_t(c.NCODIUSUA())},
            {QStringLiteral("UIDRELAT"), c.UIDRELAT()},
            {QStringLiteral("CDESCCFGUS"), c.Descricao()},
            {QStringLiteral("CPADRCFGUS"), SN(c.Padrao())},
            {QStringLiteral("CPUBLCFGUS"), SN(c.Publica())},
            {QStringLiteral("CTEMPCFGUS"), SN(c.Template())},
            {QStringLiteral("CGRANTOTAL"), SN(c.GranTotal())}};
}

} // namespace

bool TBIRelatCFGUsuaDAO::Insert(framework::TKvGenericABS &entity)
{
    auto &c = static_cast<TBIRelatCFGUsua &>(entity);
    BeginDAO();
    UnitOfWork(Session(), [&] {
        Session().ExecSQL(
            QStringLiteral("INSERT INTO BICFGUS (UIDCFGUS, NCODIUSUA, UIDRELAT, CDESCCFGUS, "
                           "CPADRCFGUS, CPUBLCFGUS, CTEMPCFGUS, CGRANTOTAL) VALUES (:UIDCFGUS, "
                           ":NCODIUSUA, :UIDRELAT, :CDESCCFGUS, :CPADRCFGUS, :CPUBLCFGUS, "
                           ":CTEMPCFGUS, :CGRANTOTAL)"),
            colunas(c));
        // Has to follow the INSERT, because it updates the row by its UID and would match nothing
        // before the row exists. It also relies on the changed flag still being up, so the flag
        // must not be lowered between the two steps.
        GravaBLOB(c);
    });
    // The internal ID is the report's UID, the same value that busca assigns on loading.
    c.SetInternalID(c.UIDRELAT());
    return true;
}

bool TBIRelatCFGUsuaDAO::Update(framework::TKvGenericABS &entity)
{
    auto &c = static_cast<TBIRelatCFGUsua &>(entity);
    BeginDAO();
    UnitOfWork(Session(), [&] {
        // GravaBLOB tests the same flag, so an unchanged configuration runs neither statement and
        // the method still answers true.
        if (c.Changed())
            Session().ExecSQL(
                QStringLiteral("UPDATE BICFGUS SET NCODIUSUA = :NCODIUSUA, UIDRELAT = :UIDRELAT, "
                               "CDESCCFGUS = :CDESCCFGUS, CPADRCFGUS = :CPADRCFGUS, CPUBLCFGUS = "
                               ":CPUBLCFGUS, CTEMPCFGUS = :CTEMPCFGUS, CGRANTOTAL = :CGRANTOTAL "
                               "WHERE UIDCFGUS = :UIDCFGUS"),
                colunas(c));
        GravaBLOB(c);
    });
    return true;
}

// Removes the row by the configuration's UID, so the report's other configurations stay. The row
// count is not examined: true also comes back when no row matched. The object itself is left to
// the caller.
bool TBIRelatCFGUsuaDAO::Delete(framework::TKvGenericABS &entity)
{
    auto &c = static_cast<TBIRelatCFGUsua &>(entity);
    BeginDAO();
    Session().ExecSQL(QStringLiteral("DELETE FROM BICFGUS WHERE UIDCFGUS = :UIDCFGUS"),
                      {{QStringLiteral("UIDCFGUS"), c.UIDCFGUS()}});
    return true;
}

// Writes the compressed XML into an existing row; both callers run it inside their unit of work,
// so the columns and the XML are saved together. The row count decides whether a history entry
// follows: if no row matched, there is nothing to replicate.
void TBIRelatCFGUsuaDAO::GravaBLOB(TBIRelatCFGUsua &config)
{
    if (!config.Changed())
        return;
    const QString compressed = framework::CompressString(config.XMLConfiguracoes());
    const std::int64_t n = Session().ExecSQL(
        QStringLiteral("UPDATE BICFGUS SET BCONFCFGUS = :BCONFCFGUS WHERE UIDCFGUS = :UIDCFGUS"),
        {{QStringLiteral("BCONFCFGUS"), compressed},
         {QStringLiteral("UIDCFGUS"), config.UIDCFGUS()}});
    // A user's own default is not replicated to other sites.
    if (n > 0 && !config.Padrao()) {
        QString id = config.UIDCFGUS();
        // The history call takes its WHERE clause as text, not as bound values, so quotes in the
        // UID are doubled by hand: ab'c gives UIDCFGUS = 'ab''c'.
        id.replace(QLatin1Char('\''), QStringLiteral("''"));
        framework::UIntHist::GeraHistBLOB(Session(), QStringLiteral("BCONFCFGUS"),
                                          compressed.toUtf8(), QStringLiteral("BICFGUS"),
                                          QStringLiteral(" WHERE UIDCFGUS = '%1' ").arg(id));
    }
}

// The where text is joined in directly after WHERE, so it may not be empty, and values belong in
// params. Ordering by description and then by UID gives a fixed order even among equal
// descriptions, which buscaPrimeira needs in order to pick the same row each time.
std::unique_ptr<TBIRelatCFGUsuaList> TBIRelatCFGUsuaDAO::busca(const QString &where,
                                                               const Params &params)
{
    // Configuration reads never share the DAO's connection.
    framework::TKvConnection conn(Session().ConnectionName());
    auto lista = std::make_unique<TBIRelatCFGUsuaList>();
    {
        auto c = conn.Open(QStringLiteral("SELECT UIDCFGUS, NCODIUSUA, UIDRELAT, CDESCCFGUS, "
                                          "CPADRCFGUS, CPUBLCFGUS, CTEMPCFGUS, CGRANTOTAL, "
                                          "BCONFCFGUS FROM BICFGUS WHERE ")
                               + where + QStringLiteral(" ORDER BY CDESCCFGUS, UIDCFGUS"),
                           params);
        while (c.next()) {
            auto e = std::make_unique<TBIRelatCFGUsua>();
            e->SetUIDRELAT(c[QStringLiteral("UIDRELAT")].asString());
            e->SetUIDCFGUS(c[QStringLiteral("UIDCFGUS")].asString());
            e->SetNCODIUSUA(std::uint32_t(c[QStringLiteral("NCODIUSUA")].asInt64()));
            // The XML is expanded while the row is being read, with MaxDecompressedChars passed as
            // the limit, so a list of configurations holds the full text of each one in memory.
            e->SetXMLConfiguracoes(framework::DecompressString(
                c[QStringLiteral("BCONFCFGUS")].asString(), framework::MaxDecompressedChars()));
            e->SetDescricao(c[QStringLiteral("CDESCCFGUS")].asString());
            e->SetPadrao(IsS(c[QStringLiteral("CPADRCFGUS")]));
            e->SetPublica(IsS(c[QStringLiteral("CPUBLCFGUS")]));
            e->SetTemplate(IsS(c[QStringLiteral("CTEMPCFGUS")]));
            e->SetGranTotal(IsS(c[QStringLiteral("CGRANTOTAL")]));
            e->SetInternalID(e->UIDRELAT());
            // Comes after the setters, which raise the flag; otherwise saving a freshly read
            // configuration would rewrite its row and its XML.
            e->SetChanged(false);
            lista->Add(e.release());
        }
    }
    // The cursor has gone with the block above by now, so the connection is not closed under an
    // open read.
    conn.Disconnect();
    return lista;
}

// Reads the whole result and keeps its first entry, the lowest description. The entry is taken out
// of the list before the list is destroyed along with the others; without Remove the returned
// pointer would refer to freed memory.
std::unique_ptr<TBIRelatCFGUsua> TBIRelatCFGUsuaDAO::buscaPrimeira(const QString &where,
                                                                   const Params &params)
{
    auto lista = busca(where, params);
    if (lista->Count() == 0)
        return nullptr;
    std::unique_ptr<TBIRelatCFGUsua> e(lista->GetItem(0));
    lista->Remove(e.get());
    return e;
}

// The user's private default: marked as default and not public. A default that is public is found
// by BuscaConfigShared instead, whoever owns it.
std::unique_ptr<TBIRelatCFGUsua> TBIRelatCFGUsuaDAO::BuscaConfigPadrao(const QString &uidRelat,
                                                                       std::uint32_t ncodiusua)
{
    return buscaPrimeira(QStringLiteral("UIDRELAT = :UIDRELAT AND NCODIUSUA = :NCODIUSUA AND "
                                        "CPADRCFGUS = 'S' AND CPUBLCFGUS = 'N'"),
                         {{QStringLiteral("UIDRELAT"), uidRelat},
                          {QStringLiteral("NCODIUSUA"), std::int64_t(ncodiusua)}});
}

// Neither the user nor the default and public flags play a part here: a row marked as template is
// enough.
std::unique_ptr<TBIRelatCFGUsua> TBIRelatCFGUsuaDAO::BuscaConfigTemplate(const QString &uidRelat)
{
    return buscaPrimeira(QStringLiteral("UIDRELAT = :UIDRELAT AND CTEMPCFGUS = 'S'"),
                         {{QStringLiteral("UIDRELAT"), uidRelat}});
}

std::unique_ptr<TBIRelatCFGUsua> TBIRelatCFGUsuaDAO::BuscaConfigShared(const QString &uidRelat)
{
    return buscaPrimeira(
        QStringLiteral("UIDRELAT = :UIDRELAT AND CPADRCFGUS = 'S' AND CPUBLCFGUS = 'S'"),
        {{QStringLiteral("UIDRELAT"), uidRelat}});
}

std::unique_ptr<TBIRelatCFGUsuaList>
TBIRelatCFGUsuaDAO::BuscaConfigsUsuario(const QString &uidRelat, std::uint32_t ncodiusua)
{
    // Defaults are left out, since the searches above deal with them. The parentheses matter: AND
    // binds tighter than OR, so without them public configurations of other reports would come
    // back too. For user 7 the result holds that user's own entries and the public ones of user 9,
    // but not the private ones of user 9.
    return busca(QStringLiteral("UIDRELAT = :UIDRELAT AND CPADRCFGUS = 'N' AND (NCODIUSUA = "
                                ":NCODIUSUA OR CPUBLCFGUS = 'S')"),
                 {{QStringLiteral("UIDRELAT"), uidRelat},
                  {QStringLiteral("NCODIUSUA"), std::int64_t(ncodiusua)}});
}

} // namespace ostrivo
