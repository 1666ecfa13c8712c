#pragma once

// The ERP's shared routines that the framework and report code call: the maker's registry key,
// database sequences, currency masks and the ERP calls offered to report scripts.

#include "framework/Session/ICFGMOEDControlContract.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Variant.h"

#include <QString>

#include <exception>
#include <vector>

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

// ---- Coded message boxes and the error pipeline ----------------------------------------------

class QObject;

namespace framework {

// The message box whose text and caption are the CFGTRAD texts of the two codes, with these
// platform flags; its answer. A code without a text shows "Código de Mensaje no válido" /
// "Llame a KORVANE" as an error and answers 2. Database failures propagate.
int Mensagens(double _CodigoMens, double _CodigoTitulo, int Flag);

// The Oracle code of an error text: at most 9 characters from the first "ORA-" (from the start
// when there is none).
QString CodigoErroOracle(const QString &E);
// The Spanish text of a known Oracle error number; empty for any other.
QString FormatarMensagemErroInternoOracle(int numero);
// The user text of an error: the known-code text, else TryTranslate of E. Raises EConvertError
// when characters 5 to 9 of the code are not a number.
QString BuscaMensErro(const QString &E);
QString TryTranslate(const QString &Str);
// Reports one error to the user: the invalid-login box, the locked-row question, a custom text
// of CFGMSGP, or the error dialog. pForm is the form the error belongs to (may be null).
void MensagemErro(const QString &E, const std::vector<platform::rtl::Variant> &Pks,
                  const QObject *pForm);
bool CriarMensagemPersonalizada(const QString &pErro,
                                const std::vector<platform::rtl::Variant> &pPks,
                                const QObject *pForm);

// The Oracle code a PostgreSQL SQLSTATE stands for in the error pipeline ("" when none); the
// pipeline is keyed by Oracle codes, so PostgreSQL failures are given the matching one.
QString OracleCodeForSqlState(const QString &sqlState, const QString &message);
// The text an exception is reported with: its message, preceded by "ORA-nnnnn: " when it is a
// PostgreSQL failure whose SQLSTATE maps to an Oracle code and the text carries none.
QString TextoErroParaExibir(const std::exception &error);

}  // namespace framework
