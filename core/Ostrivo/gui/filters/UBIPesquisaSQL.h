#pragma once

// Narrowing a lookup list's SQL by what a user typed into search boxes: every typed value is a
// bound parameter, never SQL text. Shared by the search dialog, the "Frame" filter and the
// multi-select dialog.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "platform/rtl/Variant.h"

namespace ostrivo {
class TBIFiltroListaGenerica;
}

namespace ostrivo::gui {

using platform::rtl::Variant;

// Height of a box of search or filter rows for the row count of its fuller column; past 20
// rows it grows by 28 pixels a row.
int FilterBoxHeight(int rows);

// A list value as a cell shows it (dates in the regional short form, null as nothing).
QString TextoCelula(const Variant &v);

// The name the columns of a statement's first FROM table are qualified with: its alias when it
// has one, else its name; empty when the statement reads no plain table.
QString TabelaDoSQL(const QString &sql);

// "%" + text + "%", or the text as typed when it begins or ends with "%".
QString PadraoLike(const QString &text);

struct TBICriterioPesquisa
{
    enum Tipo { Texto, Numero, Data };
    Tipo tipo = Texto;
    QString campo;
    Variant valor = Variant::null(); // Texto: the typed text; Numero: the number
    Variant inicio = Variant::null(); // Data: the first day (date-time), or null
    Variant fim = Variant::null(); // Data: the last day (counted to 23:59:59), or null
};

struct TBISQLPesquisa
{
    QString SQL;
    std::vector<std::pair<QString, Variant>> Params;
};

// The statement with one condition per criterion that holds a value, joined with " WHERE " or
// " AND " and put before a final ORDER BY. upperColumn compares UPPER(column) with the pattern.
TBISQLPesquisa MontaSQLPesquisa(const QString &sql,
                                const std::vector<TBICriterioPesquisa> &criterios,
                                bool upperColumn = false);

// The row of a "Frame" filter's code: the loaded list's SQL (master value applied) restricted by
// "key = :CODIGO" for each key field, the code bound, run on the filter's query. Answers the
// name (the first list field that is not a key), or nothing for a code of 0 or less or without
// a row.
std::optional<QString> BuscaCodigoFrame(TBIFiltroListaGenerica &filtro,
                                        const QString &connectionName, std::int64_t code);

// Opens a "Frame" filter's list for its search dialog: the list's SQL with the master value
// applied; a filter whose search is not run on opening (not tpOnCreate) starts with no rows
// (" AND 1 = 2"), so the user narrows first.
void PreparaPesquisaFrame(TBIFiltroListaGenerica &filtro, const QString &connectionName);

} // namespace ostrivo::gui
