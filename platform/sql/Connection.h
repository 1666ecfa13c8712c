#pragma once

#include "platform/rtl/Variant.h"
#include "platform/sql/ConnectionDefinition.h"
#include "platform/sql/FieldInfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sql {

using platform::rtl::Variant;

class ConnectionLease;
namespace detail {
class BackendCursor;
}

// Values of named parameters; names match without regard to case. A statement's ":name"
// must have a value here (Null is a value; a missing or Unassigned one is an error).
class Params
{
public:
    Params() = default;
    Params(std::initializer_list<std::pair<QString, Variant>> items);

    Params &set(const QString &name, const Variant &value);
    const Variant *find(const QString &name) const;
    bool contains(const QString &name) const { return find(name) != nullptr; }
    qsizetype size() const { return qsizetype(m_items.size()); }
    void clear() { m_items.clear(); }
    const std::vector<std::pair<QString, Variant>> &items() const { return m_items; }

private:
    std::vector<std::pair<QString, Variant>> m_items;
};

// A column of a cursor's current row.
class Field
{
public:
    const FieldInfo &info() const;
    const QString &name() const { return info().name; }
    FieldType type() const { return info().type; }
    int size() const { return info().size; }

    // NULL reads as 0, "", False or 0.0 through the typed accessors.
    bool isNull() const;
    int64_t asInt64() const;
    int asInteger() const;
    double asDouble() const;
    bool asBool() const;
    QString asString() const;
    double asDateTime() const; // serial date-time
    QDateTime asQDateTime() const;
    Variant value() const; // NULL -> Variant Null
    // The value's UTF-8 text without conversion, when the backend keeps text (PostgreSQL).
    std::string_view asUtf8() const;
    bool hasUtf8() const;

private:
    friend class Cursor;
    Field(detail::BackendCursor *cursor, int index) : m_cursor(cursor), m_index(index) { }
    detail::BackendCursor *m_cursor;
    int m_index;
};

// A forward-only result. It keeps its connection borrowed until it is destroyed.
class Cursor
{
public:
    Cursor(Cursor &&) noexcept;
    Cursor &operator=(Cursor &&) noexcept;
    ~Cursor();

    // Moves to the next row (the first on the first call); false when there is none.
    bool next();
    int fieldCount() const { return int(m_fields.size()); }
    const FieldInfo &fieldInfo(int index) const { return m_fields.at(index).info(); }
    Field &field(int index) { return m_fields.at(index); }
    Field &fieldByName(const QString &name); // throws EDatabaseError when absent
    Field *findField(const QString &name);
    Field &operator[](int index) { return field(index); }
    Field &operator[](const QString &name) { return fieldByName(name); }

private:
    friend class Connection;
    Cursor(std::shared_ptr<ConnectionLease> lease, std::unique_ptr<detail::BackendCursor> impl);

    std::shared_ptr<ConnectionLease> m_lease; // released after the result
    std::unique_ptr<detail::BackendCursor> m_impl;
    std::vector<Field> m_fields;
};

// A connection borrowed from the pool of a definition by name; it goes back to the pool when
// this object and every cursor opened on it are gone (an open transaction is rolled back).
class Connection
{
public:
    static Connection open(const QString &definitionName);
    // A connection of a definition that is not registered, outside every pool.
    static Connection openStandalone(const ConnectionDefinition &definition);

    Connection(Connection &&) noexcept;
    Connection &operator=(Connection &&) noexcept;
    ~Connection();

    const QString &definitionName() const { return m_name; }
    // The dialect to write for: callers pick Oracle or PostgreSQL text by it.
    DriverKind driver() const { return m_kind; }
    bool isOpen() const { return m_lease != nullptr; }
    // Gives the connection back now (same as destroying this object).
    void close();

    // Runs a statement; answers the rows it affected. A read-only statement that fails because
    // the pooled connection was lost (a restarted server), outside any transaction, runs once
    // more on a fresh connection of the pool.
    int64_t exec(const QString &sql, const Params &params = {});
    Cursor query(const QString &sql, const Params &params = {});

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    QStringList tableNames();
    std::vector<FieldInfo> tableFields(const QString &table);

private:
    Connection(std::shared_ptr<ConnectionLease> lease, QString name, DriverKind kind,
               bool pooled);
    void requireOpen() const;
    int64_t execOnce(const QString &sql, const Params &params);
    Cursor queryOnce(const QString &sql, const Params &params);
    bool mayRunAgain(const QString &sql) const;
    template<typename Run> auto withOneRetry(const QString &sql, Run run) -> decltype(run());
    // After a failure: when the connection is lost, takes a fresh one of the pool.
    bool replaceLostConnection();

    std::shared_ptr<ConnectionLease> m_lease;
    QString m_name;
    DriverKind m_kind = DriverKind::Unknown;
    bool m_pooled = false; // borrowed by definition name: a lost one can be replaced
};

// Rolls the transaction back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    Connection &m_connection;
    bool m_done = false;
};

// A statement object on a connection: SQL text, parameter values, then open or execute; the
// cursor is positioned on the first row after open.
class Query
{
public:
    explicit Query(Connection &connection);
    ~Query();

    Connection &connection() const { return m_connection; }

    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    // The statement's ":name" parameters, in order of first appearance.
    QStringList paramNames() const;
    Query &setParam(const QString &name, const Variant &value);
    Variant param(const QString &name) const;
    Params &params() { return m_params; }

    void open();
    int64_t execSql();
    void close();
    bool active() const { return m_cursor != nullptr; }
    bool eof() const { return m_eof; }
    void next();

    int fieldCount() const;
    Field &field(int index);
    Field &fieldByName(const QString &name);
    Field *findField(const QString &name);

private:
    Connection &m_connection;
    QString m_sql;
    Params m_params;
    std::unique_ptr<Cursor> m_cursor;
    bool m_eof = true;
};

} // namespace platform::sql
