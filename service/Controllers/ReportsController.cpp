#include "service/Controllers/ReportsController.h"

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/oauth/AuthDataModule.h"
#include "framework/Database/DBUtils.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Utils/ConfigManager.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"
#include "platform/sql/SqlError.h"
#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Repositories/RepositorioRelatorio.h"
#include "service/Server/Server.h"
#include "service/Services/IReportExporter.h"
#include "service/Services/JobService.h"
#include "service/Services/ReportService.h"
#include "service/Utils/ConversorStatusRelatorio.h"
#include "service/Utils/NotificationManager.h"
#include "service/Utils/ParserJSON.h"
#include "service/Utils/ValidadoresRelatorio.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace service {

using platform::http::Request;
using platform::http::Response;
using TJson = nlohmann::ordered_json;

namespace {

const QString kBI = QStringLiteral("BI");
constexpr const char *kSessionHeader = "X-Session-Token";
constexpr const char *kCatalogueContentType = "application/json; charset=UTF-8";

std::mutex gOptionsMutex;
TReportsHostOptions gOptions;
TPreviewViewerFactory gViewerFactory;
TPreviewErrorDisplay gPreviewErrorDisplay;
std::atomic<int> gPortaEscuta {0};

std::string str(const QString &text)
{
    return text.toStdString();
}

void answer(Response &res, int status, TJson body)
{
    res.Status(status).SendJson(std::move(body));
}

void answerError(Response &res, int status, const QString &message)
{
    answer(res, status, TJson {{"error", str(message)}});
}

// A database failure of a statement the handler runs itself goes on to the catch-all handler
// with its text made safe (no server address in an answer).
[[noreturn]] void rethrowSafe(const std::exception &error)
{
    throw framework::Exception(MensagemSegura(error));
}

// StrToIntDef: the whole text (blanks around it allowed) must be a 32-bit integer.
int toIntDef(const std::string &text, int fallback)
{
    bool ok = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

struct JobRow
{
    bool found = false;
    QString user;
    QString status;
    QString folder;
    QString fileName;
    QString errorText;
    QDateTime completedAt;
};

// The job by its request id; a job of another account reads as missing.
JobRow readJob(const QString &id, const QString &user)
{
    JobRow row;
    try {
        auto command = framework::TSQLCommand::Build(kBI);
        auto cursor = command->GetConnection().query(
            QStringLiteral("SELECT * FROM QVRJOBRELATORIO WHERE CREQIDJOB = :CREQIDJOB"),
            {{QStringLiteral("CREQIDJOB"), id}});
        if (!cursor.next())
            return row;
        row.user = cursor.fieldByName(QStringLiteral("CUSUARIOSOLICITANTE")).asString();
        if (row.user != user)
            return row;
        row.found = true;
        row.status = cursor.fieldByName(QStringLiteral("CSTATUSJOB")).asString();
        row.folder = cursor.fieldByName(QStringLiteral("CDIRETORIOARQUIVO")).asString();
        row.fileName = cursor.fieldByName(QStringLiteral("CNOMEARQUIVO")).asString();
        row.errorText = cursor.fieldByName(QStringLiteral("CMENSAGEMERRO")).asString();
        auto &completed = cursor.fieldByName(QStringLiteral("DTHRCONCLUSAO"));
        if (!completed.isNull())
            row.completedAt = completed.asQDateTime();
    } catch (const platform::sql::EDatabaseError &error) {
        rethrowSafe(error);
    }
    return row;
}

int listeningPort()
{
    const int configured = gPortaEscuta.load();
    if (configured > 0)
        return configured;
    if (auto *server = RunningServer())
        return server->Port();
    return framework::TConfigManager::GetApiPort();
}

QString contentTypeOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QStringLiteral("text/html");
    if (suffix == QLatin1String("csv"))
        return QStringLiteral("text/csv");
    return QStringLiteral("application/octet-stream");
}

TJson defaultValue(const platform::rtl::Variant &value)
{
    if (value.isNull() || value.isUnassigned())
        return nullptr;
    return str(TListKeyValueHelper::ValorComoTexto(value));
}

void notifyFailed(int code)
{
    try {
        TNotificationManager::NotificarFailed(code > 0 ? code : 0);
    } catch (...) {
        // A notification never decides the answer.
    }
}

} // namespace

// ---- host set-up ----

void TReportsController::SetHostOptions(TReportsHostOptions options)
{
    std::lock_guard lock(gOptionsMutex);
    gOptions = std::move(options);
}

const TReportsHostOptions &TReportsController::HostOptions()
{
    // Written once at start-up, before any request; read without the lock afterwards.
    return gOptions;
}

void TReportsController::SetPortaEscuta(int port)
{
    gPortaEscuta = port;
}

void TReportsController::RegisterPreviewViewerFactory(TPreviewViewerFactory factory,
                                                      TPreviewErrorDisplay errorDisplay)
{
    std::lock_guard lock(gOptionsMutex);
    gViewerFactory = std::move(factory);
    gPreviewErrorDisplay = std::move(errorDisplay);
}

// ---- shared steps ----

bool TReportsController::ValidaSessionId(Request &req, Response &res,
                                         oauth::TUserCredentials &credentials)
{
    const QString token = QString::fromStdString(req.Header(kSessionHeader)).trimmed();
    if (token.isEmpty()) {
        answer(res, 401, TJson {{"code", 401}, {"message", "Session token not provided"}});
        return false;
    }
    try {
        oauth::TAuthDataModule auth;
        if (!auth.ValidateSessionToken(token, credentials)) {
            answer(res, 401, TJson {{"code", 401}, {"message", "Invalid token"}});
            return false;
        }
    } catch (...) {
        answer(res, 500,
               TJson {{"code", 500}, {"message", "Internal error while validating token"}});
        return false;
    }
    return true;
}

TSolicitacaoRelatorio TReportsController::ExtrairSolicitacaoDoRequest(const Request &req)
{
    return TParserJSON::ExtrairSolicitacaoDoCorpo(req.body);
}

void TReportsController::ValidarSolicitacao(const TSolicitacaoRelatorio &solicitacao)
{
    try {
        TValidadoresRelatorio::ValidarSolicitacaoRelatorio(solicitacao);
        if (HostOptions().ValidarFormatoRelatorio)
            TValidadoresRelatorio::ValidarFormatoRelatorio(solicitacao.IDRelatorio, kBI);
    } catch (const EParametroRelatorioInvalido &) {
        throw;
    } catch (const std::exception &error) {
        throw EParametroRelatorioInvalido(QStringLiteral("Error in request validation: ")
                                          + MensagemSegura(error));
    }
}

// ---- handlers ----

namespace {

// The common road of a report and a preview request: body, validation, the notification of
// its kind, the job row. `code` holds the catalogue code as soon as it was read.
TSolicitacaoRelatorio registrarSolicitacao(const Request &req, const QString &user, int &code,
                                           void (*notificacao)(int))
{
    TSolicitacaoRelatorio solicitacao = TReportsController::ExtrairSolicitacaoDoRequest(req);
    code = solicitacao.IDRelatorio;
    TReportsController::ValidarSolicitacao(solicitacao);
    notificacao(code);
    solicitacao.ReportRequestID = TReportService(kBI).CriarRelatorio(solicitacao, user);
    return solicitacao;
}

} // namespace

void TReportsController::SolicitarRelatorio(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    int code = 0;
    try {
        const TSolicitacaoRelatorio solicitacao = registrarSolicitacao(
            req, credentials.UserID, code, &TNotificationManager::NotificarRequest);
        answer(res, 202,
               TJson {{"report_request_id", str(solicitacao.ReportRequestID)},
                      {"status", "processing"},
                      {"message", "Report request accepted and is being processed."}});
        QThreadPool::globalInstance()->start([solicitacao] { ProcessarRelatorio(solicitacao); });
    } catch (const EParametroRelatorioInvalido &error) {
        notifyFailed(code);
        answerError(res, 400, MensagemSegura(error));
    } catch (const ERelatorioNaoEncontrado &error) {
        notifyFailed(code);
        answerError(res, 404, MensagemSegura(error));
    } catch (const std::exception &error) {
        notifyFailed(code);
        answerError(res, 500, QStringLiteral("Internal server error: ") + MensagemSegura(error));
    }
}

void TReportsController::VerificarStatusRelatorio(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    const QString id = QString::fromStdString(req.Param("id"));
    const JobRow job = readJob(id, credentials.UserID);
    if (!job.found)
        return answerError(res, 404, QStringLiteral("Report job not found."));

    try {
        TJson body {{"report_request_id", str(id)}, {"status", str(job.status)}};
        switch (TConversorStatusRelatorio::TextoParaStatus(job.status)) {
        case TStatusRelatorio::srProcessando:
            body["message"] = "The report is still being processed.";
            break;
        case TStatusRelatorio::srConcluido:
            body["message"] = "Report successfully generated.";
            // The stored local time with a literal Z, as callers have always read it.
            body["generated_at"]
                = str(job.completedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z');
            body["result_url"]
                = str(QString::asprintf("http://%s:%d/v1/reports/download/%s", "localhost",
                                        listeningPort(), id.toUtf8().constData()));
            break;
        case TStatusRelatorio::srErro:
            body["message"] = "There was an error processing the report.";
            body["error_details"] = str(job.errorText);
            break;
        case TStatusRelatorio::srCancelado:
            body["message"] = "The report generation was cancelled.";
            break;
        }
        answer(res, 200, std::move(body));
    } catch (const std::exception &error) {
        answerError(res, 500,
                    QStringLiteral("Error checking report status: ") + MensagemSegura(error));
    }
}

void TReportsController::DownloadRelatorio(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    const QString id = QString::fromStdString(req.Param("id"));
    try {
        const JobRow job = readJob(id, credentials.UserID);
        if (!job.found)
            return answerError(res, 404, QStringLiteral("Report job not found."));
        // Only the stored folder and the name the service generated make the path; a preview
        // job has no folder and no file.
        if (job.folder.isEmpty() || job.fileName.isEmpty())
            return answerError(res, 404, QStringLiteral("Report file not found."));
        const QString path = JuntarCaminhoArquivo(job.folder, job.fileName);
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            return answerError(res, 404, QStringLiteral("Report file not found."));
        res.SetHeader(
            "Content-Disposition",
            QString::asprintf("inline; filename=\"%s\"", info.fileName().toUtf8().constData())
                .toStdString());
        res.Status(200).SendFile(path.toStdString(), str(contentTypeOf(info.fileName())));
    } catch (const std::exception &error) {
        res.ClearContent();
        answerError(res, 500,
                    QStringLiteral("Internal server error during download processing: ")
                        + MensagemSegura(error));
    }
}

void TReportsController::CancelarGeracaoRelatorio(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    const QString id = QString::fromStdString(req.Param("id"));
    try {
        // Another account's job is cancelled as little as a missing one.
        const JobRow job = readJob(id, credentials.UserID);
        if (!job.found)
            throw ERelatorioNaoEncontrado(
                QStringLiteral("Unable to cancel report with ID %1.").arg(id));
        TReportService(kBI).CancelarRelatorio(id);

        // Only a top-level "report_id" matters: deeper values are dropped while parsing, so a
        // deeply nested body costs nothing.
        const TJson body = TJson::parse(
            req.body, [](int depth, TJson::parse_event_t, TJson &) { return depth <= 1; }, false);
        if (body.is_object()) {
            const auto reportId = body.find("report_id");
            // A negative code cannot be posted (wParam is unsigned): the cancellation stands
            // and nothing is posted.
            if (reportId != body.end() && reportId->is_number_integer()
                && reportId->get<long long>() >= 0
                && reportId->get<long long>() <= std::numeric_limits<int>::max()) {
                TNotificationManager::NotificarCancelled(reportId->get<int>());
                TNotificationManager::NotificarIdle();
            }
        }
        answer(res, 200, TJson {{"message", "Report generation cancellation requested."}});
    } catch (const ERelatorioNaoEncontrado &error) {
        answerError(res, 404, MensagemSegura(error));
    } catch (const std::exception &error) {
        answerError(res, 500, QStringLiteral("Error canceling report: ") + MensagemSegura(error));
    }
}

void TReportsController::ListarRelatorios(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    try {
        qint64 page = toIntDef(req.Query("page"), 1);
        qint64 limit = toIntDef(req.Query("limit"), 20);
        if (page < 1)
            page = 1;
        if (limit < 1)
            limit = 20;

        auto command = framework::TSQLCommand::Build(kBI);
        auto &connection = command->GetConnection();
        qint64 totalItems = 0;
        {
            auto cursor = connection.query(
                QStringLiteral("SELECT COUNT(*) FROM QVRART WHERE CTIPOART = 'rtFRRelatorio'"));
            if (cursor.next())
                totalItems = cursor.field(0).asInt64();
        }
        // 64-bit arithmetic, checked: an overflow is an error, never a wrapped offset.
        qint64 offset = 0, sum = 0;
        if (__builtin_mul_overflow(page - 1, limit, &offset)
            || __builtin_add_overflow(totalItems, limit - 1, &sum))
            throw framework::Exception(QStringLiteral("Integer overflow"));
        const qint64 totalPages = totalItems < 1 ? 0 : sum / limit;

        TJson data = TJson::array();
        {
            auto cursor = connection.query(
                QStringLiteral("SELECT NCODART, CDESCART FROM QVRART "
                               "WHERE CTIPOART = 'rtFRRelatorio' ORDER BY NCODART "
                               "OFFSET :OFFSET ROWS FETCH NEXT :LIMIT ROWS ONLY"),
                {{QStringLiteral("OFFSET"), platform::rtl::Variant::fromInteger(offset)},
                 {QStringLiteral("LIMIT"), platform::rtl::Variant::fromInteger(limit)}});
            while (cursor.next())
                data.push_back(TJson {{"code", cursor.field(0).asInt64()},
                                      {"name", str(cursor.field(1).asString())}});
        }
        TJson body {{"data", std::move(data)},
                    {"pagination",
                     {{"currentPage", page},
                      {"perPage", limit},
                      {"totalItems", totalItems},
                      {"totalPages", totalPages},
                      {"hasNextPage", page < totalPages},
                      {"hasPreviousPage", page > 1}}}};
        answer(res, 200, std::move(body));
        res.ContentType(kCatalogueContentType);
    } catch (const std::exception &error) {
        answerError(res, 500,
                    QStringLiteral("Internal error while querying reports: ")
                        + MensagemSegura(error));
    }
}

void TReportsController::ObterInfoRelatorio(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    const int code = toIntDef(req.Param("codigo"), 0);
    if (code == 0)
        return answerError(res, 400, QStringLiteral("Invalid report code provided."));
    try {
        TRepositorioRelatorio repositorio(kBI);
        const QString auid = repositorio.ObterAUIDRelatorio(code);
        if (auid.isEmpty())
            return answerError(res, 404, QStringLiteral("Report not found."));
        const QString xml = repositorio.ObterXMLRelatorio(auid);
        if (xml.isEmpty())
            return answerError(res, 500,
                               QStringLiteral("Failed to retrieve report configuration."));
        ostrivo::RegisterReportClasses();
        const auto report = ostrivo::GetReportFromXml(xml);

        TJson filters = TJson::array();
        for (int i = 0; i < report->Filtros()->Count(); ++i) {
            const ostrivo::TBIFiltro *filtro = report->Filtros()->Filtro(i);
            filters.push_back(TJson {{"name", str(filtro->Caption())},
                                     {"description", str(filtro->Descricao())},
                                     {"required", filtro->Obrigatorio()},
                                     {"default_value", defaultValue(filtro->ValorPadrao())}});
        }
        TJson parameters = TJson::array();
        for (int i = 0; i < report->Variaveis()->Count(); ++i) {
            const ostrivo::TBIVariavel *variavel = report->Variaveis()->GetItem(i);
            if (variavel->OrigemDosDados != ostrivo::voAplicacao)
                continue;
            parameters.push_back(TJson {{"name", str(variavel->Nome())},
                                        {"default_value", defaultValue(variavel->ValorPadrao)}});
        }
        answer(res, 200,
               TJson {{"code", code},
                      {"name", str(report->Configs()->Descricao())},
                      {"filters", std::move(filters)},
                      {"parameters", std::move(parameters)}});
        res.ContentType(kCatalogueContentType);
    } catch (const ERelatorioNaoEncontrado &error) {
        answerError(res, 404, MensagemSegura(error));
    } catch (const std::exception &error) {
        answerError(res, 500, QStringLiteral("Internal server error: ") + MensagemSegura(error));
    }
}

namespace {

// The main-thread step of a preview: show the viewer, then finish the job.
void abrirPreview(const QString &auid, int idConexao, const TSolicitacaoRelatorio &solicitacao,
                  const QString &connectionName)
{
    TPreviewViewerFactory factory;
    TPreviewErrorDisplay errorDisplay;
    {
        std::lock_guard lock(gOptionsMutex);
        factory = gViewerFactory;
        errorDisplay = gPreviewErrorDisplay;
    }
    try {
        if (!factory)
            throw framework::Exception(QStringLiteral("No report viewer is registered."));
        auto viewer = factory(auid, connectionName, idConexao);
        if (!viewer)
            throw framework::Exception(QStringLiteral("The report could not be opened."));
        viewer->CentralizaForm();
        viewer->ShowModal();
        TNotificationManager::NotificarCompleted(solicitacao.IDRelatorio);
        TJobService(kBI).FinalizarJobComSucesso(solicitacao.ReportRequestID, QString(),
                                                QStringLiteral("preview"));
        TNotificationManager::NotificarIdle();
    } catch (const std::exception &error) {
        const QString message = QStringLiteral("Error: ") + MensagemSegura(error);
        // The job must not stay "processing" for ever after a preview that failed.
        try {
            TJobService(kBI).FinalizarJobComErro(solicitacao.ReportRequestID, message);
        } catch (...) {
        }
        if (errorDisplay)
            errorDisplay(message);
        else
            qWarning("%s", qUtf8Printable(message));
    }
}

} // namespace

void TReportsController::PreviewRelatorio(Request &req, Response &res)
{
    oauth::TUserCredentials credentials;
    if (!ValidaSessionId(req, res, credentials))
        return;
    int code = 0;
    try {
        const TSolicitacaoRelatorio solicitacao = registrarSolicitacao(
            req, credentials.UserID, code, &TNotificationManager::NotificarPreviewing);
        TRepositorioRelatorio repositorio(kBI);
        const QString auid = repositorio.ObterAUIDRelatorio(code);
        const int idConexao = repositorio.ObterIdConexaoRelatorio(code);
        const QString connectionName = QStringLiteral("REMOTO%1").arg(idConexao);

        auto *app = QCoreApplication::instance();
        if (!app)
            throw framework::Exception(QStringLiteral("The program has no main thread loop."));
        QMetaObject::invokeMethod(
            app,
            [auid, idConexao, solicitacao, connectionName] {
                abrirPreview(auid, idConexao, solicitacao, connectionName);
            },
            Qt::QueuedConnection);
        answer(res, 202,
               TJson {{"report_request_id", str(solicitacao.ReportRequestID)},
                      {"status", "completed"},
                      {"message", "The report will be opened automatically."}});
        TNotificationManager::NotificarIdle();
    } catch (const std::exception &error) {
        notifyFailed(code);
        answerError(res, 500, MensagemSegura(error));
    }
}

} // namespace service
