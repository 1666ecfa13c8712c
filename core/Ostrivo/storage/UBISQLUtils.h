#pragma once

// Restricting a lookup list's query by the value of its master filter (the value, or the two
// ends of a date interval, always bound), and the parameter rewrite used to discover a
// statement's columns without values.

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"
#include "platform/sql/Connection.h"

#include <QString>
#include <QStringList>

#include <span>

namespace framework {
class TKvQuery;
}

namespace ostrivo {

class TBILista;

enum TTipoIntervalo { tiCompleto, tiInicio, tiFim, tiNaoInformado };

struct TIntervalo
{
    double Inicio = 0; // 0: not given
    double Fim = 0;
    TTipoIntervalo TipoIntervalo() const;
};

// The interval text "<1:dd/mm/yyyy/><2:dd/mm/yyyy/>" (either part may be missing) of the first
// value. A full interval ends at 23:59:59 of its last day; an end alone stays at midnight.
TIntervalo GetIntervalo(std::span<const platform::rtl::Variant> values,
                        const platform::rtl::FormatSettings &fs
                        = platform::rtl::FormatSettings::defaults());

// The list's SQL with the condition of its first filter field appended; filtros receives the
// filter field names.
QString GetSQLFormatado(const TBILista &lista, QStringList &filtros,
                        std::span<const platform::rtl::Variant> values,
                        const platform::rtl::FormatSettings &fs
                        = platform::rtl::FormatSettings::defaults());

// The restricted statement and the values it binds.
struct TSQLComFiltros
{
    QString SQL;
    platform::sql::Params Params;
};
TSQLComFiltros MontaSQLComFiltros(const TBILista &lista,
                                  std::span<const platform::rtl::Variant> values,
                                  const platform::rtl::FormatSettings &fs
                                  = platform::rtl::FormatSettings::defaults());

// Puts the restricted statement on the query and binds its parameters.
void SetSQLComFiltros(framework::TKvQuery &query, const TBILista &lista,
                      std::span<const platform::rtl::Variant> values,
                      const platform::rtl::FormatSettings &fs
                      = platform::rtl::FormatSettings::defaults());

// Every ":name" parameter of a statement becomes "NULL /*name*/", so the statement can be run
// for its columns alone. Parameters are found by the rule the backends bind with
// (platform::sql::forEachNamedParameter): string literals, quoted identifiers, comments, "::"
// casts and ":=" are left alone, and each name is taken whole (":P1" never matches ":P10").
QString ParametrosComoNulos(const QString &sql);

} // namespace ostrivo
