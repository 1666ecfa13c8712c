#pragma once

// The SQL command: one connection of a definition and one query on it, given back to the
// definition's pool when the last reference goes.

#include "platform/sql/Connection.h"

#include <QString>

#include <memory>

namespace framework {

class ISQLCommand
{
public:
    virtual ~ISQLCommand() = default;
    virtual platform::sql::Connection &GetConnection() = 0;
    virtual platform::sql::Query &GetQuery() = 0;
};

class TSQLCommand final : public ISQLCommand
{
public:
    // Connects at once; a failure propagates and leaves nothing behind.
    static std::shared_ptr<ISQLCommand> Build(const QString &AConnectionName);

    explicit TSQLCommand(const QString &AConnectionName);
    ~TSQLCommand() override;

    platform::sql::Connection &GetConnection() override { return m_connection; }
    platform::sql::Query &GetQuery() override { return *m_query; }

private:
    platform::sql::Connection m_connection; // declared first: outlives the query
    std::unique_ptr<platform::sql::Query> m_query;
};

} // namespace framework
