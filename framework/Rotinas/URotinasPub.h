#pragma once

// Small text and value helpers of the ERP's public routines.

#include "platform/rtl/Variant.h"

#include <QChar>
#include <QString>

namespace framework {

class TKvQuery;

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
