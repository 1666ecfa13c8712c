#pragma once

// JSON request bodies to typed values: the report request record, name-value pairs and
// dictionaries of values.

#include "platform/rtl/DateTimeUtils.h"
#include "service/Models/RelatorioModel.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <string>

namespace service {

class TParserJSON
{
public:
    using TJson = nlohmann::ordered_json;

    // The body of POST /v1/reports/ and POST /v1/preview as a request record. A body that is no
    // JSON raises EParametroRelatorioInvalido "Invalid JSON format in the request."; JSON that is
    // not an object raises EInvalidCast; a missing or non-integer "report_id" raises
    // EParametroRelatorioInvalido "Missing required parameter: report_id."; an unknown "format"
    // raises EFormatoExportacaoInvalido.
    static TSolicitacaoRelatorio ExtrairSolicitacaoDoCorpo(const std::string &ABody);

    // One pair per element; an element that is not an object raises EInvalidCast, an object
    // without a text "name" and a "value" gives an empty pair.
    static TListKeyValue ProcessarParametrosOuFiltros(const TJson &AJsonArray);

    // A JSON value as a Variant; nullptr stands for a missing value (Null).
    static Variant ExtrairValorDoJSON(const TJson *AJsonValue);

    // Dictionary-building variant of the same parsing (later names replace earlier ones).
    static TDicionarioValores ParsearDados(const QString &AJsonString);
    static TDicionarioValores ParsearDados(const TJson &AJsonArray);
    // Checks only: nullptr, no text "name", no "value" each raise a plain exception.
    static void ValidarEstruturaItem(const TJson *AItem);

    // yyyy-mm-ddThh:nn:ss[.zzz] by fixed positions after removing the first "Z", as local time;
    // a time-zone offset after the seconds is ignored.
    static bool TentarConverterISO8601ParaDateTime(const QString &AText,
                                                   platform::rtl::TDateTime &AValue);
};

} // namespace service
