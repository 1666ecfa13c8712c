// PostgreSQL through libpq, values read from the text format by our own decoders.
//
// Large results stream through a server-side cursor: DECLARE ... NO SCROLL CURSOR inside a
// transaction (the cursor's own, unless the caller has one open), then FETCH in batches. The
// next FETCH is sent as soon as a batch arrives, so the server produces batch k+1 while the
// caller reads batch k; at most two batches are held, whatever the size of the result. The
// opening BEGIN, DECLARE and first FETCH travel in one pipeline (one round trip), so small
// results cost little more than a plain statement. Any other command on the connection while a
// cursor streams first reads that cursor's remaining rows into memory and closes it: the
// caller's statement then runs outside the cursor's transaction, as with fetch-all. The
// COMMIT of a small read-only result is read before the next command; one that wrote (a
// function with side effects, a row lock) or streamed is confirmed before the caller sees its
// last row, so other sessions see the write as soon as the caller does.
//
// A connection going back to the pool has its session state reset (RESET ALL, temporary
// tables, advisory locks and LISTEN dropped, then the definition's own settings again), so
// nothing one job leaves on its session reaches the next job.
//
// Every wait for the server polls the socket against the command time-out (plus a margin for
// the server's own statement_timeout to answer first): a server that stops answering ends the
// wait, is sent a cancel request, and the connection is dropped.

#include "platform/sql/Backend.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/TextDecoding.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

namespace platform::sql::detail {

namespace {

using platform::rtl::VarKind;

constexpr int kFirstBatch = 1000;
constexpr int kBatch = 10000;

using Clock = std::chrono::steady_clock;
constexpr auto kNoDeadline = Clock::time_point::max();
// How long the client waits past the command time-out: the server's statement_timeout normally
// ends a long statement first, with its own message.
constexpr int kClientMarginMs = 2000;
// The round trip that checks a suspect idle connection.
constexpr int kPingLimitMs = 5000;

// Type OIDs of the built-in types we decode.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kTimetz = 1266,
    kNumeric = 1700,
};

enum class Decode { Text, Bool, Int, Float, Date, Time, DateTime, Bytes };

Decode decodeOf(Oid type)
{
    switch (type) {
    case kBool:
        return Decode::Bool;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return Decode::Int;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return Decode::Float;
    case kDate:
        return Decode::Date;
    case kTime:
    case kTimetz:
        return Decode::Time;
    case kTimestamp:
    case kTimestamptz:
        return Decode::DateTime;
    case kBytea:
        return Decode::Bytes;
    default:
        return Decode::Text;
    }
}

FieldInfo fieldInfoOf(const PGresult *res, int column)
{
    FieldInfo info;
    info.name = QString::fromUtf8(PQfname(res, column));
    const Oid type = PQftype(res, column);
    const int mod = PQfmod(res, column);
    switch (type) {
    case kBool:
        info.type = FieldType::Boolean;
        break;
    case kInt2:
        info.type = FieldType::SmallInt;
        break;
    case kInt4:
    case kOid:
        info.type = FieldType::Integer;
        break;
    case kInt8:
        info.type = FieldType::LargeInt;
        break;
    case kFloat4:
    case kFloat8:
        info.type = FieldType::Float;
        break;
    case kNumeric:
        info.type = FieldType::Float;
        if (mod >= 4) {
            info.precision = ((mod - 4) >> 16) & 0xffff;
            info.scale = (mod - 4) & 0xffff;
        }
        break;
    case kDate:
        info.type = FieldType::Date;
        break;
    case kTime:
    case kTimetz:
        info.type = FieldType::Time;
        break;
    case kTimestamp:
    case kTimestamptz:
        info.type = FieldType::DateTime;
        break;
    case kBytea:
        info.type = FieldType::Blob;
        break;
    case kChar:
        info.type = FieldType::String;
        info.size = 1;
        break;
    case kName:
        info.type = FieldType::String;
        info.size = 63;
        break;
    case kBpchar:
    case kVarchar:
        info.type = mod > 4 ? FieldType::String : FieldType::Memo;
        info.size = mod > 4 ? mod - 4 : 0;
        break;
    default:
        info.type = FieldType::Memo;
        break;
    }
    return info;
}

QString trimmedMessage(const char *msg)
{
    return QString::fromUtf8(msg).trimmed();
}

[[noreturn]] void throwResultError(const PGresult *res, PGconn *conn, const QString &context)
{
    QString message = res ? trimmedMessage(PQresultErrorMessage(res)) : QString();
    if (message.isEmpty())
        message = trimmedMessage(PQerrorMessage(conn));
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    throw EDatabaseError(context.isEmpty() ? message : context + QStringLiteral(": ") + message, 0,
                         state ? QString::fromLatin1(state) : QString());
}

struct ResultDeleter
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameter values as libpq wants them: text, with a type OID where the kind is definite.
struct BoundValues
{
    std::vector<std::string> storage;
    std::vector<const char *> values;
    std::vector<Oid> types;

    explicit BoundValues(const std::vector<Variant> &vars)
    {
        storage.resize(vars.size());
        values.resize(vars.size());
        types.resize(vars.size());
        for (size_t i = 0; i < vars.size(); ++i) {
            const Variant &v = vars[i];
            Oid type = 0;
            bool null = false;
            std::string &s = storage[i];
            switch (v.kind()) {
            case VarKind::Unassigned:
            case VarKind::Null:
                null = true;
                break;
            case VarKind::Boolean:
                s = v.boolValue() ? "t" : "f";
                type = kBool;
                break;
            case VarKind::Integer: {
                const int64_t n = v.intValue();
                s = std::to_string(n);
                // int4 when it fits, so functions taking integer accept it without a cast.
                type = (n >= INT32_MIN && n <= INT32_MAX) ? kInt4 : kInt8;
                break;
            }
            case VarKind::Double: {
                const double d = v.doubleValue();
                if (std::isnan(d)) {
                    s = "NaN";
                } else if (std::isinf(d)) {
                    s = d > 0 ? "Infinity" : "-Infinity";
                } else {
                    char buf[64];
                    auto r = std::to_chars(buf, buf + sizeof buf, d);
                    s.assign(buf, r.ptr);
                }
                type = kFloat8;
                break;
            }
            case VarKind::Currency: {
                const int64_t units = v.currencyUnits();
                const uint64_t mag = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
                char frac[8];
                std::snprintf(frac, sizeof frac, "%04llu", (unsigned long long)(mag % 10000));
                s = (units < 0 ? "-" : "") + std::to_string(mag / 10000) + "." + frac;
                type = kNumeric;
                break;
            }
            case VarKind::DateTime:
                s = text::serialToIsoText(v.dateTimeValue());
                type = kTimestamp;
                break;
            case VarKind::String:
                s = v.stringValue().toStdString();
                break;
            default:
                throw EDatabaseError(
                    QStringLiteral("Parameter %1: a value of kind %2 cannot be bound")
                        .arg(i + 1)
                        .arg(v.kindName()));
            }
            values[i] = null ? nullptr : s.c_str();
            types[i] = type;
        }
    }
};

bool streamable(const QString &sql)
{
    const QString kw = leadingSqlKeyword(sql);
    return kw == QLatin1String("SELECT") || kw == QLatin1String("WITH")
        || kw == QLatin1String("VALUES") || kw == QLatin1String("TABLE");
}

class PgConnection;

class PgCursor final : public BackendCursor
{
public:
    PgCursor(PgConnection *conn, Result first, bool mapBcdToDouble)
        : m_conn(conn), m_mapBcd(mapBcdToDouble)
    {
        describe(first.get());
        m_batches.push_back(std::move(first));
    }
    ~PgCursor() override;

    // Server-side state while streaming.
    void setServerCursor(const std::string &name, bool ownsTransaction, bool exhausted,
                         bool wrote)
    {
        m_cursorName = name;
        m_ownsTx = ownsTransaction;
        m_serverOpen = true;
        if (exhausted)
            closeServerSide(wrote);
        else
            sendFetch();
    }
    bool streaming() const { return m_serverOpen; }
    bool ownsTransaction() const { return m_ownsTx; }
    // Reads every remaining row into memory and closes the server cursor.
    void detach();

    int fieldCount() const override { return int(m_fields.size()); }
    const FieldInfo &fieldInfo(int column) const override { return m_fields.at(column); }
    bool next() override;

    bool isNull(int c) const override { return PQgetisnull(m_cur, m_row, check(c)); }
    int64_t asInt64(int c) const override;
    double asDouble(int c) const override;
    bool asBool(int c) const override;
    QString asString(int c) const override;
    double asDateTime(int c) const override;
    QDateTime asQDateTime(int c) const override;
    Variant asVariant(int c) const override;
    std::string_view utf8(int c) const override
    {
        check(c);
        return {PQgetvalue(m_cur, m_row, c), size_t(PQgetlength(m_cur, m_row, c))};
    }
    bool hasUtf8() const override { return true; }

private:
    void describe(const PGresult *res)
    {
        const int n = PQnfields(res);
        m_fields.reserve(n);
        m_decode.reserve(n);
        for (int i = 0; i < n; ++i) {
            m_fields.push_back(fieldInfoOf(res, i));
            m_decode.push_back(decodeOf(PQftype(res, i)));
        }
    }
    int check(int c) const
    {
        if (!m_cur || m_row < 0 || m_row >= m_rowCount)
            throw EDatabaseError(QStringLiteral("The cursor is not positioned on a row"));
        if (c < 0 || c >= int(m_fields.size()))
            throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(c));
        return c;
    }
    std::string_view raw(int c) const
    {
        return {PQgetvalue(m_cur, m_row, c), size_t(PQgetlength(m_cur, m_row, c))};
    }
    [[noreturn]] void conversionError(int c, const char *what) const
    {
        throw EDatabaseError(QStringLiteral("Field \"%1\": '%2' is not a valid %3")
                                 .arg(m_fields[c].name,
                                      QString::fromUtf8(raw(c).data(), raw(c).size()),
                                      QLatin1String(what)));
    }
    bool readDateTime(int c, text::CivilDateTime &dt) const;
    void sendFetch();
    Result receiveFetch();
    void rollbackOwnTransaction();
    // Ends the server cursor; with confirm, the end of the cursor's own transaction is awaited
    // (its failure reported here) instead of being read before the next command.
    void closeServerSide(bool confirm);

    PgConnection *m_conn;
    bool m_mapBcd;
    std::vector<FieldInfo> m_fields;
    std::vector<Decode> m_decode;
    std::deque<Result> m_batches; // front is being read
    PGresult *m_cur = nullptr;
    int m_row = -1;
    int m_rowCount = 0;
    bool m_started = false;
    std::string m_cursorName;
    bool m_ownsTx = false;
    bool m_serverOpen = false;
    bool m_fetchInFlight = false;
};

class PgConnection final : public BackendConnection
{
public:
    PgConnection(PGconn *conn, const ConnectionDefinition &def)
        : m_conn(conn), m_name(def.name), m_mapBcd(def.options.mapBcdToDouble),
          m_schema(def.param(QStringLiteral("MetaDefSchema"), QStringLiteral("public")))
    {
        // Session settings: the definition's own, the command time-out, and full-result
        // planning for cursors (the planner otherwise favours the first rows of a DECLAREd
        // query).
        QString settings = def.param(QStringLiteral("ConnSettings")).trimmed();
        if (!settings.isEmpty() && !settings.endsWith(u';'))
            settings += u';';
        const int commandTimeout = def.intParam(QStringLiteral("CommandTimeout"), 0);
        m_commandTimeoutS = commandTimeout > 0 ? commandTimeout : 0;
        settings
            += QStringLiteral("SET statement_timeout = %1;").arg(qint64(commandTimeout) * 1000);
        settings += QStringLiteral("SET cursor_tuple_fraction = 1");
        m_sessionSettings = settings.toUtf8();
        // Temporary tables, session advisory locks and LISTEN registrations of one job must
        // not reach the next one either.
        m_resetSql = "RESET ALL;DISCARD TEMP;DO $reset$BEGIN PERFORM pg_advisory_unlock_all(); "
                     "END$reset$;UNLISTEN *;"
            + m_sessionSettings;
    }

    // Applies the connect-time session settings; throws EDatabaseError.
    void applySessionSettings() { exec(QString::fromUtf8(m_sessionSettings), {}); }
    ~PgConnection() override
    {
        if (m_active) {
            try {
                m_active->detach();
            } catch (...) {
                // The connection is closed below anyway.
            }
        }
        PQfinish(m_conn);
    }

    DriverKind kind() const override { return DriverKind::PostgreSQL; }
    PlaceholderStyle placeholderStyle() const override { return PlaceholderStyle::Dollar; }
    bool threadBound() const override { return false; }

    PGconn *raw() const { return m_conn; }

    bool isBroken() const override { return m_broken || PQstatus(m_conn) == CONNECTION_BAD; }

    bool maybeInTransaction() const override
    {
        if (m_active)
            return !m_active->ownsTransaction();
        switch (PQtransactionStatus(m_conn)) {
        case PQTRANS_IDLE:
            return false;
        case PQTRANS_ACTIVE: // a cursor's CLOSE or COMMIT, or the reset, still unanswered
            return m_pendingInTx;
        default:
            return true;
        }
    }

    bool checkAlive(bool ping) override
    {
        if (isBroken())
            return false;
        try {
            settle();
        } catch (const EDatabaseError &) {
            return false;
        }
        // Nothing is due from the server on an idle connection: what is readable now is a
        // notification or the server's farewell (a terminated session, a restart).
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && !PQconsumeInput(m_conn))
            return false;
        if (isBroken())
            return false;
        if (ping) {
            try {
                Result r = collect("SELECT 1", {},
                                   Clock::now() + std::chrono::milliseconds(kPingLimitMs));
                if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
                    return false;
            } catch (const EDatabaseError &) {
                return false;
            }
        }
        return !isBroken();
    }

    // When the reply to a command sent now is due at the latest.
    Clock::time_point replyDeadline() const
    {
        if (m_commandTimeoutS == 0)
            return kNoDeadline;
        return Clock::now() + std::chrono::seconds(m_commandTimeoutS)
            + std::chrono::milliseconds(kClientMarginMs);
    }

    // The next result of the command in progress (nullptr after its last), waiting at most
    // until the deadline.
    PGresult *nextResult(Clock::time_point deadline)
    {
        requireUsable();
        while (PQisBusy(m_conn) && PQsocket(m_conn) >= 0) {
            int waitMs = -1;
            if (deadline != kNoDeadline) {
                const auto left
                    = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                          .count();
                if (left <= 0)
                    timedOut();
                waitMs = int(std::min<long long>(left, INT_MAX));
            }
            pollfd p{PQsocket(m_conn), POLLIN, 0};
            const int ready = ::poll(&p, 1, waitMs);
            if (ready < 0 && errno != EINTR) {
                m_broken = true;
                throw EDatabaseError(QStringLiteral("Cannot wait for \"%1\": %2")
                                         .arg(m_name, QString::fromLocal8Bit(std::strerror(errno))));
            }
            if (ready > 0 && !PQconsumeInput(m_conn))
                break; // the connection is lost: PQgetResult reports it
        }
        return PQgetResult(m_conn);
    }

    // Sends a command and reads all its results: the first failure, else the last result
    // (nullptr when the connection was lost before any).
    Result collect(const char *sql, const std::vector<Variant> &values,
                   Clock::time_point deadline)
    {
        requireUsable();
        int sent;
        if (values.empty()) {
            sent = PQsendQuery(m_conn, sql);
        } else {
            BoundValues b(values);
            sent = PQsendQueryParams(m_conn, sql, int(values.size()), b.types.data(),
                                     b.values.data(), nullptr, nullptr, 0);
        }
        if (!sent)
            throwResultError(nullptr, m_conn, QString());
        Result last, failure;
        while (PGresult *r = nextResult(deadline)) {
            const auto st = PQresultStatus(r);
            if ((st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR) && !failure)
                failure.reset(r);
            else
                last.reset(r);
        }
        return failure ? std::move(failure) : std::move(last);
    }
    Result collect(const char *sql) { return collect(sql, {}, replyDeadline()); }
    const QString &name() const { return m_name; }
    void cursorGone(PgCursor *c)
    {
        if (m_active == c)
            m_active = nullptr;
    }
    void cursorFinished(PgCursor *c) { cursorGone(c); }

    // Every command first settles a streaming cursor and the reply to a cursor's closing.
    void settle()
    {
        if (m_active) {
            PgCursor *c = m_active;
            m_active = nullptr;
            c->detach();
        }
        if (m_closePending) {
            m_closePending = false;
            Result failure;
            while (PGresult *r = nextResult(replyDeadline())) {
                if (PQresultStatus(r) != PGRES_COMMAND_OK && !failure)
                    failure.reset(r);
                else
                    PQclear(r);
            }
            if (failure)
                throwResultError(failure.get(), m_conn, QString());
        }
    }

    // A finished cursor's CLOSE or COMMIT is sent without waiting: its reply is read before the
    // next command, so a small result costs one round trip.
    void sendClose(const char *sql, bool inTransactionAfter)
    {
        requireUsable();
        if (!PQsendQuery(m_conn, sql))
            throwResultError(nullptr, m_conn, QString());
        m_closePending = true;
        m_pendingInTx = inTransactionAfter;
    }

    Result run(const QString &sql, const std::vector<Variant> &values)
    {
        settle();
        const QByteArray text = sql.toUtf8();
        Result res = collect(text.constData(), values, replyDeadline());
        const auto st = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
            throwResultError(res.get(), m_conn, QString());
        return res;
    }

    int64_t exec(const QString &sql, const std::vector<Variant> &values) override
    {
        Result res = run(sql, values);
        const char *n = PQcmdTuples(res.get());
        return (n && *n) ? std::atoll(n) : 0;
    }

    std::unique_ptr<BackendCursor> open(const QString &sql,
                                        const std::vector<Variant> &values) override
    {
        settle();
        if (!streamable(sql))
            return std::make_unique<PgCursor>(nullptr, run(sql, values), m_mapBcd);
        const bool ownTx = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        // A data-modifying WITH cannot be held by a cursor. In our own transaction a failed
        // DECLARE is simply rolled back; in the caller's it would leave that transaction
        // failed, so the DECLARE runs under a savepoint to come back to.
        const bool guard = !ownTx && leadingSqlKeyword(sql) == QLatin1String("WITH");
        const std::string name = "ostrivo_c" + std::to_string(++m_cursorSeq);
        const QByteArray declare
            = QByteArray::fromStdString("DECLARE " + name + " NO SCROLL CURSOR FOR ")
            + sql.toUtf8();
        const std::string fetch = "FETCH " + std::to_string(kFirstBatch) + " FROM " + name;
        BoundValues b(values);

        if (PQenterPipelineMode(m_conn) != 1)
            throwResultError(nullptr, m_conn, QString());
        auto sendPlain = [this](const char *command) {
            return PQsendQueryParams(m_conn, command, 0, nullptr, nullptr, nullptr, nullptr, 0)
                == 1;
        };
        bool sent = true;
        int commands = 0, fetchAt = 0;
        if (ownTx) {
            sent = sendPlain("BEGIN");
            ++commands;
        } else if (guard) {
            sent = sendPlain("SAVEPOINT ostrivo_declare");
            ++commands;
        }
        sent = sent
            && PQsendQueryParams(m_conn, declare.constData(), int(values.size()), b.types.data(),
                                 b.values.data(), nullptr, nullptr, 0);
        ++commands;
        sent = sent && sendPlain(fetch.c_str());
        fetchAt = commands++;
        int wroteAt = -1;
        // Servers before 9.6 cannot tell: their cursors' transactions are always confirmed.
        const bool canTellWrites = PQserverVersion(m_conn) >= 90600;
        if (ownTx && canTellWrites) {
            // Whether the statement wrote (a function with side effects): then its transaction's
            // end is confirmed before the rows are handed over, so others see the write.
            sent = sent && sendPlain("SELECT txid_current_if_assigned() IS NOT NULL");
            wroteAt = commands++;
        }
        if (guard) {
            // The cursor outlives the released savepoint.
            sent = sent && sendPlain("RELEASE SAVEPOINT ostrivo_declare");
            ++commands;
        }
        sent = sent && PQpipelineSync(m_conn);

        // Collect one result per command, then the sync point.
        Result fetchRes, failure;
        bool commandFailed = false, wrote = !canTellWrites;
        const auto deadline = replyDeadline();
        for (int i = 0; i < commands && sent; ++i) {
            Result r(nextResult(deadline));
            while (PGresult *extra = nextResult(deadline))
                PQclear(extra);
            const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
            if (st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR) {
                commandFailed = true;
                if (!failure)
                    failure = std::move(r);
            } else if (i == fetchAt) {
                fetchRes = std::move(r);
            } else if (i == wroteAt) {
                wrote = PQntuples(r.get()) == 1 && std::strcmp(PQgetvalue(r.get(), 0, 0), "t") == 0;
            }
        }
        for (;;) {
            Result r(nextResult(deadline));
            if (!r || PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
                break;
        }
        PQexitPipelineMode(m_conn);

        if (!sent || commandFailed || !fetchRes
            || PQresultStatus(fetchRes.get()) != PGRES_TUPLES_OK) {
            const char *sqlState
                = failure ? PQresultErrorField(failure.get(), PG_DIAG_SQLSTATE) : nullptr;
            // Statements a cursor cannot hold (data-modifying WITH) run plainly.
            const bool plain = sent && sqlState && std::strcmp(sqlState, "0A000") == 0;
            if (ownTx) {
                collect("ROLLBACK");
                if (plain)
                    return std::make_unique<PgCursor>(nullptr, run(sql, values), m_mapBcd);
            } else if (guard && plain) {
                Result back = collect("ROLLBACK TO SAVEPOINT ostrivo_declare;"
                                      "RELEASE SAVEPOINT ostrivo_declare");
                if (back && PQresultStatus(back.get()) == PGRES_COMMAND_OK)
                    return std::make_unique<PgCursor>(nullptr, run(sql, values), m_mapBcd);
            }
            throwResultError(failure.get(), m_conn, QString());
        }
        const bool exhausted = PQntuples(fetchRes.get()) < kFirstBatch;
        auto cursor = std::make_unique<PgCursor>(this, std::move(fetchRes), m_mapBcd);
        m_active = cursor.get();
        cursor->setServerCursor(name, ownTx, exhausted, wrote);
        if (!cursor->streaming())
            m_active = nullptr;
        return cursor;
    }

    void begin() override
    {
        settle();
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            throw EDatabaseError(
                QStringLiteral("A transaction is already active on \"%1\"").arg(m_name));
        run(QStringLiteral("BEGIN"), {});
    }
    void commit() override
    {
        settle();
        if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
            return;
        // COMMIT of a failed transaction rolls back silently; report it instead.
        const bool failed = PQtransactionStatus(m_conn) == PQTRANS_INERROR;
        run(QStringLiteral("COMMIT"), {});
        if (failed)
            throw EDatabaseError(
                QStringLiteral("The transaction on \"%1\" had failed and was rolled back")
                    .arg(m_name));
    }
    void rollback() override
    {
        settle();
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            run(QStringLiteral("ROLLBACK"), {});
    }
    bool inTransaction() const override
    {
        if (m_active) // a FETCH may be in flight: the cursor knows whose transaction it is in
            return !m_active->ownsTransaction();
        const_cast<PgConnection *>(this)->settle();
        const auto st = PQtransactionStatus(m_conn);
        return st == PQTRANS_INTRANS || st == PQTRANS_INERROR;
    }

    QStringList tableNames() override
    {
        Result res = run(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                        "WHERE table_schema = $1 ORDER BY table_name"),
                         {Variant(m_schema)});
        QStringList out;
        for (int r = 0; r < PQntuples(res.get()); ++r)
            out << QString::fromUtf8(PQgetvalue(res.get(), r, 0));
        return out;
    }

    std::vector<FieldInfo> tableFields(const QString &table) override
    {
        // The table's column types, described by the server itself through an empty result.
        Result names
            = run(QStringLiteral("SELECT a.attname, NOT a.attnotnull FROM pg_attribute a "
                                 "JOIN pg_class c ON c.oid = a.attrelid "
                                 "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 "
                                 "AND NOT a.attisdropped ORDER BY a.attnum"),
                  {Variant(m_schema), Variant(table.toLower())});
        std::vector<FieldInfo> out;
        if (PQntuples(names.get()) == 0)
            return out;
        const QString sql = QStringLiteral("SELECT * FROM %1.%2 WHERE false")
                                .arg(quotedIdentifier(m_schema), quotedIdentifier(table.toLower()));
        Result shape = run(sql, {});
        for (int i = 0; i < PQnfields(shape.get()); ++i) {
            FieldInfo info = fieldInfoOf(shape.get(), i);
            info.nullable = i < PQntuples(names.get())
                && std::strcmp(PQgetvalue(names.get(), i, 1), "t") == 0;
            out.push_back(info);
        }
        return out;
    }

    bool resetForReuse() override
    {
        try {
            settle();
        } catch (const EDatabaseError &) {
            return false;
        }
        if (isBroken())
            return false;
        const auto st = PQtransactionStatus(m_conn);
        if (st == PQTRANS_INTRANS || st == PQTRANS_INERROR) {
            Result res;
            try {
                res = collect("ROLLBACK");
            } catch (const EDatabaseError &) {
                return false;
            }
            if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK
                || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
                return false;
        } else if (st != PQTRANS_IDLE) {
            return false;
        }
        // Whatever the job SET (session variables included) goes, and the connect-time
        // settings come back. The reply is read before the next command, as with a cursor's
        // CLOSE, so the reset costs the next user no wait of its own. DISCARD ALL is not used:
        // it would also throw away the server's cached plans on every reuse.
        try {
            sendClose(m_resetSql.constData(), false);
        } catch (const EDatabaseError &) {
            return false;
        }
        return true;
    }

private:
    QString quotedIdentifier(const QString &name) const
    {
        const QByteArray utf8 = name.toUtf8();
        char *quoted = PQescapeIdentifier(m_conn, utf8.constData(), size_t(utf8.size()));
        if (!quoted)
            throw EDatabaseError(QStringLiteral("Cannot quote the name \"%1\": %2")
                                     .arg(name, trimmedMessage(PQerrorMessage(m_conn))));
        const QString out = QString::fromUtf8(quoted);
        PQfreemem(quoted);
        return out;
    }

    PGconn *m_conn;
    QString m_name;
    bool m_mapBcd;
    QString m_schema;
    QByteArray m_sessionSettings;
    QByteArray m_resetSql;
    void requireUsable() const
    {
        if (m_broken)
            throw EDatabaseError(
                QStringLiteral("The connection to \"%1\" was dropped after an earlier failure")
                    .arg(m_name));
    }

    // The server did not answer in time: ask it to stop the statement and drop the connection.
    [[noreturn]] void timedOut()
    {
        m_broken = true;
        // The cancel request waits on the server itself, so it runs apart from the caller.
        if (PGcancel *cancel = PQgetCancel(m_conn)) {
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel, error, int(sizeof error));
                PQfreeCancel(cancel);
            }).detach();
        }
        throw EDatabaseError(
            QStringLiteral("\"%1\" did not answer within the command time-out of %2 s; the "
                           "connection was dropped")
                .arg(m_name)
                .arg(m_commandTimeoutS),
            0, QStringLiteral("57014"));
    }

    PgCursor *m_active = nullptr;
    bool m_closePending = false;
    bool m_pendingInTx = false; // whether a transaction stays open after the pending command
    bool m_broken = false; // dropped after a time-out: serves nothing more
    int m_commandTimeoutS = 0; // 0: no limit
    uint64_t m_cursorSeq = 0;
};

PgCursor::~PgCursor()
{
    if (m_serverOpen && m_conn) {
        try {
            if (m_fetchInFlight)
                receiveFetch();
            closeServerSide(false);
        } catch (...) {
            // The pool checks the connection's state when it comes back.
        }
    }
    if (m_conn)
        m_conn->cursorGone(this);
}

void PgCursor::rollbackOwnTransaction()
{
    if (!m_ownsTx)
        return;
    try {
        m_conn->collect("ROLLBACK");
    } catch (const EDatabaseError &) {
        // The connection is lost; the pool discards it.
    }
}

void PgCursor::sendFetch()
{
    const std::string sql = "FETCH " + std::to_string(kBatch) + " FROM " + m_cursorName;
    if (!PQsendQuery(m_conn->raw(), sql.c_str()))
        throwResultError(nullptr, m_conn->raw(), QString());
    m_fetchInFlight = true;
}

Result PgCursor::receiveFetch()
{
    m_fetchInFlight = false;
    const auto deadline = m_conn->replyDeadline();
    Result res;
    try {
        res.reset(m_conn->nextResult(deadline));
        while (PGresult *extra = m_conn->nextResult(deadline))
            PQclear(extra);
    } catch (const EDatabaseError &) {
        m_serverOpen = false;
        m_conn->cursorFinished(this);
        throw;
    }
    if (!res || PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
        m_serverOpen = false;
        m_conn->cursorFinished(this);
        rollbackOwnTransaction();
        throwResultError(res.get(), m_conn->raw(), QString());
    }
    return res;
}

void PgCursor::closeServerSide(bool confirm)
{
    m_serverOpen = false;
    m_conn->cursorFinished(this);
    // Ending the cursor's own transaction closes the cursor with it.
    const std::string close = m_ownsTx ? std::string("COMMIT") : "CLOSE " + m_cursorName;
    m_conn->sendClose(close.c_str(), !m_ownsTx);
    if (confirm && m_ownsTx)
        m_conn->settle();
}

void PgCursor::detach()
{
    if (!m_serverOpen)
        return;
    if (m_fetchInFlight)
        m_batches.push_back(receiveFetch());
    const std::string sql = "FETCH ALL FROM " + m_cursorName;
    Result rest;
    try {
        rest = m_conn->collect(sql.c_str());
    } catch (const EDatabaseError &) {
        m_serverOpen = false;
        m_conn->cursorFinished(this);
        throw;
    }
    if (!rest || PQresultStatus(rest.get()) != PGRES_TUPLES_OK) {
        m_serverOpen = false;
        m_conn->cursorFinished(this);
        rollbackOwnTransaction();
        throwResultError(rest.get(), m_conn->raw(), QString());
    }
    m_batches.push_back(std::move(rest));
    closeServerSide(true);
}

bool PgCursor::next()
{
    if (!m_started) {
        m_started = true;
        m_cur = m_batches.front().get();
        m_rowCount = PQntuples(m_cur);
        m_row = 0;
    } else if (m_cur) {
        ++m_row;
    }
    while (m_cur && m_row >= m_rowCount) {
        // The current batch is used up: take the next one, fetching ahead while streaming.
        m_batches.pop_front();
        m_cur = nullptr;
        if (m_batches.empty() && m_serverOpen) {
            Result batch = receiveFetch();
            if (PQntuples(batch.get()) < kBatch)
                closeServerSide(true);
            else
                sendFetch();
            m_batches.push_back(std::move(batch));
        }
        if (m_batches.empty())
            break;
        m_cur = m_batches.front().get();
        m_rowCount = PQntuples(m_cur);
        m_row = 0;
    }
    if (!m_cur) {
        m_rowCount = 0;
        m_row = 0;
        return false;
    }
    return true;
}

int64_t PgCursor::asInt64(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return 0;
    const std::string_view s = raw(c);
    int64_t n = 0;
    if (text::parseInt64(s, n))
        return n;
    double d = 0;
    if (text::parseDouble(s, d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
        return std::llround(d);
    bool b = false;
    if (m_decode[c] == Decode::Bool && text::parseBool(s, b))
        return b ? 1 : 0;
    conversionError(c, "integer");
}

double PgCursor::asDouble(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return 0;
    const std::string_view s = raw(c);
    double d = 0;
    if (text::parseDouble(s, d))
        return d;
    if (m_decode[c] == Decode::Date || m_decode[c] == Decode::Time
        || m_decode[c] == Decode::DateTime)
        return asDateTime(c);
    bool b = false;
    if (m_decode[c] == Decode::Bool && text::parseBool(s, b))
        return b ? 1 : 0;
    conversionError(c, "number");
}

bool PgCursor::asBool(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return false;
    bool b = false;
    if (text::parseBool(raw(c), b))
        return b;
    double d = 0;
    if (text::parseDouble(raw(c), d))
        return d != 0;
    conversionError(c, "Boolean");
}

QString PgCursor::asString(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return QString();
    const std::string_view s = raw(c);
    if (m_decode[c] == Decode::Bool)
        return s == "t" ? QStringLiteral("True") : QStringLiteral("False");
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool PgCursor::readDateTime(int c, text::CivilDateTime &dt) const
{
    return text::parseDateTime(raw(c), dt);
}

double PgCursor::asDateTime(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return 0;
    text::CivilDateTime dt;
    if (readDateTime(c, dt))
        return text::toSerial(dt);
    double d = 0;
    if ((m_decode[c] == Decode::Float || m_decode[c] == Decode::Int)
        && text::parseDouble(raw(c), d))
        return d;
    conversionError(c, "date and time");
}

QDateTime PgCursor::asQDateTime(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return QDateTime();
    text::CivilDateTime dt;
    if (readDateTime(c, dt))
        return text::toQDateTime(dt);
    conversionError(c, "date and time");
}

Variant PgCursor::asVariant(int c) const
{
    check(c);
    if (PQgetisnull(m_cur, m_row, c))
        return Variant::null();
    switch (m_decode[c]) {
    case Decode::Bool:
        return Variant(asBool(c));
    case Decode::Int:
        return Variant::fromInteger(asInt64(c));
    case Decode::Float:
        if (!m_mapBcd && PQftype(m_cur, c) == kNumeric) {
            // Without the mapping a decimal keeps its exact text.
            const std::string_view s = raw(c);
            return Variant(QString::fromLatin1(s.data(), qsizetype(s.size())));
        }
        return Variant(asDouble(c));
    case Decode::Date:
    case Decode::Time:
    case Decode::DateTime:
        return Variant::fromDateTime(asDateTime(c));
    case Decode::Bytes: {
        // "\x4142...": the bytes, one character each.
        const std::string_view s = raw(c);
        if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
            const QByteArray bytes
                = QByteArray::fromHex(QByteArray(s.data() + 2, qsizetype(s.size() - 2)));
            return Variant(QString::fromLatin1(bytes));
        }
        return Variant(QString::fromLatin1(s.data(), qsizetype(s.size())));
    }
    case Decode::Text:
        break;
    }
    return Variant(asString(c));
}

// Connection keywords from the definition's parameters.
struct Keywords
{
    std::vector<QByteArray> keys, values;
    void add(const char *key, const QString &value)
    {
        if (!value.isEmpty()) {
            keys.emplace_back(key);
            values.push_back(value.toUtf8());
        }
    }
};

} // namespace

std::unique_ptr<BackendConnection> connectPostgres(const ConnectionDefinition &def)
{
    Keywords kw;
    kw.add("host", def.param(QStringLiteral("Server")));
    const int port = def.intParam(QStringLiteral("Port"), 0);
    if (port > 0)
        kw.add("port", QString::number(port));
    kw.add("dbname", def.param(QStringLiteral("Database")));
    kw.add("user", def.param(QStringLiteral("User_Name")));
    kw.add("password", def.param(QStringLiteral("Password")));
    kw.add("application_name", def.param(QStringLiteral("ApplicationName")));
    kw.add("sslmode", def.param(QStringLiteral("SSLMode")));
    kw.add("client_encoding",
           def.param(QStringLiteral("ClientEncoding"), def.param(QStringLiteral("CharacterSet"))));
    kw.add("connect_timeout",
           def.param(QStringLiteral("ConnTimeout"), def.param(QStringLiteral("LoginTimeout"))));
    std::vector<const char *> keys, values;
    for (size_t i = 0; i < kw.keys.size(); ++i) {
        keys.push_back(kw.keys[i].constData());
        values.push_back(kw.values[i].constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn)
        throw EDatabaseError(
            QStringLiteral("Cannot connect to \"%1\": out of memory").arg(def.name));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString msg = trimmedMessage(PQerrorMessage(conn));
        PQfinish(conn);
        throw EDatabaseError(QStringLiteral("Cannot connect to \"%1\": %2").arg(def.name, msg));
    }
    // Server notices (e.g. "table does not exist, skipping") are not errors: keep them quiet.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    auto backend = std::make_unique<PgConnection>(conn, def);
    try {
        backend->applySessionSettings();
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(
            QStringLiteral("Cannot set up the session of \"%1\": %2").arg(def.name, e.message()),
            e.errorCode(), e.sqlState());
    }
    return backend;
}

} // namespace platform::sql::detail
