/*
 * Opens a connection by definition name, builds one query on it, and releases both on destruction.
 */
#include "framework/Database/DBUtils.h"

namespace framework {

std::shared_ptr<ISQLCommand> TSQLCommand::Build(const QString &AConnectionName)
{
    return std::make_shared<TSQLCommand>(AConnectionName);
}

TSQLCommand::TSQLCommand(const QString &AConnectionName)
    : m_connection(platform::sql::Connection::open(AConnectionName)),
      m_query(std::make_unique<platform::sql::Query>(m_connection))
{
}

TSQLCommand::~TSQLCommand()
{
    // The query works on the connection, so it goes before close().
    m_query.reset();
    m_connection.close();
}

} // namespace framework
