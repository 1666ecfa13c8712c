#include "platform/rtl/SafeFileWrite.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::rtl {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Closes a descriptor and, unless released, removes the file it was made for.
class TempFile
{
public:
    TempFile(int fd, QByteArray name) : m_fd(fd), m_name(std::move(name)) { }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return m_fd; }
    const QByteArray &name() const { return m_name; }
    // Closes the descriptor; a failing close can mean the data never reached the disk.
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }
    void keep() { m_name.clear(); }

private:
    int m_fd;
    QByteArray m_name;
};

// Writes everything or answers the errno that stopped it.
int writeAll(int fd, const QByteArray &content, bool positioned)
{
    const FileWriteCalls &calls = fileWriteCalls();
    qsizetype done = 0;
    while (done < content.size()) {
        const size_t left = size_t(content.size() - done);
        const ssize_t n = positioned ? calls.pwrite(fd, content.constData() + done, left, done)
                                     : calls.write(fd, content.constData() + done, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC; // a write that makes no progress will not make any
        done += n;
    }
    return 0;
}

// Makes the new name of a file in `folder` last across a crash.
int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int rc = fileWriteCalls().fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; nothing more can be done there.
    return rc == EINVAL || rc == EROFS ? 0 : rc;
}

TempFile createTemp(const QByteArray &folder, const QByteArray &name, mode_t mode, int &error)
{
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = folder + "/." + name + ".tmp-" + QByteArray::number(::getpid())
            + '-' + QByteArray::number(counter++);
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            error = 0;
            return TempFile(fd, temp);
        }
        if (errno != EEXIST) {
            error = errno;
            break;
        }
        error = EEXIST;
    }
    return TempFile(-1, {});
}

// Over the file itself: reserve the room first, so running out of it fails before a byte of the
// old content is touched.
void writeInPlace(const QString &path, const QByteArray &native, const QByteArray &content)
{
    auto fail = [&](int code) {
        throw EFileWriteError(path, systemError(code));
    };
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    TempFile file(fd, {});
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if (!content.isEmpty()) {
        const int rc = ::posix_fallocate(fd, 0, content.size());
        // Without reservation only a content that fits in the old one's blocks is safe.
        if (rc != 0 && !(rc == EOPNOTSUPP && content.size() <= st.st_size))
            fail(rc);
    }
    if (int rc = writeAll(fd, content, true))
        fail(rc);
    if (::ftruncate(fd, content.size()) != 0)
        fail(errno);
    if (fileWriteCalls().fsync(fd) != 0)
        fail(errno);
    if (file.close() != 0)
        fail(errno);
}

} // namespace

EFileWriteError::EFileWriteError(const QString &path, const QString &reason)
    : std::runtime_error(("Unable to write " + path + ": " + reason).toStdString()), m_path(path),
      m_reason(reason)
{
}

FileWriteCalls systemFileWriteCalls()
{
    return {&::write, &::pwrite, &::fsync, &::rename};
}

FileWriteCalls &fileWriteCalls()
{
    static FileWriteCalls calls = systemFileWriteCalls();
    return calls;
}

bool WriteFileSafely(const QString &path, const QByteArray &content,
                     const SafeWriteOptions &options)
{
    auto fail = [&](int code) {
        throw EFileWriteError(path, systemError(code));
    };
    const QFileInfo info(path);
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    struct stat old
    {
    };
    const bool exists = ::stat(native.constData(), &old) == 0;
    if (exists && !options.replace)
        return false;

    mode_t mode = 0666;
    if (options.mode)
        mode = *options.mode;
    else if (exists)
        mode = old.st_mode & 07777;

    int error = 0;
    TempFile temp = createTemp(folder, QFile::encodeName(info.fileName()), mode, error);
    if (temp.fd() < 0) {
        if (options.inPlaceFallback && exists && (error == EACCES || error == EPERM)) {
            writeInPlace(path, native, content);
            return true;
        }
        fail(error);
    }
    // The mode given to open() passed through the umask; an explicit or inherited one must not.
    if ((options.mode || exists) && ::fchmod(temp.fd(), mode) != 0)
        fail(errno);
    if (int rc = writeAll(temp.fd(), content, false))
        fail(rc);
    if (fileWriteCalls().fsync(temp.fd()) != 0)
        fail(errno);
    if (temp.close() != 0)
        fail(errno);

    if (options.replace) {
        if (fileWriteCalls().rename(temp.name().constData(), native.constData()) != 0)
            fail(errno);
    } else {
        // link() refuses an existing name, where rename() would replace it.
        if (::link(temp.name().constData(), native.constData()) != 0) {
            const int code = errno;
            if (code == EEXIST)
                return false;
            // A file system without hard links: the check above is the best there is.
            if (code != EPERM && code != EOPNOTSUPP)
                fail(code);
            if (fileWriteCalls().rename(temp.name().constData(), native.constData()) != 0)
                fail(errno);
        }
        ::unlink(temp.name().constData());
    }
    temp.keep();
    if (int rc = syncFolder(folder))
        fail(rc);
    return true;
}

} // namespace platform::rtl
