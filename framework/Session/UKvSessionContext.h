#pragma once

// The session context of one connection object: the journal, row locks, the currency and
// configuration services, queries on the connection, and commit/rollback of all of them.

#include "framework/Session/TKvConnection.h"

#include <QString>

#include <memory>

class QObject;

namespace framework {

class TKvIntHist;
class TKvLockTables;
class ICFGMOEDControlContract;
class IKvConfiguracoes;

class IKvSessionContext
{
public:
    virtual ~IKvSessionContext() = default;
    virtual TKvConnection &GetOracleSession() = 0;
};

class TKvSessionContext : public TKvComponent, public IKvSessionContext
{
public:
    explicit TKvSessionContext(TKvConnection &session);
    ~TKvSessionContext() override;

    // The context of a connection object, created (owned by it) on first request.
    static TKvSessionContext &GetContextFor(TKvConnection &session);

    TKvConnection &GetOracleSession() override { return *m_session; }
    TKvIntHist &GetIntHist();
    TKvLockTables &GetLockTables();
    bool HasLockTables() const { return m_lockTables != nullptr; }
    bool HasIntHist() const { return m_intHist != nullptr; }
    std::shared_ptr<ICFGMOEDControlContract> GetMoedaMoedaCtrl();
    std::shared_ptr<IKvConfiguracoes> GetConfiguracoes();

    void CommitTransaction();
    void RollbackTransaction();

    // Queries owned by the context and bound to its connection.
    TKvQuery &CreateNewQuery();
    TKvQuery &CreateNewDataSet();

    TKvSessionContext &SetModuleInfo(const QString &moduleName, const QString &actionName);
    TKvSessionContext &SetModuleInfo(const QObject *component);
    TKvSessionContext &SetModuleInfo();
    [[noreturn]] void CreateNewPackage(const QString &package, int paramMode);

    void Reset();

private:
    TKvConnection *m_session;
    std::unique_ptr<TKvIntHist> m_intHist;
    std::unique_ptr<TKvLockTables> m_lockTables;
    std::shared_ptr<ICFGMOEDControlContract> m_moedCtrl;
    std::shared_ptr<IKvConfiguracoes> m_configuracoes;
    std::vector<std::unique_ptr<TKvQuery>> m_queries;
};

// `connection.GetContext()` of the platform's class helper.
inline TKvSessionContext &GetContext(TKvConnection &session)
{
    return TKvSessionContext::GetContextFor(session);
}

// The active form for SetModuleInfo; the GUI installs it (none by default).
void SetActiveFormProvider(QObject *(*provider)());

}  // namespace framework
