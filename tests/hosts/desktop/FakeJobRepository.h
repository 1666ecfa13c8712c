/*
 * Stands in for the job store behind service::IRepositorioJob without a database. A test fills
 * jobs; each CarregarRelatoriosUsuario call builds a new table from them, gives it to the caller's
 * data source and adds one entry to both users and limits, so equal indexes describe the same
 * call. The methods that create or change a job answer true and leave jobs as it is.
 */
#pragma once

// A job repository that hands out fixed jobs of any user and records each load (the tray
// window's tests and the screenshots).

#include "service/Models/MemTable.h"
#include "service/Repositories/RepositorioJob.h"

#include <mutex>
#include <vector>

namespace desktoptest {

class FakeJobRepository : public service::IRepositorioJob
{
public:
    struct Job
    {
        int id;
        QString status, dir, file, message;
        // The default lets a test list only the first five values of a job; its completion time is
        // then a null string.
        QString completedAt = {};
    };

    bool CriarJob(const QString &, const QString &, service::TStatusRelatorio, const QString &,
                  const QString &, const QString &) override
    {
        return true;
    }
    QString ObterJob(const QString &) override { return {}; }
    bool AtualizarStatusJob(const QString &, service::TStatusRelatorio) override { return true; }
    bool FinalizarJobComSucesso(const QString &, const QString &, const QString &) override
    {
        return true;
    }
    bool FinalizarJobComErro(const QString &, const QString &) override { return true; }
    bool CancelarJob(const QString &) override { return true; }
    void CarregarRelatoriosUsuario(const QString &AUsuario, service::TDataSource &ADataSource,
                                   int AQuantidade) override
    {
        // Held for the whole load, so a test that touches the vectors while another thread may be
        // loading must take the same mutex.
        std::lock_guard lock(mutex);
        users.push_back(AUsuario);
        limits.push_back(AQuantidade);
        auto table = std::make_unique<service::TMemTable>();
        // The order here fixes the positions used below: row[4] is DTHRCONCLUSAO, so a field
        // inserted earlier shifts every later index.
        for (const char *f : {"NIDJOB", "CSTATUSJOB", "CDIRETORIOARQUIVO", "CNOMEARQUIVO",
                              "DTHRCONCLUSAO", "CMENSAGEMERRO"})
            table->AddField({QString::fromLatin1(f)});
        for (const Job &j : jobs) {
            auto &row = table->Append();
            row[0] = j.id;
            row[1] = j.status;
            row[2] = j.dir;
            row[3] = j.file;
            row[4] = j.completedAt;
            row[5] = j.message;
        }
        ADataSource.SetDataSet(std::move(table));
    }

    std::mutex mutex;
    std::vector<Job> jobs;
    std::vector<QString> users;
    std::vector<int> limits;
};

} // namespace desktoptest
