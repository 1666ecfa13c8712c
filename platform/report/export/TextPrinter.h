#pragma once

// Raw printing of dot-matrix reports. A text printer takes the exporter's bytes unchanged: a
// device or file it is written to (/dev/usb/lp0, /dev/lp0, a file), or a spool command fed the
// bytes on its standard input (lp -d NAME -o raw). The setting OSTRIVO_TEXT_PRINTER names it.
//
// Every call here runs on the calling thread and blocks until the printer took the bytes; each
// failure (no printer set, device missing, short write, command that cannot start, fails or
// hangs) throws ExportError naming the printer, so nothing is reported printed that was not.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/report/export/DotMatrixExport.h"

namespace rpt {

class TextPrinter
{
public:
    enum class Kind { Device, Command };

    // The setting's value: an absolute path is a device or file (the whole value, blanks
    // included); anything else is a command line split into arguments as a shell would
    // (quotes honoured) but never run through a shell; "|" in front forces a command, e.g.
    // "|/usr/bin/lp -o raw". In a command every "%p" becomes printerName, inside its own
    // argument, so a printer name never adds arguments. Throws ExportError on an empty value, an
    // empty command, or "%p" without a printer name.
    static TextPrinter parse(const QString &setting, const QString &printerName = {});
    // parse() of the environment's OSTRIVO_TEXT_PRINTER; throws ExportError when it is not set.
    static TextPrinter fromEnvironment(const QString &printerName = {});

    Kind kind() const { return m_kind; }
    // The device or file path.
    const QString &path() const { return m_path; }
    // The command's program and arguments.
    const QStringList &command() const { return m_command; }
    // For messages: the path, or the command line.
    QString description() const;

    // Sends one job. A device must exist (a missing /dev/usb/lp0 is never created as a file); a
    // path outside /dev is created or overwritten. A command must end with exit code 0 within
    // timeoutMs; its error output goes into the message.
    void send(const QByteArray &bytes, int timeoutMs = 120000) const;

private:
    void writeDevice(const QByteArray &bytes) const;
    void runCommand(const QByteArray &bytes, int timeoutMs) const;

    Kind m_kind = Kind::Device;
    QString m_path;
    QStringList m_command;
};

// How a dot-matrix job is set up on the printer. The codes go out only with escape model 1
// (the common matrix-printer codes); escape model 0 is plain text and sends the export alone.
struct DotMatrixPrintSettings
{
    DotMatrixExporter::Settings exporter; // escape model, OEM code page, page ends, hook
    bool condensed = false; // SI before the job (about 17 characters an inch), DC2 after
    // ESC 2 (6), ESC 0 (8) or ESC 3 n (n/216 inch) before the job; 0 = the printer's own.
    // A job that changed it restores 6 lines an inch at its end.
    int linesPerInch = 0;
};

// The printer bytes of a job: the set-up codes, the export, the codes that undo the set-up.
// Throws ExportError from the exporter.
QByteArray dotMatrixPrintJob(const PreparedReport &report, const DotMatrixPrintSettings &settings,
                             const PageSelection &pages = {}, int *pageCount = nullptr);

// Prints the selected pages on the text printer; answers the number of pages sent. A report
// without pages sends nothing and answers 0.
int printDotMatrix(const PreparedReport &report, const TextPrinter &printer,
                   const DotMatrixPrintSettings &settings, const PageSelection &pages = {});

} // namespace rpt
