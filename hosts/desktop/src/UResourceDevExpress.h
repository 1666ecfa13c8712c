#pragma once

// The Spanish texts of the widget toolkit's own strings, installed once at start-up before any
// window exists: Qt's own Spanish catalogue where the system has it, then our table, which
// takes precedence (a text the table does not hold keeps the toolkit's default).

#include <QString>

#include <span>

namespace desktop {

// One row of the table: the toolkit's default text and the Spanish text shown in its place.
struct TTextoRecurso
{
    const char *Padrao;
    const char *Espanhol;
};

// Every row, in order (UTF-8). The same default may appear in several rows, the toolkit
// keeping one resource string per unit; the lookup by text takes the last of them.
std::span<const TTextoRecurso> TabelaResourceDevExpress();

// The Spanish text of a toolkit default text; the default itself when the table lacks it.
QString TextoEspanhol(const QString &padrao);
// Installs the translators on the application; answers how many catalogues were installed.
int SetaResourceDevExpress();

} // namespace desktop
