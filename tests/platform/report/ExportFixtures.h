#pragma once

// The list fixture (title, page header, reprinted header, rows, footer, page footer) over
// chosen client names, for the exporter tests.

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/report/Report.h"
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

} // namespace exporttest
