#pragma once

// The list fixture (title, page header, reprinted header, rows, footer, page footer) over
// chosen client names, for the exporter tests.

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/report/Report.h"
#include "platform/report/export/Exporter.h"
#include "support/TestSupport.h"

namespace exporttest {

inline std::shared_ptr<const rpt::PreparedReport> listReport(const QStringList &clients)
{
    QFile f(testsupport::sourcePath(QStringLiteral("tests/platform/report/fixtures/list.xml")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    rpt::Report report(rpt::Layout::fromXml(f.readAll()));
    auto ds = std::make_shared<rpt::UserDataSet>(
        QStringLiteral("Ventas"), QStringList {QStringLiteral("Cliente"), QStringLiteral("Total")});
    auto pos = std::make_shared<int>(0);
    ds->onFirst = [pos] {
        *pos = 0;
    };
    ds->onNext = [pos] {
        ++*pos;
    };
    ds->onEof = [pos, n = clients.size()] {
        return *pos >= n;
    };
    ds->onValue = [pos, clients](const QString &field) -> rpt::Value {
        return field == u"Cliente" ? rpt::Value(clients[*pos]) : rpt::Value(1000.5 * (*pos + 1));
    };
    report.dataSets().add(ds);
    return report.prepare().report;
}

inline QStringList numberedClients(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QString::fromUtf8("Cliente Núñez %1").arg(i);
    return out;
}

// What an exporter writes into memory; *count gets the page count it answers.
inline QByteArray exportBytes(const rpt::Exporter &e, const rpt::PreparedReport &r,
                              const rpt::PageSelection &pages = {}, int *count = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int n = e.write(r, buffer, pages);
    if (count)
        *count = n;
    return buffer.data();
}

// Runs a command line tool; answers stdout and stderr together.
inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Runs a Python script (the system's interpreter, which has the readers the tests use) with
// the given arguments; answers its output lines.
inline QStringList pythonLines(const char *script, const QStringList &args)
{
    int code = -1;
    const QString out
        = run(QStringLiteral("/usr/bin/python3"),
              QStringList {QStringLiteral("-c"), QString::fromLatin1(script)} + args, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    return out.split(u'\n', Qt::SkipEmptyParts);
}

inline QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// One entry of a zip archive, as bytes and as text.
inline QByteArray unzipBytes(const QString &zip, const QString &entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << entry.toStdString();
    return p.readAllStandardOutput();
}

inline QString unzipEntry(const QString &zip, const QString &entry)
{
    return QString::fromUtf8(unzipBytes(zip, entry));
}

} // namespace exporttest
