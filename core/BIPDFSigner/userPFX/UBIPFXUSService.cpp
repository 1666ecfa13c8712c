/*
 * Reads and writes BIPFXUS rows through one session, with the account's code bound into the
 * statements. The package column is handled apart from the others: reads fetch it only on request,
 * and Insert stores the row first and then hands over to GravaBLOB for the package. Changes are
 * followed by a journal entry through UIntHist. The service opens no transaction, so a caller who
 * needs the row, its package and the journal to stand or fall together must start one around the
 * call. Errors from the statements are rethrown as EBIPFXUSError with Spanish context around the
 * cause.
 */
#include "core/BIPDFSigner/userPFX/UBIPFXUSService.h"

#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Session/TKvConnection.h"
#include "framework/Session/UIntHist.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/sql/Connection.h"

namespace bipdfsigner {

using framework::TKvConnection;
using framework::TKvQuery;

namespace {

const QString kDbFailed
    = QStringLiteral("La operación con la base de datos ha fallado.\r\nDetalles: ");

// The column names must match those Cast() looks up; the package is appended only when asked for.
QString columns(bool clob)
{
    return QStringLiteral("UIDPFXUS, NCODIUSUA, CNOMEPFXUS, CEMISPFXUS, DEXPIPFXUS")
        + (clob ? QStringLiteral(", BCONFPFXUS") : QString());
}

std::unique_ptr<TBIPFXUS> Cast(platform::sql::Cursor &c)
{
    auto row = std::make_unique<TBIPFXUS>();
    row->fUIDPFXUS = c[QStringLiteral("UIDPFXUS")].asString();
    row->fNCODIUSUA = c[QStringLiteral("NCODIUSUA")].asInteger();
    row->fCNOMEPFXUS = c[QStringLiteral("CNOMEPFXUS")].asString();
    row->fCEMISPFXUS = c[QStringLiteral("CEMISPFXUS")].asString();
    row->fDEXPIPFXUS = c[QStringLiteral("DEXPIPFXUS")].asQDateTime();
    // findField() answers null when the query left the package out, and the member then stays
    // empty. An empty package can therefore mean "not loaded" as well as "none stored".
    if (platform::sql::Field *clob = c.findField(QStringLiteral("BCONFPFXUS")))
        row->fBCONFPFXUS = clob->asString();
    return row;
}

QString what(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Runs a journalled statement.
void execJournalled(TKvConnection &session, const QString &sql,
                    const std::vector<std::pair<QString, platform::rtl::Variant>> &params)
{
    // The journal call gets the same query object, after execution and with its text and
    // parameters still set. A statement that throws never reaches the journal.
    TKvQuery q(session);
    q.SetSQLText(sql);
    for (const auto &[name, value] : params)
        q.ParamByName(name).Value = value;
    q.ExecSQL();
    framework::UIntHist::GeraHist(q);
}

} // namespace

// The code is checked before any connection is made, so 0 or a negative number fails without
// touching the database. A passed session is borrowed and must outlive the service; without one,
// the service creates its own.
TBIPFXUSService::TBIPFXUSService(TKvConnection *aSession, qint32 ownerUserCode)
    : m_owner(ownerUserCode)
{
    if (ownerUserCode <= 0)
        throw EBIPFXUSError(
            QStringLiteral("Digital IDs belong to a signed-in account; the user code "
                           "%1 is not one.")
                .arg(ownerUserCode));
    if (aSession) {
        m_session = aSession;
    } else {
        m_own = std::make_unique<TKvConnection>(QStringLiteral("BI"));
        m_session = m_own.get();
    }
}

TBIPFXUSService::~TBIPFXUSService()
{
    // Only an own connection is closed; a borrowed one stays open for whoever passed it.
    if (m_own)
        m_own->Disconnect();
}

// Hands out the cursor for the caller to step through. The UID as second sort key gives IDs with
// equal names a fixed order.
platform::sql::Cursor TBIPFXUSService::GetAll(bool ALoadContentClob)
{
    try {
        return m_session->Open(QStringLiteral("SELECT ") + columns(ALoadContentClob)
                                   + QStringLiteral(" FROM BIPFXUS WHERE NCODIUSUA = :NCODIUSUA "
                                                    "ORDER BY CNOMEPFXUS, UIDPFXUS"),
                               {{"NCODIUSUA", m_owner}});
    } catch (const std::exception &e) {
        throw EBIPFXUSError(kDbFailed + what(e) + QStringLiteral("\r\nTBIPFXUSService.GetAll()"));
    }
}

std::vector<std::unique_ptr<TBIPFXUS>> TBIPFXUSService::Get(bool ALoadContentClob)
{
    std::vector<std::unique_ptr<TBIPFXUS>> rows;
    auto cursor = GetAll(ALoadContentClob);
    while (cursor.next())
        rows.push_back(Cast(cursor));
    return rows;
}

// A UID that belongs to another account gives the same null answer as an unknown one, since both
// conditions are in the query.
std::unique_ptr<TBIPFXUS> TBIPFXUSService::GetById(const QString &aUID, bool ALoadContentClob)
{
    try {
        auto cursor
            = m_session->Open(QStringLiteral("SELECT ") + columns(ALoadContentClob)
                                  + QStringLiteral(" FROM BIPFXUS WHERE UIDPFXUS = :UIDPFXUS "
                                                   "AND NCODIUSUA = :NCODIUSUA"),
                              {{"UIDPFXUS", aUID}, {"NCODIUSUA", m_owner}});
        return cursor.next() ? Cast(cursor) : nullptr;
    } catch (const std::exception &e) {
        throw EBIPFXUSError(kDbFailed + what(e) + QStringLiteral("\r\nTBIPFXUSService.GetById()"));
    }
}

// Fills in the package of a row read without it. When the account has no such row, the package is
// emptied rather than left as it was.
void TBIPFXUSService::LoadContentClob(TBIPFXUS &aBIPFXUS)
{
    try {
        auto cursor
            = m_session->Open(QStringLiteral("SELECT BCONFPFXUS FROM BIPFXUS WHERE UIDPFXUS "
                                             "= :UIDPFXUS AND NCODIUSUA = :NCODIUSUA"),
                              {{"UIDPFXUS", aBIPFXUS.fUIDPFXUS}, {"NCODIUSUA", m_owner}});
        aBIPFXUS.fBCONFPFXUS = cursor.next() ? cursor.field(0).asString() : QString();
    } catch (const std::exception &e) {
        throw EBIPFXUSError(QStringLiteral("Error al cargar el ContentClob: ") + aBIPFXUS.fUIDPFXUS
                            + QStringLiteral("\r\nDetalles: ") + what(e)
                            + QStringLiteral("\r\nTBIPFXUSService.LoadContentClob()"));
    }
}

bool TBIPFXUSService::Insert(TBIPFXUS &aBIPFXUS)
{
    // The UID is set in the caller's object before the statement runs, so the caller and the error
    // text know it even after a failure.
    if (aBIPFXUS.fUIDPFXUS.isEmpty())
        aBIPFXUS.fUIDPFXUS = framework::CriaNovoUID();
    // Overwrites whatever code the caller had put there, so a row cannot be inserted for another
    // account.
    aBIPFXUS.fNCODIUSUA = m_owner;
    try {
        execJournalled(*m_session,
                       QStringLiteral("INSERT INTO BIPFXUS (UIDPFXUS, NCODIUSUA, CNOMEPFXUS, "
                                      "CEMISPFXUS, DEXPIPFXUS) VALUES (:UIDPFXUS, :NCODIUSUA, "
                                      ":CNOMEPFXUS, :CEMISPFXUS, :DEXPIPFXUS)"),
                       {{"UIDPFXUS", aBIPFXUS.fUIDPFXUS},
                        {"NCODIUSUA", m_owner},
                        {"CNOMEPFXUS", aBIPFXUS.fCNOMEPFXUS},
                        {"CEMISPFXUS", aBIPFXUS.fCEMISPFXUS},
                        {"DEXPIPFXUS",
                         platform::rtl::Variant::fromDateTime(
                             platform::rtl::fromQDateTime(aBIPFXUS.fDEXPIPFXUS))}});
    } catch (const std::exception &e) {
        throw EBIPFXUSError(QStringLiteral("Error al actualizar el PFXUS: ") + aBIPFXUS.fUIDPFXUS
                            + QStringLiteral("\r\nDetalles: ") + what(e));
    }
    // The INSERT leaves the package out; this second statement adds it and needs the row to exist
    // already.
    return GravaBLOB(aBIPFXUS);
}

// Also usable alone to replace the package of an existing row. Failures are thrown, so the only
// value returned is true; the number of updated rows is not looked at.
bool TBIPFXUSService::GravaBLOB(TBIPFXUS &aBIPFXUS)
{
    try {
        m_session->ExecSQL(QStringLiteral("UPDATE BIPFXUS SET BCONFPFXUS = :BCONFPFXUS WHERE "
                                          "UIDPFXUS = :UIDPFXUS AND NCODIUSUA = :NCODIUSUA"),
                           {{"BCONFPFXUS", aBIPFXUS.fBCONFPFXUS},
                            {"UIDPFXUS", aBIPFXUS.fUIDPFXUS},
                            {"NCODIUSUA", m_owner}});
        // The package is journalled by its own call, which takes the column, the bytes, the table
        // and the condition that finds the row. toLatin1() cannot carry characters beyond Latin-1,
        // so the package text has to keep within them.
        framework::UIntHist::GeraHistBLOB(
            *m_session, QStringLiteral("BCONFPFXUS"), aBIPFXUS.fBCONFPFXUS.toLatin1(),
            QStringLiteral("BIPFXUS"),
            QStringLiteral(" WHERE UIDPFXUS = '") + aBIPFXUS.fUIDPFXUS + u'\'');
    } catch (const std::exception &e) {
        throw EBIPFXUSError(QStringLiteral("Error al actualizar el PFXUS: ") + aBIPFXUS.fUIDPFXUS
                            + QStringLiteral("\r\nDetalles: ") + what(e)
                            + QStringLiteral("\r\nTBIPFXUSService.GravaBLOB()"));
    }
    return true;
}

// True means that the statement and its journal entry went through, not that a row was found: the
// affected rows are not counted.
bool TBIPFXUSService::Delete(const QString &AUID)
{
    try {
        execJournalled(*m_session,
                       QStringLiteral("DELETE FROM BIPFXUS WHERE UIDPFXUS = :UIDPFXUS AND "
                                      "NCODIUSUA = :NCODIUSUA"),
                       {{"UIDPFXUS", AUID}, {"NCODIUSUA", m_owner}});
    } catch (const std::exception &e) {
        throw EBIPFXUSError(QStringLiteral("Error al excluir el PFXUS: ") + AUID
                            + QStringLiteral("\r\nDetalles: ") + what(e));
    }
    return true;
}

} // namespace bipdfsigner
