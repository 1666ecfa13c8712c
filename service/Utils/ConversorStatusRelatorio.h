#pragma once

#include "service/Models/RelatorioModel.h"

#include <QString>

namespace service {

class TConversorStatusRelatorio
{
public:
    // "processing", "completed", "error", "cancelled"; any other ordinal gives "".
    static QString StatusParaTexto(TStatusRelatorio AStatus);
    // Without regard to letter case; anything else raises "Unknown report status: %s".
    static TStatusRelatorio TextoParaStatus(const QString &ATextoStatus);
};

} // namespace service
