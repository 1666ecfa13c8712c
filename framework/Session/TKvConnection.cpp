/*
 * Runs SQL over one optional live connection, m_conn, which Connection() opens on demand for
 * statements, transactions and cursors. A TKvQuery keeps its own SQL lines and parameters, binds
 * them by name and hands the text to its connection object, which must outlive it. Disconnect
 * during a transaction only sets m_disconnectPending; Commit and Rollback release the connection
 * later through finishTransaction, so a transaction has to end through them.
 */
#include "framework/Session/TKvConnection.h"

#include "platform/sql/NamedParameters.h"
#include "platform/sql/SqlError.h"

#include <algorithm>

namespace framework {

using platform::sql::DefinitionRegistry;
using platform::sql::DriverKind;

TKvConnection::TKvConnection(const QString &connectionName, QObject *owner)
    : m_name(connectionName), m_owner(owner)
{
}

TKvConnection::~TKvConnection()
{
    m_destroying = true;
    // Components (the session context among them) go first, last added first: they may still
    // disconnect this object while they are destroyed.
    while (!m_components.empty()) {
        // The component leaves the list before it is destroyed, so its destructor never meets a
        // half-dead entry in m_components; m_destroying turns a RemoveComponent call made
        // meanwhile into a no-op.
        auto last = std::move(m_components.back());
        m_components.pop_back();
        last.reset();
    }
    // Tested after the components are gone, since their Disconnect is only deferred while a
    // transaction is open. A failing rollback is swallowed because an exception must not leave a
    // destructor.
    if (InTransaction()) {
        try {
            m_conn->rollback();
        } catch (...) {
        }
    }
    m_conn.reset();
}

void TKvConnection::SetConnectionName(const QString &name)
{
    // Uncommitted work is rolled back and the connection dropped even when the new name equals the
    // old one.
    if (InTransaction())
        m_conn->rollback();
    m_conn.reset();
    m_disconnectPending = false;
    m_name = name;
}

void TKvConnection::Connect()
{
    if (Connected())
        return;
    if (m_name.isEmpty())
        throw platform::sql::EDatabaseError(
            QStringLiteral("The connection object has no connection definition"));
    m_conn.emplace(platform::sql::Connection::open(m_name));
}

void TKvConnection::Disconnect()
{
    if (!Connected())
        return;
    if (m_conn->inTransaction()) {
        m_disconnectPending = true;
        return;
    }
    m_disconnectPending = false;
    m_conn.reset();
}

platform::sql::Connection &TKvConnection::Connection()
{
    Connect();
    return *m_conn;
}

DriverKind TKvConnection::Driver() const
{
    if (Connected())
        return m_conn->driver();
    const auto def = DefinitionRegistry::instance().find(m_name);
    return def ? def->kind() : DriverKind::Unknown;
}

QString TKvConnection::Login() const
{
    const auto def = DefinitionRegistry::instance().find(m_name);
    return def ? def->param(QStringLiteral("User_Name")) : QString();
}

void TKvConnection::StartTransaction()
{
    Connection().begin();
}

void TKvConnection::finishTransaction()
{
    if (m_disconnectPending) {
        m_disconnectPending = false;
        m_conn.reset();
    }
}

void TKvConnection::Commit()
{
    if (!InTransaction())
        return;
    // If commit throws, finishTransaction is skipped: the connection and a pending release stay,
    // so the caller can still call Rollback.
    m_conn->commit();
    finishTransaction();
}

void TKvConnection::Rollback()
{
    if (!InTransaction())
        return;
    // Unlike in Commit, a failure here still carries out the pending release before the error is
    // passed on.
    try {
        m_conn->rollback();
    } catch (...) {
        finishTransaction();
        throw;
    }
    finishTransaction();
}

bool TKvConnection::InTransaction() const
{
    return Connected() && m_conn->inTransaction();
}

std::int64_t TKvConnection::ExecSQL(const QString &sql, const platform::sql::Params &params)
{
    return Connection().exec(sql, params);
}

platform::sql::Cursor TKvConnection::Open(const QString &sql, const platform::sql::Params &params)
{
    return Connection().query(sql, params);
}

TKvComponent *TKvConnection::AddComponent(std::unique_ptr<TKvComponent> component)
{
    m_components.push_back(std::move(component));
    return m_components.back().get();
}

void TKvConnection::RemoveComponent(TKvComponent *component)
{
    if (m_destroying)
        return;
    auto it = std::find_if(m_components.begin(), m_components.end(),
                           [component](const auto &c) { return c.get() == component; });
    if (it != m_components.end())
        m_components.erase(it);
}

// ---------------------------------------------------------------------------------------------

TKvQuery::TKvQuery(TKvConnection &connection) : m_session(&connection) {}

TKvQuery::~TKvQuery() = default;

void TKvQuery::SetSQLText(const QString &text)
{
    Close();
    SQL = text.split(QLatin1Char('\n'));
    for (QString &line : SQL)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
}

// Rebuilds the list from the names now in SQL and carries values over by name, ignoring case. A
// name that left the text loses its value, and references handed out earlier by Params or
// ParamByName become invalid.
void TKvQuery::refreshParams()
{
    const auto parsed = platform::sql::parseNamedParameters(SQLText(),
                                                            platform::sql::PlaceholderStyle::Dollar);
    std::vector<TParam> fresh;
    for (const QString &name : parsed.names) {
        TParam p{name, {}};
        for (const TParam &old : m_params)
            if (old.Name.compare(name, Qt::CaseInsensitive) == 0)
                p.Value = old.Value;
        fresh.push_back(std::move(p));
    }
    m_params = std::move(fresh);
}

std::vector<TKvQuery::TParam> &TKvQuery::Params()
{
    refreshParams();
    return m_params;
}

TKvQuery::TParam &TKvQuery::ParamByName(const QString &name)
{
    // The first pass searches the list as it stands, so a hit leaves references already given out
    // intact; a miss refreshes from SQL and searches once more.
    for (int pass = 0; pass < 2; ++pass) {
        for (TParam &p : m_params)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
                return p;
        refreshParams();
    }
    throw platform::sql::EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

platform::sql::Params TKvQuery::boundParams()
{
    refreshParams();
    platform::sql::Params out;
    // A parameter that was not set is sent as NULL.
    for (const TParam &p : m_params)
        out.set(p.Name, p.Value.isUnassigned() ? platform::rtl::Variant::null() : p.Value);
    return out;
}

void TKvQuery::Open()
{
    Close();
    auto params = boundParams();
    m_cursor = std::make_unique<platform::sql::Cursor>(m_session->Open(SQLText(), params));
    // The first row is fetched at once, so an empty result is Active() and Eof() together. If
    // opening throws, the Close above has already left the query closed.
    m_eof = !m_cursor->next();
}

std::int64_t TKvQuery::ExecSQL()
{
    Close();
    auto params = boundParams();
    m_rowsAffected = m_session->ExecSQL(SQLText(), params);
    return m_rowsAffected;
}

void TKvQuery::Close()
{
    m_cursor.reset();
    m_eof = true;
}

void TKvQuery::Next()
{
    if (m_cursor && !m_eof)
        m_eof = !m_cursor->next();
}

platform::sql::Field &TKvQuery::FieldByName(const QString &name)
{
    if (!m_cursor)
        throw platform::sql::EDatabaseError(QStringLiteral("Query is not open"));
    return m_cursor->fieldByName(name);
}

platform::sql::Field *TKvQuery::FindField(const QString &name)
{
    return m_cursor ? m_cursor->findField(name) : nullptr;
}

}  // namespace framework
