/*
 * Turns connection settings into registered database definitions and reads the stored BI
 * connections. Settings come from the configuration (the BI database itself) or from rows of
 * CONEXOES_BI, and both become a TRemoteDBParams. PreencherParametrosDefinicao then translates
 * that into driver parameters, either for a pooled definition in the registry or for the
 * stand-alone connection of a test. The remote rows are read through the BI connection, and their
 * passwords are stored encrypted and decrypted on reading. Registration leaves a name that is
 * already present untouched.
 */
#include "framework/Database/DBConfig.h"

#include "framework/Database/ConnectionManager.h"
#include "framework/Database/DBUtils.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/InstallationSettings.h"
#include "framework/Utils/URotinasTessamo.h"

#include "platform/sql/Connection.h"
#include "platform/sql/SqlError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace framework {

using platform::sql::ConnectionDefinition;

namespace {

struct TDatabaseTypeInfo
{
    TDatabaseType Type;
    const char *Text;
    const char *DriverID;
    const char *ClientLibrary; // looked for in the program's folder
};

// The dtUnknown row must stay last, because InfoOf falls back to the last entry. MySQL and MariaDB
// share one driver ID, so a driver ID cannot be mapped back to a single type. The unknown type
// still carries a driver ID, so callers have to test the type itself and not look for an empty
// driver.
const TDatabaseTypeInfo DatabaseTypes[] = {
    {dtOracle, "Oracle", "Ora", "libclntsh.so"},
    {dtSQLite, "SQLite", "SQLite", "libsqlite3.so.0"},
    {dtMySQL, "MySQL", "MySQL", "libmysqlclient.so.21"},
    {dtMariaDB, "MariaDB", "MySQL", "libmariadb.so.3"},
    {dtPostgreSQL, "PostgreSQL", "PG", "libpq.so.5"},
    {dtSQLServer, "SQL Server", "MSSQL", "libtdsodbc.so"},
    {dtFirebird, "Firebird", "FB", "libfbclient.so.2"},
    {dtUnknown, "Unknown", "Ora", ""},
};

const TDatabaseTypeInfo &InfoOf(TDatabaseType AType)
{
    for (const auto &info : DatabaseTypes) {
        if (info.Type == AType)
            return info;
    }
    return DatabaseTypes[std::size(DatabaseTypes) - 1];
}

// Session settings for PostgreSQL, separated by semicolons. The first two switch off statement and
// duration logging for the session. The datestyle prints dates in ISO form and reads ambiguous
// input day first, so 03/04 means 3 April.
const char *const PgConnSettings
    = "SET log_statement=none;SET log_min_duration_statement=-1;SET lc_messages='es_PY.UTF-8';"
      "SET datestyle='ISO, DMY';SET timezone='America/Asuncion'";

// The CASE folds NULL and any value other than 1 into 0, so PADRAO arrives as a plain flag. The
// text ends without a WHERE or ORDER BY; callers append their own clause, which must begin with a
// space.
const char *const SelectConexoes
    = "SELECT ID, NOMECONEXAO, TIPOBANCO, HOST, PORTA, BANCOSCHEMA, USUARIO, SENHA, "
      "CAMINHOARQUIVO, "
      "CASE WHEN PADRAO = 1 THEN 1 ELSE 0 END AS PADRAO FROM CONEXOES_BI";

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object Qt cannot supply the folder, so the Linux link to the running
    // executable is resolved instead.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Takes 64 bits so that the range is tested before narrowing; a bare cast would turn 65536 into 0
// and -1 into 65535. Zero is accepted and means "no port given" to most of the driver branches.
// The second argument only names the source of the value in the error text.
std::uint16_t CheckedPort(qint64 port, const QString &where)
{
    if (port < 0 || port > 65535)
        throw ERangeError(QStringLiteral("El puerto %1 de %2 está fuera del rango 0..65535.")
                              .arg(port)
                              .arg(where));
    return static_cast<std::uint16_t>(port);
}

void PoolPadrao(TRemoteDBParams &p)
{
    p.Pooled = true;
    p.MaxPoolSize = PoolMaximumItemsPadrao;
    p.PoolCleanupTimeout = PoolCleanupTimeoutPadrao;
    p.PoolExpireTimeout = PoolExpireTimeoutPadrao;
}

// Shared by registered definitions and by TestarConexao, so a test opens its connection with the
// same options as real use.
void OpcoesConexao(platform::sql::ConnectionOptions &o)
{
    o.fetchAll = true;
    o.autoClose = true;
    o.autoConnect = true;
    o.mapBcdToDouble = true;
}

// Reads the current row only and does not move the query. The object returned holds the password
// in clear text; an empty stored value skips decryption and stays empty.
std::unique_ptr<TConexaoBI> LerConexao(platform::sql::Query &q)
{
    auto c = std::make_unique<TConexaoBI>();
    c->ID = q.fieldByName(QStringLiteral("ID")).asInteger();
    c->NomeConexao = q.fieldByName(QStringLiteral("NOMECONEXAO")).asString();
    c->TipoBanco = q.fieldByName(QStringLiteral("TIPOBANCO")).asString();
    c->Host = q.fieldByName(QStringLiteral("HOST")).asString();
    c->Porta = q.fieldByName(QStringLiteral("PORTA")).asInteger();
    c->BancoSchema = q.fieldByName(QStringLiteral("BANCOSCHEMA")).asString();
    c->Usuario = q.fieldByName(QStringLiteral("USUARIO")).asString();
    const QString stored = q.fieldByName(QStringLiteral("SENHA")).asString();
    c->Senha = stored.isEmpty() ? QString() : Decrypt(stored, CipherPassphrase());
    c->CaminhoArquivo = q.fieldByName(QStringLiteral("CAMINHOARQUIVO")).asString();
    c->Padrao = q.fieldByName(QStringLiteral("PADRAO")).asInt64() == 1;
    return c;
}

// The types tested here carry their message as a QString, which is returned directly. Anything
// else goes through what(), read as UTF-8.
QString MessageOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const platform::sql::EDatabaseError *>(&e))
        return db->message();
    if (const auto *cfg = dynamic_cast<const EDBConfigError *>(&e))
        return cfg->message();
    if (const auto *fw = dynamic_cast<const Exception *>(&e))
        return fw->message();
    return QString::fromUtf8(e.what());
}

} // namespace

EConexoesRemotasInvalidas::EConexoesRemotasInvalidas(const QStringList &failures)
    : EDBConfigError(QStringLiteral("Conexiones de BI no registradas:\n") + failures.join(u'\n')),
      m_failures(failures)
{
}

// Case is ignored but spacing is not: "postgresql" matches, while "SQLServer" without its space
// gives dtUnknown. Callers must handle that result, since nothing is thrown.
TDatabaseType TextToDatabaseType(const QString &AText)
{
    for (const auto &info : DatabaseTypes) {
        if (info.Type != dtUnknown
            && AText.compare(QLatin1String(info.Text), Qt::CaseInsensitive) == 0)
            return info.Type;
    }
    return dtUnknown;
}

QString DatabaseTypeToText(TDatabaseType AType)
{
    return QString::fromLatin1(InfoOf(AType).Text);
}

QString DatabaseTypeToDriverID(TDatabaseType AType)
{
    return QString::fromLatin1(InfoOf(AType).DriverID);
}

QString ObterCaminhoDLL(TDatabaseType AType)
{
    const char *lib = InfoOf(AType).ClientLibrary;
    if (!*lib)
        return QString();
    return QDir(ProgramFolder()).filePath(QString::fromLatin1(lib));
}

// Writes the driver's parameters in three steps: what depends on the database type, then login and
// timeouts, then the pool. Values are copied as given; checking them is left to
// ValidarParametrosConexao or the caller.
void PreencherParametrosDefinicao(const TRemoteDBParams &p, ConnectionDefinition &d, bool WithPool)
{
    const QString port = QString::number(p.Port);
    d.setParam(QStringLiteral("DriverID"), p.DriverID);
    const QString lib = ObterCaminhoDLL(p.DatabaseType);
    // The library is named only when the file is really there; otherwise VendorLib is left unset,
    // so no path to a missing file reaches the driver.
    if (!lib.isEmpty() && QFileInfo::exists(lib))
        d.setParam(QStringLiteral("VendorLib"), lib);
    switch (p.DatabaseType) {
    case dtOracle:
        // With a server, the address is packed into Database: server "db1", port 1521 and name
        // "ORCL" give "db1:1521/ORCL". Without one, the database name stands alone.
        if (!p.Server.isEmpty())
            d.setParam(QStringLiteral("Database"),
                       QStringLiteral("%1:%2/%3").arg(p.Server, port, p.DatabaseName));
        else
            d.setParam(QStringLiteral("Database"), p.DatabaseName);
        d.setParam(QStringLiteral("Server"), p.Server);
        if (p.Port != 0)
            d.setParam(QStringLiteral("Port"), port);
        d.setParam(QStringLiteral("MetaCurTab"), QStringLiteral("Y"));
        d.setParam(QStringLiteral("MetaDefCatalog"), p.UserName);
        break;
    case dtSQLite:
        d.setParam(QStringLiteral("Database"), p.FilePath);
        break;
    case dtPostgreSQL:
        d.setParam(QStringLiteral("Database"), p.DatabaseName);
        d.setParam(QStringLiteral("Server"), p.Server);
        if (p.Port != 0)
            d.setParam(QStringLiteral("Port"), port);
        d.setParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
        d.setParam(QStringLiteral("LC_COLLATE"), QStringLiteral("es_PY.UTF-8"));
        d.setParam(QStringLiteral("LC_CTYPE"), QStringLiteral("es_PY.UTF-8"));
        d.setParam(QStringLiteral("ClientEncoding"), QStringLiteral("UTF8"));
        d.setParam(QStringLiteral("ApplicationName"), QStringLiteral("BI"));
        d.setParam(QStringLiteral("SSLMode"), QStringLiteral("prefer"));
        d.setParam(QStringLiteral("ConnSettings"), QString::fromLatin1(PgConnSettings));
        d.setParam(QStringLiteral("MetaDefSchema"), QStringLiteral("public"));
        d.setParam(QStringLiteral("MetaCaseNames"), QStringLiteral("lower"));
        d.setParam(QStringLiteral("ConnTimeout"), QStringLiteral("30"));
        d.setParam(QStringLiteral("Options"), QStringLiteral("NO_COLLATION_VERSION_CHECK=1"));
        break;
    case dtSQLServer:
        d.setParam(QStringLiteral("Database"), p.DatabaseName);
        d.setParam(QStringLiteral("Server"), p.Server);
        if (p.Port != 0)
            d.setParam(QStringLiteral("Port"), port);
        d.setParam(QStringLiteral("ApplicationName"), QStringLiteral("BI"));
        break;
    case dtFirebird:
        // TCP/IP needs both a server and a port. If either is missing, the file path is opened
        // with the Local protocol and the server is not passed on.
        if (!p.Server.isEmpty() && p.Port != 0) {
            d.setParam(QStringLiteral("Database"), p.FilePath);
            d.setParam(QStringLiteral("Server"), p.Server);
            d.setParam(QStringLiteral("Port"), port);
            d.setParam(QStringLiteral("Protocol"), QStringLiteral("TCPIP"));
        } else {
            d.setParam(QStringLiteral("Database"), p.FilePath);
            d.setParam(QStringLiteral("Protocol"), QStringLiteral("Local"));
        }
        d.setParam(QStringLiteral("CharacterSet"), QStringLiteral("WIN1252"));
        d.setParam(QStringLiteral("Dialect"), QStringLiteral("3"));
        break;
    case dtMySQL:
    case dtMariaDB:
        d.setParam(QStringLiteral("Database"), p.DatabaseName);
        d.setParam(QStringLiteral("Server"), p.Server);
        if (p.Port != 0)
            d.setParam(QStringLiteral("Port"), port);
        d.setParam(QStringLiteral("CharacterSet"), QStringLiteral("utf8mb4"));
        break;
    case dtUnknown:
        break;
    }
    // SQLite opens a file without a login, so it gets neither user nor password.
    if (p.DatabaseType != dtSQLite) {
        d.setParam(QStringLiteral("User_Name"), p.UserName);
        d.setParam(QStringLiteral("Password"), p.Password);
    }
    d.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("30"));
    d.setParam(QStringLiteral("CommandTimeout"), QStringLiteral("60"));
    // Leaving here writes no pool key at all, not even Pooled=False. Stand-alone connections take
    // this path.
    if (!WithPool)
        return;
    if (p.Pooled) {
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
        // Zero or a negative number omits the key instead of writing it; the same goes for the two
        // timeouts below.
        if (p.MaxPoolSize > 0)
            d.setParam(QStringLiteral("PoolMaximumItems"), QString::number(p.MaxPoolSize));
        if (p.PoolCleanupTimeout > 0)
            d.setParam(QStringLiteral("PoolCleanupTimeout"), QString::number(p.PoolCleanupTimeout));
        if (p.PoolExpireTimeout > 0)
            d.setParam(QStringLiteral("PoolExpireTimeout"), QString::number(p.PoolExpireTimeout));
    } else {
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("False"));
    }
}

// The lower-case name "bi" serves both as connection name and as database name. Server and port
// come from the configuration, the login from MetadataLogin. A port outside 0..65535 throws
// ERangeError before the login is fetched.
TRemoteDBParams CriarParametrosBI()
{
    TRemoteDBParams p;
    p.ConnectionName = QStringLiteral("BI").toLower();
    p.DatabaseType = dtPostgreSQL;
    p.DriverID = DatabaseTypeToDriverID(dtPostgreSQL);
    p.Server = TConfigManager::GetDbServer();
    p.Port = CheckedPort(TConfigManager::GetDbPort(), QStringLiteral("config.ini"));
    p.DatabaseName = p.ConnectionName;
    const TMetadataLogin login = MetadataLogin();
    p.UserName = login.UserName;
    p.Password = login.Password;
    PoolPadrao(p);
    return p;
}

void ConfigurarConexaoBI()
{
    RegistrarConexaoRemota(CriarParametrosBI());
}

// Builds the parameters from the query's current row; ID 7 gives the name "REMOTO7". A port out of
// range throws, but an unknown database type does not: it comes back as dtUnknown for the caller
// to reject.
TRemoteDBParams CriarParametrosRemoto(platform::sql::Query &q)
{
    TRemoteDBParams p;
    p.ConnectionName = QStringLiteral("REMOTO") + q.fieldByName(QStringLiteral("ID")).asString();
    p.DatabaseType = TextToDatabaseType(q.fieldByName(QStringLiteral("TIPOBANCO")).asString());
    p.DriverID = DatabaseTypeToDriverID(p.DatabaseType);
    p.Server = q.fieldByName(QStringLiteral("HOST")).asString();
    p.Port = CheckedPort(q.fieldByName(QStringLiteral("PORTA")).asInt64(), p.ConnectionName);
    p.DatabaseName = q.fieldByName(QStringLiteral("BANCOSCHEMA")).asString();
    p.UserName = q.fieldByName(QStringLiteral("USUARIO")).asString();
    const QString stored = q.fieldByName(QStringLiteral("SENHA")).asString();
    p.Password = stored.isEmpty() ? QString() : Decrypt(stored, CipherPassphrase());
    p.FilePath = q.fieldByName(QStringLiteral("CAMINHOARQUIVO")).asString();
    PoolPadrao(p);
    return p;
}

// Registers one definition for each usable row of CONEXOES_BI. The exception for bad rows is
// thrown only after the loop, so when a caller catches it the good rows are already registered.
void ConfigurarConexoesRemotas()
{
    auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
    platform::sql::Query &q = cmd->GetQuery();
    q.setSql(QStringLiteral("SELECT ID, NOMECONEXAO, TIPOBANCO, HOST, PORTA, BANCOSCHEMA, "
                            "USUARIO, SENHA, CAMINHOARQUIVO FROM CONEXOES_BI"));
    q.open();
    // A bad row is reported by name and does not keep the other rows from registering.
    QStringList failures;
    for (; !q.eof(); q.next()) {
        // Built outside the try block so that the handler can name the row whatever went wrong
        // inside.
        const QString name
            = QStringLiteral("REMOTO") + q.fieldByName(QStringLiteral("ID")).asString();
        try {
            const TRemoteDBParams p = CriarParametrosRemoto(q);
            // This has to be caught before registration, because the unknown type would otherwise
            // go in under the driver ID of its table row.
            if (p.DatabaseType == dtUnknown) {
                failures << QStringLiteral("%1: tipo de base de datos no reconocido \"%2\".")
                                .arg(name, q.fieldByName(QStringLiteral("TIPOBANCO")).asString());
                continue;
            }
            // An empty password is fine when nothing was stored. If SENHA holds text and the
            // result is still empty, decryption did not work, and the row is reported instead of
            // being registered with a blank password.
            if (p.Password.isEmpty()
                && !q.fieldByName(QStringLiteral("SENHA")).asString().isEmpty()) {
                failures << QStringLiteral("%1: la contraseña guardada no se puede descifrar.")
                                .arg(name);
                continue;
            }
            RegistrarConexaoRemota(p);
        } catch (const std::exception &e) {
            failures << QStringLiteral("%1: %2").arg(name, MessageOf(e));
        }
    }
    if (!failures.isEmpty())
        throw EConexoesRemotasInvalidas(failures);
}

void RegistrarConexaoRemota(const TRemoteDBParams &AParams)
{
    // Look-up and addition are one step, so two threads register a new name once.
    static std::mutex registration;
    std::lock_guard lock(registration);
    // An existing definition is kept as it is, even if AParams differs, so changed settings do not
    // take effect through this call. Returning here also keeps ConnectionSetup from closing the
    // open connections of that name.
    if (platform::sql::DefinitionRegistry::instance().contains(AParams.ConnectionName))
        return;
    TFDConnectionManager::ConnectionSetup(
        AParams.ConnectionName,
        [&](ConnectionDefinition &def) { PreencherParametrosDefinicao(AParams, def, true); },
        OpcoesConexao);
}

// Returns all connections sorted by name, or throws: an exception on any row, for example while
// its password is decrypted, discards the rows already read. An empty table gives an empty list.
std::vector<std::unique_ptr<TConexaoBI>> ObterTodasConexoesBi()
{
    std::vector<std::unique_ptr<TConexaoBI>> list;
    try {
        auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
        platform::sql::Query &q = cmd->GetQuery();
        q.setSql(QString::fromLatin1(SelectConexoes) + QStringLiteral(" ORDER BY NOMECONEXAO"));
        q.open();
        for (; !q.eof(); q.next())
            list.push_back(LerConexao(q));
    } catch (const std::exception &e) {
        list.clear();
        throw EDBConfigError(QStringLiteral("Error al obtener las conexiones de BI: ")
                             + MessageOf(e));
    }
    return list;
}

std::unique_ptr<TConexaoBI> ObterConexaoBIPorID(int AID)
{
    // Tested outside the try block, so this message reaches the caller without the prefix added
    // below.
    if (AID < 1)
        throw EDBConfigError(QStringLiteral("ID da conexão deve ser maior que zero."));
    try {
        auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
        platform::sql::Query &q = cmd->GetQuery();
        q.setSql(QString::fromLatin1(SelectConexoes) + QStringLiteral(" WHERE ID = :ID"));
        q.setParam(QStringLiteral("ID"), AID);
        q.open();
        // Thrown inside the try block, so the handler below wraps it. For ID 7 the caller sees
        // "Erro ao obter conexão BI por ID: Conexão com ID 7 não foi encontrada."
        if (q.eof())
            throw EDBConfigError(QStringLiteral("Conexão com ID %1 não foi encontrada.").arg(AID));
        return LerConexao(q);
    } catch (const std::exception &e) {
        throw EDBConfigError(QStringLiteral("Erro ao obter conexão BI por ID: ") + MessageOf(e));
    }
}

// Counterpart of CriarParametrosRemoto for a connection already loaded. It builds the same
// "REMOTO" plus ID name, so both routes lead to the same registry entry. The password is copied
// without decryption because LerConexao has already done it.
TRemoteDBParams ConexaoBIParaRemoteParams(const TConexaoBI *AConexao)
{
    if (!AConexao)
        throw EDBConfigError(QStringLiteral("Invalid connection."));
    TRemoteDBParams p;
    p.ConnectionName = QStringLiteral("REMOTO") + QString::number(AConexao->ID);
    p.DatabaseType = TextToDatabaseType(AConexao->TipoBanco);
    p.DriverID = DatabaseTypeToDriverID(p.DatabaseType);
    p.Server = AConexao->Host;
    p.Port = CheckedPort(AConexao->Porta, p.ConnectionName);
    p.DatabaseName = AConexao->BancoSchema;
    p.UserName = AConexao->Usuario;
    p.Password = AConexao->Senha;
    p.FilePath = AConexao->CaminhoArquivo;
    PoolPadrao(p);
    return p;
}

// Reports the first rule broken and returns true exactly when AMensagem ends up empty. Text made
// of blanks counts as empty. SQLite and Firebird need a file path but no user name; the other
// types need a user name. Server, port and password are not checked here.
bool ValidarParametrosConexao(const TRemoteDBParams &AParams, QString &AMensagem)
{
    AMensagem.clear();
    if (AParams.ConnectionName.trimmed().isEmpty())
        AMensagem = QStringLiteral("El nombre de la conexión no puede estar vacío.");
    else if (AParams.DatabaseType == dtUnknown)
        AMensagem = QStringLiteral("Tipo de base de datos no reconocido.");
    else if (AParams.DatabaseType == dtSQLite && AParams.FilePath.trimmed().isEmpty())
        AMensagem = QStringLiteral("La ruta del archivo SQLite no puede estar vacía.");
    else if (AParams.DatabaseType == dtFirebird && AParams.FilePath.trimmed().isEmpty())
        AMensagem = QStringLiteral("La ruta del archivo Firebird no puede estar vacía.");
    else if (AParams.DatabaseType != dtSQLite && AParams.DatabaseType != dtFirebird
             && AParams.UserName.trimmed().isEmpty())
        AMensagem = QStringLiteral("El nombre de usuario no puede estar vacío. ")
            + DatabaseTypeToText(AParams.DatabaseType);
    return AMensagem.isEmpty();
}

// Validation and connection failures are reported in the result, not thrown. Validation comes
// first, so incomplete parameters never cause a connection attempt.
TConnectionTestResult TestarConexao(const TRemoteDBParams &AParams)
{
    TConnectionTestResult result;
    QString message;
    if (!ValidarParametrosConexao(AParams, message)) {
        result.ErrorMessage = QStringLiteral("Erro de validação: ") + message;
        return result;
    }
    // A stand-alone connection: no definition, no pool; closed when it goes out of scope.
    ConnectionDefinition def;
    def.name = AParams.ConnectionName;
    PreencherParametrosDefinicao(AParams, def, false);
    OpcoesConexao(def.options);
    try {
        platform::sql::Connection conn = platform::sql::Connection::openStandalone(def);
        // Reached only if openStandalone did not throw; opening the connection is the whole test
        // and no query is run.
        result.Success = true;
    } catch (const platform::sql::EDatabaseError &e) {
        result.ErrorMessage
            = QStringLiteral("Erro de banco (%1): %2").arg(e.errorCode()).arg(e.message());
    } catch (const std::exception &e) {
        result.ErrorMessage = QStringLiteral("Erro geral: ") + MessageOf(e);
    }
    return result;
}

} // namespace framework
