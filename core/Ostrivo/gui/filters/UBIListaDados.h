#pragma once

// The rows of a lookup list as its cell editors see them. A loader fills them from the stored
// list and its query; tests fill them by hand.

#include <functional>
#include <optional>
#include <vector>

#include <QStringList>

#include "platform/rtl/Variant.h"

namespace ostrivo {
class TBIFiltroListaGenerica;
}

namespace ostrivo::gui {

using platform::rtl::Variant;

struct TBIListaColuna
{
    QString Nome; // result column name
    QString Descricao; // header caption
    bool Chave = false; // part of the list's key
    bool Exibir = true; // one of the list fields shown in the drop-down
    int TamanhoTexto = -1; // declared length of a text column; 0 unbounded; -1 not text
};

struct TBIListaDados
{
    std::vector<TBIListaColuna> Colunas;
    std::vector<std::vector<Variant>> Linhas; // one Variant per column, in column order

    int IndexOf(const QString &nome) const; // case-insensitive, -1 when absent
    std::vector<int> KeyColumns() const;
    std::vector<int> ListColumns() const;
    QString GetKeyFieldNames() const; // key names joined by ";"
    // The list column (an index into ListColumns()) a closed lookup shows: of two list columns
    // the one that is not a key; otherwise the longest text column of at most 200 characters;
    // the last list column when none is.
    int ColunaExibida() const;
};

// Reads the rows of a lookup filter's list for a connection and registered-database id; the
// master value is null unless a master filter applied one. No answer means the list does not
// exist; a database failure is an exception.
using TBIListaLoader = std::function<std::optional<TBIListaDados>(
    const TBIFiltroListaGenerica &filtro, const QString &connectionName, int idConexao,
    const Variant &mestreValue)>;

} // namespace ostrivo::gui
