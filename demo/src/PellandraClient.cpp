/*
 * Turns the demo's inputs into HTTP requests for the report API and its answers into values and
 * texts to show. A request splits its address with alvo, adds the headers from cabecalhos and
 * passes the outcome through resposta, so callers get a TResposta whether or not the server
 * answered. The JSON, file-name and status functions depend only on their arguments, apart from
 * the export root read from the environment. TVisualizador runs the local report program and uses
 * the same client to find out when it answers.
 */
#include "demo/src/PellandraClient.h"

#include "platform/rtl/NumberText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace pellandra {

namespace {

using json = nlohmann::ordered_json;

std::string u8(const QString &s)
{
    return s.toStdString();
}

struct TAlvo
{
    std::string Origem;
    std::string Caminho;
};

// Splits an address the way httplib wants it: Origem (scheme, host, port) for the client, Caminho
// for the request line. Path "/v1/reports" with query "a=1" gives "/v1/reports?a=1"; a fragment is
// dropped.
TAlvo alvo(const QString &url)
{
    const QUrl u(url);
    TAlvo a;
    a.Origem
        = u8(u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    a.Caminho = u8(u.path(QUrl::FullyEncoded));
    if (u.hasQuery())
        a.Caminho += "?" + u8(u.query(QUrl::FullyEncoded));
    // An HTTP request line needs a path, so an address of only a host asks for the root.
    if (a.Caminho.empty())
        a.Caminho = "/";
    return a;
}

// Without an answer, Status stays 0 and Failure holds the text, so callers test Failure before
// they look at Status.
TResposta resposta(httplib::Result &&res)
{
    TResposta r;
    if (!res) {
        r.Failure = QStringLiteral("Erro de conexão: ")
            + QString::fromStdString(httplib::to_string(res.error()));
        return r;
    }
    r.Status = res->status;
    r.Body = res->body;
    for (const auto &[k, v] : res->headers)
        r.Headers.emplace(k, v);
    return r;
}

// An empty token normally leaves the header out; sendEmptyToken sends it with an empty value
// instead.
httplib::Headers cabecalhos(const QString &token, bool sendEmptyToken)
{
    httplib::Headers h = {{"Accept", "application/json"}, {"User-Agent", TApiClient::UserAgent}};
    if (!token.isEmpty() || sendEmptyToken)
        h.emplace("X-Session-Token", u8(token));
    return h;
}

} // namespace

// Header names ignore case in HTTP while the map's keys do not, hence the scan instead of find.
// The first match wins; a missing header gives an empty string.
QString TResposta::Header(const char *name) const
{
    for (const auto &[k, v] : Headers)
        if (QString::fromStdString(k).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(v);
    return {};
}

QString MontarJsonSolicitacao(const QString &reportId, const QString &formato,
                              const std::vector<TFiltroLinha> &filtros,
                              const platform::rtl::FormatSettings &fs)
{
    // The ordered JSON type keeps insertion order, so the text shown and sent reads report_id,
    // format, filters.
    json body = json::object();
    if (!reportId.trimmed().isEmpty()) {
        bool ok = false;
        const int id = reportId.trimmed().toInt(&ok);
        body["report_id"] = ok ? id : 0;
    }
    if (!EhPreview(formato))
        body["format"] = u8(formato);
    json filters = json::array();
    for (const TFiltroLinha &f : filtros) {
        if (f.Numero.trimmed().isEmpty() || f.Nome.trimmed().isEmpty())
            continue;
        json item;
        item["name"] = u8(f.Nome);
        bool isInt = false;
        // The integer is tried first so that "1" is written as 1 and not 1.0. Both number attempts
        // use the trimmed text, while a text value is sent with its spaces.
        const qlonglong i = f.Valor.trimmed().toLongLong(&isInt);
        double d = 0;
        if (isInt)
            item["value"] = i;
        else if (platform::rtl::TryStrToFloat(f.Valor.trimmed(), d, fs))
            item["value"] = d;
        else
            item["value"] = u8(f.Valor);
        filters.push_back(std::move(item));
    }
    // With no usable row the key is left out rather than sent as an empty list.
    if (!filters.empty())
        body["filters"] = std::move(filters);
    return QString::fromStdString(body.dump());
}

// Callers append "auth" or "reports" directly, so a typed address must end with a slash.
QString ObterBaseUrl(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? QStringLiteral("http://localhost:9000/v1/") : t;
}

bool EhPreview(const QString &formato)
{
    return formato.compare(QLatin1String("preview"), Qt::CaseInsensitive) == 0;
}

// Blocks the caller for up to 10 seconds to connect and 60 for each wait on data. Every call has
// its own httplib client, so threads share no connection.
TResposta TApiClient::Post(const QString &url, const QString &jsonText, const QString &token,
                           bool sendEmptyToken) const
{
    const TAlvo a = alvo(url);
    httplib::Client client(a.Origem);
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    return resposta(client.Post(a.Caminho, cabecalhos(token, sendEmptyToken),
                                jsonText.toUtf8().toStdString(), "application/json"));
}

TResposta TApiClient::Get(const QString &url, const QString &token) const
{
    const TAlvo a = alvo(url);
    httplib::Client client(a.Origem);
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    return resposta(client.Get(a.Caminho, cabecalhos(token, false)));
}

// Read from the environment on each call; a variable that is set but empty counts as not set.
QString RaizExportacao()
{
    const QString root = qEnvironmentVariable("PELLANDRA_EXPORT_ROOT");
    return root.isEmpty() ? QStringLiteral("/velmora/generator") : root;
}

// Only builds the path and creates no folder. At 2025-03-04 05:06:07 with format "pdf" and no
// header, the name is "relatorio_20250304_050607.pdf".
QString NomeArquivoDownload(const QString &contentDisposition, const QString &formato,
                            const QDateTime &agora)
{
    const qsizetype at = contentDisposition.indexOf(QLatin1String("filename="));
    if (!contentDisposition.isEmpty() && at >= 0) {
        // Skips the 9 characters of "filename=". From filename="a.pdf" the opening quote goes
        // first, then everything from the closing one on, leaving a.pdf.
        QString name = contentDisposition.mid(at + 9);
        if (name.startsWith(u'"'))
            name = name.mid(1);
        const qsizetype end = name.indexOf(u'"');
        if (end >= 0)
            name = name.left(end);
        // Only the file-name part: a name with folders must not write elsewhere.
        name = name.section(u'/', -1).section(u'\\', -1);
        return RaizExportacao() + QStringLiteral("/exports/pdf/") + name;
    }
    return RaizExportacao() + QStringLiteral("/pdf/relatorio_")
        + agora.toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'.' + formato;
}

TStatusMensagens InterpretarStatus(const std::string &body)
{
    TStatusMensagens out;
    try {
        const auto j = nlohmann::json::parse(body);
        // Throws when the body is not an object or "status" is not a string; the catch below turns
        // that into a message.
        const std::string status = j.value("status", std::string());
        // A null or otherwise non-string address counts as none, and "completed" without an
        // address adds no message of its own.
        const std::string url = j.contains("result_url") && j["result_url"].is_string()
            ? j["result_url"].get<std::string>()
            : std::string();
        if (status == "completed" && !url.empty()) {
            out.ResultUrl = QString::fromStdString(url);
            out.Mensagens << QStringLiteral(
                "Relatório concluído! Clique em \"Baixar e Visualizar Relatório\"");
        } else if (status == "processing") {
            out.Mensagens << QStringLiteral(
                "Relatório ainda em processamento. Aguarde e consulte novamente.");
        } else if (status == "error") {
            out.Mensagens << QStringLiteral(
                "Erro na geração do relatório. Verifique os parâmetros.");
        }
    } catch (const std::exception &e) {
        out.Mensagens << QStringLiteral("Erro ao processar resposta de status: ")
                + QString::fromUtf8(e.what());
    }
    out.Mensagens << QStringLiteral("Status consultado com sucesso!");
    return out;
}

// The list lives until the program ends, because the form's menu actions keep references to its
// elements. The start of Mensagem also decides which menu a scenario goes to.
const std::vector<TCenario> &Cenarios()
{
    static const char *const sucesso
        = "Cenário de sucesso configurado. Report ID: %1 com parâmetros válidos.";
    static const std::vector<TCenario> cenarios = {
        {"Grid", "32", "preview", {}, sucesso},
        {"Relatório Sem Filtros", "33", "pdf", {}, sucesso},
        {"Relatório Com Filtro Obrigatório", "34", "pdf", {{"1", "cliente", "1"}}, sucesso},
        {"Relatório Pesado",
         "40",
         "pdf",
         {{"1", "periodo inicial", "2024-01-01"}, {"2", "periodo final", "2025-08-31"}},
         sucesso},
        {"ID do relatório não informado",
         "",
         "pdf",
         {},
         "Cenário de erro configurado: Report ID não informado."},
        {"Filtro obrigatório não informado",
         "34",
         "pdf",
         {{"1", "cliente", ""}},
         "Cenário de erro configurado: Filtro obrigatório sem valor."},
    };
    return cenarios;
}

TVisualizador::~TVisualizador()
{
    Encerrar();
}

QString TVisualizador::Programa()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quenlor");
}

QString TVisualizador::Iniciar()
{
    const QString program = Programa();
    if (!QFileInfo::exists(program))
        return QStringLiteral("Preview não localizado");
    if (m_started)
        return {};
    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("9001")});
    // The program's output goes straight to the demo's own, so no pipe has to be read here.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start();
    // A failed start leaves m_started false, so the next call tries again.
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("Erro ao iniciar o visualizador de relatórios");
    m_started = true;
    return {};
}

// Asks for /status at the root of the host, not below the base path, and pauses 100 ms between
// tries.
bool TVisualizador::AguardarApi(const QString &baseUrl, int ms)
{
    const QUrl u(baseUrl);
    const QString status
        = u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString() + QStringLiteral("/status");
    QDeadlineTimer deadline(ms);
    TApiClient client;
    while (!deadline.hasExpired()) {
        if (client.Get(status, QString()).Status == 200)
            return true;
        if (m_started && m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(100);
    }
    return false;
}

// Asks the process to end and gives it 5 seconds before killing it. The last wait collects a
// killed process and returns at once for one already finished.
void TVisualizador::Encerrar()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace pellandra
