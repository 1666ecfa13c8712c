// The whole start-up against the test cluster: "BI" from config.ini, one definition per
// CONEXOES_BI row, then the API listening.

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "framework/Database/DBUtils.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/URotinasTessamo.h"
#include "platform/http/Server.h"
#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionDefinition.h"
#include "service/Server/Server.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

using namespace framework;

namespace {

// Runs the complete start-up against a live cluster, then checks it through the definition
// registry, a remote query and an HTTP request. The order matters: configuration and passphrase
// are set first, a connection row is inserted through temporary definitions, and the registry is
// emptied before StartServer fills it again. The registry and the running server are shared across
// the process, so leftovers from one step would be visible to the next.
const QString kPassphrase = QStringLiteral("start-up test passphrase");

TEST(StartServer, RegistersDefinitionsAndServesStatus)
{
    const auto cluster = testsupport::requireCluster();
    QTemporaryDir configDir;
    // Set before the file is created, so config.ini lands in the temporary directory and goes away
    // with it.
    TConfigManager::SetConfigFilePath(configDir.filePath(QStringLiteral("config.ini")));
    TConfigManager::EnsureConfigExists();
    TConfigManager::SetDbServer(cluster.host);
    TConfigManager::SetDbPort(cluster.port);
    // Must be the key passed to Encrypt below, or the stored password could not be recovered.
    qputenv("OSTRIVO_CIPHER_PASSPHRASE", kPassphrase.toUtf8());

    // A registered database row with a stored (enciphered) password, written before start-up
    // through a connection of its own.
    platform::sql::DefinitionRegistry::instance().clear();
    service::RegisterConnectionDefinitions();
    int id = 0;
    {
        auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
        auto cursor = cmd->GetConnection().query(
            QStringLiteral("INSERT INTO CONEXOES_BI (NOMECONEXAO, TIPOBANCO, HOST, PORTA, "
                           "BANCOSCHEMA, USUARIO, SENHA, PADRAO) VALUES ('start-up', "
                           "'PostgreSQL', :HOST, :PORTA, 'bi_remote', :USUARIO, :SENHA, 0) "
                           "RETURNING ID"),
            {{QStringLiteral("HOST"), cluster.host},
             {QStringLiteral("PORTA"), cluster.port},
             {QStringLiteral("USUARIO"), cluster.user},
             {QStringLiteral("SENHA"), Encrypt(cluster.password, kPassphrase)}});
        ASSERT_TRUE(cursor.next());
        id = cursor.field(0).asInteger();
    }
    // Emptied again so that the definitions found later can only come from StartServer.
    platform::sql::DefinitionRegistry::instance().clear();

    // Port 0 lets the system pick a free port, which the client reads from Port().
    service::StartServer(0);
    auto *server = service::RunningServer();
    ASSERT_NE(server, nullptr);

    // Lookup filters of a run read their lists: the printed filter list shows their texts.
    EXPECT_NE(ostrivo::ListaBackend(), nullptr);
    const QString remote = QStringLiteral("REMOTO%1").arg(id);
    // Registered as "BI" and looked up as "bi": names match in either case.
    EXPECT_TRUE(platform::sql::DefinitionRegistry::instance().contains(QStringLiteral("bi")));
    ASSERT_TRUE(platform::sql::DefinitionRegistry::instance().contains(remote));
    {
        auto connection = platform::sql::Connection::open(remote);
        auto cursor = connection.query(QStringLiteral("SELECT current_database()"));
        ASSERT_TRUE(cursor.next());
        // Shows that the connection reached the database named in the row, not the one behind
        // "BI".
        EXPECT_EQ(cursor.field(0).asString(), QStringLiteral("bi_remote"));
    }

    httplib::Client client("127.0.0.1", server->Port());
    auto answer = client.Get("/status");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const auto body = nlohmann::json::parse(answer->body);
    EXPECT_EQ(body.at("status"), "ok");

    auto cmd = TSQLCommand::Build(QStringLiteral("BI"));
    cmd->GetConnection().exec(QStringLiteral("DELETE FROM CONEXOES_BI WHERE ID = :ID"),
                              {{QStringLiteral("ID"), id}});
}

} // namespace
