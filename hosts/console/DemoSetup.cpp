// Prepares a havrel installation for the demo and the load benchmark:
//   havrel-demo-setup CONFIG_INI OUTPUT_FOLDER AUTH_URL
// writes config.ini (the metadata database from PGHOST/PGPORT, API port 0 = a free one, the
// account service's address, one output folder per format) and stores the metadata login's
// password, enciphered with the installation's passphrase, on the demo's registered databases
// (CONEXOES_BI rows 1 and 2), whose SENHA the demo data leave empty.

#include "framework/Database/DBConfig.h"
#include "framework/Database/DBUtils.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/InstallationSettings.h"
#include "framework/Utils/URotinasTessamo.h"
#include "platform/sql/Connection.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: havrel-demo-setup CONFIG_INI OUTPUT_FOLDER AUTH_URL\n");
        return 2;
    }
    try {
        using framework::TConfigManager;
        const QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
        TConfigManager::SetConfigFilePath(QString::fromLocal8Bit(argv[1]));
        TConfigManager::EnsureConfigExists();
        TConfigManager::SetDbServer(qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")));
        TConfigManager::SetDbPort(qEnvironmentVariableIntValue("PGPORT"));
        TConfigManager::SetApiPort(0);
        TConfigManager::SetAuthUrl(QString::fromLocal8Bit(argv[3]));
        TConfigManager::SetPdfOutputPath(out + QStringLiteral("/pdf"));
        TConfigManager::SetHtmlOutputPath(out + QStringLiteral("/html"));
        TConfigManager::SetCsvOutputPath(out + QStringLiteral("/csv"));

        framework::ConfigurarConexaoBI();
        const auto login = framework::MetadataLogin();
        auto command = framework::TSQLCommand::Build(QStringLiteral("BI"));
        command->GetConnection().exec(
            QStringLiteral("UPDATE CONEXOES_BI SET SENHA = :SENHA WHERE ID IN (1, 2) "
                           "AND USUARIO = :USUARIO"),
            {{QStringLiteral("SENHA"),
              framework::Encrypt(login.Password, framework::CipherPassphrase())},
             {QStringLiteral("USUARIO"), login.UserName}});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "havrel-demo-setup: %s\n", error.what());
        return 1;
    }
    return 0;
}
