#pragma once

// The installation's own texts for database errors (table CFGMSGP of "BI"), looked up by error
// code, form class and constraint name.

#include "platform/rtl/Variant.h"

#include <QString>

#include <vector>

class QObject;

namespace framework {

class TPersonalError
{
public:
    // Runs the lookup. A failure of the lookup shows the error dialog with pErro and leaves
    // MsgOk False, so the caller shows its own dialog as well.
    TPersonalError(const QString &pErro, const std::vector<platform::rtl::Variant> &pPks,
                   const QObject *pForm);

    bool MsgOk = false;

    // The constraint name inside an Oracle text ("OWNER.FK_X) ..." gives "FK_X"); empty when
    // there is none.
    static QString ExtractKey(const QString &pErro);
    // "T" + the form's component name, upper case ("TFORMMENU" for the host-context form).
    static QString ClasseDoForm(const QObject *pForm);
};

} // namespace framework
