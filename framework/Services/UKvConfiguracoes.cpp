/*
 * Answers parameter requests by matching them to marked properties of a loaded configuration
 * entity. GetParamValue looks in its cache per area first; on a miss it resolves a loader from the
 * global container under the area's name, and that loader has its DAO read a CFGGERA row into an
 * entity. GetAttributeValue then pairs the entity's RTTI properties with its markers and wraps the
 * value in a Variant. RegistrarConfiguracoes has to run before the first lookup, or resolving
 * throws.
 */
#include "framework/Services/UKvConfiguracoes.h"

#include "framework/Session/ServiceContainer.h"
#include "framework/Session/TKvConnection.h"
#include "platform/rtti/ClassBuilder.h"

namespace framework {

using namespace platform::rtti;
using platform::rtl::Variant;

// The property names given here must equal, apart from case, the FPropriedade texts in
// Attributes(); a mismatch makes the lookup end in EArgumentException.
const ClassInfo &TCFGGeraEntity::StaticClass()
{
    static const ClassInfo info = [] {
        ClassBuilder<TCFGGeraEntity> b(QStringLiteral("TCFGGeraEntity"), TPersistent::StaticClass());
        b.integer(QStringLiteral("MoedaContabil"), QStringLiteral("Integer"), OrdType::S32,
                  [](const TCFGGeraEntity &o) { return o.MoedaContabil; },
                  [](TCFGGeraEntity &o, int v) { o.MoedaContabil = v; })
            .integer(QStringLiteral("MoedaGerencial"), QStringLiteral("Integer"), OrdType::S32,
                     [](const TCFGGeraEntity &o) { return o.MoedaGerencial; },
                     [](TCFGGeraEntity &o, int v) { o.MoedaGerencial = v; });
        return ClassInfo(b.name(), b.parent(), b.takeProps(), b.factory());
    }();
    return info;
}

const std::vector<ConfiguracoesAttribute> &TCFGGeraEntity::Attributes() const
{
    static const std::vector<ConfiguracoesAttribute> attrs{
        {tpConfiguracaoGeral, cgpMoedaContabil, QStringLiteral("MoedaContabil")},
        {tpConfiguracaoGeral, cgpMoedaGerencial, QStringLiteral("MoedaGerencial")}};
    return attrs;
}

TCFGGeraDAO::~TCFGGeraDAO()
{
    // An exception leaving a destructor would terminate the process, so a failing Disconnect is
    // swallowed.
    try {
        FOracleSession->Disconnect();
    } catch (...) {
    }
}

std::shared_ptr<TCFGGeraEntity> TCFGGeraDAO::Get()
{
    try {
        auto c = FOracleSession->Open(QStringLiteral("SELECT NCDCOMOED, NCDGEMOED FROM CFGGERA"));
        // An empty table gives null rather than an entity of zeros, and GetParamValue turns that
        // null into an EArgumentException.
        if (!c.next())
            return nullptr;
        auto e = std::make_shared<TCFGGeraEntity>();
        e->MoedaContabil = c[QStringLiteral("NCDCOMOED")].asInteger();
        e->MoedaGerencial = c[QStringLiteral("NCDGEMOED")].asInteger();
        return e;
    } catch (const std::exception &ex) {
        // The framework's own exceptions carry their text as a QString, which is preferred; other
        // ones supply what(), read as UTF-8.
        QString msg = QString::fromStdString(ex.what());
        if (auto *fe = dynamic_cast<const Exception *>(&ex))
            msg = fe->message();
        throw Exception(QStringLiteral("La operación con la base de datos ha fallado.\r\nDetalles: ")
                        + msg + QStringLiteral("\r\nTCFGGeraDAO.Get()"));
    }
}

TConfigGeralControl::TConfigGeralControl(TKvConnection &session)
    : FOracleSession(&session), FConfigCFGGERADAO(std::make_unique<TCFGGeraDAO>(session))
{
}

TConfigGeralControl::~TConfigGeralControl()
{
    // Destroying the DAO first makes its own Disconnect run before the one below; left to member
    // destruction, it would run after this body.
    FConfigCFGGERADAO.reset();
    try {
        FOracleSession->Disconnect();
    } catch (...) {
    }
}

std::shared_ptr<IConfiguracoesEntity> TConfigGeralControl::LoadParams()
{
    return FConfigCFGGERADAO->Get();
}

Variant TConfiguracoes::GetParamValue(TConfiguracao aConf, TConfigGeralParam aParam)
{
    // A cached area is not read again, so a changed row becomes visible only through a new
    // TConfiguracoes.
    auto it = FDictConfiguracoes.find(aConf);
    if (it == FDictConfiguracoes.end()) {
        auto loader = GlobalContainer().Resolve<IKvConfiguracoesControl>(*FOracleSession,
                                                                          TConfiguracaoName(aConf));
        auto entity = loader->LoadParams();
        // Ends the loader, and with it the connection use in its destructor, before the value is
        // read; the shared entity outlives it. A null result is not cached, so the next call
        // queries again.
        loader.reset();
        if (!entity)
            throw EArgumentException(QStringLiteral("Configuration not found for parameter [%1]")
                                         .arg(TConfigGeralParamName(aParam)));
        it = FDictConfiguracoes.emplace(aConf, std::move(entity)).first;
    }
    return GetAttributeValue(aConf, aParam, *it->second);
}

Variant TConfiguracoes::GetAttributeValue(TConfiguracao, TConfigGeralParam aParam,
                                          const IConfiguracoesEntity &aObj)
{
    const TPersistent &obj = aObj.Object();
    for (const PropInfo *p : obj.classInfo().properties()) {
        for (const ConfiguracoesAttribute &a : aObj.Attributes()) {
            // Both name and parameter must match: for cgpMoedaGerencial, property MoedaContabil
            // meets its marker by name but fails on FParametro, and the search goes on to
            // MoedaGerencial.
            if (a.FPropriedade.compare(p->name, Qt::CaseInsensitive) != 0 || a.FParametro != aParam)
                continue;
            switch (p->kind) {
            case PropKind::Integer:
                return Variant(std::int32_t(p->getOrd(obj)));
            case PropKind::Int64:
                return Variant::fromInteger(p->getOrd(obj));
            case PropKind::String:
                return Variant(p->getStr(obj));
            case PropKind::Boolean:
                return Variant(p->getOrd(obj) != 0);
            case PropKind::Enumeration:
                return Variant::fromInteger(p->getOrd(obj));
            case PropKind::Float:
            case PropKind::Currency:
            case PropKind::DateTime:
                return Variant(p->getFloat(obj));
            case PropKind::Variant:
                return p->getVar(obj);
            default:
                throw Exception(QStringLiteral("Tipo não soportado!"));
            }
        }
    }
    throw EArgumentException(QStringLiteral("Configuration not found for parameter [%1]")
                                 .arg(TConfigGeralParamName(aParam)));
}

void RegistrarConfiguracoes()
{
    // The service name must come from TConfiguracaoName, because GetParamValue resolves the loader
    // by that same text.
    GlobalContainer().RegisterType<IKvConfiguracoesControl>(
        [](TKvConnection &c) { return std::make_shared<TConfigGeralControl>(c); },
        TConfiguracaoName(tpConfiguracaoGeral));
    GlobalContainer().RegisterType<IKvConfiguracoes>(
        [](TKvConnection &c) { return std::make_shared<TConfiguracoes>(c); });
}

}  // namespace framework
