/*
 * Converts job statuses to text and back by position: the index in kStatusTexts is the enum's
 * ordinal, so reordering one of the two alone changes what stored texts mean.
 */
#include "service/Utils/ConversorStatusRelatorio.h"

#include "framework/Session/KvExceptions.h"

namespace service {

namespace {
// In ordinal order; the stored and sent texts of a job's status.
constexpr const char *kStatusTexts[] = {"processing", "completed", "error", "cancelled"};
} // namespace

QString TConversorStatusRelatorio::StatusParaTexto(TStatusRelatorio AStatus)
{
    const int ordinal = static_cast<int>(AStatus);
    // Guards the array access: ordinals 0 to 3 are read, while -1 or 4 returns early.
    if (ordinal < 0 || ordinal >= int(std::size(kStatusTexts)))
        return QString();
    return QString::fromLatin1(kStatusTexts[ordinal]);
}

TStatusRelatorio TConversorStatusRelatorio::TextoParaStatus(const QString &ATextoStatus)
{
    for (int i = 0; i < int(std::size(kStatusTexts)); ++i) {
        if (ATextoStatus.compare(QLatin1String(kStatusTexts[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TStatusRelatorio>(i);
    }
    throw framework::Exception(QStringLiteral("Unknown report status: %1").arg(ATextoStatus));
}

} // namespace service
