/*
 * Takes and releases row locks through a lock package wrapper chosen when the service is built.
 * SetLockPackageFactory stores one process-wide factory; TKvLockTables copies it in its
 * constructor and keeps the resulting wrapper for life, so the factory must be set before the
 * service is created. LockRow counts its successes, and ClearMyLocks goes to the database only
 * when that count is above zero. A failed result can be handed to IfErrorShowWhoLockedIt, which
 * asks the user and opens a report on the holder.
 */
#include "framework/Session/UKvLockTables.h"

#include "framework/Session/KvExceptions.h"

#include <QMutex>

namespace framework {

namespace {
// Guards g_factory, which may be set on one thread while another builds a TKvLockTables.
QMutex g_factoryMutex;
TLockPackageFactory g_factory;

// Reads the cursor's current row by column name, so next() must have succeeded first. Both queries
// below rely on it and must therefore return these seven columns.
TQLK_LOCKED_ROW readRow(platform::sql::Cursor &c)
{
    TQLK_LOCKED_ROW r;
    r.UUID = c[QStringLiteral("uuid")].asString();
    r.QLR_TABLE_NAME = c[QStringLiteral("qlr_table_name")].asString();
    r.QLR_ROW_ID = c[QStringLiteral("qlr_row_id")].asString();
    r.QLR_MOTIVO = c[QStringLiteral("qlr_motivo")].asString();
    r.QLR_NCODIUSUA = c[QStringLiteral("qlr_ncodiusua")].asInteger();
    r.QLR_SESSIONID = c[QStringLiteral("qlr_sessionid")].asString();
    r.QLR_DATE = c[QStringLiteral("qlr_date")].asDateTime();
    return r;
}
}  // namespace

void SetLockPackageFactory(TLockPackageFactory factory)
{
    QMutexLocker lock(&g_factoryMutex);
    g_factory = std::move(factory);
}

// Used when no factory is set. Because it throws, building a TKvLockTables fails as well, and no
// half-working lock service comes into being.
TTessamo_Pack_LockTables::TTessamo_Pack_LockTables(TKvConnection &)
{
    throw Exception(ErrorMessageText());
}
TQLK_LOCK_RESULT TTessamo_Pack_LockTables::LockRow(const QString &, const QString &, const QString &)
{
    throw Exception(ErrorMessageText());
}
TQLK_LOCKED_ROW TTessamo_Pack_LockTables::GetLockedRowData(const QString &, const QString &)
{
    throw Exception(ErrorMessageText());
}
void TTessamo_Pack_LockTables::ClearMyLocks()
{
    throw Exception(ErrorMessageText());
}

TQLK_LOCK_RESULT TPgPackLockTables::LockRow(const QString &tableName, const QString &rowId,
                                            const QString &motivo)
{
    auto c = m_session->Open(
        QStringLiteral("SELECT * FROM tessamo_pack_locktables.lockrow(:TABLE_NAME, :ROW_ID, "
                       ":MOTIVO, :USUARIO)"),
        {{QStringLiteral("TABLE_NAME"), tableName},
         {QStringLiteral("ROW_ID"), rowId},
         {QStringLiteral("MOTIVO"), motivo},
         {QStringLiteral("USUARIO"), 0}});
    TQLK_LOCK_RESULT result;
    // An answer without a row leaves the result at its defaults, where RESULT_SUCCESS is false, so
    // it counts as a failed lock.
    if (c.next()) {
        result.RESULT_SUCCESS = c[QStringLiteral("result_success")].asBool();
        result.RESULT_MSG = c[QStringLiteral("result_msg")].asString();
        result.RESULT_ROW = readRow(c);
    }
    return result;
}

TQLK_LOCKED_ROW TPgPackLockTables::GetLockedRowData(const QString &tableName, const QString &rowId)
{
    // Only the table name is uppercased: "orders" finds a lock stored under "ORDERS", while the
    // row id is compared as given.
    auto c = m_session->Open(QStringLiteral("SELECT * FROM QLK_LOCKED_ROW WHERE QLR_TABLE_NAME = "
                                            "upper(:TABLE_NAME) AND QLR_ROW_ID = :ROW_ID"),
                             {{QStringLiteral("TABLE_NAME"), tableName},
                              {QStringLiteral("ROW_ID"), rowId}});
    // A row that nobody has locked gives an empty record with user number 0, not an exception.
    return c.next() ? readRow(c) : TQLK_LOCKED_ROW{};
}

void TPgPackLockTables::ClearMyLocks()
{
    auto c = m_session->Open(QStringLiteral("SELECT tessamo_pack_locktables.clearmylocks() AS N"));
    c.next();
}

TKvLockTables::TKvLockTables(TKvComponent *, TKvConnection &session) : m_session(&session)
{
    TLockPackageFactory factory;
    {
        // The factory is copied under the mutex and called after its release. The mutex is not
        // recursive, so a factory that itself called SetLockPackageFactory would otherwise
        // deadlock.
        QMutexLocker lock(&g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        m_package = factory(session);
    else
        m_package = std::make_unique<TTessamo_Pack_LockTables>(session);
}

TKvLockTables::~TKvLockTables()
{
    // An exception leaving a destructor ends the program, so a failed disconnect is swallowed. The
    // session must still be alive here.
    try {
        m_session->Disconnect();
    } catch (...) {
    }
}

TQLK_LOCK_RESULT TKvLockTables::LockRow(const QString &tableName, const QString &rowId,
                                        const QString &motivo)
{
    // Counts successful calls, not distinct rows: two successes and one failure leave the count at
    // 2.
    TQLK_LOCK_RESULT r = m_package->LockRow(tableName, rowId, motivo);
    if (r.IsSuccessful())
        ++m_lockCount;
    return r;
}

TQLK_LOCK_RESULT TKvLockTables::LockRow(TKvQuery &, const QString &)
{
    throw Exception(ErrorMessageText());
}

TQLK_LOCKED_ROW TKvLockTables::GETLockedRowDATA(const QString &tableName, const QString &rowId)
{
    return m_package->GetLockedRowData(tableName, rowId);
}

void TKvLockTables::ClearMyLocks()
{
    if (m_lockCount > 0) {
        // The count is cleared only after the package call returns. If that call throws, the count
        // stays and a later ClearMyLocks tries again.
        m_package->ClearMyLocks();
        m_lockCount = 0;
    }
}

}  // namespace framework

#include "framework/Session/KvPresenter.h"

namespace framework {

void ShowDlgWhoLockedMyRecord(const QString &tableName, const QString &rowId)
{
    // Without an installed presenter there is nobody to ask, so the function returns quietly.
    auto presenter = KvPresenter();
    if (!presenter)
        return;
    const int answer = presenter->MessageBox(
        QStringLiteral("No se pudo bloquear el registro"),
        QStringLiteral("El registro deseado ya esta en uso por otro usuario!\r\n"
                       "¿Quieres consultar quien lo bloquea?"),
        TKvMsgIcon::Error, TKvMsgButtons::YesNo, true);
    if (answer != mrYes)
        return;
    presenter->OpenLookupReport(QString::fromLatin1(kWhoLockedReportUID),
                                {{QStringLiteral("P_TABLE_NAME"), tableName},
                                 {QStringLiteral("P_ROW_ID"), rowId}});
}

// Returns its own argument by reference so that it can wrap a LockRow call. A temporary passed in
// lives only to the end of the full expression, so copy the result to keep it.
const TQLK_LOCK_RESULT &IfErrorShowWhoLockedIt(const TQLK_LOCK_RESULT &result)
{
    if (!result.IsSuccessful())
        ShowDlgWhoLockedMyRecord(result.RESULT_ROW.QLR_TABLE_NAME, result.RESULT_ROW.QLR_ROW_ID);
    return result;
}

}  // namespace framework
