// "BI" and the CONEXOES_BI definitions against the test cluster.

#include "framework/Database/DBConfig.h"
#include "framework/Database/DBUtils.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/URotinasTessamo.h"

#include "platform/sql/ConnectionPool.h"
#include "platform/sql/SqlError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace framework;
using platform::sql::ConnectionPool;

namespace {

const QString kPassphrase = QStringLiteral("test passphrase for stored passwords");

// The cluster, the config directory and the "BI" definition are shared by the whole suite, while
// each test gets its own fixture object and so its own list of rows to remove.
class BiDatabase : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cluster = testsupport::requireCluster();
        // The path is switched to a temporary directory before the server and port are set, so
        // that these settings belong to the test's own file. Deleting the object at the end
        // removes the directory.
        configDir = new QTemporaryDir;
        TConfigManager::SetConfigFilePath(configDir->filePath(QStringLiteral("config.ini")));
        TConfigManager::EnsureConfigExists();
        TConfigManager::SetDbServer(cluster.host);
        TConfigManager::SetDbPort(cluster.port);
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", kPassphrase.toUtf8());
        // Has to come after the settings above: the first test expects cluster.host in the
        // definition's Server parameter.
        ConfigurarConexaoBI();
    }
    static void TearDownTestSuite()
    {
        delete configDir;
        configDir = nullptr;
    }

    // Inserts a CONEXOES_BI row and answers its ID; removed again at the end of the test.
    int insertRow(const QString &nome, const QString &tipo, const QString &host, qint64 porta,
                  const QString &banco, const QString &senhaGuardada)
    {
        // The port is a qint64 so that a value such as 70000, too large for a real port, can be
        // stored. The user is the cluster's own, which lets a good row log in.
        auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
        auto &q = cmd->GetQuery();
        q.setSql(QStringLiteral(
            "INSERT INTO CONEXOES_BI (NOMECONEXAO, TIPOBANCO, HOST, PORTA, BANCOSCHEMA, USUARIO, "
            "SENHA, CAMINHOARQUIVO, PADRAO) VALUES (:NOME, :TIPO, :HOST, :PORTA, :BANCO, :USUARIO, "
            ":SENHA, NULL, 1) RETURNING ID"));
        q.setParam(QStringLiteral("NOME"), nome)
            .setParam(QStringLiteral("TIPO"), tipo)
            .setParam(QStringLiteral("HOST"), host)
            .setParam(QStringLiteral("PORTA"), porta)
            .setParam(QStringLiteral("BANCO"), banco)
            .setParam(QStringLiteral("USUARIO"), cluster.user)
            .setParam(QStringLiteral("SENHA"), senhaGuardada);
        // Opened as a query although it inserts, because RETURNING hands back a row with the new
        // ID.
        q.open();
        const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
        // Noted at once, so the row is removed even if the test stops at a failed assertion later
        // on.
        rows << id;
        return id;
    }

    void TearDown() override
    {
        // Tests that insert nothing do not take a connection here.
        if (rows.isEmpty())
            return;
        auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
        for (int id : rows)
            cmd->GetConnection().exec(QStringLiteral("DELETE FROM CONEXOES_BI WHERE ID = :ID"),
                                      {{QStringLiteral("ID"), id}});
    }

    static inline testsupport::Cluster cluster;
    static inline QTemporaryDir *configDir = nullptr;
    QList<int> rows;
};

// Each call builds a command of its own and lets it go on return, which puts the connection back
// in the pool. The answer is the first column of the first row, or a null string when there are no
// rows.
QString scalar(const QString &definition, const QString &sql)
{
    auto cmd = TSQLCommand::Build(definition);
    auto &q = cmd->GetQuery();
    q.setSql(sql);
    q.open();
    return q.eof() ? QString() : q.field(0).asString();
}

TEST_F(BiDatabase, BiIsRegisteredAndRunsQueries)
{
    // The two spellings "BI" and "bi" reach the same definition, since names are matched without
    // regard to case.
    EXPECT_EQ(scalar(QStringLiteral("BI"), QStringLiteral("SELECT current_database()")),
              QStringLiteral("bi"));
    EXPECT_EQ(scalar(QStringLiteral("bi"), QStringLiteral("SELECT current_setting('lc_messages')")),
              QStringLiteral("es_PY.UTF-8"));
    // Registering again under another case changes nothing.
    TRemoteDBParams other = CriarParametrosBI();
    other.ConnectionName = QStringLiteral("BI");
    // The .invalid domain is reserved and does not resolve. Had the second registration won, the
    // Server check below would find this host.
    other.Server = QStringLiteral("no-such-host.invalid");
    RegistrarConexaoRemota(other);
    const auto def = platform::sql::DefinitionRegistry::instance().find(QStringLiteral("BI"));
    ASSERT_TRUE(def.has_value());
    // The spelling of the first registration is kept.
    EXPECT_EQ(def->name, QStringLiteral("bi"));
    EXPECT_EQ(def->param(QStringLiteral("Server")), cluster.host);
    EXPECT_EQ(def->param(QStringLiteral("PoolMaximumItems")), QStringLiteral("100"));
}

TEST_F(BiDatabase, CommandsReusePooledConnectionsAndReleaseThem)
{
    // The first call has returned its connection before the second asks for one, so both are
    // served by the same server process.
    const QString pid1 = scalar(QStringLiteral("BI"), QStringLiteral("SELECT pg_backend_pid()"));
    const QString pid2 = scalar(QStringLiteral("BI"), QStringLiteral("SELECT pg_backend_pid()"));
    EXPECT_EQ(pid1, pid2);
    {
        auto held = TSQLCommand::Build(QStringLiteral("BI"));
        auto copy = held; // the command goes back only with its last reference
        held.reset();
        // A process ID never equals "-", so the comparison holds whenever the query answers. Its
        // use is to run queries while the copy still occupies a connection.
        EXPECT_NE(scalar(QStringLiteral("BI"), QStringLiteral("SELECT pg_backend_pid()")),
                  scalar(QStringLiteral("BI"), QStringLiteral("SELECT '-'")));
        // The queries above have given their connections back, leaving just the one behind the
        // copy in use: with two connections in the pool, one is idle here and both are idle after
        // the block.
        const auto stats = ConnectionPool::instance().stats(QStringLiteral("BI"));
        EXPECT_EQ(stats.idle, stats.total - 1);
    }
    const auto stats = ConnectionPool::instance().stats(QStringLiteral("BI"));
    EXPECT_EQ(stats.idle, stats.total);
}

TEST_F(BiDatabase, TransactionLeftOpenIsRolledBackWhenTheCommandGoes)
{
    {
        auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
        // Creating and emptying the table happens before begin(), so neither is undone by the
        // rollback. Truncating also clears rows from a run that stopped before the final DROP.
        cmd->GetConnection().exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS dbconfig_tx_test (n int)"));
        cmd->GetConnection().exec(QStringLiteral("TRUNCATE dbconfig_tx_test"));
        cmd->GetConnection().begin();
        cmd->GetConnection().exec(QStringLiteral("INSERT INTO dbconfig_tx_test VALUES (1)"));
    }
    auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
    // A pooled connection must come back without a transaction; otherwise the next user would
    // carry on inside the old one. The count of 0 below then shows that the insert was undone.
    EXPECT_FALSE(cmd->GetConnection().inTransaction());
    auto &q = cmd->GetQuery();
    q.setSql(QStringLiteral("SELECT count(*) FROM dbconfig_tx_test"));
    q.open();
    EXPECT_EQ(q.field(0).asInt64(), 0);
    q.close();
    cmd->GetConnection().exec(QStringLiteral("DROP TABLE dbconfig_tx_test"));
}

TEST_F(BiDatabase, RowsBecomeRemoteDefinitionsAndBadRowsAreReportedAndSkipped)
{
    const QString secret = Encrypt(cluster.password, kPassphrase);
    // Lower case on purpose: the kind text is matched without regard to case. The three rows after
    // this one each have a single fault: a port above 65535, a kind that is not known, and a
    // password that Encrypt did not produce.
    const int good = insertRow(QStringLiteral("zz remote ok"), QStringLiteral("postgresql"),
                               cluster.host, cluster.port, QStringLiteral("bi_remote"), secret);
    const int badPort = insertRow(QStringLiteral("zz bad port"), QStringLiteral("PostgreSQL"),
                                  cluster.host, 70000, QStringLiteral("bi_remote"), secret);
    const int badKind = insertRow(QStringLiteral("zz bad kind"), QStringLiteral("Postgres"),
                                  cluster.host, cluster.port, QStringLiteral("bi_remote"), secret);
    const int badSecret
        = insertRow(QStringLiteral("zz bad secret"), QStringLiteral("PostgreSQL"), cluster.host,
                    cluster.port, QStringLiteral("bi_remote"), QStringLiteral("bm90IGEgY2lwaGVy"));
    QStringList failures;
    try {
        // One bad row does not stop the others; the failures are collected and thrown together at
        // the end. If nothing were thrown, the list would stay empty and the failed() checks below
        // would catch it.
        ConfigurarConexoesRemotas();
    } catch (const EConexoesRemotasInvalidas &e) {
        failures = e.Falhas();
    }
    // The colon ends the number, so ID 1 does not match "REMOTO12:". Exactly one entry per row is
    // expected. Looking up single IDs also leaves room for failures from other rows in the table.
    auto failed = [&](int id) {
        return failures.filter(QStringLiteral("REMOTO%1:").arg(id)).size() == 1;
    };
    EXPECT_TRUE(failed(badPort)) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(failed(badKind));
    EXPECT_TRUE(failed(badSecret));
    EXPECT_FALSE(failed(good));
    // The reported texts may end up in logs or on screen, so the password must not be in them.
    EXPECT_FALSE(failures.join(u'\n').contains(cluster.password));

    const QString goodName = QStringLiteral("REMOTO%1").arg(good);
    // The good row is usable although the call reported failures.
    EXPECT_EQ(scalar(goodName, QStringLiteral("SELECT current_database()")),
              QStringLiteral("bi_remote"));
    for (int id : {badPort, badKind, badSecret})
        EXPECT_FALSE(platform::sql::DefinitionRegistry::instance().contains(
            QStringLiteral("REMOTO%1").arg(id)));
}

TEST_F(BiDatabase, ReadersDecipherPasswordsAndReportMissingRows)
{
    // This password would not open the cluster. That does not matter, as the readers decipher it
    // without using it to connect.
    const int id = insertRow(QStringLiteral("zz reader"), QStringLiteral("PostgreSQL"),
                             cluster.host, cluster.port, QStringLiteral("bi_remote"),
                             Encrypt(QStringLiteral("s3cr3t"), kPassphrase));
    const auto one = ObterConexaoBIPorID(id);
    EXPECT_EQ(one->ID, id);
    EXPECT_EQ(one->NomeConexao, QStringLiteral("zz reader"));
    EXPECT_EQ(one->Senha, QStringLiteral("s3cr3t"));
    EXPECT_EQ(one->Porta, cluster.port);
    EXPECT_TRUE(one->Padrao);
    EXPECT_TRUE(one->UsuarioEmail.isEmpty());

    const auto all = ObterTodasConexoesBi();
    ASSERT_FALSE(all.empty());
    // Neighbours are compared, so equal names are allowed and a single row passes without a
    // comparison.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1]->NomeConexao, all[i]->NomeConexao);
    bool found = false;
    for (const auto &c : all)
        found = found || (c->ID == id && c->Senha == QStringLiteral("s3cr3t"));
    EXPECT_TRUE(found);

    try {
        // Zero is refused with the plain message, whereas a missing row below gets the same kind
        // of exception with a prefix that names the operation.
        ObterConexaoBIPorID(0);
        FAIL() << "no error";
    } catch (const EDBConfigError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ID da conexão deve ser maior que zero."));
    }
    // The ID was issued just now, so one this far above it is taken to be unused.
    const int absent = id + 100000;
    try {
        ObterConexaoBIPorID(absent);
        FAIL() << "no error";
    } catch (const EDBConfigError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Erro ao obter conexão BI por ID: Conexão com ID %1 "
                                 "não foi encontrada.")
                      .arg(absent));
    }
}

TEST_F(BiDatabase, TestarConexaoConnectsWithoutRegistering)
{
    // The record exists only in memory. Its password is therefore plain text, not the enciphered
    // form that insertRow stores.
    const auto row = std::make_unique<TConexaoBI>();
    row->ID = 987654;
    row->TipoBanco = QStringLiteral("PostgreSQL");
    row->Host = cluster.host;
    row->Porta = cluster.port;
    row->BancoSchema = QStringLiteral("bi_remote");
    row->Usuario = cluster.user;
    row->Senha = cluster.password;
    TRemoteDBParams p = ConexaoBIParaRemoteParams(row.get());
    TConnectionTestResult r = TestarConexao(p);
    EXPECT_TRUE(r.Success) << r.ErrorMessage.toStdString();
    EXPECT_TRUE(r.ErrorMessage.isEmpty());
    // The trial connection must leave no trace in the registry, even after a success.
    EXPECT_FALSE(platform::sql::DefinitionRegistry::instance().contains(p.ConnectionName));

    // Only the password changes, so the refusal comes from the login itself. This needs a cluster
    // that really checks passwords.
    p.Password = QStringLiteral("wrong-password-xyz");
    r = TestarConexao(p);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.ErrorMessage.startsWith(QStringLiteral("Erro de banco (0): ")))
        << r.ErrorMessage.toStdString();
    EXPECT_FALSE(r.ErrorMessage.contains(QStringLiteral("wrong-password-xyz")));
}

} // namespace
