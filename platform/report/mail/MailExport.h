#pragma once

// Sends a report as a mail attachment. A slave exporter (PDF by default) renders the attachment
// into memory; the MIME message is ours (RFC 2047 UTF-8 headers, base64 parts); libcurl sends it
// over smtps://, or smtp:// with STARTTLS required, with authentication. Credentials are never
// logged; the log file is created 0600.

#include <memory>

#include <QDateTime>
#include <QStringList>

#include "platform/report/export/Exporter.h"

namespace rpt {

class MailExporter
{
public:
    enum class Security { ImplicitTls, StartTls };
    struct Settings
    {
        QString to; // "Name <addr>" or "addr", several separated by "," or ";"
        QString subject;
        QString from; // "Name <addr>" or "addr"
        QString body; // plain text above the attachment
        QString server; // host name or address
        int port = 465;
        Security security = Security::ImplicitTls;
        QString user, password;
        int timeoutSeconds = 60;
        QString attachmentName; // empty = the report title (or "report") with the extension
        QString logFile; // empty = no log; defaultLogFile() is the usual place
        QString caFile; // extra trusted certificates (PEM); empty = the system's
    };

    // attachment: the slave exporter; extension and MIME type name the file it makes.
    explicit MailExporter(Settings settings);
    MailExporter(Settings settings, std::unique_ptr<Exporter> attachment, QString extension,
                 QString mimeType);
    ~MailExporter();

    // "mail.log" in the user's data folder (created when missing).
    static QString defaultLogFile();

    // Renders the attachment and sends the message; answers the pages written.
    // Throws ExportError naming what failed (never a credential).
    int send(const PreparedReport &report, const PageSelection &pages = {}) const;

    struct Mailbox
    {
        QString name, address;
    };
    // "Name <a@b>", "a@b", lists split on "," or ";". Throws ExportError on a malformed address.
    static std::vector<Mailbox> parseMailboxes(const QString &text);

    // The whole message as sent; boundary and message id are given so tests can compare.
    QByteArray message(const QByteArray &attachment, const QString &fileName, const QDateTime &date,
                       const QByteArray &boundary) const;

private:
    Settings m_settings;
    std::unique_ptr<Exporter> m_attachment;
    QString m_extension, m_mimeType;
};

// RFC 2047 encoded-word (UTF-8, base64) when the text is not plain printable ASCII; line breaks
// are removed first, so a value can never add a header.
QByteArray encodeHeaderText(const QString &text);

} // namespace rpt
