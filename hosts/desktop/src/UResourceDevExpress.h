#pragma once

// The Spanish texts of the widget toolkit's own strings, installed once at start-up before any
// window exists: Qt's own Spanish catalogue where the system has it, then our table, which
// takes precedence (a text the table does not hold keeps the toolkit's default).

#include <QString>

namespace desktop {

// The Spanish text of a toolkit default text; the default itself when the table lacks it.
QString TextoEspanhol(const QString &padrao);
// Installs the translators on the application; answers how many catalogues were installed.
int SetaResourceDevExpress();

} // namespace desktop
