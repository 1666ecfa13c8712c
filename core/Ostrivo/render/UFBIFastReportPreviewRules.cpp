#include "core/Ostrivo/render/UFBIFastReportPreviewRules.h"

namespace ostrivo {

QString TextoTempoDecorrido(qint64 milliseconds)
{
    const qint64 ms = milliseconds % 1000;
    const qint64 totalSeconds = milliseconds / 1000;
    const qint64 s = totalSeconds % 60;
    const qint64 m = (totalSeconds / 60) % 60;
    const qint64 h = totalSeconds / 3600;
    auto two = [](qint64 v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    const QString tail
        = two(m) + u':' + two(s) + u'.' + QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
    if (h >= 1)
        return QStringLiteral("Time: %1:").arg(h) + tail;
    return QStringLiteral("Time: ") + tail;
}

} // namespace ostrivo
