/*
 * Answers questions about the session and offers small services without an ERP session behind
 * them. Facts are either constants or values read from HostContext() at the moment of the call,
 * with numbers range-checked before they are narrowed. The services wrap the routines of URotinas,
 * the message boxes and the "BI" database. Some functions that take a caller's connection only
 * disconnect it, so a caller must not count on it still being connected afterwards.
 */
#include "framework/Rotinas/UKvAuditBridge.h"

#include "framework/Rotinas/THostContext.h"
#include "framework/Rotinas/URotinas.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "framework/Session/TKvConnection.h"
#include "framework/Session/UIntHist.h"

#include <QUuid>

#include <cmath>

namespace framework {

namespace {

[[noreturn]] void rangeError()
{
    throw Exception(QStringLiteral("Range check error"));
}

// A bare cast would wrap silently, turning 256 into 0; values outside 0 to 255 throw instead.
std::uint8_t asByte(long long v)
{
    if (v < 0 || v > 255)
        rangeError();
    return std::uint8_t(v);
}

// Same rule for 32 bits: -1 throws rather than becoming 4294967295.
std::uint32_t asCardinal(long long v)
{
    if (v < 0 || v > 0xFFFFFFFFLL)
        rangeError();
    return std::uint32_t(v);
}

}  // namespace

std::uint32_t ActiveUser() { return 0; }
std::uint32_t ActiveUserCod() { return asCardinal(HostContext().NCODIUSUA); }
bool isAdministrator() { return HostContext().CADMIUSUA == QLatin1String("S"); }
QString ActiveUserLogin() { return QString(); }
QString ActiveUserName() { return QString(); }
QString ActiveUserMail() { return QString(); }
QString GetSMTPAddress() { return QString(); }
std::uint32_t GetCodEmpresa() { return 0; }
QString GetNomeEmpresa() { return QString(); }
std::uint8_t FilialLocal() { return asByte(HostContext().Filial); }
std::uint8_t DptoLocal() { return asByte(HostContext().Departamento); }
std::uint32_t MoedaContabil() { return asCardinal(HostContext().MoedaCont); }
std::uint32_t MoedaGerencial() { return asCardinal(HostContext().MoedaGere); }
std::uint32_t MoedaFaturamento() { return asCardinal(HostContext().NCDFAMOED); }
QString GetVersaoAtual() { return HostContext().VersaoPrograma; }
QString GetValorExtenso(int, double) { return QString(); }

void GetActiveUserPriv(const QString &, TKvConnection *, bool &, bool &, bool &, bool &)
{
    // No ERP session: the caller's flags stand.
}

// The time comes from the database clock through a separate "BI" connection, not through ASession,
// which is merely disconnected at the end. The result is 0 when the query gives no row.
double DataBanco(TKvConnection *ASession)
{
    double now = 0;
    {
        TKvConnection bi(QStringLiteral("BI"));
        auto c = bi.Open(QStringLiteral("SELECT CURRENT_TIMESTAMP AS ATUAL"));
        if (c.next())
            now = c[QStringLiteral("ATUAL")].asDateTime();
    }
    if (ASession)
        ASession->Disconnect();
    return now;
}

std::uint32_t SequenciaPROX(const QString &SeqName)
{
    // The empty owner makes SequenceNext use the host context's UserQuery. Its double is rounded
    // before the range check, so the cast below gets a whole number that fits.
    const double v = std::round(SequenceNext(SeqName, QString()));
    if (v < 0 || v > 4294967295.0)
        rangeError();
    return std::uint32_t(v);
}

std::uint32_t SequenciaTESSAMO(std::uint32_t)
{
    throw Exception(QStringLiteral("SequenciaTESSAMO"));
}

// The history's own end-of-transaction step needs the session, so it runs before the disconnect.
void EndOFTransaction(TKvConnection &Sessao, bool IsCommit)
{
    UIntHist::EndOFTransaction(Sessao, IsCommit);
    Sessao.Disconnect();
}

void ConnectSession(TKvConnection &ASession, const QString &AConnectionName)
{
    ASession.SetConnectionName(AConnectionName);
}

// The answer is fixed, but the call still has a side effect: a session passed in is disconnected.
bool isMatriz(TKvConnection *Sessao)
{
    if (Sessao)
        Sessao->Disconnect();
    return true;
}

bool MsgTessamo(const QString &S, TMensagem Tipo)
{
    return MsgTessamo(S, Tipo, nullptr);
}

bool MsgTessamoDuv(const QString &S)
{
    return MsgTessamo(S, tmDuvida, nullptr);
}

bool ConfirmaExcluir()
{
    return Mensagens(11, 2, kMB_YESNO) == mrYes;
}

// A value made only of blanks counts as empty. The warning comes first and the focus moves
// afterwards; an empty `focus` is skipped because calling an empty std::function throws.
bool ValidaCampo_NotNull(const QString &EditValue, const QString &Campo,
                         const std::function<void()> &focus)
{
    if (!EditValue.trimmed().isEmpty())
        return true;
    msgAviso(QStringLiteral("El campo %1 no fue completado. Debe ingresar un valor en este campo!")
                 .arg(Campo));
    if (focus)
        focus();
    return false;
}

// Id128 leaves out braces and hyphens, so the result is 32 upper-case hexadecimal digits.
QString CriaNovoUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// Only the existence of a row matters, hence SELECT NULL and LIMIT 1; the row's content is never
// read.
bool ExisteTemplate(const QString &AUID)
{
    TKvConnection bi(QStringLiteral("BI"));
    auto c = bi.Open(QStringLiteral("SELECT NULL\nFROM BICFGUS T\nWHERE T.UIDRELAT = :AUID\n"
                                    "AND T.CTEMPCFGUS = 'S'\nLIMIT 1"),
                     {{QStringLiteral("AUID"), AUID}});
    return c.next();
}

}  // namespace framework
