#pragma once

// Validation of report requests and of stored request texts. Validators raise
// EParametroRelatorioInvalido; the predicates (Eh...) never raise.

#include "service/Models/RelatorioModel.h"

#include <QString>

namespace service {

class TValidadoresRelatorio
{
public:
    static void ValidarSolicitacaoRelatorio(const TSolicitacaoRelatorio &ASolicitacao);
    static void ValidarIDRelatorio(int AIDRelatorio);
    // Reads QVRART on a connection of its own to ADefinicao: the row must exist and be a
    // printed report ("rtFRRelatorio").
    static void ValidarFormatoRelatorio(int AIDRelatorio,
                                        const QString &ADefinicao = QStringLiteral("BI"));
    static void ValidarParametrosJSON(const QString &AParametrosJSON);
    static void ValidarFiltrosJSON(const QString &AFiltrosJSON);
    static void ValidarAUID(const QString &AAUID);

    static bool EhJSONArrayParametrosValido(const QString &AText);
    static bool EhJSONArrayFiltrosValido(const QString &AText);
    // An object holding "name" and "value", "name" a string that is not blank.
    static bool EhItemNameValueValido(const QString &AValue);
    static bool EhTextoVazio(const QString &AText);
};

} // namespace service
