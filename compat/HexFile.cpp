/*
 * Turns a hexadecimal text into bytes and writes them to a named file. The text is decoded before
 * the file is opened, because opening truncates it. Failures of the open, write and close calls
 * become a BrassikError with the name and the system's reason, and a guard closes a descriptor
 * still open at that point.
 */
#include "compat/HexFile.h"
#include "compat/BrassikError.h"
#include "compat/Cp1252.h"
#include "compat/HexForm.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brassik {
namespace {

// The name goes through the code page like every text, then to the file system as UTF-8.
std::string fileSystemPath(const std::string &name8)
{
    std::string path;
    for (char16_t u : fromCp1252(name8)) {
        if (u < 0x80) {
            path += char(u);
        } else if (u < 0x800) {
            path += char(0xC0 | (u >> 6));
            path += char(0x80 | (u & 0x3F));
        } else {
            // Three bytes are enough, as no code page character lies above U+FFFF: U+20AC becomes
            // E2 82 AC.
            path += char(0xE0 | (u >> 12));
            path += char(0x80 | ((u >> 6) & 0x3F));
            path += char(0x80 | (u & 0x3F));
        }
    }
    return path;
}

[[noreturn]] void failFile(const char *what, const std::string &name8, int err)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not lie in buffer, so the returned pointer
    // is what counts.
    const char *reason = strerror_r(err, buffer, sizeof buffer);
    throw BrassikError(BR_ERR_FILE, std::string(what) + " \"" + name8 + "\". " + reason);
}

struct FileGuard
{
    int fd;
    ~FileGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool writeHexToFile(std::u16string_view fileName, std::u16string_view hex)
{
    const std::string hex8 = toCp1252(hex);
    std::string bytes(hex8.size() / 2, '\0');
    decodeHexPairs(hex8, reinterpret_cast<unsigned char *>(bytes.data()));

    const std::string name8 = toCp1252(fileName);
    const std::string path = fileSystemPath(name8);
    FileGuard file {::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0)
        failFile("Cannot create file", name8, errno);

    size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failFile("Cannot write to file", name8, errno);
        }
        written += size_t(n);
    }
    const int fd = file.fd;
    // The guard must forget the descriptor first, or it would close it again when failFile throws.
    // The result of close is checked because a late write error can show up there.
    file.fd = -1;
    if (::close(fd) != 0)
        failFile("Cannot write to file", name8, errno);

    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace brassik
