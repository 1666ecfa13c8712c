#pragma once

// Small text and value helpers of the ERP's public routines.

#include "platform/rtl/Variant.h"

#include <QChar>
#include <QString>

namespace framework {

class TKvConnection;
class TKvQuery;

// Message kinds, by ordinal.
enum TMensagem { tmAviso = 0, tmDuvida = 1, tmErro = 2, tmAutoSelect = 3, tmModelos = 4 };

// Message-box flags as the platform numbers them.
inline constexpr int kMB_ICONERROR = 16;
inline constexpr int kMB_ICONQUESTION = 32;
inline constexpr int kMB_ICONWARNING = 48;
inline constexpr int kMB_ICONINFORMATION = 64;
inline constexpr int kMB_YESNO = 4;

// A message box described by platform flags, through the presenter: the answer as the platform
// numbers it (mrOk, mrYes, mrNo); 0 when there is no presenter to show it.
int MessageBoxFlags(const QString &caption, const QString &text, int flags, bool topMost = false);

void msgAviso(const QString &S);   // "AVISO!", information
void msgErro(const QString &S);    // "ERROR!", error
bool msgDuvida(const QString &S);  // "CONFIRMACIÓN", Yes/No; True on Yes
// "#13" becomes a line break; tmAutoSelect picks the kind from the last character ("." error,
// "?" question, else notice; an empty text raises ERangeError); a connection given is
// disconnected. True for a Yes to a question, or when no box could be shown at all.
bool MsgTessamo(const QString &S, TMensagem Tipo, TKvConnection *C);
QString StrSubstEnter(const QString &Value, const QString &VlSubst = QStringLiteral("#13"));
// The ERP's print-model folder, with a backslash appended; empty without a connection.
QString CaminhoDosModelos(TKvConnection *Sessao);

bool isGerenciandoPrecos();
QChar GetBoolValue(bool Value);
QString VariantToString(const platform::rtl::Variant &Value);
double VarToDouble(const platform::rtl::Variant &AValue);
QString MakeFileName(const QString &FileName);
QString CaptalizaNome(const QString &ANome);
bool SetOraObjDONO(TKvQuery &OraObj, const QString &DONO, bool OpenAfterSet);
// The top-left corner that centres a form of that size in a client area of that size.
struct TCentralizaPos
{
    int Left;
    int Top;
};
TCentralizaPos CentralizaPos(int clientWidth, int clientHeight, int formWidth, int formHeight);

}  // namespace framework
