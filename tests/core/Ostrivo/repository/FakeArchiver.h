#pragma once

// Points the repository at the fake RAR archiver for one test and reads back the argument
// vectors it was called with.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace repotest {

class FakeArchiver
{
public:
    explicit FakeArchiver(const QByteArray &mode = {})
    {
        qputenv("OSTRIVO_RAR_ARCHIVER", FAKE_RAR_ARCHIVER);
        qputenv("FAKE_ARCHIVER_LOG", QFile::encodeName(logPath()));
        setMode(mode);
    }
    ~FakeArchiver()
    {
        qunsetenv("OSTRIVO_RAR_ARCHIVER");
        qunsetenv("FAKE_ARCHIVER_LOG");
        qunsetenv("FAKE_ARCHIVER_MODE");
    }
    void setMode(const QByteArray &mode)
    {
        if (mode.isEmpty())
            qunsetenv("FAKE_ARCHIVER_MODE");
        else
            qputenv("FAKE_ARCHIVER_MODE", mode);
    }
    QString logPath() const { return m_dir.filePath(QStringLiteral("argv.log")); }
    // One argument vector per call.
    QList<QStringList> calls() const
    {
        QFile file(logPath());
        QList<QStringList> result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        QStringList current;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line == "--") {
                result << current;
                current.clear();
            } else if (!line.isEmpty()) {
                current << QString::fromLocal8Bit(line);
            }
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace repotest
