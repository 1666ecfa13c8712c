#pragma once

// Internal interface between the public connection/cursor classes and the database backends.

#include "platform/rtl/Variant.h"
#include "platform/sql/ConnectionDefinition.h"
#include "platform/sql/FieldInfo.h"
#include "platform/sql/NamedParameters.h"

#include <QDateTime>

#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::sql::detail {

using platform::rtl::Variant;

// One open result, read forwards. Column accessors work on the current row.
class BackendCursor
{
public:
    virtual ~BackendCursor() = default;
    virtual int fieldCount() const = 0;
    virtual const FieldInfo &fieldInfo(int column) const = 0;
    // Moves to the next row (the first on the first call); false past the last.
    virtual bool next() = 0;

    virtual bool isNull(int column) const = 0;
    virtual int64_t asInt64(int column) const = 0;
    virtual double asDouble(int column) const = 0;
    virtual bool asBool(int column) const = 0;
    virtual QString asString(int column) const = 0;
    // Serial date-time (days since 1899-12-30).
    virtual double asDateTime(int column) const = 0;
    virtual QDateTime asQDateTime(int column) const = 0;
    virtual Variant asVariant(int column) const = 0;
    // The value's bytes in UTF-8 when the backend has them as text; empty otherwise.
    virtual std::string_view utf8(int column) const { return {}; }
    virtual bool hasUtf8() const { return false; }
};

class BackendConnection
{
public:
    virtual ~BackendConnection() = default;

    virtual DriverKind kind() const = 0;
    virtual PlaceholderStyle placeholderStyle() const = 0;
    // Connections of some drivers must stay on the thread that opened them.
    virtual bool threadBound() const = 0;

    // values: one per distinct name (Dollar style) or one per occurrence (Question style).
    virtual int64_t exec(const QString &sql, const std::vector<Variant> &values) = 0;
    virtual std::unique_ptr<BackendCursor> open(const QString &sql,
                                                const std::vector<Variant> &values)
        = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    virtual QStringList tableNames() = 0;
    virtual std::vector<FieldInfo> tableFields(const QString &table) = 0;

    // Makes the connection fit for the next user: ends open results, rolls back an open
    // transaction and brings the session's settings back to their state after connecting.
    // Answers false when the connection is no longer usable.
    virtual bool resetForReuse() = 0;

    // True once the connection to the server is lost (closed by the server, or dropped after a
    // time-out): it serves nothing more.
    virtual bool isBroken() const { return false; }
    // Whether a transaction may be open on the session, as far as known without asking the
    // server. A statement that fails on a lost connection is run again elsewhere only outside
    // any transaction.
    virtual bool maybeInTransaction() const { return true; }
    // Run before an idle connection is handed out: takes in what the server sent meanwhile,
    // without waiting, and answers false when the connection is lost. With ping, a round trip
    // to the server as well.
    virtual bool checkAlive(bool ping) { return true; }
};

// Creates and connects a backend for a definition; throws EDatabaseError.
std::unique_ptr<BackendConnection> connectBackend(const ConnectionDefinition &def);

std::unique_ptr<BackendConnection> connectPostgres(const ConnectionDefinition &def);
std::unique_ptr<BackendConnection> connectQtSql(const ConnectionDefinition &def);

} // namespace platform::sql::detail
