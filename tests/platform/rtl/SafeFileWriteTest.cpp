/*
 * Checks that WriteFileSafely either replaces a file completely or leaves the old content
 * readable, with no stray file in the folder. A table of system calls with one step broken is
 * built by failing(), installed for one scope, and the outcome is then read back from disk through
 * plain Qt calls. Further tests use real conditions instead of fakes: file modes, a folder without
 * write permission, and a small disk that is filled up. The write counter is shared between
 * failing(), which resets it, and the fake that increments it.
 */
#include "platform/rtl/SafeFileWrite.h"

#include "support/DiskFaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::rtl;

namespace {

// Counts calls of the "second write" fake. That lambda captures nothing, so its state has to live
// outside it.
int g_writes = 0;

// Starts from the real system calls and swaps in the broken step. A name that matches no branch
// returns the real calls, so a misspelt case shows up as "reported success".
FileWriteCalls failing(const char *what)
{
    FileWriteCalls c = systemFileWriteCalls();
    g_writes = 0;
    const std::string w = what;
    if (w == "write") {
        c = testsupport::diskFullCalls();
    } else if (w == "second write") {
        // The first write takes half, the next finds the disk full.
        c.write = [](int fd, const void *data, size_t size) -> ssize_t {
            // The post-increment lets the first call through (it sees 0) and fails later ones.
            // Given 10000 bytes at once, the first call stores 5000 and the next reports a full
            // disk.
            if (g_writes++ > 0) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size / 2);
        };
    } else if (w == "write of nothing") {
        // Zero bytes accepted and errno left untouched: the writer has to turn this into an error
        // itself, and a plain retry loop would spin forever.
        c.write = [](int, const void *, size_t) -> ssize_t {
            return 0;
        };
    } else if (w == "fsync") {
        c.fsync = [](int) {
            errno = EIO;
            return -1;
        };
    } else if (w == "rename") {
        c.rename = [](const char *, const char *) {
            errno = EXDEV;
            return -1;
        };
    }
    return c;
}

// The "<missing>" marker keeps a file that cannot be opened distinct from an empty one, which
// reads as "".
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets up content without the code under test. A failed ASSERT returns from this helper, not from
// the calling test.
void writePlain(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
}

// Hidden files are listed too, so a leftover temporary file with a dot name would be noticed.
// Sorting by name makes the result comparable with a fixed list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(SafeFileWrite, EveryFailingStepKeepsTheOriginalAndSaysWhy)
{
    struct Case
    {
        const char *failing;
        // Text expected for the errno that the fake sets. The zero-byte write sets none and still
        // has to report a full disk.
        const char *reason;
    };
    const Case cases[] = {
        {"write", "No space left on device"},
        {"second write", "No space left on device"},
        {"write of nothing", "No space left on device"},
        {"fsync", "Input/output error"},
        {"rename", "Invalid cross-device link"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QByteArray original = "[DATABASE]\nServer=db.local\nPort=5433\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        // Rewritten for each case, before the fakes are installed, so one case cannot affect the
        // next.
        writePlain(path, original);
        testsupport::ScopedFileWriteCalls calls(failing(c.failing));
        try {
            WriteFileSafely(path, QByteArray(10000, 'n'));
            ADD_FAILURE() << "reported success";
        } catch (const EFileWriteError &e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(std::string(e.what()),
                      "Unable to write " + path.toStdString() + ": " + c.reason);
        }
        EXPECT_EQ(readAll(path), original);
        EXPECT_EQ(filesIn(dir.path()), QStringList {"config.ini"}); // no partial file left
    }
}

TEST(SafeFileWrite, ReplacesCreatesAndKeepsModes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hive.reg");
    EXPECT_TRUE(WriteFileSafely(path, "first"));
    EXPECT_EQ(readAll(path), "first");

    // The replaced file's permissions carry over; an explicit mode is applied exactly.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_TRUE(WriteFileSafely(path, "second"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits. 0640 is owner read and write (0600) plus group read
    // (0040), as set above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    SafeWriteOptions ownerOnly;
    ownerOnly.mode = 0600;
    EXPECT_TRUE(WriteFileSafely(path, "third", ownerOnly));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without replace, an existing file wins and is left alone.
    SafeWriteOptions keep;
    // With replace off, an existing file gives a false return, not an exception; a missing one is
    // created as usual.
    keep.replace = false;
    EXPECT_FALSE(WriteFileSafely(path, "other", keep));
    EXPECT_EQ(readAll(path), "third");
    EXPECT_TRUE(WriteFileSafely(dir.filePath("new.ini"), "", keep));
    // Reading "" here, not "<missing>", proves that empty content still creates a file.
    EXPECT_EQ(readAll(dir.filePath("new.ini")), "");
    EXPECT_EQ(filesIn(dir.path()), (QStringList {"hive.reg", "new.ini"}));

    // A folder that does not exist.
    EXPECT_THROW(WriteFileSafely(dir.filePath("missing/x.ini"), "x"), EFileWriteError);
}

// The program folder is often not the user's to write in while config.ini is.
TEST(SafeFileWrite, UnwritableFolderFallsBackToWritingInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writePlain(path, "old content that is long");
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray file = QFile::encodeName(path);
    // As root, the check runs in a child that becomes an ordinary user owning the file only.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(file.constData(), user, user), 0);
    // 0555 allows listing and entering the folder but not creating files in it. It also lets the
    // child's user reach a file inside a folder that root created.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);

    // Returns 0 on success, otherwise the number of the step that went wrong; 5 below means the
    // change of user failed. A number is used because a failed expectation in a forked child would
    // not reach the parent's test result.
    auto check = [&]() -> int {
        try {
            WriteFileSafely(path, "new");
            return 1; // the folder should have refused a new file
        } catch (const EFileWriteError &e) {
            if (e.reason() != "Permission denied")
                return 2;
        }
        SafeWriteOptions inPlace;
        inPlace.inPlaceFallback = true;
        if (!WriteFileSafely(path, "new", inPlace))
            return 3;
        // "new" is shorter than the old content, so an in-place write that did not truncate would
        // leave a tail and yield 4.
        return readAll(path) == "new" ? 0 : 4;
    };
    int result = -1;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The group is changed first, since after setuid the process may no longer change it.
        // _exit skips destructors, so the child does not delete the temporary folder the parent
        // still uses.
        if (child == 0)
            ::_exit(::setgid(user) == 0 && ::setuid(user) == 0 ? check() : 5);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        result = WEXITSTATUS(status);
    } else {
        result = check();
    }
    ::chmod(folder.constData(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(filesIn(dir.path()), QStringList {"config.ini"});
}

TEST(SafeFileWrite, AFullDiskKeepsTheOriginal)
{
    testsupport::TinyDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const QString path = disk.filePath("config.ini");
    ASSERT_TRUE(WriteFileSafely(path, "[DATABASE]\nPort=5433\n"));
    // The original is written before the disk is filled, so the later failure has something to
    // preserve.
    disk.fill();
    try {
        WriteFileSafely(path, QByteArray(20000, 'n'));
        FAIL() << "reported success on a full disk";
    } catch (const EFileWriteError &e) {
        EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_EQ(readAll(path), "[DATABASE]\nPort=5433\n");
    EXPECT_EQ(filesIn(disk.path()), (QStringList {"config.ini", "filler"}));
    // Room again: the write goes through.
    QFile::remove(disk.filePath("filler"));
    EXPECT_TRUE(WriteFileSafely(path, QByteArray(20000, 'n')));
    EXPECT_EQ(readAll(path).size(), 20000);
}
