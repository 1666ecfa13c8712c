#pragma once

// The session facts the hidden host-context form holds. Its user and configuration rows are
// never loaded in these programs, so every fact keeps the value of an unloaded row.

#include <QString>

namespace framework {

struct THostContext
{
    QString UserQuery;       // schema owner of the ERP tables
    int Filial = 0;
    int Departamento = 0;
    long long MoedaCont = 0;
    long long MoedaGere = 0;
    long long NCODIUSUA = 0;  // user row
    QString CADMIUSUA;        // user row
    long long NCDFAMOED = 0;  // configuration row
    QString CSBDUCFG;         // configuration row: 'N' when Saturday is not a working day
    QString VersaoPrograma = QStringLiteral("1.0.0.0");
};

// The process's host context; programs adjust it at start-up (the console host sets its
// version to "0.0.0.0").
THostContext &HostContext();

}  // namespace framework
