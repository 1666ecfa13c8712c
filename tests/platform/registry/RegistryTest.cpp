#include "platform/registry/Registry.h"
#include "support/DiskFaults.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace platform::registry;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("OSTRIVO_REGISTRY_HKCU", (dir.path() + "/hkcu").toUtf8());
        qputenv("OSTRIVO_REGISTRY_HKLM", (dir.path() + "/hklm").toUtf8());
    }

    QString hkcuFile() const { return dir.path() + "/hkcu/hive.reg"; }

    template<typename F> std::string errorOf(F &&f)
    {
        try {
            f();
        } catch (const ERegistryException &e) {
            return e.what();
        }
        ADD_FAILURE() << "no ERegistryException";
        return {};
    }

    QTemporaryDir dir;
};

TEST_F(RegistryTest, TypedValuesSurviveInTheFile)
{
    const QByteArray binary("\x00\x01\xff\r\n", 5);
    const QStringList multi {"first", "", "line\nbreak", "último"};
    const QString oddName = "name with \\ \"quotes\" and\nbreak";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane S.R.L\\Tessamo", true));
        reg.WriteString("Text", "ação \t \"x\"");
        reg.WriteExpandString("Expand", "%HOME%/x");
        reg.WriteInteger("Negative", -1);
        reg.WriteBool("Flag", true);
        reg.WriteInt64("Big", qint64(0x8000000000000001ull));
        reg.WriteBinaryData("Bytes", binary);
        reg.WriteMultiString("Multi", multi);
        reg.WriteString(oddName, "odd");
        reg.WriteString("", "default value");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane S.R.L\\Tessamo", false));
    EXPECT_EQ(reg.ReadString("Text"), "ação \t \"x\"");
    EXPECT_EQ(reg.ReadString("Expand"), "%HOME%/x"); // not expanded
    EXPECT_EQ(reg.ReadInteger("Negative"), -1);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    EXPECT_EQ(reg.ReadInt64("Big"), qint64(0x8000000000000001ull));
    EXPECT_EQ(reg.ReadInt64("Negative"), 0xFFFFFFFFll); // a DWORD read as 64-bit
    EXPECT_EQ(reg.ReadBinaryData("Bytes"), binary);
    EXPECT_EQ(reg.ReadMultiString("Multi"), multi);
    EXPECT_EQ(reg.ReadString(oddName), "odd");
    EXPECT_EQ(reg.ReadString(""), "default value");

    const std::pair<const char *, TRegDataType> types[] = {
        {"Text", rdString},  {"Expand", rdExpandString}, {"Negative", rdInteger}, {"Big", rdInt64},
        {"Bytes", rdBinary}, {"Multi", rdMultiString},   {"None", rdUnknown},
    };
    for (const auto &[name, type] : types)
        EXPECT_EQ(reg.GetDataType(name), type) << name;
    EXPECT_EQ(
        reg.GetValueNames(),
        (QStringList {"Text", "Expand", "Negative", "Flag", "Big", "Bytes", "Multi", oddName, ""}));
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane S.R.L", true));
    reg.WriteString("UserName", "a");
    reg.WriteString("USERNAME", "b");
    EXPECT_EQ(reg.GetValueNames(), QStringList {"UserName"});
    EXPECT_EQ(reg.ReadString("username"), "b");
    EXPECT_TRUE(reg.ValueExists("uSeRnAmE"));

    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\korvane s.r.l\\Tessamo", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\korvane s.r.l\\Tessamo"); // as the caller wrote it
    ASSERT_TRUE(reg.OpenKey("\\software", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList {"Korvane S.R.L"});
}

TEST_F(RegistryTest, PathsAreRelativeToTheOpenKeyUnlessAbsolute)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\A\\B", false));
    EXPECT_FALSE(reg.KeyExists("A"));
    ASSERT_TRUE(reg.OpenKey("A", true));
    ASSERT_TRUE(reg.OpenKey("B\\", true)); // relative: A\B
    EXPECT_EQ(reg.CurrentPath(), "A\\B");
    EXPECT_TRUE(reg.KeyExists("\\A\\B"));
    EXPECT_FALSE(reg.KeyExists("A")); // relative to A\B
    ASSERT_TRUE(reg.CreateKey("C"));
    EXPECT_TRUE(reg.KeyExists("\\a\\b\\c"));
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_TRUE(reg.KeyExists("A\\B\\C"));
    // Values without an open key belong to the hive's root.
    reg.WriteInteger("AtRoot", 7);
    EXPECT_EQ(TRegistry().ReadInteger("AtRoot"), 7);
}

TEST_F(RegistryTest, ReadErrors)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteString("S", "text");
    reg.WriteInteger("I", 5);
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(errorOf([&] { reg.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
    EXPECT_EQ(errorOf([&] { reg.ReadInteger("S"); }), "Invalid data type for 'S'");
    EXPECT_EQ(errorOf([&] { reg.ReadString("I"); }), "Invalid data type for 'I'");
    EXPECT_EQ(errorOf([&] { reg.ReadBinaryData("S"); }), "Invalid data type for 'S'");
}

TEST_F(RegistryTest, DeletingKeysAndValues)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Top\\zeta\\Deep", true));
    ASSERT_TRUE(reg.OpenKey("\\Top\\Alpha", true));
    ASSERT_TRUE(reg.OpenKey("\\Top\\beta", true));
    reg.WriteString("v", "1");
    ASSERT_TRUE(reg.OpenKey("\\Top", false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList {"Alpha", "beta", "zeta"}));
    EXPECT_TRUE(reg.HasSubKeys());

    EXPECT_TRUE(reg.DeleteKey("ZETA")); // with its subkeys
    EXPECT_FALSE(reg.KeyExists("\\Top\\zeta\\Deep"));
    EXPECT_FALSE(reg.DeleteKey("zeta"));
    EXPECT_FALSE(reg.DeleteKey("\\")); // the root stays

    ASSERT_TRUE(reg.OpenKey("beta", false));
    EXPECT_TRUE(reg.DeleteValue("V"));
    EXPECT_FALSE(reg.DeleteValue("v"));
    EXPECT_FALSE(reg.ValueExists("v"));

    // A key deleted through another object cannot take values any more.
    EXPECT_TRUE(TRegistry().DeleteKey("\\Top\\beta"));
    std::string msg = errorOf([&] { reg.WriteString("late", "x"); });
    EXPECT_NE(msg.find("Top\\beta"), std::string::npos) << msg;
}

TEST_F(RegistryTest, HivesAreSeparateFiles)
{
    TRegistry lm(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(lm.OpenKey("\\Software\\Shared", true));
    lm.WriteString("Theme", "dark");
    TRegistry cu;
    EXPECT_FALSE(cu.KeyExists("\\Software\\Shared"));
    cu.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(cu.OpenKey("\\Software\\Shared", false));
    EXPECT_EQ(cu.ReadString("Theme"), "dark");
    EXPECT_TRUE(QFile::exists(dir.path() + "/hklm/hive.reg"));
    EXPECT_THROW(TRegistry(0x80000000), std::invalid_argument);
}

TEST_F(RegistryTest, CurrentUserHiveIsOwnerOnly)
{
    TRegistry reg;
    reg.WriteString("Password", "enciphered");
    EXPECT_EQ(QFile::permissions(hkcuFile()) & 0x0077, 0)
        << std::oct << QFile::permissions(hkcuFile());
    EXPECT_EQ(QFile::permissions(dir.path() + "/hkcu") & 0x0077, 0);
}

TEST_F(RegistryTest, UnwritableOrDamagedHiveIsReportedAndKept)
{
    // A folder below a plain file cannot be created.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("OSTRIVO_REGISTRY_HKLM", dir.filePath("blocker/hklm").toUtf8());
    TRegistry lm(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(lm.OpenKey("\\Software", true));
    std::string msg = errorOf([&] { lm.WriteString("x", "y"); });
    EXPECT_NE(msg.find("blocker/hklm/hive.reg"), std::string::npos) << msg;

    ASSERT_TRUE(QDir().mkpath(dir.path() + "/hkcu"));
    QFile damaged(hkcuFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not a hive");
    damaged.close();
    TRegistry cu;
    msg = errorOf([&] { cu.KeyExists("\\A"); });
    EXPECT_NE(msg.find(hkcuFile().toStdString()), std::string::npos) << msg;
    EXPECT_THROW(cu.WriteString("x", "y"), ERegistryException);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), "{ not a hive");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 6;
    constexpr int kProcesses = 3;
    constexpr int kWrites = 20;
    TRegistry().CreateKey("\\Shared");

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                TRegistry reg;
                reg.OpenKey("\\Shared", false);
                for (int i = 0; i < kWrites; ++i)
                    reg.WriteInteger(QString("p%1-%2").arg(p).arg(i), i);
            } catch (...) {
                rc = 1;
            }
            _exit(rc);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            TRegistry reg;
            reg.OpenKey("\\Shared", false);
            for (int i = 0; i < kWrites; ++i)
                reg.WriteInteger(QString("t%1-%2").arg(t).arg(i), i);
        });
    }
    for (auto &th : threads)
        th.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Shared", false));
    EXPECT_EQ(reg.GetValueNames().size(), (kThreads + kProcesses) * kWrites);
    EXPECT_EQ(reg.ReadInteger("P2-19"), 19);
}

} // namespace

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(RegistryTest, AFailedSaveKeepsTheHiveAndSaysWhy)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ostrivo", true));
    reg.WriteString("Theme", "Office 2003");
    const QByteArray before = contentOf(hkcuFile());
    {
        testsupport::ScopedFileWriteCalls full(testsupport::diskFullCalls());
        const std::string msg = errorOf([&] { reg.WriteString("Account", "ana@example.com"); });
        EXPECT_EQ(msg,
                  "Cannot write the registry file " + hkcuFile().toStdString()
                      + ": No space left on device");
    }
    EXPECT_EQ(contentOf(hkcuFile()), before);
    EXPECT_EQ(QDir(dir.path() + "/hkcu").entryList(QDir::Files | QDir::Hidden),
              QStringList {"hive.reg"});
    // Every later access still works.
    EXPECT_EQ(reg.ReadString("Theme"), "Office 2003");
    EXPECT_FALSE(reg.ValueExists("Account"));
    reg.WriteString("Account", "ana@example.com");
    EXPECT_EQ(reg.ReadString("Account"), "ana@example.com");
    EXPECT_EQ(QFile::permissions(hkcuFile()) & 0x0077, 0);
}

TEST_F(RegistryTest, AFullDiskKeepsTheHive)
{
    testsupport::TinyDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    qputenv("OSTRIVO_REGISTRY_HKCU", disk.filePath("hkcu").toUtf8());
    const QString file = disk.filePath("hkcu/hive.reg");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ostrivo", true));
    reg.WriteString("Theme", "Office 2003");
    const QByteArray before = contentOf(file);

    disk.fill();
    disk.release(8192); // room for the lock file and a part of the new hive
    const std::string msg = errorOf([&] { reg.WriteString("Big", QString(20000, u'x')); });
    EXPECT_EQ(msg,
              "Cannot write the registry file " + file.toStdString() + ": No space left on device");
    EXPECT_EQ(contentOf(file), before);
    EXPECT_EQ(reg.ReadString("Theme"), "Office 2003");
}
