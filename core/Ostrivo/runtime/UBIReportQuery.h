#pragma once

// The one way every opener (viewers, the report engine, the report service, the designer) runs
// a report query: expand the filter tags, assign the text, bind the filter values, copy the
// session variables into the query's own connection, declare and set the report variables, open.
// The bind list holds only the last expansion, so each query is bound right after its own
// expansion; this routine keeps those steps together.

#include <QString>

namespace platform::sql {
class Query;
}

namespace ostrivo {

class TBIFiltrosParser;
class TBIQuerie;
class TBIVariaveisParser;

// Every step but the opening; either parser may be null (no filters, no variables).
void PrepareReportQuery(platform::sql::Query &query, const QString &sql, TBIFiltrosParser *filtros,
                        TBIVariaveisParser *variaveis);

// PrepareReportQuery, then open.
void OpenReportQuery(platform::sql::Query &query, const QString &sql, TBIFiltrosParser *filtros,
                     TBIVariaveisParser *variaveis);

// The query definition's SQL; the definition's RefQuerie is pointed at the running query so that
// variables taken from its rows can read them.
void OpenReportQuery(platform::sql::Query &query, TBIQuerie &querie, TBIFiltrosParser *filtros,
                     TBIVariaveisParser *variaveis);

} // namespace ostrivo
