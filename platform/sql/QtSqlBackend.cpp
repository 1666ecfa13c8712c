// Other database kinds through QtSql drivers. A QSqlDatabase belongs to the thread that opened
// it, so these connections are thread-bound; the pool hands them out per thread.

#include "platform/sql/Backend.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/TextDecoding.h"

#include "platform/rtl/DateTimeUtils.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <cmath>

namespace platform::sql::detail {

namespace {

using platform::rtl::VarKind;

// Turns a QtSql error into an EDatabaseError and never returns, so callers need no code after it.
// The driver reports its native code as text: "1062" becomes 1062, while an empty or non-numeric
// code becomes 0. Blank error text is replaced, so the message is never empty, and a context, when
// given, goes in front followed by a colon.
[[noreturn]] void throwSqlError(const QString &context, const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown error");
    throw EDatabaseError(context.isEmpty() ? text : context + QStringLiteral(": ") + text,
                         ok ? code : 0);
}

// Maps the Qt type that the driver reports for a column to the program's field type. Unsigned
// types share the entry of the signed type of the same width.
FieldType fieldTypeOf(const QSqlField &f)
{
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::SmallInt;
    case QMetaType::Int:
    case QMetaType::UInt:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::QString:
        // Text counts as String when the driver reports a positive length, so a length of 40 gives
        // String; 0 or Qt's -1 for an unknown length gives Memo.
        return f.length() > 0 ? FieldType::String : FieldType::Memo;
    default:
        return FieldType::Unknown;
    }
}

// Builds the column description used both for result sets and for table metadata, so the two agree
// on how types, sizes and scales are reported.
FieldInfo fieldInfoOf(const QSqlField &f)
{
    FieldInfo info;
    info.name = f.name();
    info.type = fieldTypeOf(f);
    if (info.type == FieldType::String)
        info.size = int(f.length());
    // Qt's length is the total number of digits and its precision the digits after the point, so
    // length 10 with precision 2 is stored here as precision 10 and scale 2.
    if (info.type == FieldType::Float && f.precision() > 0) {
        info.precision = int(f.length());
        info.scale = f.precision();
    }
    // A column whose required status the driver doesn't know is reported as nullable; a definite
    // Required is needed to clear the flag.
    info.nullable = f.requiredStatus() != QSqlField::Required;
    return info;
}

// Converts a parameter value for binding in QtConnection::prepared. Unassigned and Null both
// become an invalid QVariant, which QtSql binds as NULL. A kind with no case here raises an error
// instead of being bound as text.
QVariant toQVariant(const Variant &v)
{
    switch (v.kind()) {
    case VarKind::Unassigned:
    case VarKind::Null:
        return QVariant();
    case VarKind::Boolean:
        return QVariant(v.boolValue());
    case VarKind::Integer:
        return QVariant(qlonglong(v.intValue()));
    case VarKind::Double:
        return QVariant(v.doubleValue());
    case VarKind::Currency:
        // Currency is held as a whole number of ten-thousandths: 125000 units are bound as 12.5.
        return QVariant(double(v.currencyUnits()) / 10000.0);
    case VarKind::DateTime:
        return QVariant(platform::rtl::toQDateTime(v.dateTimeValue()));
    case VarKind::String:
        return QVariant(v.stringValue());
    default:
        throw EDatabaseError(
            QStringLiteral("A value of kind %1 cannot be bound").arg(v.kindName()));
    }
}

// Reads the rows of a query that has already been executed. The typed getters fetch through
// value(), which checks row and column, and then convert according to the type the driver
// delivered. Apart from asVariant, they return a zero, false or empty result for NULL, so a caller
// that must tell NULL from zero has to ask isNull first.
class QtCursor final : public BackendCursor
{
public:
    QtCursor(QSqlQuery query, bool mapBcd) : m_query(std::move(query)), m_mapBcd(mapBcd)
    {
        // The column descriptions are taken once, before any row is read, so fieldCount and
        // fieldInfo work without a current row.
        const QSqlRecord rec = m_query.record();
        for (int i = 0; i < rec.count(); ++i)
            m_fields.push_back(fieldInfoOf(rec.field(i)));
    }

    int fieldCount() const override { return int(m_fields.size()); }
    // at() checks the index, so a wrong column raises std::out_of_range rather than reading past
    // the vector.
    const FieldInfo &fieldInfo(int column) const override { return m_fields.at(column); }
    bool next() override
    {
        // The cursor starts before the first row, so next() must succeed once before any value is
        // read. QSqlQuery::next returns false both at the end of the data and on failure;
        // lastError is what tells the two apart.
        m_onRow = m_query.next();
        if (!m_onRow && m_query.lastError().isValid())
            throwSqlError(QString(), m_query.lastError());
        // Finishing at the end of the data releases the driver's resources for the statement
        // without waiting for the cursor to be destroyed. From then on m_onRow is false and
        // value() refuses to read.
        if (!m_onRow)
            m_query.finish();
        return m_onRow;
    }

    bool isNull(int c) const override { return value(c).isNull(); }
    int64_t asInt64(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return 0;
        // Doubles are rounded to the nearest integer with halves away from zero: 2.5 gives 3 and
        // -2.5 gives -3.
        if (v.metaType().id() == QMetaType::Double)
            return std::llround(v.toDouble());
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok)
            return n;
        // Text with a fraction fails the integer conversion above, so it is parsed as a number and
        // rounded: "12.7" gives 13. Text that isn't a number at all ends in conversionError.
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return std::llround(d);
        conversionError(c, "integer");
    }
    double asDouble(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return 0;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok)
            return d;
        // QVariant doesn't convert dates to double, so date columns are returned as the serial
        // number that asDateTime computes.
        if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
            return asDateTime(c);
        conversionError(c, "number");
    }
    bool asBool(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return false;
        // Text goes through the program's own parser because QVariant::toBool treats any string
        // other than empty, "0" and "false" as true; a word such as "no" would pass for true.
        if (v.metaType().id() == QMetaType::QString) {
            bool b = false;
            const QByteArray s = v.toString().trimmed().toUtf8();
            if (text::parseBool(std::string_view(s.constData(), size_t(s.size())), b))
                return b;
            conversionError(c, "Boolean");
        }
        return v.toBool();
    }
    QString asString(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return QString();
        // Qt would write these as "true" and "false"; the capitalised spelling is set here
        // explicitly.
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return v.toString();
    }
    // Returns date and time as a serial number in a double. Native Qt dates and times are
    // converted, numbers are taken to be serials already, and whatever remains is parsed as text.
    double asDateTime(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return 0;
        switch (v.metaType().id()) {
        case QMetaType::QDateTime:
            return platform::rtl::fromQDateTime(v.toDateTime());
        case QMetaType::QDate:
            return platform::rtl::fromQDate(v.toDate());
        case QMetaType::QTime:
            return platform::rtl::fromQTime(v.toTime());
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return v.toDouble();
        default:
            break;
        }
        // Text columns (SQLite keeps dates as ISO text).
        const QByteArray s = v.toString().trimmed().toUtf8();
        text::CivilDateTime dt;
        if (text::parseDateTime(std::string_view(s.constData(), size_t(s.size())), dt))
            return text::toSerial(dt);
        conversionError(c, "date and time");
    }
    QDateTime asQDateTime(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return QDateTime();
        // A native QDateTime is returned unchanged, which avoids a round trip through the
        // floating-point serial; other types take that route.
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime();
        return platform::rtl::toQDateTime(asDateTime(c));
    }
    // Chooses the Variant kind from the type of the value itself, and unlike the other getters
    // keeps NULL as a Null variant.
    Variant asVariant(int c) const override
    {
        const QVariant v = value(c);
        if (v.isNull())
            return Variant::null();
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            return Variant(v.toBool());
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return Variant::fromInteger(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return Variant(v.toDouble());
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            return Variant::fromDateTime(asDateTime(c));
        case QMetaType::QByteArray:
            // Latin-1 maps each byte to the character with the same number, so byte 0xE9 becomes
            // U+00E9 and the bytes can be recovered from the string; decoding as UTF-8 could lose
            // them.
            return Variant(QString::fromLatin1(v.toByteArray()));
        default:
            break;
        }
        // This test looks at the column's described type, not the value's. A driver may describe a
        // column as floating-point yet deliver the value in another form, such as text; with the
        // option on it becomes a double, otherwise it stays text.
        if (m_mapBcd && m_fields[c].type == FieldType::Float)
            return Variant(asDouble(c));
        return Variant(v.toString());
    }

private:
    // Single entry point for reading a column. QSqlQuery answers a bad position or index with an
    // invalid QVariant, which would look like NULL, so both cases are turned into errors here.
    QVariant value(int c) const
    {
        if (!m_onRow)
            throw EDatabaseError(QStringLiteral("The cursor is not positioned on a row"));
        if (c < 0 || c >= int(m_fields.size()))
            throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(c));
        return m_query.value(c);
    }
    // Called after value(c) has succeeded, so the index and the row are known to be valid when the
    // message is built.
    [[noreturn]] void conversionError(int c, const char *what) const
    {
        throw EDatabaseError(
            QStringLiteral("Field \"%1\": '%2' is not a valid %3")
                .arg(m_fields[c].name, m_query.value(c).toString(), QLatin1String(what)));
    }

    QSqlQuery m_query;
    bool m_mapBcd;
    bool m_onRow = false;
    std::vector<FieldInfo> m_fields;
};

// Owns one entry in Qt's global connection registry and refers to it by name instead of keeping a
// QSqlDatabase member, because an entry must not be removed while handles to it exist. The m_inTx
// flag is the class's own record of whether a transaction is open.
class QtConnection final : public BackendConnection
{
public:
    QtConnection(const QString &connName, DriverKind kind, const ConnectionDefinition &def)
        : m_connName(connName), m_kind(kind), m_name(def.name), m_mapBcd(def.options.mapBcdToDouble)
    {
    }
    ~QtConnection() override
    {
        {
            // The inner block destroys this handle before removeDatabase runs; Qt warns that the
            // connection is still in use otherwise. Passing false keeps database() from opening a
            // closed connection just to tear it down.
            QSqlDatabase db = QSqlDatabase::database(m_connName, false);
            if (db.isOpen()) {
                if (m_inTx)
                    db.rollback();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_connName);
    }

    DriverKind kind() const override { return m_kind; }
    PlaceholderStyle placeholderStyle() const override { return PlaceholderStyle::Question; }
    bool threadBound() const override { return true; }
    bool maybeInTransaction() const override { return m_inTx; }

    // Runs a statement and returns the executed query, for exec and open alike. Values are bound
    // by position, so their order must match the question marks in the SQL.
    QSqlQuery prepared(const QString &sql, const std::vector<Variant> &values)
    {
        QSqlQuery q(db());
        // Must be set before execution. Forward-only mode lets the driver avoid caching rows, and
        // it suits QtCursor, which only moves ahead.
        q.setForwardOnly(true);
        // Without values the text is executed directly, skipping the separate prepare step.
        if (values.empty()) {
            if (!q.exec(sql))
                throwSqlError(QString(), q.lastError());
            return q;
        }
        if (!q.prepare(sql))
            throwSqlError(QString(), q.lastError());
        for (const Variant &v : values)
            q.addBindValue(toQVariant(v));
        if (!q.exec())
            throwSqlError(QString(), q.lastError());
        return q;
    }

    int64_t exec(const QString &sql, const std::vector<Variant> &values) override
    {
        QSqlQuery q = prepared(sql, values);
        const int n = q.numRowsAffected();
        // Qt returns -1 when the number of affected rows can't be determined; callers see 0 then.
        return n < 0 ? 0 : n;
    }
    std::unique_ptr<BackendCursor> open(const QString &sql,
                                        const std::vector<Variant> &values) override
    {
        return std::make_unique<QtCursor>(prepared(sql, values), m_mapBcd);
    }
    void begin() override
    {
        // Transactions don't nest: a second begin raises an error, whereas commit and rollback
        // without an active transaction simply return.
        if (m_inTx)
            throw EDatabaseError(
                QStringLiteral("A transaction is already active on \"%1\"").arg(m_name));
        QSqlDatabase d = db();
        if (!d.transaction())
            throwSqlError(QStringLiteral("Cannot start a transaction"), d.lastError());
        // Set after the driver has accepted the start, so a failed begin leaves the connection
        // marked as outside a transaction.
        m_inTx = true;
    }
    void commit() override
    {
        if (!m_inTx)
            return;
        QSqlDatabase d = db();
        m_inTx = false;
        if (!d.commit())
            throwSqlError(QStringLiteral("Cannot commit"), d.lastError());
    }
    void rollback() override
    {
        if (!m_inTx)
            return;
        QSqlDatabase d = db();
        m_inTx = false;
        if (!d.rollback())
            throwSqlError(QStringLiteral("Cannot roll back"), d.lastError());
    }
    bool inTransaction() const override { return m_inTx; }

    QStringList tableNames() override
    {
        // QSql::Tables leaves out views and system tables.
        QStringList t = db().tables(QSql::Tables);
        t.sort(Qt::CaseInsensitive);
        return t;
    }
    std::vector<FieldInfo> tableFields(const QString &table) override
    {
        // Qt returns an empty record for a table it can't find, so the result is then an empty
        // list, not an error.
        const QSqlRecord rec = db().record(table);
        std::vector<FieldInfo> out;
        for (int i = 0; i < rec.count(); ++i)
            out.push_back(fieldInfoOf(rec.field(i)));
        return out;
    }
    // Prepares the connection for another user: a transaction left open is rolled back. False
    // means the connection is closed or the rollback failed, and it shouldn't be reused.
    bool resetForReuse() override
    {
        if (!db().isOpen())
            return false;
        if (m_inTx) {
            m_inTx = false;
            return db().rollback();
        }
        return true;
    }

private:
    QSqlDatabase db() const { return QSqlDatabase::database(m_connName, false); }

    QString m_connName;
    // The registry name in m_connName is generated; m_name below is the definition's name, used in
    // messages.
    DriverKind m_kind;
    QString m_name;
    bool m_mapBcd;
    bool m_inTx = false;
};

// A variable that is set but empty counts as unset and yields the fallback.
QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

} // namespace

// Works in three stages: choose the Qt driver and check that it is installed, register and
// configure a connection under a fresh name, then wrap it in a QtConnection and open it.
// Unsupported kinds and missing drivers are rejected before anything is registered.
std::unique_ptr<BackendConnection> connectQtSql(const ConnectionDefinition &def)
{
    // Registry names are shared by the whole process, and adding a name that exists replaces the
    // earlier connection. The atomic counter gives each call its own name, even when threads
    // connect at the same time.
    static std::atomic<quint64> counter {0};
    const DriverKind kind = def.kind();
    const QString server = def.param(QStringLiteral("Server"));
    const int port = def.intParam(QStringLiteral("Port"), 0);
    const QString database = def.param(QStringLiteral("Database"));
    const QString user = def.param(QStringLiteral("User_Name"));
    const QString password = def.param(QStringLiteral("Password"));
    const QString loginTimeout = def.param(QStringLiteral("LoginTimeout"), QStringLiteral("30"));

    QString driver;
    QString odbcDriver;
    switch (kind) {
    case DriverKind::SQLite:
        driver = QStringLiteral("QSQLITE");
        break;
    case DriverKind::MySQL:
        // The MariaDB plugin is preferred when present. If neither is installed, the availability
        // check below reports QMYSQL as missing.
        driver = QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB"))
            ? QStringLiteral("QMARIADB")
            : QStringLiteral("QMYSQL");
        break;
    case DriverKind::Firebird:
        driver = QStringLiteral("QIBASE");
        break;
    case DriverKind::SQLServer:
        driver = QStringLiteral("QODBC");
        odbcDriver = envOr("OSTRIVO_ODBC_SQLSERVER_DRIVER", QStringLiteral("FreeTDS"));
        break;
    case DriverKind::Oracle:
        driver = QStringLiteral("QODBC");
        odbcDriver = qEnvironmentVariable("OSTRIVO_ODBC_ORACLE_DRIVER");
        if (odbcDriver.isEmpty())
            throw EDatabaseError(
                QStringLiteral("Cannot connect to \"%1\": no Oracle ODBC driver is configured "
                               "(set OSTRIVO_ODBC_ORACLE_DRIVER to the driver's name)")
                    .arg(def.name));
        break;
    default:
        throw EDatabaseError(
            QStringLiteral("Cannot connect to \"%1\": driver \"%2\" is not supported")
                .arg(def.name, def.driverId()));
    }
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(
            QStringLiteral("Cannot connect to \"%1\": the %2 driver is not installed")
                .arg(def.name, driver));

    const QString connName = QStringLiteral("ostrivo-sql-%1").arg(++counter);
    // The connection object must exist before the backend takes ownership of its removal.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connName);
        QStringList options;
        // ODBC values are put in braces; a closing brace is doubled.
        auto odbcValue = [](const QString &v) {
            // For example, a}b becomes {a}}b}. Without this, a semicolon or brace inside a value
            // could end it early and change the rest of the connection string.
            return QStringLiteral("{%1}").arg(QString(v).replace(u'}', QStringLiteral("}}")));
        };
        switch (kind) {
        case DriverKind::SQLite:
            db.setDatabaseName(database);
            break;
        case DriverKind::MySQL:
            db.setHostName(server);
            if (port > 0)
                db.setPort(port);
            db.setDatabaseName(database);
            options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(loginTimeout);
            break;
        case DriverKind::Firebird:
            // The host and port are set just for the TCPIP protocol, compared without regard to
            // case; otherwise the database name alone locates the database.
            if (def.param(QStringLiteral("Protocol"))
                    .compare(QLatin1String("TCPIP"), Qt::CaseInsensitive)
                == 0) {
                db.setHostName(server);
                if (port > 0)
                    db.setPort(port);
            }
            db.setDatabaseName(database);
            if (def.hasParam(QStringLiteral("CharacterSet")))
                options << QStringLiteral("ISC_DPB_LC_CTYPE=%1")
                               .arg(def.param(QStringLiteral("CharacterSet")));
            break;
        case DriverKind::SQLServer: {
            // With QODBC the database name may hold a whole connection string, so server, port and
            // database travel inside it instead of through setHostName and setPort.
            QString cs = QStringLiteral("Driver=%1;Server=%2;")
                             .arg(odbcValue(odbcDriver), odbcValue(server));
            if (port > 0)
                cs += QStringLiteral("Port=%1;").arg(port);
            cs += QStringLiteral("Database=%1;").arg(odbcValue(database));
            if (def.hasParam(QStringLiteral("ApplicationName")))
                cs += QStringLiteral("APP=%1;").arg(
                    odbcValue(def.param(QStringLiteral("ApplicationName"))));
            db.setDatabaseName(cs);
            options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeout);
            break;
        }
        case DriverKind::Oracle: {
            // The definition's Database is an EZConnect descriptor or a TNS alias.
            db.setDatabaseName(QStringLiteral("Driver=%1;DBQ=%2;")
                                   .arg(odbcValue(odbcDriver), odbcValue(database)));
            options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeout);
            break;
        }
        default:
            break;
        }
        // Connect options take effect when the connection is opened, so they have to be in place
        // before open() below.
        if (!options.isEmpty())
            db.setConnectOptions(options.join(u';'));
        if (kind != DriverKind::SQLite) {
            db.setUserName(user);
            db.setPassword(password);
        }
    }
    // From here the backend is responsible for the registry entry. If open() fails, the exception
    // destroys db first, as it was declared later, and then the backend, whose destructor removes
    // the entry with no handle left.
    auto backend = std::make_unique<QtConnection>(connName, kind, def);
    QSqlDatabase db = QSqlDatabase::database(connName, false);
    if (!db.open())
        throwSqlError(QStringLiteral("Cannot connect to \"%1\"").arg(def.name), db.lastError());
    return backend;
}

// Entry point that picks the implementation: PostgreSQL has its own backend, and every other kind
// goes to connectQtSql, which raises an error for those it doesn't support.
std::unique_ptr<BackendConnection> connectBackend(const ConnectionDefinition &def)
{
    if (def.kind() == DriverKind::PostgreSQL)
        return connectPostgres(def);
    return connectQtSql(def);
}

} // namespace platform::sql::detail
