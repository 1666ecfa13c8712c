#pragma once

// The configuration-lookup contract: general-configuration facts of the ERP database.

#include "platform/rtl/Variant.h"

#include <QString>

namespace framework {

enum TConfiguracao { tpConfiguracaoGeral };
enum TConfigGeralParam { cgpMoedaContabil, cgpMoedaGerencial };

// The enumeration names ("tpConfiguracaoGeral", "cgpMoedaContabil", ...).
QString TConfiguracaoName(TConfiguracao value);
QString TConfigGeralParamName(TConfigGeralParam value);

class IKvConfiguracoes
{
public:
    static constexpr const char *InterfaceName = "IKvConfiguracoes";
    virtual ~IKvConfiguracoes() = default;
    virtual platform::rtl::Variant GetParamValue(TConfiguracao aConf, TConfigGeralParam aParam) = 0;
};

}  // namespace framework
