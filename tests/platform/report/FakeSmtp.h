#pragma once

// A small SMTP server on loopback for mail tests (TLS from the first byte, or STARTTLS) and a
// certificate made for the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <thread>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"

namespace mailtest {

using exporttest::run;

// One connection, one message. Accepts AUTH PLAIN for the given credentials only.
class FakeSmtp
{
public:
    FakeSmtp(const QString &cert, const QString &key, bool implicitTls, QByteArray user,
             QByteArray password)
        : m_implicit(implicitTls), m_user(std::move(user)), m_password(std::move(password))
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        EXPECT_EQ(SSL_CTX_use_certificate_file(m_ctx, QFile::encodeName(cert), SSL_FILETYPE_PEM),
                  1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey_file(m_ctx, QFile::encodeName(key), SSL_FILETYPE_PEM), 1);
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        EXPECT_EQ(listen(m_listen, 1), 0);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeSmtp()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }

    int port() const { return m_port; }
    QByteArray transcript, data; // what the client sent; the DATA body
    bool authenticated = false;

private:
    void serve()
    {
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        if (m_implicit && !startTls(fd)) {
            // A refused handshake (the client does not trust the certificate) ends here.
            SSL_free(m_ssl);
            m_ssl = nullptr;
            close(fd);
            return;
        }
        reply(fd, "220 fake ESMTP\r\n");
        bool inData = false;
        QByteArray line;
        while (readLine(fd, line)) {
            if (inData) {
                if (line == ".\r\n") {
                    inData = false;
                    reply(fd, "250 queued\r\n");
                } else {
                    data += line.startsWith("..") ? line.mid(1) : line;
                }
                continue;
            }
            transcript += line;
            const QByteArray cmd = line.trimmed();
            const QByteArray verb
                = cmd.left(cmd.indexOf(' ') < 0 ? cmd.size() : cmd.indexOf(' ')).toUpper();
            if (verb == "EHLO") {
                reply(fd,
                      m_ssl ? "250-fake\r\n250 AUTH PLAIN\r\n" : "250-fake\r\n250 STARTTLS\r\n");
            } else if (verb == "STARTTLS") {
                reply(fd, "220 go ahead\r\n");
                if (!startTls(fd))
                    break;
            } else if (verb == "AUTH") {
                // PLAIN with the response on the line, or after a "334" continuation.
                QByteArray response = cmd.split(' ').value(2);
                if (response.isEmpty()) {
                    reply(fd, "334 \r\n");
                    if (!readLine(fd, response))
                        break;
                    transcript += response;
                    response = response.trimmed();
                }
                const QByteArray expected
                    = QByteArray('\0' + m_user + '\0' + m_password).toBase64();
                authenticated = m_ssl && response == expected;
                reply(fd, authenticated ? "235 ok\r\n" : "535 bad credentials\r\n");
            } else if (verb == "MAIL" || verb == "RCPT") {
                reply(fd, authenticated ? "250 ok\r\n" : "530 authentication required\r\n");
            } else if (verb == "DATA") {
                inData = true;
                reply(fd, "354 go\r\n");
            } else if (verb == "QUIT") {
                reply(fd, "221 bye\r\n");
                break;
            } else {
                reply(fd, "502 no\r\n");
            }
        }
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        close(fd);
    }

    bool startTls(int fd)
    {
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, fd);
        return SSL_accept(m_ssl) == 1;
    }
    void reply(int fd, const char *text)
    {
        const int n = int(strlen(text));
        if (m_ssl)
            SSL_write(m_ssl, text, n);
        else
            ::write(fd, text, size_t(n));
    }
    bool readLine(int fd, QByteArray &line)
    {
        line.clear();
        char c;
        while (true) {
            const int n = m_ssl ? SSL_read(m_ssl, &c, 1) : int(::read(fd, &c, 1));
            if (n <= 0)
                return false;
            line += c;
            if (c == '\n')
                return true;
        }
    }

    bool m_implicit;
    QByteArray m_user, m_password;
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

struct Certificate
{
    QTemporaryDir dir;
    QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QString key = dir.filePath(QStringLiteral("key.pem"));
    Certificate()
    {
        int code = -1;
        const QString out
            = run(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert},
                  &code);
        EXPECT_EQ(code, 0) << out.toStdString();
    }
};

} // namespace mailtest
