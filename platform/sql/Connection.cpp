/*
 * Runs SQL on borrowed connections and hands back rows, hiding which backend does the work. A
 * Connection and the cursors opened on it share one lease, so the backend stays borrowed until the
 * last of them lets go. Named parameters are parsed into the backend's placeholder style and their
 * values put in matching order; an opened result becomes a Cursor, whose Field objects read the
 * current row through a raw pointer. Statements pass through withOneRetry, which may swap the
 * lease for a fresh one. Transaction and Query hold a reference to their Connection, which must
 * outlive them.
 */
#include "platform/sql/Connection.h"

#include "platform/sql/Backend.h"
#include "platform/sql/ConnectionPool.h"
#include "platform/sql/NamedParameters.h"
#include "platform/sql/SqlError.h"

namespace platform::sql {

namespace {

// The values in the order the backend's placeholders want them.
std::vector<Variant> orderedValues(const ParsedStatement &st, PlaceholderStyle style,
                                   const Params &params)
{
    // Pointers into params avoid copying a value before its final place is known; params must stay
    // unchanged meanwhile.
    std::vector<const Variant *> byName;
    byName.reserve(st.names.size());
    for (const QString &name : st.names) {
        const Variant *v = params.find(name);
        if (!v || v->isUnassigned())
            throw EDatabaseError(QStringLiteral("Parameter \"%1\" has no value").arg(name));
        byName.push_back(v);
    }
    std::vector<Variant> out;
    if (style == PlaceholderStyle::Dollar) {
        for (const Variant *v : byName)
            out.push_back(*v);
    } else {
        // For names a, b used in the order a, b, a, occurrences is 0, 1, 0: three values go out
        // here, against two in Dollar style.
        for (int index : st.occurrences)
            out.push_back(*byName[index]);
    }
    return out;
}

} // namespace

// ---- Params ----

Params::Params(std::initializer_list<std::pair<QString, Variant>> items)
{
    for (const auto &item : items)
        set(item.first, item.second);
}

// A name already present in another case keeps its first spelling and takes the new value: "Id" =
// 1, then "ID" = 2, leaves one item "Id" = 2.
Params &Params::set(const QString &name, const Variant &value)
{
    for (auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return *this;
        }
    }
    m_items.emplace_back(name, value);
    return *this;
}

// The pointer leads into m_items, so a later set() that adds a name, or clear(), can leave it
// dangling.
const Variant *Params::find(const QString &name) const
{
    for (const auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return &item.second;
    }
    return nullptr;
}

// ---- Field ----

const FieldInfo &Field::info() const
{
    return m_cursor->fieldInfo(m_index);
}
bool Field::isNull() const
{
    return m_cursor->isNull(m_index);
}
int64_t Field::asInt64() const
{
    return m_cursor->asInt64(m_index);
}
double Field::asDouble() const
{
    return m_cursor->asDouble(m_index);
}
bool Field::asBool() const
{
    return m_cursor->asBool(m_index);
}
QString Field::asString() const
{
    return m_cursor->asString(m_index);
}
double Field::asDateTime() const
{
    return m_cursor->asDateTime(m_index);
}
QDateTime Field::asQDateTime() const
{
    return m_cursor->asQDateTime(m_index);
}
Variant Field::value() const
{
    return m_cursor->asVariant(m_index);
}
std::string_view Field::asUtf8() const
{
    return m_cursor->utf8(m_index);
}
bool Field::hasUtf8() const
{
    return m_cursor->hasUtf8();
}

// Throws rather than cutting off high bits: 2147483647 passes, 2147483648 does not.
int Field::asInteger() const
{
    const int64_t v = asInt64();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EDatabaseError(
            QStringLiteral("Field \"%1\": %2 does not fit Integer").arg(name()).arg(v));
    return int(v);
}

// ---- Cursor ----

Cursor::Cursor(std::shared_ptr<ConnectionLease> lease, std::unique_ptr<detail::BackendCursor> impl)
    : m_lease(std::move(lease)), m_impl(std::move(impl))
{
    // The fields are built once and serve every row, since they hold only the column index and the
    // address of the backend cursor.
    for (int i = 0; i < m_impl->fieldCount(); ++i)
        m_fields.push_back(Field(m_impl.get(), i));
}

// Moving leaves the backend cursor at the same heap address, so the pointers inside the moved
// fields stay valid.
Cursor::Cursor(Cursor &&) noexcept = default;

Cursor &Cursor::operator=(Cursor &&other) noexcept
{
    if (this != &other) {
        // Memberwise assignment would replace the lease first, as it is declared first, and could
        // give the old connection back while its result is still open. Here the old result goes
        // before its lease.
        m_fields.clear();
        m_impl = std::move(other.m_impl);
        m_lease = std::move(other.m_lease);
        m_fields = std::move(other.m_fields);
    }
    return *this;
}

Cursor::~Cursor()
{
    m_fields.clear();
    m_impl.reset(); // before the lease, which may give the connection back
}

bool Cursor::next()
{
    return m_impl->next();
}

// With duplicate column names the first one wins; the others can be reached only by index.
Field *Cursor::findField(const QString &name)
{
    for (Field &f : m_fields) {
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

Field &Cursor::fieldByName(const QString &name)
{
    if (Field *f = findField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("Field \"%1\" not found").arg(name));
}

// ---- Connection ----

Connection Connection::open(const QString &definitionName)
{
    auto lease = ConnectionPool::instance().acquire(definitionName);
    const DriverKind kind = lease->backend().kind();
    const auto def = DefinitionRegistry::instance().find(definitionName);
    return Connection(std::move(lease), def ? def->name : definitionName, kind, true);
}

Connection Connection::openStandalone(const ConnectionDefinition &definition)
{
    auto lease = ConnectionPool::instance().connectStandalone(definition);
    const DriverKind kind = lease->backend().kind();
    return Connection(std::move(lease), definition.name, kind, false);
}

Connection::Connection(std::shared_ptr<ConnectionLease> lease, QString name, DriverKind kind,
                       bool pooled)
    : m_lease(std::move(lease)), m_name(std::move(name)), m_kind(kind), m_pooled(pooled)
{
}

Connection::Connection(Connection &&) noexcept = default;
Connection &Connection::operator=(Connection &&) noexcept = default;
Connection::~Connection() = default;

// Drops only this object's share of the lease: cursors still open go on reading. Later statements
// on this object throw.
void Connection::close()
{
    m_lease.reset();
}

void Connection::requireOpen() const
{
    if (!m_lease)
        throw EDatabaseError(QStringLiteral("The connection to \"%1\" is closed").arg(m_name));
}

// Needs an open lease. A backend that does not override maybeInTransaction() answers true there,
// so its statements are never repeated.
bool Connection::mayRunAgain(const QString &sql) const
{
    return m_pooled && !m_lease->backend().maybeInTransaction() && isReadOnlyStatement(sql);
}

bool Connection::replaceLostConnection()
{
    if (!m_lease || !m_lease->backend().isBroken())
        return false;
    // The lost one is closed once no cursor holds it any more.
    m_lease.reset();
    // If acquire throws, its error reaches the caller in place of the statement's own, and this
    // object stays closed.
    m_lease = ConnectionPool::instance().acquire(m_name);
    return true;
}

template<typename Run>
auto Connection::withOneRetry(const QString &sql, Run run) -> decltype(run())
{
    requireOpen();
    // Decided before the run, while the backend's transaction state is still the one the statement
    // started in.
    const bool again = mayRunAgain(sql);
    try {
        return run();
    } catch (const EDatabaseError &e) {
        // A server that timed out is not asked again: it would only double the wait.
        if (!again || e.sqlState() == QLatin1String("57014") || !replaceLostConnection())
            throw;
    }
    // Outside the try, so a second failure goes straight to the caller. The callable reads m_lease
    // anew and thus reaches the fresh backend.
    return run();
}

int64_t Connection::exec(const QString &sql, const Params &params)
{
    return withOneRetry(sql, [&] { return execOnce(sql, params); });
}

// The retry covers opening the result only; a connection lost while rows are being read makes no
// second attempt.
Cursor Connection::query(const QString &sql, const Params &params)
{
    return withOneRetry(sql, [&] { return queryOnce(sql, params); });
}

int64_t Connection::execOnce(const QString &sql, const Params &params)
{
    auto &backend = m_lease->backend();
    // Parsed on each run, because the text must match the placeholder style of the backend now
    // held.
    const ParsedStatement st = parseNamedParameters(sql, backend.placeholderStyle());
    return backend.exec(st.text, orderedValues(st, backend.placeholderStyle(), params));
}

Cursor Connection::queryOnce(const QString &sql, const Params &params)
{
    auto &backend = m_lease->backend();
    const ParsedStatement st = parseNamedParameters(sql, backend.placeholderStyle());
    auto impl = backend.open(st.text, orderedValues(st, backend.placeholderStyle(), params));
    return Cursor(m_lease, std::move(impl));
}

void Connection::begin()
{
    requireOpen();
    m_lease->backend().begin();
}

void Connection::commit()
{
    requireOpen();
    m_lease->backend().commit();
}

void Connection::rollback()
{
    requireOpen();
    m_lease->backend().rollback();
}

// A closed connection answers false instead of throwing, unlike the other calls to the backend.
bool Connection::inTransaction() const
{
    return m_lease && m_lease->backend().inTransaction();
}

QStringList Connection::tableNames()
{
    requireOpen();
    return m_lease->backend().tableNames();
}

std::vector<FieldInfo> Connection::tableFields(const QString &table)
{
    requireOpen();
    return m_lease->backend().tableFields(table);
}

// ---- Transaction ----

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    // If begin() throws, the object was never constructed and its destructor does not run, so
    // nothing is rolled back.
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_done) {
        // An exception leaving a destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            m_connection.rollback();
        } catch (...) {
            // The pool rolls back again, or discards the connection, when it comes back.
        }
    }
}

void Transaction::commit()
{
    // Set before the call: when the commit throws, the error reaches the caller and the destructor
    // attempts no rollback.
    m_done = true;
    m_connection.commit();
}

void Transaction::rollback()
{
    m_done = true;
    m_connection.rollback();
}

// ---- Query ----

Query::Query(Connection &connection) : m_connection(connection) { }
Query::~Query() = default;

// Ends the open result but keeps the parameter values, which then apply to the new text by name.
void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
}

QStringList Query::paramNames() const
{
    // Only the names are used, so this works without an open connection.
    return parseNamedParameters(m_sql, PlaceholderStyle::Question).names;
}

Query &Query::setParam(const QString &name, const Variant &value)
{
    m_params.set(name, value);
    return *this;
}

Variant Query::param(const QString &name) const
{
    const Variant *v = m_params.find(name);
    return v ? *v : Variant();
}

void Query::open()
{
    // The old result is released before the statement runs; if the statement then fails, the query
    // is left closed with eof() true.
    close();
    m_cursor = std::make_unique<Cursor>(m_connection.query(m_sql, m_params));
    // An empty result leaves active() true and eof() true.
    m_eof = !m_cursor->next();
}

int64_t Query::execSql()
{
    close();
    return m_connection.exec(m_sql, m_params);
}

// References and pointers to fields of the old result are invalid afterwards. Calling it again
// does no harm.
void Query::close()
{
    m_cursor.reset();
    m_eof = true;
}

void Query::next()
{
    if (!m_cursor)
        throw EDatabaseError(QStringLiteral("The query is not open"));
    // Past the last row this does nothing, so the backend is not asked again.
    if (!m_eof)
        m_eof = !m_cursor->next();
}

int Query::fieldCount() const
{
    return m_cursor ? m_cursor->fieldCount() : 0;
}

Field &Query::field(int index)
{
    if (!m_cursor)
        throw EDatabaseError(QStringLiteral("The query is not open"));
    // An index out of range throws std::out_of_range from the vector, not EDatabaseError.
    return m_cursor->field(index);
}

Field &Query::fieldByName(const QString &name)
{
    if (!m_cursor)
        throw EDatabaseError(QStringLiteral("The query is not open"));
    return m_cursor->fieldByName(name);
}

// Null means either that no result is open or that the column is absent.
Field *Query::findField(const QString &name)
{
    return m_cursor ? m_cursor->findField(name) : nullptr;
}

} // namespace platform::sql
