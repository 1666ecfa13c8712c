/*
 * Gathers the services of one connection behind a single object that builds them on first use and
 * ends their transaction together. GetContextFor finds or adds the context among the connection's
 * components, so callers on the same connection share its journal, locks and queries. Commit and
 * rollback deal with the journal first, then the locks, then the connection, and disconnect last.
 * The SetModuleInfo overloads work out a module and an action name from a component or the active
 * form.
 */
#include "framework/Session/UKvSessionContext.h"

#include "framework/Session/ICFGMOEDControlContract.h"
#include "framework/Session/IKvConfiguracoes.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/ServiceContainer.h"
#include "framework/Session/UIntHist.h"
#include "framework/Session/UKvLockTables.h"

#include <QObject>
#include <QVariant>

#include <atomic>

namespace framework {

namespace {
// Atomic, so the provider can be installed on one thread and read on another without a mutex.
std::atomic<QObject *(*)()> g_activeForm{nullptr};

bool isForm(const QObject *o)
{
    // A form: a top-level widget (or a dialog, which may have a parent).
    return o && o->isWidgetType() && (o->parent() == nullptr || o->inherits("QDialog"));
}

QString formCaption(const QObject *o)
{
    return o ? o->property("windowTitle").toString() : QString();
}
}  // namespace

void SetActiveFormProvider(QObject *(*provider)())
{
    g_activeForm = provider;
}

TKvSessionContext::TKvSessionContext(TKvConnection &session) : m_session(&session) {}

TKvSessionContext::~TKvSessionContext()
{
    // A failed disconnect must not escape the destructor, and catching it also lets Reset run.
    try {
        m_session->Disconnect();
    } catch (...) {
    }
    Reset();
}

TKvSessionContext &TKvSessionContext::GetContextFor(TKvConnection &session)
{
    // Searches from the newest component backwards, so the context added last is found first. A
    // new one is handed to the session, which owns it; the returned reference is valid only as
    // long as the session keeps it.
    const auto &components = session.Components();
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if (auto *ctx = dynamic_cast<TKvSessionContext *>(it->get()))
            return *ctx;
    return static_cast<TKvSessionContext &>(
        *session.AddComponent(std::make_unique<TKvSessionContext>(session)));
}

TKvIntHist &TKvSessionContext::GetIntHist()
{
    if (!m_intHist)
        m_intHist = std::make_unique<TKvIntHist>(this, *m_session);
    return *m_intHist;
}

TKvLockTables &TKvSessionContext::GetLockTables()
{
    // If the constructor throws, m_lockTables stays null and the next call tries again.
    if (!m_lockTables)
        m_lockTables = std::make_unique<TKvLockTables>(this, *m_session);
    return *m_lockTables;
}

std::shared_ptr<ICFGMOEDControlContract> TKvSessionContext::GetMoedaMoedaCtrl()
{
    // Resolved once and then reused. Callers share ownership, so a pointer they hold outlives
    // Reset.
    if (!m_moedCtrl)
        m_moedCtrl = GlobalContainer().Resolve<ICFGMOEDControlContract>(*m_session);
    return m_moedCtrl;
}

std::shared_ptr<IKvConfiguracoes> TKvSessionContext::GetConfiguracoes()
{
    if (!m_configuracoes)
        m_configuracoes = GlobalContainer().Resolve<IKvConfiguracoes>(*m_session);
    return m_configuracoes;
}

void TKvSessionContext::CommitTransaction()
{
    // GetIntHist creates the journal if there is none yet, while lock tables are touched only if
    // they were used. An exception from either step leaves before Commit is reached.
    GetIntHist().CommitIntHist();
    if (m_lockTables)
        m_lockTables->ClearMyLocks();
    m_session->Commit();
    m_session->Disconnect();
}

void TKvSessionContext::RollbackTransaction()
{
    GetIntHist().RollbackIntHist();
    // Locks are released even when the rollback fails, and the other way round.
    std::exception_ptr failure;
    if (m_lockTables) {
        try {
            m_lockTables->ClearMyLocks();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // An exception from ClearMyLocks is held back until the connection is rolled back and
    // disconnected. If Rollback throws too, that exception leaves instead and the held one is
    // lost.
    m_session->Rollback();
    m_session->Disconnect();
    if (failure)
        std::rethrow_exception(failure);
}

TKvQuery &TKvSessionContext::CreateNewQuery()
{
    // Each query has its own allocation, so references given out earlier stay valid when the
    // vector grows. Reset leaves the queries alone; they live as long as the context.
    m_queries.push_back(std::make_unique<TKvQuery>(*m_session));
    return *m_queries.back();
}

TKvQuery &TKvSessionContext::CreateNewDataSet()
{
    return CreateNewQuery();
}

TKvSessionContext &TKvSessionContext::SetModuleInfo(const QString &, const QString &)
{
    return *this;
}

TKvSessionContext &TKvSessionContext::SetModuleInfo(const QObject *component)
{
    QString moduleName;
    const QString actionName = component ? QString::fromLatin1(component->metaObject()->className())
                                         : QString();
    // A form supplies its own caption. Other components, null included, take the caption of the
    // active form, or an empty module name when no provider is installed.
    if (isForm(component)) {
        moduleName = formCaption(component);
    } else if (auto provider = g_activeForm.load()) {
        moduleName = formCaption(provider());
    }
    return SetModuleInfo(moduleName, actionName);
}

TKvSessionContext &TKvSessionContext::SetModuleInfo()
{
    QObject *owner = m_session->Owner();
    if (isForm(owner))
        return SetModuleInfo(owner);
    // Null gives an empty action name and leaves the module name to the active form.
    return SetModuleInfo(static_cast<const QObject *>(nullptr));
}

void TKvSessionContext::CreateNewPackage(const QString &, int)
{
    throw Exception(ErrorMessageText());
}

void TKvSessionContext::Reset()
{
    // The getters build each of these again when next asked.
    m_intHist.reset();
    m_lockTables.reset();
    m_moedCtrl.reset();
    m_configuracoes.reset();
}

}  // namespace framework
