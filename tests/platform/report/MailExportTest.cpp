// The mail exporter against a small SMTP server on loopback (TLS from the first byte, or
// STARTTLS), with a certificate made for the test: the message arrives with its attachment,
// authentication is checked, credentials never reach the log or an error message.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <thread>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ExportFixtures.h"
#include "Printers.h"
#include "platform/report/mail/MailExport.h"

using namespace rpt;
using namespace exporttest;

namespace {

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

MailExporter::Settings settingsFor(const FakeSmtp &server, const Certificate &cert)
{
    MailExporter::Settings s;
    s.to = QString::fromUtf8("José Núñez <jose@example.com>; otra@example.com");
    s.from = QStringLiteral("Informes <informes@example.com>");
    s.subject = QString::fromUtf8("Envío de documentos");
    s.body = QStringLiteral("Adjunto el informe.");
    s.server = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QStringLiteral("ventas");
    s.password = QStringLiteral("s3cr3t-Pw");
    s.caFile = cert.cert;
    s.timeoutSeconds = 20;
    return s;
}

QByteArray attachmentOf(const QByteArray &message)
{
    const qsizetype start = message.indexOf("Content-Disposition: attachment");
    const qsizetype body = message.indexOf("\r\n\r\n", start) + 4;
    const qsizetype end = message.indexOf("\r\n--", body);
    return QByteArray::fromBase64(message.mid(body, end - body).replace("\r\n", ""));
}

} // namespace

TEST(MailExport, SendsThePdfOverTlsAndNeverLogsCredentials)
{
    const Certificate cert;
    const auto report = listReport(numberedClients(3));
    for (const bool implicit : {true, false}) {
        SCOPED_TRACE(implicit ? "smtps" : "STARTTLS");
        FakeSmtp server(cert.cert, cert.key, implicit, "ventas", "s3cr3t-Pw");
        MailExporter::Settings s = settingsFor(server, cert);
        s.security
            = implicit ? MailExporter::Security::ImplicitTls : MailExporter::Security::StartTls;
        s.logFile = cert.dir.filePath(implicit ? QStringLiteral("a.log") : QStringLiteral("b.log"));
        EXPECT_EQ(MailExporter(s).send(*report), 1);
        EXPECT_TRUE(server.authenticated);
        EXPECT_TRUE(server.transcript.contains("MAIL FROM:<informes@example.com>"));
        EXPECT_TRUE(server.transcript.contains("RCPT TO:<jose@example.com>"));
        EXPECT_TRUE(server.transcript.contains("RCPT TO:<otra@example.com>"));
        EXPECT_TRUE(server.data.contains("Subject: =?UTF-8?B?"));
        EXPECT_TRUE(server.data.contains("filename=\"Lista.pdf\""));
        EXPECT_TRUE(attachmentOf(server.data).startsWith("%PDF-"));

        QFile log(s.logFile);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(
            log.permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.contains("235")) << text.toStdString();
        EXPECT_FALSE(text.contains("s3cr3t-Pw"));
        EXPECT_FALSE(text.contains(QByteArray("\0ventas\0s3cr3t-Pw", 17).toBase64()));
    }
}

TEST(MailExport, FailuresNameTheServerButNoCredential)
{
    const Certificate cert;
    const auto report = listReport({QStringLiteral("A")});
    {
        FakeSmtp server(cert.cert, cert.key, true, "ventas", "other-password");
        try {
            MailExporter(settingsFor(server, cert)).send(*report);
            FAIL() << "sent with a wrong password";
        } catch (const ExportError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1"))) << e.what();
            EXPECT_FALSE(e.message().contains(QStringLiteral("s3cr3t")));
        }
    }
    {
        // A certificate nobody vouches for is refused.
        FakeSmtp server(cert.cert, cert.key, true, "ventas", "s3cr3t-Pw");
        MailExporter::Settings s = settingsFor(server, cert);
        s.caFile.clear();
        EXPECT_THROW(MailExporter(s).send(*report), ExportError);
        EXPECT_FALSE(server.authenticated);
    }
}

TEST(MailExport, AddressesAndHeadersCannotInjectHeaders)
{
    MailExporter::Settings s;
    s.to = QStringLiteral("a@example.com");
    s.from = QStringLiteral("\"Ventas SA\" <v@example.com>");
    s.subject = QStringLiteral("Hola\r\nBcc: evil@example.com");
    const QByteArray msg = MailExporter(s).message(
        "x", QStringLiteral("a.pdf"), QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC), "B");
    EXPECT_TRUE(msg.contains("Subject: Hola Bcc: evil@example.com\r\n"));
    EXPECT_FALSE(msg.contains("\r\nBcc:"));
    EXPECT_TRUE(msg.contains("From: Ventas SA <v@example.com>\r\n"));
    EXPECT_TRUE(msg.contains("Date: Thu, 17 Dec 2026 10:00:00 +0000\r\n"));
    for (const char *bad : {"a@b\r\nBcc: c@d", "no-at-sign", "x <a@b>c>", "<>"})
        EXPECT_THROW(MailExporter::parseMailboxes(QString::fromLatin1(bad)), ExportError) << bad;
    EXPECT_EQ(encodeHeaderText(QString::fromUtf8("Envío")), QByteArray("=?UTF-8?B?RW52w61v?="));
}
