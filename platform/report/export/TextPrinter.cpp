#include "platform/report/export/TextPrinter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

const QString kSetting = QStringLiteral("OSTRIVO_TEXT_PRINTER");

// Error output of a failed command, short enough for a message.
QString errorOutput(QProcess &p)
{
    QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral("...");
    return text;
}

// A command line split into arguments as a POSIX shell splits words: blanks separate, '...'
// keeps everything, "..." keeps everything but \" and \\, a backslash outside quotes keeps
// the next character. Nothing else of a shell (variables, globs, redirections) applies.
// Answers false on an unterminated quote.
bool splitArguments(QStringView line, QStringList &out)
{
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t') {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0)
                return false;
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    return false;
                if (line[i] == u'"')
                    break;
                if (line[i] == u'\\' && i + 1 < line.size()
                    && (line[i + 1] == u'"' || line[i + 1] == u'\\'))
                    ++i;
                word += line[i];
            }
        } else if (c == u'\\' && i + 1 < line.size()) {
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord)
        out << word;
    return true;
}

} // namespace

TextPrinter TextPrinter::parse(const QString &setting, const QString &printerName)
{
    const QString value = setting.trimmed();
    if (value.isEmpty())
        throw ExportError(
            QStringLiteral("No text printer is set up: set %1 to a device or file "
                           "path (/dev/usb/lp0) or a spool command (lp -d NAME -o raw)")
                .arg(kSetting));
    TextPrinter printer;
    if (value.startsWith(u'/')) {
        printer.m_kind = Kind::Device;
        printer.m_path = value;
        return printer;
    }
    const QStringView line
        = value.startsWith(u'|') ? QStringView(value).mid(1) : QStringView(value);
    printer.m_kind = Kind::Command;
    if (!splitArguments(line, printer.m_command))
        throw ExportError(
            QStringLiteral("The text printer command '%1' has an unclosed quote").arg(value));
    if (printer.m_command.isEmpty() || printer.m_command.first().isEmpty())
        throw ExportError(
            QStringLiteral("The text printer command '%1' names no program").arg(value));
    for (QString &argument : printer.m_command) {
        if (!argument.contains(QStringLiteral("%p")))
            continue;
        if (printerName.isEmpty())
            throw ExportError(
                QStringLiteral("The text printer command '%1' needs a printer name, and none was "
                               "chosen")
                    .arg(value));
        argument.replace(QStringLiteral("%p"), printerName);
    }
    return printer;
}

TextPrinter TextPrinter::fromEnvironment(const QString &printerName)
{
    return parse(qEnvironmentVariable("OSTRIVO_TEXT_PRINTER"), printerName);
}

QString TextPrinter::description() const
{
    if (m_kind == Kind::Device)
        return m_path;
    QStringList shown;
    for (const QString &a : m_command)
        shown << (a.contains(u' ') || a.isEmpty() ? u'"' + a + u'"' : a);
    return shown.join(u' ');
}

void TextPrinter::send(const QByteArray &bytes, int timeoutMs) const
{
    if (m_kind == Kind::Device)
        writeDevice(bytes);
    else
        runCommand(bytes, timeoutMs);
}

void TextPrinter::writeDevice(const QByteArray &bytes) const
{
    const QFileInfo info(m_path);
    // Opening a missing device for writing would quietly make a file in its place.
    if (m_path.startsWith(QLatin1String("/dev/")) && !info.exists())
        throw ExportError(
            QStringLiteral("The text printer %1 is not connected (no such device)").arg(m_path));
    if (info.isDir())
        throw ExportError(QStringLiteral("The text printer %1 is a folder").arg(m_path));
    QFile file(m_path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!info.exists() || info.isFile())
        mode |= QIODevice::Truncate;
    if (!file.open(mode))
        throw ExportError(QStringLiteral("The text printer %1 cannot be opened: %2")
                              .arg(m_path, file.errorString()));
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            throw ExportError(QStringLiteral("Writing to the text printer %1 failed after %2 of "
                                             "%3 bytes: %4")
                                  .arg(m_path)
                                  .arg(done)
                                  .arg(bytes.size())
                                  .arg(file.errorString()));
        done += n;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ExportError(QStringLiteral("Writing to the text printer %1 failed: %2")
                              .arg(m_path, file.errorString()));
}

void TextPrinter::runCommand(const QByteArray &bytes, int timeoutMs) const
{
    QProcess p;
    p.setProgram(m_command.first());
    p.setArguments(m_command.mid(1));
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(30000))
        throw ExportError(QStringLiteral("The text printer command %1 could not be started: %2")
                              .arg(description(), p.errorString()));
    p.write(bytes);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        throw ExportError(QStringLiteral("The text printer command %1 did not finish within %2 s")
                              .arg(description())
                              .arg(timeoutMs / 1000.0));
    }
    if (p.exitStatus() != QProcess::NormalExit)
        throw ExportError(QStringLiteral("The text printer command %1 stopped: %2")
                              .arg(description(), errorOutput(p)));
    if (p.exitCode() != 0) {
        const QString output = errorOutput(p);
        throw ExportError(QStringLiteral("The text printer command %1 failed with exit code %2%3")
                              .arg(description())
                              .arg(p.exitCode())
                              .arg(output.isEmpty() ? QString() : QStringLiteral(": ") + output));
    }
}

QByteArray dotMatrixPrintJob(const PreparedReport &report, const DotMatrixPrintSettings &settings,
                             const PageSelection &pages, int *pageCount)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    const int count = DotMatrixExporter(settings.exporter).write(report, buffer, pages);
    if (pageCount)
        *pageCount = count;
    if (count == 0 || settings.exporter.escapeModel != 1)
        return body;
    QByteArray setUp, undo;
    if (settings.condensed) {
        setUp += '\x0F'; // SI: condensed
        undo += '\x12'; // DC2: condensed off
    }
    const int lpi = settings.linesPerInch;
    if (lpi == 6) {
        setUp += "\x1B"
                 "2";
    } else if (lpi == 8) {
        setUp += "\x1B"
                 "0";
    } else if (lpi > 0) {
        setUp += "\x1B"
                 "3";
        setUp += char(std::clamp(int(std::lround(216.0 / lpi)), 1, 255));
    }
    if (lpi > 0 && lpi != 6)
        undo += "\x1B"
                "2";
    return setUp + body + undo;
}

int printDotMatrix(const PreparedReport &report, const TextPrinter &printer,
                   const DotMatrixPrintSettings &settings, const PageSelection &pages)
{
    int count = 0;
    const QByteArray job = dotMatrixPrintJob(report, settings, pages, &count);
    if (count > 0)
        printer.send(job);
    return count;
}

} // namespace rpt
