// Definition parameters per database kind, kind texts and validation: no database needed.

#include "framework/Database/DBConfig.h"

#include "framework/Database/DBUtils.h"

#include "platform/sql/ConnectionDefinition.h"
#include "platform/sql/ConnectionPool.h"
#include "platform/sql/SqlError.h"

#include <gtest/gtest.h>

using namespace framework;
using platform::sql::ConnectionDefinition;

namespace {

// Fills in both a database name and a file path, along with a login, whatever the kind. The
// expected lists then show which fields a kind uses and which it ignores.
TRemoteDBParams record(TDatabaseType type, const QString &server, std::uint16_t port)
{
    TRemoteDBParams p;
    p.ConnectionName = QStringLiteral("REMOTO9");
    p.DatabaseType = type;
    p.DriverID = DatabaseTypeToDriverID(type);
    p.Server = server;
    p.Port = port;
    p.DatabaseName = QStringLiteral("ORCL");
    p.UserName = QStringLiteral("scott");
    p.Password = QStringLiteral("tiger");
    p.FilePath = QStringLiteral("/data/db.fdb");
    p.Pooled = true;
    p.MaxPoolSize = 100;
    p.PoolCleanupTimeout = 15000;
    p.PoolExpireTimeout = 60000;
    return p;
}

// "Name=Value" lines in the definition's order.
QStringList paramsOf(const TRemoteDBParams &p, bool withPool)
{
    // With withPool false the pool lines are left out, even though record() sets Pooled.
    ConnectionDefinition d;
    PreencherParametrosDefinicao(p, d, withPool);
    QStringList out;
    for (const auto &kv : d.params)
        out << kv.first + u'=' + kv.second;
    return out;
}

TEST(DBConfig, KindTextsAndDriverIds)
{
    // Matching ignores case but wants the full name, so "Postgres" is unknown. Unknown kinds still
    // get the "Ora" driver, hence the kind has to be checked separately. MariaDB shares the driver
    // of MySQL.
    struct
    {
        const char *text;
        TDatabaseType type;
        const char *driver;
    } cases[] = {
        {"oracle", dtOracle, "Ora"},
        {"SQLITE", dtSQLite, "SQLite"},
        {"MySQL", dtMySQL, "MySQL"},
        {"mariadb", dtMariaDB, "MySQL"},
        {"PostgreSQL", dtPostgreSQL, "PG"},
        {"sql server", dtSQLServer, "MSSQL"},
        {"Firebird", dtFirebird, "FB"},
        {"Postgres", dtUnknown, "Ora"},
        {"", dtUnknown, "Ora"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToDatabaseType(QString::fromUtf8(c.text)), c.type);
        EXPECT_EQ(DatabaseTypeToDriverID(c.type), QString::fromLatin1(c.driver));
    }
    EXPECT_EQ(DatabaseTypeToText(dtSQLServer), QStringLiteral("SQL Server"));
    EXPECT_EQ(DatabaseTypeToText(dtUnknown), QStringLiteral("Unknown"));
    EXPECT_TRUE(ObterCaminhoDLL(dtUnknown).isEmpty());
    EXPECT_TRUE(ObterCaminhoDLL(dtPostgreSQL).endsWith(QStringLiteral("/libpq.so.5")));
}

TEST(DBConfig, OracleEzConnectOrTnsAlias)
{
    // With a host, Database becomes host:port/name, here dbhost:1521/ORCL. The user name also
    // serves as MetaDefCatalog.
    EXPECT_EQ(
        paramsOf(record(dtOracle, QStringLiteral("dbhost"), 1521), true),
        (QStringList {"DriverID=Ora", "Database=dbhost:1521/ORCL", "Server=dbhost", "Port=1521",
                      "MetaCurTab=Y", "MetaDefCatalog=scott", "User_Name=scott", "Password=tiger",
                      "LoginTimeout=30", "CommandTimeout=60", "Pooled=True", "PoolMaximumItems=100",
                      "PoolCleanupTimeout=15000", "PoolExpireTimeout=60000"}));
    // The port is written into the descriptor even when it is 0.
    EXPECT_TRUE(paramsOf(record(dtOracle, QStringLiteral("dbhost"), 0), true)
                    .contains(QStringLiteral("Database=dbhost:0/ORCL")));
    // Without a host, the database name stands alone as the alias. Server is still listed, with an
    // empty value, while the zero port gets no line.
    const QStringList tns = paramsOf(record(dtOracle, QString(), 0), false);
    EXPECT_EQ(tns.mid(0, 4),
              (QStringList {"DriverID=Ora", "Database=ORCL", "Server=", "MetaCurTab=Y"}));
    EXPECT_FALSE(tns.join(u'|').contains(QStringLiteral("Pooled")));
}

TEST(DBConfig, FirebirdLocalOrTcp)
{
    // Database is the file path here, not "ORCL". Local access lists neither Server nor Port.
    EXPECT_EQ(paramsOf(record(dtFirebird, QString(), 0), false),
              (QStringList {"DriverID=FB", "Database=/data/db.fdb", "Protocol=Local",
                            "CharacterSet=WIN1252", "Dialect=3", "User_Name=scott",
                            "Password=tiger", "LoginTimeout=30", "CommandTimeout=60"}));
    // A host without a port is still local.
    EXPECT_TRUE(paramsOf(record(dtFirebird, QStringLiteral("fbhost"), 0), false)
                    .contains(QStringLiteral("Protocol=Local")));
    // TCPIP needs both a host and a port other than 0.
    EXPECT_EQ(paramsOf(record(dtFirebird, QStringLiteral("fbhost"), 3050), false).mid(0, 5),
              (QStringList {"DriverID=FB", "Database=/data/db.fdb", "Server=fbhost", "Port=3050",
                            "Protocol=TCPIP"}));
}

TEST(DBConfig, SqliteHasNoLoginAndOtherKinds)
{
    TRemoteDBParams lite = record(dtSQLite, QString(), 0);
    lite.FilePath = QStringLiteral("/data/a.db");
    // With pooling off, only "Pooled=False" is written. The size and timeout lines disappear
    // although withPool is true and record() filled them in.
    lite.Pooled = false;
    // The login from record() is dropped: neither User_Name nor Password appears.
    EXPECT_EQ(paramsOf(lite, true),
              (QStringList {"DriverID=SQLite", "Database=/data/a.db", "LoginTimeout=30",
                            "CommandTimeout=60", "Pooled=False"}));
    // Port 0 means that no Port line is written, which leaves the choice to the driver.
    EXPECT_EQ(paramsOf(record(dtMariaDB, QStringLiteral("h"), 0), false),
              (QStringList {"DriverID=MySQL", "Database=ORCL", "Server=h", "CharacterSet=utf8mb4",
                            "User_Name=scott", "Password=tiger", "LoginTimeout=30",
                            "CommandTimeout=60"}));
    EXPECT_EQ(paramsOf(record(dtSQLServer, QStringLiteral("h"), 1433), false).mid(0, 5),
              (QStringList {"DriverID=MSSQL", "Database=ORCL", "Server=h", "Port=1433",
                            "ApplicationName=BI"}));
    const QStringList pg = paramsOf(record(dtPostgreSQL, QStringLiteral("h"), 5432), false);
    // The whole list is compared, order included. The lines special to the kind come first, then
    // the login and the two general timeouts. ConnSettings is a single entry whose statements are
    // separated by semicolons, so a new statement belongs inside that string.
    EXPECT_EQ(pg,
              (QStringList {"DriverID=PG", "Database=ORCL", "Server=h", "Port=5432",
                            "CharacterSet=UTF8", "LC_COLLATE=es_PY.UTF-8", "LC_CTYPE=es_PY.UTF-8",
                            "ClientEncoding=UTF8", "ApplicationName=BI", "SSLMode=prefer",
                            "ConnSettings=SET log_statement=none;SET log_min_duration_statement=-1;"
                            "SET lc_messages='es_PY.UTF-8';SET datestyle='ISO, DMY';"
                            "SET timezone='America/Asuncion'",
                            "MetaDefSchema=public", "MetaCaseNames=lower", "ConnTimeout=30",
                            "Options=NO_COLLATION_VERSION_CHECK=1", "User_Name=scott",
                            "Password=tiger", "LoginTimeout=30", "CommandTimeout=60"}));
}

TEST(DBConfig, ValidationMessagesFirstFailingRuleWins)
{
    // The first row breaks several rules at once and must get the message about the name. The
    // SQLite row with two empty texts shows that it asks for a path and not for a user; with a
    // path it is valid. User messages end with the kind's text, so Oracle and SQL Server differ.
    struct
    {
        TDatabaseType type;
        const char *name;
        const char *user;
        const char *file;
        const char *message;
    } cases[] = {
        {dtUnknown, "", "", "", "El nombre de la conexión no puede estar vacío."},
        {dtUnknown, "X", "u", "f", "Tipo de base de datos no reconocido."},
        {dtSQLite, "X", "", "", "La ruta del archivo SQLite no puede estar vacía."},
        {dtFirebird, "X", "u", "", "La ruta del archivo Firebird no puede estar vacía."},
        {dtOracle, "X", "", "", "El nombre de usuario no puede estar vacío. Oracle"},
        {dtSQLServer, "X", "", "", "El nombre de usuario no puede estar vacío. SQL Server"},
        {dtSQLite, "X", "", "/a.db", ""},
        {dtPostgreSQL, "X", "u", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        TRemoteDBParams p;
        p.ConnectionName = QString::fromUtf8(c.name);
        p.DatabaseType = c.type;
        p.UserName = QString::fromUtf8(c.user);
        p.FilePath = QString::fromUtf8(c.file);
        // Starts with old text to show that a successful check empties the message.
        QString message = QStringLiteral("stale");
        // An empty expected message marks a valid row, so the result must be true exactly there.
        EXPECT_EQ(ValidarParametrosConexao(p, message), *c.message == 0);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST(DBConfig, TestarConexaoReportsValidationWithoutConnecting)
{
    TRemoteDBParams p = record(dtPostgreSQL, QStringLiteral("h"), 5432);
    // A missing user is enough to end the test early: the host "h" is never tried, and the
    // validation text comes back behind a prefix of its own.
    p.UserName.clear();
    const TConnectionTestResult r = TestarConexao(p);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ErrorMessage,
              QStringLiteral("Erro de validação: El nombre de usuario no puede estar "
                             "vacío. PostgreSQL"));
}

TEST(DBConfig, ConexaoBIParaRemoteParams)
{
    try {
        // A null record is reported as an exception, so callers need not test the result.
        ConexaoBIParaRemoteParams(nullptr);
        FAIL() << "no error";
    } catch (const EDBConfigError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid connection."));
    }
    TConexaoBI c;
    c.ID = 12;
    c.TipoBanco = QStringLiteral("firebird");
    c.Host = QStringLiteral("h");
    c.Porta = 3050;
    c.CaminhoArquivo = QStringLiteral("/x.fdb");
    c.Usuario = QStringLiteral("SYSDBA");
    c.Senha = QStringLiteral("pw");
    const TRemoteDBParams p = ConexaoBIParaRemoteParams(&c);
    // The name is "REMOTO" plus the ID. The readers of the registry find a row's definition by
    // this name, so it must stay unique per ID.
    EXPECT_EQ(p.ConnectionName, QStringLiteral("REMOTO12"));
    EXPECT_EQ(p.DatabaseType, dtFirebird);
    EXPECT_EQ(p.DriverID, QStringLiteral("FB"));
    EXPECT_EQ(p.Port, 3050);
    EXPECT_EQ(p.Password, QStringLiteral("pw"));
    // The record says nothing about pooling; these four values are set by the conversion.
    EXPECT_TRUE(p.Pooled);
    EXPECT_EQ(p.MaxPoolSize, 100);
    EXPECT_EQ(p.PoolCleanupTimeout, 15000);
    EXPECT_EQ(p.PoolExpireTimeout, 60000);
    // Above 65535 the conversion must throw. A plain cast to 16 bits would turn 70000 into 4464
    // and point to another port without notice.
    c.Porta = 70000;
    EXPECT_THROW(ConexaoBIParaRemoteParams(&c), ERangeError);
}

TEST(DBConfig, SqlCommandOfAnUnknownDefinitionFailsInBuild)
{
    std::shared_ptr<ISQLCommand> cmd;
    // The error appears in Build, before a query is set or opened. The assignment is never
    // reached, so cmd stays null.
    EXPECT_THROW(cmd = TSQLCommand::Build(QStringLiteral("REMOTO_NOT_REGISTERED")),
                 platform::sql::EDatabaseError);
    EXPECT_EQ(cmd, nullptr);
    // A failed lookup must not leave a connection behind. Asking for the figures of an unknown
    // name is allowed and gives 0.
    EXPECT_EQ(platform::sql::ConnectionPool::instance()
                  .stats(QStringLiteral("REMOTO_NOT_REGISTERED"))
                  .total,
              0);
}

} // namespace
