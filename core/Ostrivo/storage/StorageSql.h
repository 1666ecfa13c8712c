#pragma once

// Small helpers the storage DAOs share: the dialect of a connection object, "S"/"N" flags and
// a unit of work that joins the caller's transaction when one is open.

#include "framework/Session/TKvConnection.h"
#include "platform/sql/Connection.h"

#include <QString>

namespace ostrivo::storage_detail {

inline bool IsOracle(framework::TKvConnection &session)
{
    return session.Driver() == platform::sql::DriverKind::Oracle;
}

inline QString SN(bool value)
{
    return value ? QStringLiteral("S") : QStringLiteral("N");
}

inline bool IsS(platform::sql::Field &f)
{
    return f.asString().trimmed() == QLatin1String("S");
}

// Runs work in a transaction of its own unless the caller already runs one, whose commit or
// rollback then decides.
template<class Work> auto UnitOfWork(framework::TKvConnection &session, Work work)
{
    if (session.InTransaction())
        return work();
    session.StartTransaction();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            session.Commit();
        } else {
            auto result = work();
            session.Commit();
            return result;
        }
    } catch (...) {
        try {
            session.Rollback();
        } catch (...) {
        }
        throw;
    }
}

} // namespace ostrivo::storage_detail
