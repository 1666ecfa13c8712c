#pragma once

// The preview window's rules that need no window: the elapsed-time text of the status bar.

#include <QString>

namespace ostrivo {

// "Time: 1:02:03.004" from one hour on, else "Time: 00:59.000".
QString TextoTempoDecorrido(qint64 milliseconds);

} // namespace ostrivo
