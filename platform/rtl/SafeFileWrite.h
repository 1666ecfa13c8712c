#pragma once

// Writing a whole file so that it holds either its old content or the complete new one, never
// a part: the content goes to a new file in the same folder, every write and the flush to disk
// are checked, and only then does that file take the old one's name; the folder is synced so the
// new name survives a power cut. On any failure the new file is removed, the old one is left as
// it was, and EFileWriteError says which file and why (a full disk, no right, ...).

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

#include <sys/types.h>

namespace platform::rtl {

class EFileWriteError : public std::runtime_error
{
public:
    EFileWriteError(const QString &path, const QString &reason);
    const QString &path() const noexcept { return m_path; }
    // The system's explanation alone ("No space left on device").
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

struct SafeWriteOptions
{
    // False: a file that already exists is kept and the call answers false (the first of two
    // writers wins).
    bool replace = true;
    // Permission bits of the written file; by default those of the file it replaces, or 0666
    // less the umask for a new one.
    std::optional<mode_t> mode;
    // For a file the user may write in a folder they may not (the program folder): write over
    // the file itself, after reserving the room its new content needs, so a full disk still
    // leaves it whole. Not atomic against a crash in the middle.
    bool inPlaceFallback = false;
};

// Throws EFileWriteError; answers false only when replace is off and the file exists.
bool WriteFileSafely(const QString &path, const QByteArray &content,
                     const SafeWriteOptions &options = {});

// The system calls the writer makes, so tests can make one of them fail. Process-wide; change it
// only where no other thread writes files through WriteFileSafely.
struct FileWriteCalls
{
    ssize_t (*write)(int fd, const void *data, size_t size);
    ssize_t (*pwrite)(int fd, const void *data, size_t size, off_t offset);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
};
FileWriteCalls &fileWriteCalls();
// The real system calls.
FileWriteCalls systemFileWriteCalls();

} // namespace platform::rtl
