#include "core/Ostrivo/runtime/UBIReportQuery.h"

#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "platform/sql/Connection.h"

namespace ostrivo {

void PrepareReportQuery(platform::sql::Query &query, const QString &sql, TBIFiltrosParser *filtros,
                        TBIVariaveisParser *variaveis)
{
    const QString text = filtros ? filtros->TransformSQL(sql) : sql;
    query.close();
    query.setSql(text);
    // Values of an earlier run must not leak into this one.
    query.params().clear();
    if (filtros)
        filtros->ApplyBindVariables(query);
    if (variaveis) {
        // Session values go to the very connection this query runs on, before it opens.
        variaveis->SetSessionValues(query.connection());
        variaveis->DeclareVariables(query);
        variaveis->SetVariables(query);
    }
}

void OpenReportQuery(platform::sql::Query &query, const QString &sql, TBIFiltrosParser *filtros,
                     TBIVariaveisParser *variaveis)
{
    PrepareReportQuery(query, sql, filtros, variaveis);
    query.open();
}

void OpenReportQuery(platform::sql::Query &query, TBIQuerie &querie, TBIFiltrosParser *filtros,
                     TBIVariaveisParser *variaveis)
{
    querie.RefQuerie = &query;
    OpenReportQuery(query, querie.SQL()->Text(), filtros, variaveis);
}

} // namespace ostrivo
