// The download side without a database: trace files, the entity decoder, the in-house flag and
// the reminder's handler.

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/repository/UBILib.h"
#include "core/Ostrivo/repository/UBILibUpdate.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ostrivo;

namespace {

TEST(RepositoryUpdate, NoNewerFileIsEverReported)
{
    // The connection is null, so the answer has to come without a query, and it is the same for
    // filled and for empty arguments.
    EXPECT_EQ(getNovoArquivo(nullptr, "1", "1.0.0.0", "12"), -1);
    EXPECT_EQ(getNovoArquivo(nullptr, "", "", ""), -1);
}

TEST(RepositoryUpdate, EncodeXmlStrDecodesInItsOrder)
{
    // Order shows in the second case: "&amp;lt;" first becomes "&lt;", and the later step for
    // "&lt;" turns that into "<". Unknown entities pass through unchanged.
    const std::pair<QString, QString> cases[] = {{"a&amp;b&#09;c", "a&b\tc"},
                                                 {"&amp;lt;", "<"}, // decoded again by a later step
                                                 {"&apos;x&quot; &lt;y&gt;&#20;z", "'x\" <y> z"},
                                                 {"plain", "plain"},
                                                 {"&unknown;", "&unknown;"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(EncodeXmlStr(in), out) << in.toStdString();
}

// Each test gets a fixture of its own and so an empty folder. The variable is set for the process,
// so TearDown clears it before the next test.
class SqlTrace : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("OSTRIVO_SQL_TRACE_FOLDER", QFile::encodeName(m_dir.path())); }
    void TearDown() override { qunsetenv("OSTRIVO_SQL_TRACE_FOLDER"); }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir m_dir;
};

TEST_F(SqlTrace, NumbersPast99ByStartingAgain)
{
    TBIReport report;
    report.Configs()->CodigoArtefato = 12;
    report.Configs()->CodigoArquivoStr = "345";
    // This trace of another report must not affect the numbering below, but it does count among
    // the files and shows how far the later reset reaches.
    QFile other(m_dir.filePath("7_1_01.sql"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // The name joins the artefact code, the file code and a two-digit number. The number starts at
    // 01 because no file with this prefix exists yet.
    EXPECT_EQ(CreateLogSqlBi({QString::fromUtf8("SELECT 'ñ'"), "FROM DUAL"}, report, false),
              m_dir.filePath("12_345_01.sql"));
    QFile first(m_dir.filePath("12_345_01.sql"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The text is written in a one-byte encoding: ñ becomes F1, not the two bytes of UTF-8. Every
    // line, the last included, ends with CR LF.
    EXPECT_EQ(first.readAll(), QByteArray("SELECT '\xF1'\r\nFROM DUAL\r\n"));
    EXPECT_EQ(CreateLogSqlBi({"2"}, report, false), m_dir.filePath("12_345_02.sql"));
    for (int i = 3; i <= 99; ++i)
        CreateLogSqlBi({"x"}, report, false);
    EXPECT_TRUE(QFile::exists(m_dir.filePath("12_345_99.sql")));
    // 99 traces of this report and the one of the other report.
    EXPECT_EQ(files().size(), 100);

    // The hundredth empties the folder (every report's traces) and starts at 01.
    EXPECT_EQ(CreateLogSqlBi({"again"}, report, false), m_dir.filePath("12_345_01.sql"));
    EXPECT_EQ(files(), QStringList {"12_345_01.sql"});

    // With false the next name would be 12_345_02.sql, since 01 exists; true starts at 01 again
    // and leaves just that file.
    EXPECT_EQ(CreateLogSqlBi({"fresh"}, report, true), m_dir.filePath("12_345_01.sql"));
    EXPECT_EQ(files(), QStringList {"12_345_01.sql"});

    // A fractional code keeps its decimals in the name, while the whole number 12 was written
    // without any. The new prefix has its own count, so it begins at 01.
    report.Configs()->CodigoArtefato = 12.5;
    EXPECT_EQ(CreateLogSqlBi({"y"}, report, false), m_dir.filePath("12.5_345_01.sql"));
}

TEST_F(SqlTrace, NothingWithoutTheFolder)
{
    // This replaces the value from SetUp. A folder that does not exist turns tracing off: the
    // returned name is empty and the folder is not created, even with true.
    qputenv("OSTRIVO_SQL_TRACE_FOLDER", QFile::encodeName(m_dir.filePath("missing")));
    TBIReport report;
    EXPECT_EQ(CreateLogSqlBi({"x"}, report, true), "");
    EXPECT_FALSE(QDir(m_dir.filePath("missing")).exists());
}

TEST(RepositoryUpdate, KorvaneConnectedOnlyForExactlyS)
{
    // Two temporary folders take the place of the registry roots, so the result does not depend on
    // what the machine has stored.
    QTemporaryDir hkcu, hklm;
    qputenv("OSTRIVO_REGISTRY_HKCU", QFile::encodeName(hkcu.path()));
    qputenv("OSTRIVO_REGISTRY_HKLM", QFile::encodeName(hklm.path()));
    qunsetenv("TESSAMO_SAAS");
    EXPECT_FALSE(KorvaneConnected()) << "no key";
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this lambda, not
    // the test. The roots start empty, so OpenKey has to create the key.
    const auto write = [](platform::registry::HKEY root, const QString &key, const QString &value) {
        platform::registry::TRegistry r(root);
        ASSERT_TRUE(r.OpenKey(key, true));
        r.WriteString("KorvaneConnected", value);
    };
    const QString onPremises = "\\Software\\Korvane S.R.L\\Tessamo\\";
    write(platform::registry::HKEY_LOCAL_MACHINE, onPremises, "s");
    EXPECT_FALSE(KorvaneConnected());
    write(platform::registry::HKEY_LOCAL_MACHINE, onPremises, "S");
    EXPECT_TRUE(KorvaneConnected());
    // The variable switches both root and key: the "S" just stored under the local machine no
    // longer counts until the current user's key has one too.
    qputenv("TESSAMO_SAAS", "TRUE");
    EXPECT_FALSE(KorvaneConnected()) << "the SaaS key is another";
    write(platform::registry::HKEY_CURRENT_USER, "\\Software\\Korvane S.A.\\Korvane ERP\\", "S");
    EXPECT_TRUE(KorvaneConnected());
    qunsetenv("TESSAMO_SAAS");
    qunsetenv("OSTRIVO_REGISTRY_HKCU");
    qunsetenv("OSTRIVO_REGISTRY_HKLM");
}

TEST(RepositoryUpdate, ReminderHandlerOpensOnlyForAdministratorsAndRemovesTheIcon)
{
    struct Opened
    {
        QString empresa, versao, arquivo;
    };
    std::vector<Opened> opened;
    QStringList messages;
    bool fail = false;
    // The opener and the message hook capture locals by reference, so both have to be taken out
    // again before the test returns.
    SetUpdateManagerOpener([&](platform::sql::Connection *, const QString &e, const QString &v,
                               const QString &a, bool) {
        if (fail)
            throw std::runtime_error("no route to host");
        opened.push_back({e, v, a});
    });
    TRepositoryHooks hooks;
    hooks.ShowMessage = [&](const QString &m) {
        messages << m;
    };
    TRepositoryHooks previous = SetRepositoryHooks(hooks);
    int deleted = 0;
    TTrayReminderHandler handler([&] { ++deleted; });

    handler.SysTrayIconMsgHandler(1024);
    EXPECT_EQ(deleted, 0) << "other notifications are ignored";
    handler.SysTrayIconMsgHandler(TTrayReminderHandler::kBalloonTimeout);
    EXPECT_EQ(deleted, 1);
    // The click removes the icon even when the user may not open anything; the right to open is
    // checked separately from the removal.
    handler.SysTrayIconMsgHandler(TTrayReminderHandler::kBalloonClicked);
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(opened.empty()) << "not an administrator";

    // The last field marks an administrator, so the next click opens, and "55" reaches the opener
    // as the file.
    BILibState() = {nullptr, "1", "2.0", "55", true};
    handler.SysTrayIconMsgHandler(TTrayReminderHandler::kBalloonClicked);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].arquivo, "55");
    // An exception from the opener must not leave the handler: it becomes a message with the
    // error's text after a blank line, and the icon is still removed. The count of 4 is one
    // time-out and three clicks.
    fail = true;
    handler.SysTrayIconMsgHandler(TTrayReminderHandler::kBalloonClicked);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Connection error with QVR server!\r\n\r\nno route to host");
    EXPECT_EQ(deleted, 4);

    // Longer texts are cut, 300 characters to 255 for the text and 100 to 63 for the title;
    // shorter ones stay as they are.
    EXPECT_EQ(TTrayReminderHandler::TipInfo(QString(300, u'x')).size(), 255);
    EXPECT_EQ(TTrayReminderHandler::TipTitle(QString(100, u'x')).size(), 63);
    EXPECT_EQ(TTrayReminderHandler::TipInfo("short"), "short");

    BILibState() = {};
    SetUpdateManagerOpener({});
    SetRepositoryHooks(std::move(previous));
}

} // namespace
