#pragma once

// The connection object of the framework: points at a connection definition by name, connects
// on first use, gives its pooled connection back on Disconnect, and owns components (the
// session context, queries). A Disconnect asked for while a transaction is open waits for the
// transaction's end, so one unit of work stays on one database session and a connection never
// returns to the pool with a transaction open.

#include "platform/sql/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QObject;

namespace framework {

class TKvConnection;
namespace UIntHist {
struct TTransationsList;
}

// Something a connection object owns and destroys with itself.
class TKvComponent
{
public:
    virtual ~TKvComponent() = default;
};

class TKvConnection
{
public:
    explicit TKvConnection(const QString &connectionName = QString(), QObject *owner = nullptr);
    ~TKvConnection();
    TKvConnection(const TKvConnection &) = delete;
    TKvConnection &operator=(const TKvConnection &) = delete;

    const QString &ConnectionName() const { return m_name; }
    // Points the object at another definition; it is left disconnected.
    void SetConnectionName(const QString &name);
    // The object (typically a form) that owns this connection object, if any.
    QObject *Owner() const { return m_owner; }

    bool Connected() const { return m_conn && m_conn->isOpen(); }
    void Connect();
    // Gives the connection back to its pool; deferred to the end of an open transaction.
    void Disconnect();
    // The live connection, connecting first when needed.
    platform::sql::Connection &Connection();
    // The dialect to write for, from the definition (no connection needed).
    platform::sql::DriverKind Driver() const;
    // The login of the definition (its User_Name).
    QString Login() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    std::int64_t ExecSQL(const QString &sql, const platform::sql::Params &params = {});
    platform::sql::Cursor Open(const QString &sql, const platform::sql::Params &params = {});

    // Owned components, in the order they were added; destroyed last to first.
    TKvComponent *AddComponent(std::unique_ptr<TKvComponent> component);
    void RemoveComponent(TKvComponent *component);  // destroys it
    const std::vector<std::unique_ptr<TKvComponent>> &Components() const { return m_components; }

    // The journal's transaction record of this object (the platform kept it in the tag).
    std::shared_ptr<UIntHist::TTransationsList> TransactionRecord;

private:
    void finishTransaction();

    QString m_name;
    QObject *m_owner;
    std::optional<platform::sql::Connection> m_conn;  // empty or open while connected
    bool m_disconnectPending = false;
    std::vector<std::unique_ptr<TKvComponent>> m_components;
    bool m_destroying = false;
};

// A statement object bound to a connection object: SQL lines, named parameters, open/execute.
class TKvQuery : public TKvComponent
{
public:
    struct TParam
    {
        QString Name;
        platform::rtl::Variant Value;
    };

    explicit TKvQuery(TKvConnection &connection);
    ~TKvQuery() override;

    TKvConnection &Session() const { return *m_session; }

    QStringList SQL;
    void SetSQLText(const QString &text);
    QString SQLText() const { return SQL.join(QLatin1Char('\n')); }

    // The statement's parameters in order of first appearance, refreshed from SQL.
    std::vector<TParam> &Params();
    TParam &ParamByName(const QString &name);  // throws when the statement has no such name
    void ClearParams() { m_params.clear(); }

    void Open();
    std::int64_t ExecSQL();
    void Close();
    bool Active() const { return m_cursor != nullptr; }
    bool Eof() const { return m_eof; }
    void Next();
    platform::sql::Field &FieldByName(const QString &name);
    platform::sql::Field *FindField(const QString &name);
    std::int64_t RowsAffected() const { return m_rowsAffected; }

private:
    void refreshParams();
    platform::sql::Params boundParams();

    TKvConnection *m_session;
    std::vector<TParam> m_params;
    std::unique_ptr<platform::sql::Cursor> m_cursor;
    bool m_eof = true;
    std::int64_t m_rowsAffected = 0;
};

}  // namespace framework
