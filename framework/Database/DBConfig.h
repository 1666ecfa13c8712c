#pragma once

// Connection definitions of the system: the metadata database "BI" and one "REMOTO<ID>" per
// row of CONEXOES_BI; validation and testing of connection parameters.

#include "framework/Session/KvExceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::sql {
class ConnectionDefinition;
class Query;
} // namespace platform::sql

namespace framework {

enum TDatabaseType {
    dtOracle,
    dtSQLite,
    dtMySQL,
    dtMariaDB,
    dtPostgreSQL,
    dtSQLServer,
    dtFirebird,
    dtUnknown
};

struct TRemoteDBParams
{
    QString ConnectionName;
    TDatabaseType DatabaseType = dtUnknown;
    QString DriverID;
    QString Server;
    std::uint16_t Port = 0;
    QString DatabaseName;
    QString UserName;
    QString Password;
    bool Pooled = false;
    int MaxPoolSize = 0;
    int PoolCleanupTimeout = 0;
    int PoolExpireTimeout = 0;
    QString FilePath;
};

struct TConnectionTestResult
{
    bool Success = false;
    QString ErrorMessage;
};

// One row of CONEXOES_BI as read; Senha is the deciphered password.
class TConexaoBI
{
public:
    int ID = 0;
    QString UsuarioEmail;
    QString NomeConexao;
    QString TipoBanco;
    QString Host;
    int Porta = 0;
    QString BancoSchema;
    QString Usuario;
    QString Senha;
    QString CaminhoArquivo;
    bool Padrao = false;
};

// A failure of this unit, with the user-visible text.
class EDBConfigError : public std::runtime_error
{
public:
    explicit EDBConfigError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A port outside 0..65535 (in a row or in config.ini) raises the framework's ERangeError.

// Rows of CONEXOES_BI that could not be registered; every other row was registered.
class EConexoesRemotasInvalidas : public EDBConfigError
{
public:
    explicit EConexoesRemotasInvalidas(const QStringList &failures);
    // One line per row: the definition name, then what is wrong with it.
    const QStringList &Falhas() const { return m_failures; }

private:
    QStringList m_failures;
};

inline constexpr int PoolMaximumItemsPadrao = 100;
inline constexpr int PoolCleanupTimeoutPadrao = 15000;
inline constexpr int PoolExpireTimeoutPadrao = 60000;

void ConfigurarConexaoBI();
TRemoteDBParams CriarParametrosBI();
// Registers every good row and then, when some rows were bad, throws
// EConexoesRemotasInvalidas naming them.
void ConfigurarConexoesRemotas();
// From the row the query is positioned on; a port outside 0..65535 raises ERangeError.
TRemoteDBParams CriarParametrosRemoto(platform::sql::Query &ADataSet);
void RegistrarConexaoRemota(const TRemoteDBParams &AParams);
std::vector<std::unique_ptr<TConexaoBI>> ObterTodasConexoesBi();
std::unique_ptr<TConexaoBI> ObterConexaoBIPorID(int AID);
TRemoteDBParams ConexaoBIParaRemoteParams(const TConexaoBI *AConexao);
TConnectionTestResult TestarConexao(const TRemoteDBParams &AParams);
bool ValidarParametrosConexao(const TRemoteDBParams &AParams, QString &AMensagem);
TDatabaseType TextToDatabaseType(const QString &AText);
QString DatabaseTypeToText(TDatabaseType AType);
QString DatabaseTypeToDriverID(TDatabaseType AType);
QString ObterCaminhoDLL(TDatabaseType AType);

// The definition parameters of a record, in the order the registry keeps them; without the
// pool entries when WithPool is false (connection tests).
void PreencherParametrosDefinicao(const TRemoteDBParams &AParams,
                                  platform::sql::ConnectionDefinition &ADef, bool WithPool);

} // namespace framework
