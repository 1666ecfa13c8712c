/*
 * Turns a report service message into a tray hint and a reload choice, and works out the API port
 * and the path of a job's file, each from its arguments alone, so that showing, reloading and
 * opening stay with the caller.
 */
#include "hosts/desktop/src/TrayNotifications.h"

#include "service/Utils/NotificationManager.h"

#include <QStringList>

namespace desktop {

using service::TNotificationManager;

std::optional<TReacaoNotificacao> ReacaoNotificacao(platform::messages::UINT msg,
                                                    platform::messages::WPARAM wParam)
{
    // The number goes into the hint in plain decimal: a wParam of 42 gives "Building report
    // 42...". The idle hint has no place for it.
    const QString code = QString::number(wParam);
    if (msg == TNotificationManager::MsgIdle())
        return TReacaoNotificacao {QStringLiteral("Listening to your requests..."),
                                   TRecarga::Nenhuma};
    if (msg == TNotificationManager::MsgRequest())
        return TReacaoNotificacao {QStringLiteral("Building report %1...").arg(code),
                                   TRecarga::Atrasada};
    if (msg == TNotificationManager::MsgCancelled())
        return TReacaoNotificacao {QStringLiteral("Canceling report %1...").arg(code),
                                   TRecarga::Imediata};
    if (msg == TNotificationManager::MsgCompleted())
        return TReacaoNotificacao {QStringLiteral("Report %1 is ready").arg(code),
                                   TRecarga::Imediata};
    if (msg == TNotificationManager::MsgFailed())
        return TReacaoNotificacao {QStringLiteral("Failed to build report %1...").arg(code),
                                   TRecarga::Imediata};
    if (msg == TNotificationManager::MsgPreviewing())
        return TReacaoNotificacao {QStringLiteral("Previewing report %1").arg(code),
                                   TRecarga::Nenhuma};
    return std::nullopt;
}

std::optional<int> PortaDaApi(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return std::nullopt;
    bool ok = false;
    // toInt also fails on a number too large for an int, so "99999999999" ends at 9000 just as
    // "abc" does, while "8080" gives 8080.
    const int port = arguments.front().toInt(&ok);
    return ok ? port : 9000;
}

QString CaminhoDoArquivo(const QString &diretorio, const QString &nomeArquivo)
{
    // The match is exact and case-sensitive: "preview" gives an empty path, while "Preview" gives
    // the folder followed by "/Preview".
    if (nomeArquivo == QLatin1String("preview"))
        return {};
    return diretorio + QLatin1Char('/') + nomeArquivo;
}

} // namespace desktop
