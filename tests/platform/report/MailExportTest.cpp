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
#include "FakeSmtp.h"
#include "Printers.h"
#include "platform/report/mail/MailExport.h"

using namespace rpt;
using namespace exporttest;
using namespace mailtest;

namespace {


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
