#pragma once

// Reading a QProcess's standard output line by line, as a test waits for a program to say it
// is ready. Header only; the test links Qt6::Core.

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace testsupport {

// Reads output lines (each also appended to `output`) until one matches: that line, or empty
// after the time limit or when the program ended.
inline QString waitForLine(QProcess &process, const QRegularExpression &pattern, QString &output,
                           int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (true) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            output += line + u'\n';
            if (pattern.match(line).hasMatch())
                return line;
        }
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return {};
        process.waitForReadyRead(100);
    }
}

} // namespace testsupport
