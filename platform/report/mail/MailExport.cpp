#include "platform/report/mail/MailExport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <curl/curl.h>

#include "platform/report/PdfExport.h"

namespace rpt {

namespace {

QString oneLine(const QString &s)
{
    QString out = s;
    out.replace(QRegularExpression(QStringLiteral("[\\r\\n\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F]+")),
                QStringLiteral(" "));
    return out.trimmed();
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray mailboxHeader(const MailExporter::Mailbox &m)
{
    if (m.name.isEmpty())
        return m.address.toLatin1();
    return encodeHeaderText(m.name) + " <" + m.address.toLatin1() + '>';
}

// Log lines from libcurl: the server's replies and curl's own notes, never what the client
// sends (the AUTH exchange carries the credentials).
struct Log
{
    QFile *file = nullptr;
};

int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *log = static_cast<Log *>(user);
    if (!log->file || (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN))
        return 0;
    log->file->write(type == CURLINFO_TEXT ? "* " : "< ");
    log->file->write(data, qint64(size));
    return 0;
}

struct Upload
{
    const QByteArray *data;
    qsizetype pos = 0;
};

size_t readCallback(char *buffer, size_t size, size_t count, void *user)
{
    auto *up = static_cast<Upload *>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), up->data->size() - up->pos);
    memcpy(buffer, up->data->constData() + up->pos, size_t(n));
    up->pos += n;
    return size_t(n);
}

void curlGlobalInit()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

} // namespace

QByteArray encodeHeaderText(const QString &text)
{
    const QString clean = oneLine(text);
    bool plain = true;
    for (QChar c : clean)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain && !clean.contains(QStringLiteral("=?")))
        return clean.toLatin1();
    // Encoded words of at most 75 characters; split on whole characters.
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const qsizetype len = clean[i].isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QString ch = clean.mid(i, len);
        if ((chunk + ch).toUtf8().size() > 45)
            flush();
        chunk += ch;
        i += len - 1;
    }
    flush();
    return out;
}

std::vector<MailExporter::Mailbox> MailExporter::parseMailboxes(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("^[^\\s<>@,;\"()\\[\\]\\\\]+@[A-Za-z0-9.-]+$"));
    static const QRegularExpression named(QStringLiteral("^(.*)<([^<>]*)>$"));
    std::vector<Mailbox> out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString p = oneLine(part);
        if (p.isEmpty())
            continue;
        Mailbox m;
        const QRegularExpressionMatch nm = named.match(p);
        if (nm.hasMatch()) {
            m.name = nm.captured(1).trimmed();
            if (m.name.size() >= 2 && m.name.startsWith(u'"') && m.name.endsWith(u'"'))
                m.name = m.name.mid(1, m.name.size() - 2);
            m.address = nm.captured(2).trimmed();
        } else {
            m.address = p;
        }
        if (!address.match(m.address).hasMatch())
            throw ExportError(QStringLiteral("Invalid mail address: '%1'").arg(m.address));
        out.push_back(m);
    }
    return out;
}

QString MailExporter::defaultLogFile()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("mail.log"));
}

MailExporter::MailExporter(Settings settings)
    : MailExporter(std::move(settings), std::make_unique<PdfExporter>(), QStringLiteral("pdf"),
                   QStringLiteral("application/pdf"))
{
}

MailExporter::MailExporter(Settings settings, std::unique_ptr<Exporter> attachment,
                           QString extension, QString mimeType)
    : m_settings(std::move(settings)), m_attachment(std::move(attachment)),
      m_extension(std::move(extension)), m_mimeType(std::move(mimeType))
{
}

MailExporter::~MailExporter() = default;

QByteArray MailExporter::message(const QByteArray &attachment, const QString &fileName,
                                 const QDateTime &date, const QByteArray &boundary) const
{
    const auto from = parseMailboxes(m_settings.from);
    const auto to = parseMailboxes(m_settings.to);
    QByteArrayList toHeaders;
    for (const Mailbox &m : to)
        toHeaders << mailboxHeader(m);
    const QByteArray name = encodeHeaderText(fileName);
    QByteArray msg;
    msg += "From: " + (from.empty() ? QByteArray() : mailboxHeader(from.front())) + "\r\n";
    msg += "To: " + toHeaders.join(",\r\n ") + "\r\n";
    msg += "Subject: " + encodeHeaderText(m_settings.subject) + "\r\n";
    msg += "Date: "
        + QLocale::c()
              .toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
              .toLatin1()
        + " +0000\r\n";
    msg += "MIME-Version: 1.0\r\n";
    msg += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    msg += "--" + boundary + "\r\n";
    msg += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    msg += base64Lines(m_settings.body.toUtf8());
    msg += "--" + boundary + "\r\n";
    msg += "Content-Type: " + m_mimeType.toLatin1() + "; name=\"" + name + "\"\r\n";
    msg += "Content-Transfer-Encoding: base64\r\n";
    msg += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    msg += base64Lines(attachment);
    msg += "--" + boundary + "--\r\n";
    return msg;
}

int MailExporter::send(const PreparedReport &report, const PageSelection &pages) const
{
    const auto to = parseMailboxes(m_settings.to);
    const auto from = parseMailboxes(m_settings.from);
    if (to.empty())
        throw ExportError(QStringLiteral("The mail has no recipient"));
    if (from.empty())
        throw ExportError(QStringLiteral("The mail has no sender"));
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (!host.match(m_settings.server).hasMatch())
        throw ExportError(QStringLiteral("Invalid mail server: '%1'").arg(m_settings.server));

    QBuffer rendered;
    rendered.open(QIODevice::WriteOnly);
    const int n = m_attachment->write(report, rendered, pages);
    QString fileName = m_settings.attachmentName;
    if (fileName.isEmpty()) {
        QString base = report.title;
        base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1F]")),
                     QStringLiteral("_"));
        fileName = (base.trimmed().isEmpty() ? QStringLiteral("report") : base.trimmed()) + u'.'
            + m_extension;
    }
    QByteArray boundary = "=_rpt_";
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::system()->generate(), 16);
    const QByteArray msg
        = message(rendered.data(), fileName, QDateTime::currentDateTimeUtc(), boundary);

    QFile logFile(m_settings.logFile);
    Log log;
    if (!m_settings.logFile.isEmpty()) {
        // Owner-only before anything is written into it.
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append)
            || !logFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            throw ExportError(QStringLiteral("Cannot write the mail log '%1': %2")
                                  .arg(m_settings.logFile, logFile.errorString()));
        log.file = &logFile;
    }

    curlGlobalInit();
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw ExportError(QStringLiteral("The mail transfer could not be started"));
    const bool implicit = m_settings.security == Security::ImplicitTls;
    const QByteArray url
        = QStringLiteral("%1://%2:%3")
              .arg(implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"), m_settings.server)
              .arg(m_settings.port)
              .toUtf8();
    const QByteArray user = m_settings.user.toUtf8(), password = m_settings.password.toUtf8();
    const QByteArray mailFrom = '<' + from.front().address.toLatin1() + '>';
    const QByteArray caFile = m_settings.caFile.toLocal8Bit();
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> rcpt(nullptr, curl_slist_free_all);
    for (const Mailbox &m : to) {
        const QByteArray a = '<' + m.address.toLatin1() + '>';
        rcpt.reset(curl_slist_append(rcpt.release(), a.constData()));
    }
    Upload upload {&msg};
    char error[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (!implicit)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(msg.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(std::max(1, m_settings.timeoutSeconds)));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (log.file) {
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debugCallback);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &log);
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const QString detail = error[0] ? QString::fromUtf8(error).trimmed()
                                        : QString::fromUtf8(curl_easy_strerror(rc));
        if (log.file)
            log.file->write("! " + detail.toUtf8() + '\n');
        throw ExportError(QStringLiteral("The mail could not be sent through %1:%2: %3")
                              .arg(m_settings.server)
                              .arg(m_settings.port)
                              .arg(detail));
    }
    return n;
}

} // namespace rpt
