#pragma once

// Row locks of the ERP through its lock package, and the records the package answers.

#include "framework/Session/TKvConnection.h"

#include <QString>

#include <functional>
#include <memory>

namespace framework {

struct TQLK_LOCKED_ROW
{
    QString UUID;
    QString QLR_TABLE_NAME;
    QString QLR_ROW_ID;
    QString QLR_MOTIVO;
    int QLR_NCODIUSUA = 0;
    QString QLR_SESSIONID;
    double QLR_DATE = 0;
};

struct TQLK_LOCK_RESULT
{
    bool RESULT_SUCCESS = false;
    QString RESULT_MSG;
    TQLK_LOCKED_ROW RESULT_ROW;
    bool HasError() const { return !RESULT_SUCCESS; }
    bool IsSuccessful() const { return RESULT_SUCCESS; }
};

// The wrapper of the database package TESSAMO_PACK_LOCKTABLES.
class ITessamoPackLockTables
{
public:
    virtual ~ITessamoPackLockTables() = default;
    virtual TQLK_LOCK_RESULT LockRow(const QString &tableName, const QString &rowId,
                                     const QString &motivo) = 0;
    virtual TQLK_LOCKED_ROW GetLockedRowData(const QString &tableName, const QString &rowId) = 0;
    virtual void ClearMyLocks() = 0;
};

// The product's wrapper: the package is not offered, so construction raises "Error Message".
class TTessamo_Pack_LockTables : public ITessamoPackLockTables
{
public:
    explicit TTessamo_Pack_LockTables(TKvConnection &session);
    TQLK_LOCK_RESULT LockRow(const QString &, const QString &, const QString &) override;
    TQLK_LOCKED_ROW GetLockedRowData(const QString &, const QString &) override;
    void ClearMyLocks() override;
};

// A wrapper on the stand-in package (schema tessamo_pack_locktables) of a PostgreSQL database.
class TPgPackLockTables : public ITessamoPackLockTables
{
public:
    explicit TPgPackLockTables(TKvConnection &session) : m_session(&session) {}
    TQLK_LOCK_RESULT LockRow(const QString &tableName, const QString &rowId,
                             const QString &motivo) override;
    TQLK_LOCKED_ROW GetLockedRowData(const QString &tableName, const QString &rowId) override;
    void ClearMyLocks() override;

private:
    TKvConnection *m_session;
};

using TLockPackageFactory = std::function<std::unique_ptr<ITessamoPackLockTables>(TKvConnection &)>;
// The package wrapper the lock service makes; the product's by default. Installations (and tests)
// whose database offers the package set another one at start-up.
void SetLockPackageFactory(TLockPackageFactory factory);

class TKvLockTables : public TKvComponent
{
public:
    TKvLockTables(TKvComponent *owner, TKvConnection &session);
    ~TKvLockTables() override;

    TQLK_LOCK_RESULT LockRow(const QString &tableName, const QString &rowId, const QString &motivo);
    TQLK_LOCK_RESULT LockRow(TKvQuery &query, const QString &motivo);
    TQLK_LOCKED_ROW GETLockedRowDATA(const QString &tableName, const QString &rowId);
    void ClearMyLocks();
    int LockCount() const { return m_lockCount; }

private:
    TKvConnection *m_session;
    std::unique_ptr<ITessamoPackLockTables> m_package;
    int m_lockCount = 0;
};

}  // namespace framework

namespace framework {

inline constexpr const char *kWhoLockedReportUID = "4AB6C4A49A8041F0B849BFB1B0624798";

// Asks whether to show who holds the lock; on Yes opens the lookup report of lock holders.
void ShowDlgWhoLockedMyRecord(const QString &tableName, const QString &rowId);
// Shows the dialog for a failed lock; answers the result unchanged.
const TQLK_LOCK_RESULT &IfErrorShowWhoLockedIt(const TQLK_LOCK_RESULT &result);

}  // namespace framework
