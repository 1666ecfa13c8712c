#pragma once

// The demo client's logic without widgets: the request JSON, the HTTP exchanges with the report
// API, the texts it shows, the downloaded file's name, the prepared scenarios and the quenlor
// process it starts.

#include "platform/rtl/FormatSettings.h"

#include <QDateTime>
#include <QProcess>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellandra {

struct TFiltroLinha
{
    QString Numero; // "Nº"
    QString Nome;
    QString Valor;
};

// The request body: "report_id" (when the box is not blank; 0 when not a number), "format"
// (unless "preview"), "filters" (rows whose Nº and Nome are both filled; integer, then number in
// the regional settings, then text values).
QString MontarJsonSolicitacao(const QString &reportId, const QString &formato,
                              const std::vector<TFiltroLinha> &filtros,
                              const platform::rtl::FormatSettings &fs);

// The base address: the box trimmed, "http://localhost:9000/v1/" when empty.
QString ObterBaseUrl(const QString &texto);
bool EhPreview(const QString &formato);

// One HTTP exchange. Status 0 with Failure set: no answer at all ("Erro de conexão: ...").
struct TResposta
{
    int Status = 0;
    std::string Body;
    std::multimap<std::string, std::string> Headers;
    QString Failure;

    QString Texto() const { return Failure.isEmpty() ? QString::fromStdString(Body) : Failure; }
    QString Header(const char *name) const;
};

// Requests with the JSON content type, the accepted type, the demo's user agent and, when a
// token is held, "X-Session-Token".
class TApiClient
{
public:
    TResposta Post(const QString &url, const QString &json, const QString &token,
                   bool sendEmptyToken = false) const;
    TResposta Get(const QString &url, const QString &token) const;
    static constexpr const char *UserAgent = "pellandra demo client (Ostrivo report API)";
};

// The folder downloads go to: PELLANDRA_EXPORT_ROOT (default "/velmora/generator"). The file
// name from "Content-Disposition" (its file-name part only) under exports/pdf/, else
// pdf/relatorio_<yyyymmdd_hhnnss>.<format>.
QString NomeArquivoDownload(const QString &contentDisposition, const QString &formato,
                            const QDateTime &agora);
QString RaizExportacao();

// The texts shown after a status answer.
struct TStatusMensagens
{
    QString ResultUrl; // set when completed with a result address
    QStringList Mensagens;
};
TStatusMensagens InterpretarStatus(const std::string &body);

struct TCenario
{
    const char *Menu;
    const char *ReportId;
    const char *Formato;
    std::vector<TFiltroLinha> Filtros;
    const char *Mensagem; // "%1" is the report id
};
const std::vector<TCenario> &Cenarios();

// The quenlor process started from this program's folder with the port "9001".
class TVisualizador
{
public:
    ~TVisualizador();
    // "" when started or already running; otherwise the message to show.
    QString Iniciar();
    bool Iniciado() const { return m_process.state() != QProcess::NotRunning; }
    // Waits until the API answers /status (at most `ms`).
    bool AguardarApi(const QString &baseUrl, int ms);
    void Encerrar();
    static QString Programa();

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace pellandra
