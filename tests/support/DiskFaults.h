#pragma once

// Faults of the disk for tests of file writing: a failure injected into the writer's system
// calls, and a real, very small disk that runs full (needs a program linking platform_rtl).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/rtl/SafeFileWrite.h"

#include <sys/mount.h>

namespace testsupport {

// Swaps the file writer's system calls for one scope.
class ScopedFileWriteCalls
{
public:
    explicit ScopedFileWriteCalls(const platform::rtl::FileWriteCalls &calls)
    {
        platform::rtl::fileWriteCalls() = calls;
    }
    ~ScopedFileWriteCalls()
    {
        platform::rtl::fileWriteCalls() = platform::rtl::systemFileWriteCalls();
    }
    ScopedFileWriteCalls(const ScopedFileWriteCalls &) = delete;
    ScopedFileWriteCalls &operator=(const ScopedFileWriteCalls &) = delete;
};

// Every write finds the disk full.
inline platform::rtl::FileWriteCalls diskFullCalls()
{
    auto calls = platform::rtl::systemFileWriteCalls();
    calls.write = [](int, const void *, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    return calls;
}

// A tmpfs of a few KiB mounted on a new folder. Mounting needs root (CAP_SYS_ADMIN); where it is
// not permitted the disk is not mounted and the test skips with the reason.
class TinyDisk
{
public:
    explicit TinyDisk(int kib)
    {
        if (!m_dir.isValid()) {
            m_why = "no temporary folder";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                    options.constData())
            != 0) {
            m_why = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &whyNot() const { return m_why; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Fills every byte left with one file, so the next write that needs room fails (ENOSPC).
    void fill() const
    {
        QFile f(filePath(QStringLiteral("filler")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(512, 'x');
        while (f.write(block) == block.size() && f.flush()) { }
        // Whatever a smaller write can still take.
        const QByteArray byte(1, 'x');
        while (f.write(byte) == 1 && f.flush()) { }
    }

    // Gives back some room from the filler (tmpfs counts whole pages of 4 KiB).
    void release(qint64 bytes) const
    {
        QFile f(filePath(QStringLiteral("filler")));
        f.resize(std::max<qint64>(0, f.size() - bytes));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace testsupport
