#pragma once

// What the tray window does with each notification of the report service: the tray hint and
// whether the job list reloads (not, one second later, or at once). No widgets: the window
// applies the answer.

#include "platform/messages/WindowMessages.h"

#include <QString>

#include <optional>

namespace desktop {

enum class TRecarga { Nenhuma, Atrasada, Imediata };

struct TReacaoNotificacao
{
    QString Hint;
    TRecarga Recarga = TRecarga::Nenhuma;
};

// The reaction to a message, compared with the six ids in the order idle, request, cancelled,
// completed, failed, previewing; nothing for any other message.
std::optional<TReacaoNotificacao> ReacaoNotificacao(platform::messages::UINT msg,
                                                    platform::messages::WPARAM wParam);

// The delay of the reload after a request: the request message is posted before its job row
// is written.
inline constexpr int kAtrasoRecargaMs = 1000;
// The jobs the window lists.
inline constexpr int kQuantidadeJobs = 25;

// The port the API listens on from the program's arguments: empty when there is not exactly one
// argument; 9000 when the one argument is not a number.
std::optional<int> PortaDaApi(const QStringList &arguments);
inline constexpr char kMensagemSemPorta[]
    = "A port must be provided as argument. Unable to start the api. ..";

// The file a job row names: folder + "/" + file name; empty for a preview row (nothing to
// open).
QString CaminhoDoArquivo(const QString &diretorio, const QString &nomeArquivo);

} // namespace desktop
