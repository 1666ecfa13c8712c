#pragma once

// The ERP's shared routines that the framework and report code call: the maker's registry key,
// database sequences, currency masks and the ERP calls offered to report scripts.

#include "framework/Session/ICFGMOEDControlContract.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Variant.h"

#include <QString>

namespace framework {

enum TTipoMask { tmContabilidade = 0, tmFaturamento = 1, tmContabGerencial = 2, tmCustoOperacional = 3 };

bool IsTessamoSaaS();
struct TTessamoRegKey
{
    platform::registry::HKEY Root;
    QString Key;
};
// HKEY_CURRENT_USER "\Software\Korvane S.A.\Korvane ERP\" under TESSAMO_SAAS=TRUE, otherwise
// HKEY_LOCAL_MACHINE "\Software\Korvane S.R.L\Tessamo\".
TTessamoRegKey TessamoRegistryKey();

// The next value of a sequence of the "BI" database; an empty owner uses the host's UserQuery,
// and an owner that is still empty leaves the name unqualified.
double SequenceNext(const QString &SequenceName, const QString &UserDono);

TMascaraMoed CriaMascara(TTipoMask Tipo, bool Cifrao, TTipoDecimais TipoDecimais);
TMascaraMoed CriaMascaraMoed(double Moeda, bool Cifrao, TTipoDecimais TipoDecimais);

void ExecutaRotina(const QString &AMethod);
platform::rtl::Variant QtdeDiasUteis(double ADataInicio, double ADataFinal);
QString ViaImpressao(const QString &ATipoMOdelo, double AVia);
QString AvisoDocumentoLegal(const QString &AComprovante, const QString &ATipoModelo);

// Pure parts of QtdeDiasUteis: the day count (both ends included, at most 65535) and the
// weekend days in it by the Saturday rule.
int DiasIntervalo(double ADataInicio, double ADataFinal);
std::vector<double> DiasFimDeSemana(double ADataInicio, int intervalo, bool sabadoNaoUtil);

}  // namespace framework
