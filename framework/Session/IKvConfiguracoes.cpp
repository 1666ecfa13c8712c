/*
 * Maps configuration enumerators to their own names, used as service names and in error texts; a
 * value without a case, such as 7, becomes its number, "7".
 */
#include "framework/Session/IKvConfiguracoes.h"

namespace framework {

QString TConfiguracaoName(TConfiguracao value)
{
    switch (value) {
    case tpConfiguracaoGeral:
        return QStringLiteral("tpConfiguracaoGeral");
    }
    return QString::number(int(value));
}

QString TConfigGeralParamName(TConfigGeralParam value)
{
    switch (value) {
    case cgpMoedaContabil:
        return QStringLiteral("cgpMoedaContabil");
    case cgpMoedaGerencial:
        return QStringLiteral("cgpMoedaGerencial");
    }
    return QString::number(int(value));
}

}  // namespace framework
