#pragma once

// The DAO base: its own connection object on a named definition, two work queries, and saving
// by entity state. Derived DAOs supply Insert, Update and Delete.

#include "framework/Entities/UKvGenericABS.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/TKvConnection.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace framework {

// A save or delete of a list whose DAO answered False for one of its entities; the unit of
// work was rolled back.
class EKvGravaError : public Exception
{
public:
    using Exception::Exception;
};

class TKvGenericDAO
{
public:
    explicit TKvGenericDAO(const QString &connectionName);
    virtual ~TKvGenericDAO();
    TKvGenericDAO(const TKvGenericDAO &) = delete;
    TKvGenericDAO &operator=(const TKvGenericDAO &) = delete;

    TKvConnection &Session() { return *FSession; }
    TKvQuery &TmpQuery();
    TKvQuery &TmpDataSet();

    virtual void BeginDAO();
    virtual void EndDAO(bool QGeraHist = false);
    virtual std::uint32_t Sequencia(std::uint32_t NCODICOSE);
    virtual double Sequencia(const QString &SEQName);

    // Inserts a new entity, updates a stored one; answers the DAO's answer.
    virtual bool InternalGrava(TKvGenericABS &entity);
    // Deletes the list's cached removals, then saves every entity, in one transaction (unless
    // the caller already runs one). An entity the DAO does not save fails the whole unit.
    virtual void InternalGrava(TKvGenericABSList &list);

    virtual bool Update(TKvGenericABS &entity) = 0;
    virtual bool Insert(TKvGenericABS &entity) = 0;
    virtual bool Delete(TKvGenericABS &entity) = 0;

    // The class procedures: a DAO of class D for the definition, used once and freed.
    template<class D>
    static void DoInternalGrava(const QString &connectionName, TKvGenericABS &entity)
    {
        D dao(connectionName);
        dao.InternalGrava(entity);
    }
    template<class D>
    static void DoInternalGrava(const QString &connectionName, TKvGenericABSList &list)
    {
        D dao(connectionName);
        dao.InternalGrava(list);
    }
    template<class D>
    static void DoInternalDelete(const QString &connectionName, TKvGenericABS &entity)
    {
        D dao(connectionName);
        dao.Delete(entity);
    }
    template<class D>
    static void DoInternalDelete(const QString &connectionName, TKvGenericABSList &list)
    {
        D dao(connectionName);
        dao.DeleteAll(list);
    }

    // Deletes every entity of the list in order, in one transaction; the entities stay.
    void DeleteAll(TKvGenericABSList &list);

private:
    std::unique_ptr<TKvConnection> FSession;
    std::unique_ptr<TKvQuery> FTmpQuery;
    std::unique_ptr<TKvQuery> FTmpDataSet;
};

}  // namespace framework
