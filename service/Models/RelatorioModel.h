#pragma once

// The report request as it travels from the HTTP handler to the background run, and the job
// statuses.

#include "platform/rtl/Variant.h"
#include "service/Utils/ConversorReportExportFormat.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QString>

#include <vector>

namespace service {

using platform::rtl::Variant;

// Stored and sent as "processing", "completed", "error", "cancelled".
enum class TStatusRelatorio { srProcessando = 0, srConcluido = 1, srErro = 2, srCancelado = 3 };

// One name-value pair of a request's "params" or "filters"; an empty pair (empty name,
// unassigned value) matches nothing.
struct TKeyValue
{
    QString Key;
    Variant Value;
};
using TListKeyValue = std::vector<TKeyValue>;

// Name -> value; names kept exactly as sent.
using TDicionarioValores = QHash<QString, Variant>;

struct TSolicitacaoRelatorio
{
    QString ReportRequestID; // 32 upper-case hexadecimal digits once the job row exists
    int IDRelatorio = 0; // QVRART.NCODART
    TListKeyValue Parametros;
    TListKeyValue Filtros;
    QString Usuario;
    TReportExportFormat ExportFormat = TReportExportFormat::rfPDF;
};

class TListKeyValueHelper
{
public:
    // Later pairs replace earlier ones of the same name.
    static TDicionarioValores ToDictionary(const TListKeyValue &AList);
    // [{"<name>": "<value as text>"}, ...]: the stored form of a job's parameters and filters.
    static nlohmann::ordered_json ToJSONArray(const TListKeyValue &AList);
    // The text one value takes in that stored form.
    static QString ValorComoTexto(const Variant &AValue);
};

} // namespace service
