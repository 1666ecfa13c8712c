#pragma once

// The host facade: the one place through which report code asks for session facts of the ERP
// host and for its few services. There is no ERP session in these programs; the facts come from
// the host context, the "BI" database or are fixed.

#include "framework/Rotinas/URotinasPub.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace framework {

class TKvConnection;

std::uint32_t ActiveUser();
std::uint32_t ActiveUserCod();
bool isAdministrator();
QString ActiveUserLogin();
QString ActiveUserName();
QString ActiveUserMail();
QString GetSMTPAddress();
std::uint32_t GetCodEmpresa();
QString GetNomeEmpresa();
std::uint8_t FilialLocal();
std::uint8_t DptoLocal();
std::uint32_t MoedaContabil();
std::uint32_t MoedaGerencial();
std::uint32_t MoedaFaturamento();
QString GetVersaoAtual();
QString GetValorExtenso(int AMoeda, double AValor);
void GetActiveUserPriv(const QString &AClasse, TKvConnection *ASession, bool &AUPodeConsultar,
                       bool &AUPodeIncluir, bool &AUPodeAlterar, bool &AUPodeExcluir);

double DataBanco(TKvConnection *ASession);
std::uint32_t SequenciaPROX(const QString &SeqName);
[[noreturn]] std::uint32_t SequenciaTESSAMO(std::uint32_t NCODICOSE);
void EndOFTransaction(TKvConnection &Sessao, bool IsCommit);
void ConnectSession(TKvConnection &ASession, const QString &AConnectionName);
bool isMatriz(TKvConnection *Sessao);
// The message box of the public routines without a connection; True only for a Yes.
bool MsgTessamo(const QString &S, TMensagem Tipo);
bool MsgTessamoDuv(const QString &S);
// The coded delete confirmation: message 11, caption 2 of CFGTRAD with Yes/No; True on Yes.
bool ConfirmaExcluir();
// The editor is represented by its current value; `focus` is called to give it the focus.
bool ValidaCampo_NotNull(const QString &EditValue, const QString &Campo,
                         const std::function<void()> &focus = {});
QString CriaNovoUID();
bool ExisteTemplate(const QString &AUID);

}  // namespace framework
