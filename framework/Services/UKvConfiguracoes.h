#pragma once

// The configuration-lookup service: loads one configuration area at a time through a loader
// resolved by the area's name, caches it, and reads a parameter from the loaded entity by the
// property that carries its marker.

#include "framework/Session/IKvConfiguracoes.h"
#include "framework/Session/KvExceptions.h"
#include "platform/rtti/Persistent.h"

#include <map>
#include <memory>
#include <vector>

namespace framework {

class TKvConnection;

// The marker of an entity property that holds a parameter.
struct ConfiguracoesAttribute
{
    TConfiguracao FConfiguracao;
    TConfigGeralParam FParametro;
    QString FPropriedade;  // the property it marks
};

class IConfiguracoesEntity
{
public:
    virtual ~IConfiguracoesEntity() = default;
    // The class whose properties are enumerated, and the markers in declaration order.
    virtual const platform::rtti::TPersistent &Object() const = 0;
    virtual const std::vector<ConfiguracoesAttribute> &Attributes() const = 0;
};

class IKvConfiguracoesControl
{
public:
    static constexpr const char *InterfaceName = "IKvConfiguracoesControl";
    virtual ~IKvConfiguracoesControl() = default;
    virtual std::shared_ptr<IConfiguracoesEntity> LoadParams() = 0;
};

class TCFGGeraEntity : public platform::rtti::TPersistent, public IConfiguracoesEntity
{
    OSTRIVO_RTTI(TCFGGeraEntity)
public:
    int MoedaContabil = 0;
    int MoedaGerencial = 0;
    const platform::rtti::TPersistent &Object() const override { return *this; }
    const std::vector<ConfiguracoesAttribute> &Attributes() const override;
};

class TCFGGeraDAO
{
public:
    explicit TCFGGeraDAO(TKvConnection &session) : FOracleSession(&session) {}
    ~TCFGGeraDAO();
    std::shared_ptr<TCFGGeraEntity> Get();

private:
    TKvConnection *FOracleSession;
};

class TConfigGeralControl : public IKvConfiguracoesControl
{
public:
    explicit TConfigGeralControl(TKvConnection &session);
    ~TConfigGeralControl() override;
    std::shared_ptr<IConfiguracoesEntity> LoadParams() override;

private:
    TKvConnection *FOracleSession;
    std::unique_ptr<TCFGGeraDAO> FConfigCFGGERADAO;
};

class TConfiguracoes : public IKvConfiguracoes
{
public:
    explicit TConfiguracoes(TKvConnection &session) : FOracleSession(&session) {}
    platform::rtl::Variant GetParamValue(TConfiguracao aConf, TConfigGeralParam aParam) override;
    static platform::rtl::Variant GetAttributeValue(TConfiguracao aConf, TConfigGeralParam aParam,
                                                    const IConfiguracoesEntity &aObj);

private:
    TKvConnection *FOracleSession;
    std::map<TConfiguracao, std::shared_ptr<IConfiguracoesEntity>> FDictConfiguracoes;
};

// The console host's registrations: the general-configuration loader under
// "tpConfiguracaoGeral" and the configuration service.
void RegistrarConfiguracoes();

}  // namespace framework
