#pragma once

// Which process runs a job. A job row carries the instance of the process that accepted it
// (host name, process id and the process's start time), so that a process starting later can
// finish as "error" the jobs a dead process left "processing", and leave alone those of a
// process that is still running (on this machine or another).

#include <QString>

namespace service {

// "host:pid:start" of this process.
QString InstanciaAtual();

// False only when the instance names this machine and no process with that id and start time
// exists any more; instances of other machines, and texts that are no instance, count as alive.
bool InstanciaViva(const QString &AInstancia);

// The text a job of a dead process is finished with.
inline constexpr const char *MensagemJobInterrompido
    = "EXCEPTION - Step: Inicialização, Class: Exception, Message: The report service stopped "
      "before the report was finished.";

// Finishes as "error" every "processing" job on ADefinicao whose instance is dead; answers how
// many. Database errors pass to the caller.
int MarcarJobsInterrompidos(const QString &ADefinicao = QStringLiteral("BI"));

} // namespace service
