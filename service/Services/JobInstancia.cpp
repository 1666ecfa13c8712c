#include "service/Services/JobInstancia.h"

#include "framework/Database/DBUtils.h"
#include "platform/sql/Connection.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

#include <unistd.h>

namespace service {

namespace {

// Field 22 of /proc/<pid>/stat: the start time in clock ticks after boot; empty when the
// process does not exist.
QString startTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold blanks: count from the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); field 22 is fields[19].
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

QString hostName()
{
    return QSysInfo::machineHostName().replace(u':', u'_');
}

} // namespace

QString InstanciaAtual()
{
    static const QString instance
        = QStringLiteral("%1:%2:%3")
              .arg(hostName(), QString::number(::getpid()), startTicks(::getpid()));
    return instance;
}

bool InstanciaViva(const QString &AInstancia)
{
    const QStringList parts = AInstancia.split(u':');
    if (parts.size() != 3 || parts[0] != hostName())
        return true;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0)
        return true;
    const QString ticks = startTicks(pid);
    return !ticks.isEmpty() && ticks == parts[2];
}

int MarcarJobsInterrompidos(const QString &ADefinicao)
{
    auto command = framework::TSQLCommand::Build(ADefinicao);
    auto &connection = command->GetConnection();
    QStringList dead;
    {
        auto cursor = connection.query(
            QStringLiteral("SELECT J.CREQIDJOB, I.CINSTANCIAJOB FROM QVRJOBRELATORIO J "
                           "JOIN QVRJOBINSTANCIA I ON I.CREQIDJOB = J.CREQIDJOB "
                           "WHERE J.CSTATUSJOB = 'processing'"));
        while (cursor.next()) {
            if (!InstanciaViva(cursor.field(1).asString()))
                dead << cursor.field(0).asString();
        }
    }
    int finished = 0;
    for (const QString &id : dead) {
        // Only while still "processing": a finish that raced with this one wins.
        finished += int(connection.exec(
            QStringLiteral("UPDATE QVRJOBRELATORIO SET CSTATUSJOB = 'error', "
                           "DTHRCONCLUSAO = CURRENT_TIMESTAMP, CMENSAGEMERRO = :MSG "
                           "WHERE CREQIDJOB = :ID AND CSTATUSJOB = 'processing'"),
            {{QStringLiteral("MSG"), QString::fromUtf8(MensagemJobInterrompido)},
             {QStringLiteral("ID"), id}}));
    }
    return finished;
}

} // namespace service
