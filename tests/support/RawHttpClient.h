#pragma once

// One TCP connection to a loopback server, spoken to byte by byte: for requests no ordinary
// client would send, and for reading answers exactly as they came.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace testsupport {

class RawClient
{
public:
    explicit RawClient(int port, bool wait = true)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!wait)
            fcntl(fd_, F_SETFL, O_NONBLOCK);
        const int rc = connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        connected_ = rc == 0 || (!wait && errno == EINPROGRESS);
        if (!wait)
            fcntl(fd_, F_SETFL, 0);
        timeval tv {10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool Connected() const { return connected_; }
    int Fd() const { return fd_; }

    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // True once the server has something to say (an answer, or the end of the connection).
    bool Readable(int milliseconds = 0)
    {
        pollfd pfd {fd_, POLLIN, 0};
        return poll(&pfd, 1, milliseconds) > 0;
    }

    // One answer: its status (0 when none came), its body in *body. An answer to HEAD carries
    // no body whatever its Content-Length says.
    int ReadAnswer(std::string *body = nullptr, bool toHead = false)
    {
        while (buffer_.find("\r\n\r\n") == std::string::npos) {
            if (!Fill())
                return 0;
        }
        const auto headEnd = buffer_.find("\r\n\r\n") + 4;
        const std::string head = buffer_.substr(0, headEnd);
        std::size_t length = 0;
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos && !toHead)
            length = std::stoul(head.substr(at + 17));
        while (buffer_.size() < headEnd + length) {
            if (!Fill())
                return 0;
        }
        if (body)
            *body = buffer_.substr(headEnd, length);
        buffer_.erase(0, headEnd + length);
        return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    }

    // True when the server closed the connection (after what it had to say).
    bool ClosedByServer()
    {
        char c;
        const ssize_t n = recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    bool Fill()
    {
        char chunk[16384];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

} // namespace testsupport
