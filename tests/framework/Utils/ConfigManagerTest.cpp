/*
 * Runs the configuration manager against real files in a temporary folder and compares both the
 * values it returns and the exact bytes it leaves on disk. The fixture points the manager at a
 * path where nothing exists yet; a test then writes raw content or lets the manager create the
 * file, calls the static getters and setters, and reads the file back. That path is shared by the
 * whole process, so a test that redirects it relies on the next SetUp to set it again. The last
 * tests make writes fail, to check that the old content survives.
 */
#include "framework/Utils/ConfigManager.h"
#include "support/DiskFaults.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <vector>

using framework::TConfigManager;
using framework::TExportFormats;
using namespace framework;

namespace {

class ConfigManagerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on an invalid
    // folder. The file itself is deliberately not created, because several tests depend on its
    // absence.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("config.ini");
        TConfigManager::SetConfigFilePath(path);
    }

    // Replaces the whole content, so a loop can call it once per case. The QFile closes on return,
    // which puts the bytes on disk before the manager reads them.
    void writeFile(const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // The marker text keeps a missing file distinct from an empty one, which would otherwise both
    // give an empty array.
    QByteArray readFile() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(ConfigManagerTest, FirstReadCreatesTheFileWithTheElevenValuesInOrder)
{
    ASSERT_FALSE(QFile::exists(path));
    // No call creates the file explicitly: asking for one value is enough to write all the
    // defaults.
    EXPECT_EQ(TConfigManager::GetApiPort(), 9000);

    // The default folders are built from the folder that holds config.ini, so the expected text
    // depends on where this run's temporary folder lies.
    const QByteArray base = dir.path().toUtf8();
    const QByteArray expected = "[DATABASE]\n"
                                "Server=localhost\n"
                                "Port=5432\n"
                                "\n"
                                "[API]\n"
                                "Host=localhost\n"
                                "Port=9000\n"
                                "\n"
                                "[PATHS]\n"
                                "PdfOutput="
        + base
        + "/exports/pdf\n"
          "HtmlOutput="
        + base
        + "/exports/html\n"
          "CsvOutput="
        + base
        + "/exports/csv\n"
          "Temp="
        + base
        + "/temp\n"
          "\n"
          "[EXPORT]\n"
          "SupportedFormats=PDF,HTML,CSV,PREVIEW\n"
          "DefaultFormat=PDF\n"
          "\n"
          "[AUTH]\n"
          "AUTH_URL=http://localhost:8080/\n";
    // Comparing bytes rather than values also fixes the order of sections and keys, the blank
    // lines between them and the LF line ends.
    EXPECT_EQ(readFile(), expected);

    // The stored folder has no final separator, and reading it creates the folder.
    EXPECT_EQ(TConfigManager::GetPdfOutputPath(), dir.path() + "/exports/pdf");
    EXPECT_TRUE(QDir(dir.path() + "/exports/pdf").exists());
    EXPECT_EQ(TConfigManager::GetAuthUrl(), "http://localhost:8080/");
}

// The port still reads 5432 after the server is set, which shows that the full set of defaults was
// written and not just the one key.
TEST_F(ConfigManagerTest, SetterOnMissingFileCreatesItThenWritesTheValue)
{
    TConfigManager::SetDbServer("db.example");
    EXPECT_EQ(TConfigManager::GetDbServer(), "db.example");
    EXPECT_EQ(TConfigManager::GetDbPort(), 5432);
    EXPECT_TRUE(readFile().startsWith("[DATABASE]\nServer=db.example\nPort=5432\n"));
}

// A file that exists is not filled in, even when it is empty. Only a missing file is created with
// defaults.
TEST_F(ConfigManagerTest, AbsentKeysGiveDefaultsAndLeaveTheFileAlone)
{
    // The second content has an unrelated section and a matching section without keys, so the
    // fallback is tested for an absent section and for an absent key.
    for (const QByteArray &content : {QByteArray(), QByteArray("[OTHER]\nx=1\n[database]\n")}) {
        SCOPED_TRACE(content.toStdString());
        writeFile(content);
        const QString base = dir.path();
        EXPECT_EQ(TConfigManager::GetDbServer(), "localhost");
        EXPECT_EQ(TConfigManager::GetDbPort(), 5432);
        EXPECT_EQ(TConfigManager::GetApiHost(), "localhost");
        EXPECT_EQ(TConfigManager::GetApiPort(), 9000);
        EXPECT_EQ(TConfigManager::GetAuthUrl(), "http://localhost:8080/");
        // The three export defaults end in a separator here, while the values written to a new
        // file do not. The temp folder has none in either case.
        EXPECT_EQ(TConfigManager::GetPdfOutputPath(), base + "/exports/pdf/");
        EXPECT_EQ(TConfigManager::GetHtmlOutputPath(), base + "/exports/html/");
        EXPECT_EQ(TConfigManager::GetCsvOutputPath(), base + "/exports/csv/");
        EXPECT_EQ(TConfigManager::GetTempPath(), base + "/temp");
        EXPECT_EQ(TConfigManager::GetSupportedFormats(),
                  (TExportFormats {efPdf, efHtml, efCsv, efPreview}));
        EXPECT_EQ(TConfigManager::GetDefaultExportFormat(), efPdf);
        EXPECT_EQ(readFile(), content);
    }
}

TEST_F(ConfigManagerTest, SectionsAndKeysMatchWithoutCaseAndEditsAreSeenAtOnce)
{
    // Covers a comment line, a section in mixed case, an indented key in capitals and spaces
    // around the value, which are trimmed.
    writeFile("; comment\n[Database]\n  SERVER = first \n");
    EXPECT_EQ(TConfigManager::GetDbServer(), "first");
    // No reload comes between this write and the next read, so a getter that kept values from an
    // earlier read would still answer "first".
    writeFile("[DATABASE]\nserver=second\n");
    EXPECT_EQ(TConfigManager::GetDbServer(), "second");
    TConfigManager::ReloadConfig();
    EXPECT_EQ(TConfigManager::GetDbServer(), "second");
}

TEST_F(ConfigManagerTest, IntegerValues)
{
    struct Case
    {
        const char *stored;
        int api;
        int db;
    };
    // Hexadecimal 2328 is 2*4096 + 3*256 + 2*16 + 8 = 9000. That is also the API default, so only
    // the database column, whose default is 5432, proves that the text was parsed. A negative
    // number is returned as it stands, while 99999999999 does not fit an int and gives the
    // default.
    const Case cases[] = {
        {"abc", 9000, 5432},   {"0x2328", 9000, 9000}, {"0X2328", 9000, 9000},
        {"8081", 8081, 8081},  {"-5", -5, -5},         {"0x", 9000, 5432},
        {"12abc", 9000, 5432}, {"0x-1", 9000, 5432},   {"99999999999", 9000, 5432},
        {"", 9000, 5432},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Both sections use the key Port with the same text, so differing results can only come
        // from each getter's own default.
        writeFile(QByteArray("[API]\nPort=") + c.stored + "\n[DATABASE]\nPort=" + c.stored + "\n");
        EXPECT_EQ(TConfigManager::GetApiPort(), c.api);
        EXPECT_EQ(TConfigManager::GetDbPort(), c.db);
    }
}

TEST_F(ConfigManagerTest, SupportedAndDefaultFormats)
{
    struct Case
    {
        const char *stored;
        TExportFormats expected;
    };
    // Names are trimmed and matched in any case, and unknown ones are dropped. When nothing is
    // left, as with ",," or "xml", the result is PDF alone.
    const Case cases[] = {
        {"pdf, Html ,xml", {efPdf, efHtml}}, {"", {efPdf}}, {",,", {efPdf}}, {"xml", {efPdf}},
        {"preview,CSV", {efCsv, efPreview}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        writeFile(QByteArray("[EXPORT]\nSupportedFormats=") + c.stored + "\n");
        EXPECT_EQ(TConfigManager::GetSupportedFormats(), c.expected);
    }

    // The default format is not checked against the supported list: PDF is returned here although
    // only HTML is supported.
    writeFile("[EXPORT]\nDefaultFormat=Xml\nSupportedFormats=HTML\n");
    EXPECT_EQ(TConfigManager::GetDefaultExportFormat(), efPdf);
    // An unknown name counts as PDF, so it is valid exactly when PDF is supported.
    EXPECT_FALSE(TConfigManager::IsValidExportFormat("xml"));
    EXPECT_TRUE(TConfigManager::IsValidExportFormat("html"));
    writeFile("[EXPORT]\nSupportedFormats=csv,pdf\n");
    EXPECT_TRUE(TConfigManager::IsValidExportFormat("xml"));
    EXPECT_FALSE(TConfigManager::IsValidExportFormat("HTML"));
}

TEST_F(ConfigManagerTest, FormatNames)
{
    EXPECT_EQ(TConfigManager::ExportFormatToString(efPreview), "PREVIEW");
    // A value that has no name is written as PDF, matching the fallback used when text is
    // converted the other way.
    EXPECT_EQ(TConfigManager::ExportFormatToString(static_cast<TExportFormat>(7)), "PDF");
    EXPECT_EQ(TConfigManager::StringToExportFormat("csv"), efCsv);
    EXPECT_EQ(TConfigManager::StringToExportFormat("Preview"), efPreview);
    EXPECT_EQ(TConfigManager::StringToExportFormat(" html"), efPdf); // not trimmed
    EXPECT_EQ(TConfigManager::StringToExportFormat(""), efPdf);
}

TEST_F(ConfigManagerTest, SettersWriteTheFormatsInFixedOrder)
{
    writeFile("[EXPORT]\nSupportedFormats=HTML\n");
    // The formats are passed as CSV, PDF and stored as PDF,CSV, so the text does not depend on the
    // caller's order.
    TConfigManager::SetSupportedFormats({efCsv, efPdf});
    EXPECT_EQ(readFile(), "[EXPORT]\nSupportedFormats=PDF,CSV\n");
    // An empty set is stored as an empty value and the key stays. Reading such a value gives PDF,
    // not an empty set.
    TConfigManager::SetSupportedFormats({});
    EXPECT_EQ(readFile(), "[EXPORT]\nSupportedFormats=\n");
    TConfigManager::SetDefaultExportFormat(efHtml);
    EXPECT_EQ(readFile(), "[EXPORT]\nSupportedFormats=\nDefaultFormat=HTML\n");
}

TEST_F(ConfigManagerTest, SetterChangesOneLineAndKeepsTheRestOfTheFile)
{
    // The port line becomes "port=1234": the key keeps its spelling but loses the spaces around
    // the equals sign. CR LF is used for the added lines too, and new sections follow at the end
    // in the order of the calls.
    writeFile("; hand-edited\r\n[database]\r\nport = 1\r\nServer=x\r\n\r\n[Custom]\r\nkeep=me\r\n");
    TConfigManager::SetDbPort(1234);
    TConfigManager::SetApiHost("api.local");
    TConfigManager::SetTempPath("/tmp/a b");
    EXPECT_EQ(readFile(),
              "; hand-edited\r\n[database]\r\nport=1234\r\nServer=x\r\n\r\n"
              "[Custom]\r\nkeep=me\r\n\r\n[API]\r\nHost=api.local\r\n\r\n"
              "[PATHS]\r\nTemp=/tmp/a b\r\n");
    EXPECT_EQ(TConfigManager::GetDbPort(), 1234);
}

TEST_F(ConfigManagerTest, ValueWithLineBreakIsRefused)
{
    writeFile("[AUTH]\nAUTH_URL=http://a/\n");
    // Written as is, this value would end its own line and add a second section, changing the
    // database server through the URL setter.
    EXPECT_THROW(TConfigManager::SetAuthUrl("http://b/\n[DATABASE]\nServer=evil"),
                 std::invalid_argument);
    // Nor a character that would make the file one that is refused when read.
    for (const QString bad : {QStringLiteral("http://b/\x1b"), QString::fromUtf16(u"a\u0000b", 3)})
        EXPECT_THROW(TConfigManager::SetAuthUrl(bad), std::invalid_argument);
    EXPECT_EQ(readFile(), "[AUTH]\nAUTH_URL=http://a/\n");
}

TEST_F(ConfigManagerTest, FolderGettersCreateTheWholeChain)
{
    const QString deep = dir.path() + "/a/b/c/";
    writeFile(("[PATHS]\nCsvOutput=" + deep + "\n").toUtf8());
    // The stored path comes back unchanged, final separator included.
    EXPECT_EQ(TConfigManager::GetExportPath(efCsv), deep);
    EXPECT_TRUE(QDir(deep).exists());
    // Preview has no export folder of its own and uses the temp folder, here the default one
    // because the file has no Temp key.
    EXPECT_EQ(TConfigManager::GetExportPath(efPreview), dir.path() + "/temp");
    EXPECT_TRUE(QDir(dir.path() + "/temp").exists());
}

TEST_F(ConfigManagerTest, FailuresNameWhatFailed)
{
    // A folder below a plain file cannot be created.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writeFile(("[PATHS]\nPdfOutput=" + dir.filePath("blocker/pdf") + "\n").toUtf8());
    try {
        TConfigManager::GetPdfOutputPath();
        FAIL() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_NE(std::string(e.what()).find("blocker/pdf"), std::string::npos) << e.what();
    }

    // A file that cannot be created.
    const QString bad = dir.filePath("missing-folder/config.ini");
    // The folder of the configuration file is not created on demand, unlike the export folders, so
    // the first read fails.
    TConfigManager::SetConfigFilePath(bad);
    try {
        TConfigManager::GetDbServer();
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_NE(std::string(e.what()).find(bad.toStdString()), std::string::npos) << e.what();
    }
}

TEST_F(ConfigManagerTest, ConcurrentFirstAccessCreatesOneFileAndEveryReaderSeesIt)
{
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the assertion is made once after they have ended.
    std::atomic<int> wrong {0};
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied because the loop changes it. The rest is captured by
        // reference, which holds because the threads are joined before these variables go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (t == 0)
                    TConfigManager::ReloadConfig();
                // The ending without a separator matters: a reader that found an empty or partial
                // file would get the built-in default "exports/html/" and be counted as wrong.
                if (TConfigManager::GetApiPort() != 9000
                    || !TConfigManager::GetExportPath(efHtml).endsWith("exports/html"))
                    ++wrong;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(readFile().endsWith("AUTH_URL=http://localhost:8080/\n"));
    EXPECT_EQ(&TConfigManager::Instance(), &TConfigManager::Instance());
}

} // namespace

using testsupport::diskFullCalls;
using testsupport::ScopedFileWriteCalls;

TEST_F(ConfigManagerTest, AByteOrderMarkDoesNotHideTheFirstSection)
{
    // If the three mark bytes were taken as part of the first line, it would not start with "["
    // and both reads would give defaults.
    writeFile("\xEF\xBB\xBF[DATABASE]\r\nServer=db.example\r\nPort=6543\r\n");
    EXPECT_EQ(TConfigManager::GetDbServer(), "db.example");
    EXPECT_EQ(TConfigManager::GetDbPort(), 6543);
    // Writing keeps the mark and every other byte.
    TConfigManager::SetDbPort(6544);
    EXPECT_EQ(readFile(), "\xEF\xBB\xBF[DATABASE]\r\nServer=db.example\r\nPort=6544\r\n");
}

TEST_F(ConfigManagerTest, AFileThatIsNoIniTextIsRefusedByName)
{
    struct Case
    {
        QByteArray content;
        const char *wrong;
    };
    // Lengths are given because the contents hold NUL bytes, at which a plain conversion would
    // stop. The literals are split so that the digits or letters after an escape are not read as
    // part of it. The UTF-16 case is recognised before its NUL bytes are reported.
    const Case cases[] = {
        {QByteArray("[DATABASE]\nPort=90\0"
                    "01\n",
                    20),
         "line 2 holds a NUL character"},
        {QByteArray("\x7F"
                    "ELF\x02\x01\x01\0\0\0",
                    10),
         "line 1 holds the control character 0x02"},
        {"[API]\nHost=a\x1b[31mb\n", "line 2 holds the control character 0x1b"},
        {QByteArray("\xFF\xFE[\0A\0]\0", 8), "it is UTF-16 text; save it as UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wrong);
        writeFile(c.content);
        const std::string expected = path.toStdString() + " is not an INI file: " + c.wrong;
        // The plus sign turns each lambda into a plain function pointer, giving the list a single
        // element type. The setter is included because it must refuse the file as well.
        for (auto read :
             {+[] { TConfigManager::GetDbPort(); }, +[] { TConfigManager::GetApiHost(); },
              +[] {
                  TConfigManager::SetDbServer("x");
              }}) {
            try {
                read();
                ADD_FAILURE() << "no error";
            } catch (const EIniFileException &e) {
                EXPECT_EQ(e.what(), expected);
            }
        }
        EXPECT_EQ(readFile(), c.content); // never rewritten
    }
    // Tabs, CR LF and text in other scripts are ordinary INI text.
    writeFile("[DATABASE]\r\n\tServer = servidor-café-東京\r\nPort=\t6000\r\n");
    EXPECT_EQ(TConfigManager::GetDbServer(), QStringLiteral("servidor-café-東京"));
    EXPECT_EQ(TConfigManager::GetDbPort(), 6000);
}

TEST_F(ConfigManagerTest, AFailedWriteKeepsTheFileAndSaysWhy)
{
    const QByteArray original = "[DATABASE]\nServer=db.local\nPort=5433\n";
    writeFile(original);
    {
        // The failing write calls are in force only within this block, so the checks after it use
        // the normal ones.
        ScopedFileWriteCalls calls(diskFullCalls());
        try {
            TConfigManager::SetDbServer("other.local");
            FAIL() << "reported success";
        } catch (const EIniFileException &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to write to " + path.toStdString() + ": No space left on device");
        }
    }
    EXPECT_EQ(readFile(), original);
    EXPECT_EQ(TConfigManager::GetDbServer(), "db.local");

    // A file that cannot be created on a full disk leaves no empty or partial file behind.
    const QString fresh = dir.filePath("fresh/config.ini");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("fresh")));
    TConfigManager::SetConfigFilePath(fresh);
    {
        ScopedFileWriteCalls calls(diskFullCalls());
        EXPECT_THROW(TConfigManager::GetDbServer(), EIniFileException);
    }
    // Hidden files are counted too, so a leftover temporary file with a leading dot would also
    // fail the test.
    EXPECT_TRUE(QDir(dir.filePath("fresh")).isEmpty(QDir::Files | QDir::Hidden));
    // The earlier failure is not remembered: the next read tries again and creates the file.
    EXPECT_EQ(TConfigManager::GetDbServer(), "localhost");
    EXPECT_TRUE(QFile::exists(fresh));
}

TEST_F(ConfigManagerTest, AFullDiskKeepsTheFile)
{
    testsupport::TinyDisk disk(64);
    // Where the small disk cannot be mounted the test is skipped, not failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const QString onDisk = disk.filePath("config.ini");
    TConfigManager::SetConfigFilePath(onDisk);
    EXPECT_EQ(TConfigManager::GetDbPort(), 5432); // creates the file with its defaults
    TConfigManager::SetDbServer("db.local");
    QFile f(onDisk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // Filling comes after the file has been created and edited, since both of those steps need
    // free space.
    disk.fill();
    // The 8000 extra characters make the new content far larger than the old.
    EXPECT_THROW(TConfigManager::SetAuthUrl("http://accounts.example/" + QString(8000, u'x')),
                 EIniFileException);
    // Opened again by name, so this reads whichever file now stands at the path.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(TConfigManager::GetDbServer(), "db.local");
}
