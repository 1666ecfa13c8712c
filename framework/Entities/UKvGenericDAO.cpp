/*
 * Saves and deletes entities over a connection that belongs to the DAO object, with two reusable
 * work queries on it. An entity's state decides between Insert and Update, and a successful save
 * marks it clean. List operations run inside unitOfWork, which starts a transaction only when none
 * is open. There a false answer from the derived DAO is turned into an exception, because only an
 * exception leads to the rollback.
 */
#include "framework/Entities/UKvGenericDAO.h"

#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinas.h"

#include <vector>

namespace framework {

namespace {

// Runs a unit of work in a transaction of its own unless one is already open; the transaction
// is rolled back (and `undo` run) when the work fails.
template<class Work, class Undo>
void unitOfWork(TKvConnection &session, Work work, Undo undo)
{
    // Read once, before starting: afterwards the session reports a transaction in either case, and
    // commit and rollback depend on who opened it.
    const bool own = !session.InTransaction();
    if (own)
        session.StartTransaction();
    try {
        work();
        if (own)
            session.Commit();
    } catch (...) {
        if (own) {
            // A failing rollback is swallowed so that undo still runs and the caller receives the
            // original error. A Commit that throws ends up here too.
            try {
                session.Rollback();
            } catch (...) {
            }
        }
        // Inside a caller's transaction the caller rolls back; the objects are restored either way.
        undo();
        throw;
    }
}

// One list entity as it was before the save. The pointer does not own the entity.
struct SavedState
{
    TKvGenericABS *entity;
    TObjABSState state;
    bool changed;
    QString id;
};

}  // namespace

// FSession has to stay declared ahead of the queries: members are built in declaration order, and
// both queries receive *FSession.
TKvGenericDAO::TKvGenericDAO(const QString &connectionName)
    : FSession(std::make_unique<TKvConnection>(connectionName)),
      FTmpQuery(std::make_unique<TKvQuery>(*FSession)),
      FTmpDataSet(std::make_unique<TKvQuery>(*FSession))
{
}

TKvGenericDAO::~TKvGenericDAO()
{
    // The queries were built on *FSession, so they go first. A failing Disconnect is swallowed
    // because an exception leaving a destructor ends the program.
    FTmpQuery.reset();
    FTmpDataSet.reset();
    try {
        FSession->Disconnect();
    } catch (...) {
    }
    FSession.reset();  // an unfinished transaction is rolled back here
}

TKvQuery &TKvGenericDAO::TmpQuery()
{
    return *FTmpQuery;
}

TKvQuery &TKvGenericDAO::TmpDataSet()
{
    return *FTmpDataSet;
}

void TKvGenericDAO::BeginDAO()
{
    auto clear = [](std::unique_ptr<TKvQuery> &q, const QString &name) {
        if (!q)
            throw Exception(QStringLiteral("%1 não foi inicializado corretamente.").arg(name));
        try {
            q->Close();
            q->SQL.clear();
            q->ClearParams();
        } catch (const std::exception &e) {
            throw Exception(QStringLiteral("Erro ao limpar %1: %2")
                                .arg(name, QString::fromStdString(e.what())));
        }
    };
    clear(FTmpQuery, QStringLiteral("FTmpQuery"));
    clear(FTmpDataSet, QStringLiteral("FTmpDataSet"));
}

void TKvGenericDAO::EndDAO(bool)
{
    for (auto *q : {FTmpQuery.get(), FTmpDataSet.get()}) {
        if (!q)
            continue;
        q->SQL.clear();
        q->Close();
    }
}

std::uint32_t TKvGenericDAO::Sequencia(std::uint32_t NCODICOSE)
{
    return SequenciaTESSAMO(NCODICOSE);
}

double TKvGenericDAO::Sequencia(const QString &SEQName)
{
    // Zero counts as "no number available" and becomes an exception, so a caller never receives 0
    // as a key.
    const double value = SequenceNext(SEQName, QString());
    if (value == 0)
        throw Exception(QStringLiteral("Secuencia %1 sin rango disponible! Corrija el problema e "
                                       "intente nuevamente.")
                            .arg(SEQName));
    return value;
}

bool TKvGenericDAO::InternalGrava(TKvGenericABS &entity)
{
    // oasGHOST leads to Insert, every other state to Update. A false answer leaves state and
    // changed flag alone.
    const bool ok = entity.InternalState() == oasGHOST ? Insert(entity) : Update(entity);
    if (ok) {
        entity.SetInternalState(oasCLEAN);
        entity.SetChanged(false);
    }
    return ok;
}

void TKvGenericDAO::InternalGrava(TKvGenericABSList &list)
{
    std::vector<TKvGenericABS *> deleted;
    std::vector<SavedState> saved;
    for (int i = 0; i < list.Count(); ++i)
        saved.push_back({list[i], list[i]->InternalState(), list[i]->Changed(), list[i]->InternalID()});

    unitOfWork(
        *FSession,
        [&] {
            // Each entity is noted before its Delete is tried, so the one that fails also returns
            // to the cache. If the second of three removals fails, `deleted` holds two and the
            // third has not been taken out yet.
            while (TKvGenericABS *e = list.PurgeDelCache()) {
                deleted.push_back(e);
                if (!Delete(*e))
                    throw EKvGravaError(QStringLiteral("No se pudo eliminar el registro %1.")
                                            .arg(e->InternalID()));
            }
            for (int i = 0; i < list.Count(); ++i)
                if (!InternalGrava(*list[i]))
                    throw EKvGravaError(
                        QStringLiteral("No se pudo grabar el registro %1 de la lista.").arg(i + 1));
        },
        [&] {
            // The rows are back as they were, so are the entities and the delete cache.
            for (const SavedState &s : saved) {
                s.entity->SetInternalID(s.id);
                s.entity->SetChanged(s.changed);
                s.entity->SetInternalState(s.state);
            }
            list.RestoreDelCache(deleted);
            deleted.clear();
        });
    // Reached only on success, since unitOfWork rethrows after the undo has given the entities
    // back to the list.
    for (TKvGenericABS *e : deleted)
        delete e;
}

void TKvGenericDAO::DeleteAll(TKvGenericABSList &list)
{
    // The undo is empty because no entity state and no list content is changed here.
    unitOfWork(
        *FSession,
        [&] {
            for (int i = 0; i < list.Count(); ++i)
                if (!Delete(*list[i]))
                    throw EKvGravaError(
                        QStringLiteral("No se pudo eliminar el registro %1 de la lista.").arg(i + 1));
        },
        [] {});
}

}  // namespace framework
