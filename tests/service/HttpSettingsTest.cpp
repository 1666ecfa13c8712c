// The transport's limits as the programs read them from config.ini.

#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/IniFile.h"
#include "service/Server/Server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Reads the options twice, before the file exists and after the loop has written it, so both the
// defaults and the parsing are covered.
TEST(HttpSettings, ReadFromTheHttpSectionWithDefaultsForTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // The writer below uses this same path, so what the loop stores is what the second read must
    // find.
    framework::TConfigManager::SetConfigFilePath(path);
    const framework::IniFile ini(path);
    const platform::http::ServerOptions defaults;

    EXPECT_EQ(service::HttpOptionsFromConfig().maxBodyBytes, defaults.maxBodyBytes); // no file

    const std::pair<const char *, const char *> values[] = {
        {"MaxConnections", "50000"},
        {"MaxBodyBytes", "1048576"},
        {"MaxHeaderCount", "40"},
        {"IdleTimeoutSeconds", "60"},
        {"ReadTimeoutSeconds", "3"},
        // Not usable: the default stays.
        {"MaxHeaderBytes", "-1"},
        {"WorkerThreads", "many"},
    };
    for (const auto &[key, value] : values)
        ini.write(QStringLiteral("HTTP"), QString::fromLatin1(key), QString::fromLatin1(value));

    // This has to go back to the file: options kept from the first call would still hold the
    // defaults.
    const auto options = service::HttpOptionsFromConfig();
    EXPECT_EQ(options.maxConnections, 50000u);
    EXPECT_EQ(options.maxBodyBytes, 1048576u);
    EXPECT_EQ(options.maxHeaderCount, 40u);
    EXPECT_EQ(options.idleTimeout, std::chrono::seconds(60));
    EXPECT_EQ(options.readTimeout, std::chrono::seconds(3));
    // Defaults are reached by two routes: "-1" and "many" are present but rejected, while no write
    // timeout was ever written.
    EXPECT_EQ(options.maxHeaderBytes, defaults.maxHeaderBytes);
    EXPECT_EQ(options.workerThreads, defaults.workerThreads);
    EXPECT_EQ(options.writeTimeout, defaults.writeTimeout);
}
