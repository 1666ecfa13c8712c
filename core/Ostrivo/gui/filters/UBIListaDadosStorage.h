#pragma once

// Fills the rows of a lookup filter's list from the stored list definition (BILISTA/BICAMPL on
// the metadata database) and the list's own SQL run on the report's connection.

#include "core/Ostrivo/gui/filters/UBIListaDados.h"

namespace ostrivo {
class TBILista;
}

namespace ostrivo::gui {

// One column per result column, in result order; a column is a key or list column, and takes
// its caption, when the list has a field of that name (compared without regard to case).
std::vector<TBIListaColuna> ListaColunas(const TBILista &lista, const QStringList &resultColumns);

// Reads the list named by the filter for the registered-database id from metadataConnection
// (no answer when there is none) and runs its SQL on the filter's connection: with a master
// filter the master value restricts it through the list's filter field; parameters left
// unbound read as NULL.
TBIListaLoader MakeListaLoader(const QString &metadataConnection = QStringLiteral("BI"));

} // namespace ostrivo::gui
