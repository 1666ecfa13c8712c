/*
 * Stores the versions of a report as BIREVRE rows and reads them back. The DAO methods only open
 * their session and hand over to the RevisaoStorage functions, which take the connection as an
 * argument so that another save can run them inside its own transaction. A save locks the report's
 * numbering, takes the next number, inserts the row and then updates it with the compressed XML; a
 * load decompresses each row into a list that the report takes over. The Changed flag ties both
 * together: the setters here raise it, Update and GravaBLOB write only when it is up, and loading
 * or saving a list lowers it.
 */
#include "core/Ostrivo/storage/UBIRelatRevisao.h"

#include "core/Ostrivo/storage/StorageSql.h"
#include "core/Ostrivo/storage/UBIRelat.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "framework/Session/UIntHist.h"
#include "platform/rtti/ClassBuilder.h"

namespace ostrivo {

using namespace platform::rtti;
using framework::TKvConnection;
using platform::rtl::Variant;
using namespace storage_detail;

// Builds the description once, on the first call, and answers the same object afterwards. Relat
// and IsUltimaRevisao are not registered, so code that walks the properties by name does not meet
// them.
const ClassInfo &TBIRelatRevisao::StaticClass()
{
    using T = TBIRelatRevisao;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIRelatRevisao"), TKvGenericABS::StaticClass())
            .string(QStringLiteral("UIDRELAT"), &T::UIDRELAT, &T::SetUIDRELAT)
            .integer(QStringLiteral("Numero"), QStringLiteral("Cardinal"), OrdType::U32, &T::Numero,
                     &T::SetNumero)
            .variant(QStringLiteral("Data"), &T::Data, &T::SetData)
            .string(QStringLiteral("Autor"), &T::Autor, &T::SetAutor)
            .string(QStringLiteral("Historico"), &T::Historico, &T::SetHistorico)
            .string(QStringLiteral("XMLRelatorio"), &T::XMLRelatorio, &T::SetXMLRelatorio)
            .floating(QStringLiteral("CodigoArquivo"), QStringLiteral("Double"), &T::CodigoArquivo,
                      &T::SetCodigoArquivo));
    return *info;
}

// Like the setters below, raises the flag even when the value is the same as before, so code that
// fills an entity from the database has to lower it afterwards.
void TBIRelatRevisao::SetUIDRELAT(const QString &v)
{
    FUIDRELAT = v;
    SetChanged(true);
}
void TBIRelatRevisao::SetNumero(std::uint32_t v)
{
    FNNUMEREVRE = v;
    SetChanged(true);
}
void TBIRelatRevisao::SetAutor(const QString &v)
{
    FCAUTOREVRE = v;
    SetChanged(true);
}
void TBIRelatRevisao::SetData(const Variant &v)
{
    FDDATAREVRE = v;
    SetChanged(true);
}
void TBIRelatRevisao::SetHistorico(const QString &v)
{
    FCHISTREVRE = v;
    SetChanged(true);
}
void TBIRelatRevisao::SetXMLRelatorio(const QString &v)
{
    FBRELAREVRE = v;
    SetChanged(true);
}
void TBIRelatRevisao::SetCodigoArquivo(double v)
{
    FNCODARQ = v;
    SetChanged(true);
}

// ---------------------------------------------------------------------------------------------

TBIRelatRevisaoList::~TBIRelatRevisaoList()
{
    LimpaLista();
    // PurgeDelCache gives up one removed entry per call and null at the end; whoever takes an
    // entry has to delete it.
    while (auto *e = PurgeDelCache())
        delete e;
}

// Scans from the start, so it works whatever order the list is in.
TBIRelatRevisao *TBIRelatRevisaoList::Pesquisa(std::uint32_t numero) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Numero() == numero)
            return GetItem(i);
    return nullptr;
}

int TBIRelatRevisaoList::Compare(const framework::TKvGenericABS &a,
                                 const framework::TKvGenericABS &b) const
{
    const auto na = static_cast<const TBIRelatRevisao &>(a).Numero();
    const auto nb = static_cast<const TBIRelatRevisao &>(b).Numero();
    // Compared rather than subtracted: the numbers are unsigned, and 1 - 2 would wrap to a huge
    // positive value.
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Answers how the key stands to the entity, not the reverse: key 3 against revision 5 gives -1. An
// empty key counts as 0, which comes before the first stored number, 1.
int TBIRelatRevisaoList::CompareKey(const framework::TKvGenericABS &entity,
                                    std::span<const Variant> key) const
{
    const auto n = static_cast<const TBIRelatRevisao &>(entity).Numero();
    const auto k = key.empty() ? 0 : key[0].toInt64();
    return k < n ? -1 : (k > n ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------

namespace RevisaoStorage {

namespace {

// Null and unassigned are both bound as a database null; a value of another type, such as a
// number, is turned into a date first so that the column receives a date.
Variant dataParam(const Variant &data)
{
    if (data.isNull() || data.isUnassigned())
        return Variant::null();
    if (data.isDateTime())
        return data;
    return Variant::fromDateTime(data.toDateTime());
}

// Serialises the numbering of one report's versions until the transaction ends.
void travaNumeracao(TKvConnection &session, const QString &uid)
{
    // FOR UPDATE keeps the catalogue row locked until commit or rollback, so a second saver of the
    // same report waits here before it reads the highest number.
    if (IsOracle(session)) {
        auto c = session.Open(
            QStringLiteral("SELECT UIDRELAT FROM BIRELAT WHERE UIDRELAT = :UIDRELAT FOR UPDATE"),
            {{QStringLiteral("UIDRELAT"), uid}});
        c.next();
    } else {
        // A lock on the UID rather than on the catalogue row, so a report inserted in this
        // transaction (or not stored at all) is serialised the same way.
        auto c = session.Open(QStringLiteral("SELECT 1 AS OK FROM (SELECT pg_advisory_xact_lock("
                                             "hashtext('BIREVRE:' || :UIDRELAT))) L"),
                              {{QStringLiteral("UIDRELAT"), uid}});
        // Two UIDs with the same hash merely wait for each other; the number itself is still
        // worked out per UID.
        c.next();
    }
}

// Works by UPDATE, so the row must already be there. The history entry receives the same
// compressed text as the column, not the plain XML.
void gravaBlob(TKvConnection &session, const QString &uid, std::uint32_t numero, const QString &xml)
{
    const QString compressed = framework::CompressString(xml);
    const std::int64_t n = session.ExecSQL(
        QStringLiteral("UPDATE BIREVRE SET BRELAREVRE = :BRELAREVRE WHERE UIDRELAT = :UIDRELAT "
                       "AND NNUMEREVRE = :NNUMEREVRE"),
        {{QStringLiteral("BRELAREVRE"), compressed},
         {QStringLiteral("UIDRELAT"), uid},
         {QStringLiteral("NNUMEREVRE"), std::int64_t(numero)}});
    if (n == 0)
        return; // no such row: nothing written, nothing reported
    // The history takes its WHERE clause as finished text instead of bound parameters, so quotes
    // are doubled here: AB'C goes in as 'AB''C'.
    QString quoted = uid;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    framework::UIntHist::GeraHistBLOB(
        session, QStringLiteral("BRELAREVRE"), compressed.toUtf8(), QStringLiteral("BIREVRE"),
        QStringLiteral(" WHERE UIDRELAT   = '%1'   AND NNUMEREVRE = %2 ").arg(quoted).arg(numero));
}

} // namespace

// MAX over no rows still returns one row, holding null, hence the second test; 0 then makes the
// first version number 1. Reading the number reserves nothing: Insert calls this only after taking
// the lock.
std::uint32_t BuscaNumUltimaRevisao(TKvConnection &session, const QString &uid)
{
    auto c = session.Open(QStringLiteral("SELECT MAX(NNUMEREVRE) AS NUMERO FROM BIREVRE "
                                         "WHERE UIDRELAT = :UIDRELAT"),
                          {{QStringLiteral("UIDRELAT"), uid}});
    if (!c.next() || c[0].isNull())
        return 0;
    return std::uint32_t(c[0].asInt64());
}

bool Insert(TKvConnection &session, TBIRelatRevisao &revisao)
{
    // The linked report's UID wins over the revision's own field, so the version is filed under
    // the UID the report has now.
    const QString uid = revisao.Relat() ? revisao.Relat()->UIDRELAT() : revisao.UIDRELAT();
    // The entity takes its number only once the rows are written, so a failed save leaves it new.
    const std::uint32_t numero = UnitOfWork(session, [&] {
        // The lock must come before the MAX. With versions 1 to 3 stored, two savers without it
        // could both read 3 and both try to insert 4.
        travaNumeracao(session, uid);
        const std::uint32_t n = BuscaNumUltimaRevisao(session, uid) + 1;
        session.ExecSQL(
            QStringLiteral("INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, CAUTOREVRE, DDATAREVRE, "
                           "CHISTREVRE, NCODARQ) VALUES (:UIDRELAT, :NNUMEREVRE, :CAUTOREVRE, "
                           ":DDATAREVRE, :CHISTREVRE, :NCODARQ)"),
            {{QStringLiteral("UIDRELAT"), uid},
             {QStringLiteral("NNUMEREVRE"), std::int64_t(n)},
             {QStringLiteral("CAUTOREVRE"), revisao.Autor()},
             {QStringLiteral("DDATAREVRE"), dataParam(revisao.Data())},
             {QStringLiteral("CHISTREVRE"), revisao.Historico()},
             {QStringLiteral("NCODARQ"), revisao.CodigoArquivo()}});
        // The row is new, so its XML is written whatever the changed flag says.
        gravaBlob(session, uid, n, revisao.XMLRelatorio());
        return n;
    });
    // The three values mirror what BuscaRevisoes sets on a loaded version; the internal ID is the
    // UID alone, without the number. SetNumero and SetUIDRELAT raise the changed flag again, so
    // the caller lowers it after this, as GravaLista does.
    revisao.SetNumero(numero);
    revisao.SetUIDRELAT(uid);
    revisao.SetInternalID(uid);
    return true;
}

bool Update(TKvConnection &session, TBIRelatRevisao &revisao)
{
    // Columns and XML go in one unit of work, so one is not kept without the other. UID and number
    // identify the row and are not rewritten.
    UnitOfWork(session, [&] {
        if (revisao.Changed())
            session.ExecSQL(
                QStringLiteral("UPDATE BIREVRE SET CAUTOREVRE = :CAUTOREVRE, DDATAREVRE = "
                               ":DDATAREVRE, CHISTREVRE = :CHISTREVRE WHERE UIDRELAT = :UIDRELAT "
                               "AND NNUMEREVRE = :NNUMEREVRE"),
                {{QStringLiteral("CAUTOREVRE"), revisao.Autor()},
                 {QStringLiteral("DDATAREVRE"), dataParam(revisao.Data())},
                 {QStringLiteral("CHISTREVRE"), revisao.Historico()},
                 {QStringLiteral("UIDRELAT"), revisao.UIDRELAT()},
                 {QStringLiteral("NNUMEREVRE"), std::int64_t(revisao.Numero())}});
        // Tests the same flag as the statement above, so the flag must stay up until both have
        // run.
        GravaBLOB(session, revisao);
    });
    return true;
}

void GravaBLOB(TKvConnection &session, TBIRelatRevisao &revisao)
{
    // The flag covers the whole entity: a changed author alone also rewrites the XML and adds a
    // history entry. It is left up here for the caller to lower.
    if (revisao.Changed())
        gravaBlob(session, revisao.UIDRELAT(), revisao.Numero(), revisao.XMLRelatorio());
}

void GravaLista(TKvConnection &session, TBIRelatRevisaoList &lista)
{
    while (auto *e = lista.PurgeDelCache())
        delete e; // versions are never deleted: the row stays
    for (int i = 0; i < lista.Count(); ++i) {
        TBIRelatRevisao &r = *lista.GetItem(i);
        // The state decides, not the number: a ghost that already carries a number is still
        // inserted and gets the next free one.
        const bool ok
            = r.InternalState() == framework::oasGHOST ? Insert(session, r) : Update(session, r);
        if (ok) {
            // Without these two marks, saving the same list again would insert the version a
            // second time under a new number, or rewrite a row that has not changed.
            r.SetInternalState(framework::oasCLEAN);
            r.SetChanged(false);
        }
    }
}

} // namespace RevisaoStorage

// ---------------------------------------------------------------------------------------------

bool TBIRelatRevisaoDAO::Update(framework::TKvGenericABS &entity)
{
    // BeginDAO comes before the first use of Session() here and in the methods below. The
    // namespace has to be spelled out, since a bare Update would find this member instead.
    BeginDAO();
    return RevisaoStorage::Update(Session(), static_cast<TBIRelatRevisao &>(entity));
}

bool TBIRelatRevisaoDAO::Insert(framework::TKvGenericABS &entity)
{
    BeginDAO();
    return RevisaoStorage::Insert(Session(), static_cast<TBIRelatRevisao &>(entity));
}

bool TBIRelatRevisaoDAO::Delete(framework::TKvGenericABS &)
{
    return true;
}

std::uint32_t TBIRelatRevisaoDAO::BuscaNumUltimaRevisao(const QString &uid)
{
    BeginDAO();
    return RevisaoStorage::BuscaNumUltimaRevisao(Session(), uid);
}

void TBIRelatRevisaoDAO::GravaBLOB(TBIRelatRevisao &revisao)
{
    BeginDAO();
    RevisaoStorage::GravaBLOB(Session(), revisao);
}

TBIRelatRevisaoList *TBIRelatRevisaoDAO::BuscaRevisoes(TBIRelat &relat, bool buscaSoUltima)
{
    BeginDAO();
    // The inner query ranks the versions without their XML, which is joined on afterwards by UID
    // and number. With versions 1, 2 and 3, number 3 gets rank 1 and so ULTIMA 'S', the others
    // 'N'.
    QString sql = QStringLiteral(
        "SELECT R.UIDRELAT, R.NNUMEREVRE, R.CAUTOREVRE, R.DDATAREVRE, R.CHISTREVRE, R.NCODARQ, "
        "R.ULTIMA, B.BRELAREVRE\n"
        "  FROM (SELECT UIDRELAT, NNUMEREVRE, CAUTOREVRE, DDATAREVRE, CHISTREVRE, NCODARQ,\n"
        "               CASE WHEN ROW_NUMBER() OVER (ORDER BY NNUMEREVRE DESC) = 1\n"
        "                    THEN 'S' ELSE 'N' END AS ULTIMA\n"
        "          FROM BIREVRE\n"
        "         WHERE UIDRELAT = :UIDRELAT");
    platform::sql::Params params {{QStringLiteral("UIDRELAT"), relat.UIDRELAT()}};
    // The filter sits inside the ranked query, so the single row it leaves is ranked first and is
    // still marked 'S'.
    if (buscaSoUltima) {
        sql += QStringLiteral("\n           AND NNUMEREVRE = (SELECT MAX(NNUMEREVRE) FROM BIREVRE "
                              "WHERE UIDRELAT = :UIDMAX)");
        params.set(QStringLiteral("UIDMAX"), relat.UIDRELAT());
    }
    sql += QStringLiteral(") R\n"
                          "  JOIN BIREVRE B ON B.UIDRELAT = R.UIDRELAT AND B.NNUMEREVRE = "
                          "R.NNUMEREVRE\n"
                          " ORDER BY R.NNUMEREVRE DESC");

    auto lista = std::make_unique<TBIRelatRevisaoList>();
    {
        // The block ends the cursor's life before EndDAO is called.
        auto c = Session().Open(sql, params);
        while (c.next()) {
            auto r = std::make_unique<TBIRelatRevisao>();
            r->SetRelat(&relat);
            r->SetUIDRELAT(c[QStringLiteral("UIDRELAT")].asString());
            r->SetNumero(std::uint32_t(c[QStringLiteral("NNUMEREVRE")].asInt64()));
            r->SetCodigoArquivo(double(c[QStringLiteral("NCODARQ")].asInt64()));
            r->SetAutor(c[QStringLiteral("CAUTOREVRE")].asString());
            auto &d = c[QStringLiteral("DDATAREVRE")];
            r->SetData(d.isNull() ? Variant::null() : Variant::fromDateTime(d.asDateTime()));
            r->SetHistorico(c[QStringLiteral("CHISTREVRE")].asString());
            r->SetIsUltimaRevisao(IsS(c[QStringLiteral("ULTIMA")]));
            r->SetXMLRelatorio(framework::DecompressString(
                c[QStringLiteral("BRELAREVRE")].asString(), framework::MaxDecompressedChars()));
            r->SetInternalID(r->UIDRELAT());
            // Has to follow the setters, each of which raises the flag; otherwise the next save
            // would rewrite every version just read.
            r->SetChanged(false);
            lista->Add(r.release());
        }
    }
    EndDAO();
    // Taken before the move, which leaves lista null. The pointer is good only while the report
    // keeps this list; a report without versions gets an empty list, not null.
    TBIRelatRevisaoList *out = lista.get();
    relat.SetRevisoes(std::move(lista));
    return out;
}

} // namespace ostrivo
