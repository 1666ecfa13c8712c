// The background run of an accepted report request, on a task of the process-wide thread pool:
// connection, stored definition, headless engine, request values, queries, prepare, export,
// and the job row finished in every outcome.

#include "service/Controllers/ReportsController.h"

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/render/UBIFastReportBase.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIReportQuery.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "framework/Database/DBConfig.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Utils/ConfigManager.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionDefinition.h"
#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Repositories/RepositorioRelatorio.h"
#include "service/Services/JobService.h"
#include "service/Services/ReportService.h"
#include "service/Utils/NotificationManager.h"

#include <QDateTime>
#include <QDir>

#include <optional>
#include <set>

namespace service {

namespace {

const QString kBI = QStringLiteral("BI");

QString lower(const QString &text)
{
    return text.toLower();
}

bool requestNames(const TListKeyValue &pairs, const QString &name)
{
    for (const auto &pair : pairs) {
        if (pair.Key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString joined(const std::vector<QString> &names)
{
    QStringList list;
    for (const auto &name : names)
        list << name;
    return list.join(QStringLiteral(", "));
}

QString nowText()
{
    return platform::rtl::DateTimeToStr(platform::rtl::fromQDateTime(QDateTime::currentDateTime()),
                                        platform::rtl::FormatSettings::defaults());
}

void writeLine(const QString &line)
{
    const auto &write = TReportsController::HostOptions().EscreverLinha;
    if (write)
        write(line);
}

// A notification never decides the outcome of a run.
template<typename F> void notify(F &&post)
{
    try {
        post();
    } catch (...) {
    }
}

// The error row, tried twice: a job must not stay "processing" after its run failed.
void finishWithError(IJobService *jobs, const QString &requestId, const QString &message)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!jobs)
                TJobService(kBI).FinalizarJobComErro(requestId, message);
            else
                jobs->FinalizarJobComErro(requestId, message);
            return;
        } catch (...) {
            jobs = nullptr; // the retry builds a fresh service
        }
    }
    qWarning("The error of report job %s could not be stored", qUtf8Printable(requestId));
}

} // namespace

void TReportsController::CadastrarConexao(int AIDConexao)
{
    const QString name = QStringLiteral("REMOTO%1").arg(AIDConexao);
    if (AIDConexao > 0 && platform::sql::DefinitionRegistry::instance().contains(name))
        return;
    const auto conexao = framework::ObterConexaoBIPorID(AIDConexao);
    framework::RegistrarConexaoRemota(framework::ConexaoBIParaRemoteParams(conexao.get()));
}

std::vector<QString>
TReportsController::ListarParametrosFaltantes(ostrivo::TBIVariaveisParser &AParser,
                                              const TListKeyValue &AParams)
{
    std::vector<QString> missing;
    for (int i = 0; i < AParser.Count(); ++i) {
        const ostrivo::TBIVariavel *variavel = AParser.Item(i)->Variavel();
        if (variavel->OrigemDosDados == ostrivo::voAplicacao && variavel->ValorPadrao.isNull()
            && !requestNames(AParams, variavel->Nome()))
            missing.push_back(lower(variavel->Nome()));
    }
    return missing;
}

std::vector<QString> TReportsController::ListarFiltrosFaltantes(ostrivo::TBIFiltrosParser &AParser,
                                                                const TListKeyValue &AParams)
{
    std::vector<QString> missing;
    for (int i = 0; i < AParser.Count(); ++i) {
        const ostrivo::TBIFiltro *filtro = AParser.Item(i)->Filtro();
        if (filtro->Obrigatorio() && filtro->ValorPadrao().isNull()
            && !requestNames(AParams, filtro->Caption()))
            missing.push_back(lower(filtro->Caption()));
    }
    return missing;
}

void TReportsController::AplicarParamsNoParser(ostrivo::TBIVariaveisParser &AParser,
                                               const TListKeyValue &AParams)
{
    const TDicionarioValores values = TListKeyValueHelper::ToDictionary(AParams);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (auto *item = AParser.GetParseItem(it.key()))
            item->SetValue(it.value());
    }
}

void TReportsController::AplicarFiltersNoParser(ostrivo::TBIFiltrosParser &AParser,
                                                const TListKeyValue &AParams)
{
    const TDicionarioValores values = TListKeyValueHelper::ToDictionary(AParams);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (auto *item = AParser.GetParseItem(it.key()))
            item->SetValor(it.value());
    }
}

void TReportsController::ProcessarParametrosEFiltros(ostrivo::TFBIFastReportBase &Viewer,
                                                     const TSolicitacaoRelatorio &ASolicitacao)
{
    try {
        AplicarParamsNoParser(*Viewer.VariaveisParser(), ASolicitacao.Parametros);
        AplicarFiltersNoParser(*Viewer.FiltrosParser(), ASolicitacao.Filtros);
    } catch (const std::exception &error) {
        throw framework::Exception(QStringLiteral("Error processing parameters/filters: ")
                                   + MensagemDe(error));
    }
}

rpt::PrepareResult TReportsController::PrepararRelatorio(ostrivo::TFBIFastReportBase &Viewer)
{
    const auto &dataSets = Viewer.ListaQueries();
    const int n = int(dataSets.size());
    int roundsLeft = 2 * n;
    std::set<int> opened;
    // A query whose parameters come from another query's rows opens in a later round, so the
    // rounds open the queries in dependency order whatever their order in the report.
    while (int(opened.size()) < n && roundsLeft > 0) {
        bool openedAny = false;
        for (int i = 0; i < n; ++i) {
            if (opened.count(i))
                continue;
            auto &dataSet = *dataSets[size_t(i)];
            auto &query = dataSet.Query();
            query.close();
            try {
                ostrivo::OpenReportQuery(query, *dataSet.Querie(), Viewer.FiltrosParser(),
                                         Viewer.VariaveisParser());
                dataSet.Reset();
                opened.insert(i);
                openedAny = true;
            } catch (...) {
                query.close();
            }
        }
        --roundsLeft;
        if (!openedAny && int(opened.size()) < n)
            throw framework::Exception(QStringLiteral(
                "Could not process all queries. Check for circular dependencies or errors in "
                "SQL."));
    }
    Viewer.SetaVariaveisFiltros(Viewer.frxReport1());
    Viewer.SetaDataBanco(Viewer.frxReport1(),
                         platform::rtl::fromQDateTime(QDateTime::currentDateTime()));
    return Viewer.frxReport1().prepare();
}

void TReportsController::ProcessarRelatorio(TSolicitacaoRelatorio ASolicitacao)
{
    QString etapa = QStringLiteral("Inicialização");
    const QDateTime inicio = QDateTime::currentDateTime();
    const int codigo = ASolicitacao.IDRelatorio;
    std::unique_ptr<IJobService> jobs;
    std::unique_ptr<IReportService> reports;
    std::unique_ptr<IRepositorioRelatorio> repositorio;
    std::unique_ptr<ostrivo::TFBIFastReportBase> viewer;
    std::unique_ptr<ostrivo::TBIReport> report;
    writeLine(
        QStringLiteral("Processando o relatório: %1. Início em: %2").arg(codigo).arg(nowText()));

    try {
        etapa = QStringLiteral("Criando serviços");
        jobs = std::make_unique<TJobService>(kBI);
        etapa = QStringLiteral("Criando ReportService");
        reports = std::make_unique<TReportService>(kBI);
        etapa = QStringLiteral("Criando RepoRelatorio");
        repositorio = std::make_unique<TRepositorioRelatorio>(kBI);

        etapa = QStringLiteral("Obtendo ID da conexão");
        const int idConexao = repositorio->ObterIdConexaoRelatorio(codigo);
        CadastrarConexao(idConexao);
        const QString connectionName = QStringLiteral("REMOTO%1").arg(idConexao);

        etapa = QStringLiteral("Obtendo AUID do relatório");
        const QString auid = repositorio->ObterAUIDRelatorio(codigo);

        etapa = QStringLiteral("Obtendo XML do relatório");
        const QString xml = repositorio->ObterXMLRelatorio(auid);
        if (xml.isEmpty())
            throw ERelatorioNaoEncontrado(QStringLiteral("Failed to retrieve the report XML."));

        etapa = QStringLiteral("Criando Viewer");
        viewer = std::make_unique<ostrivo::TFBIFastReportBase>(kBI, idConexao, true);

        etapa = QStringLiteral("Obtendo BIReport do XML");
        ostrivo::RegisterReportClasses();
        report = ostrivo::GetReportFromXml(xml);

        etapa = QStringLiteral("Carregando relatório no Viewer");
        viewer->CarregaRelatorio(report.get(), connectionName, idConexao);
        if (viewer->Report()->FastReportStream.isEmpty())
            throw ERelatorioNaoEncontrado(
                QStringLiteral("FastReportStream is empty in the report XML definition."));

        etapa = QStringLiteral("Validando parâmetros");
        const auto parametros
            = ListarParametrosFaltantes(*viewer->VariaveisParser(), ASolicitacao.Parametros);
        if (!parametros.empty())
            throw EParametroRelatorioInvalido(QStringLiteral("Required parameters not provided: ")
                                              + joined(parametros));

        etapa = QStringLiteral("Validando filtros");
        const auto filtros = ListarFiltrosFaltantes(*viewer->FiltrosParser(), ASolicitacao.Filtros);
        if (!filtros.empty())
            throw EParametroRelatorioInvalido(QStringLiteral("Required filters not provided: ")
                                              + joined(filtros));

        etapa = QStringLiteral("Processando parâmetros e filtros");
        ProcessarParametrosEFiltros(*viewer, ASolicitacao);

        etapa = QStringLiteral("Carregando variáveis");
        viewer->CarregaVariaveis(viewer->frxReport1());

        etapa = QStringLiteral("Preparando relatório");
        const rpt::PrepareResult prepared = PrepararRelatorio(*viewer);
        if (prepared.status != rpt::PrepareStatus::Completed || !prepared.report)
            throw framework::Exception(QStringLiteral("The report build was stopped."));

        etapa = QStringLiteral("Definindo diretório de saída");
        QString folder;
        switch (ASolicitacao.ExportFormat) {
        case TReportExportFormat::rfHTML:
            folder = framework::TConfigManager::GetHtmlOutputPath();
            break;
        case TReportExportFormat::rfCSV:
            folder = framework::TConfigManager::GetCsvOutputPath();
            break;
        default:
            folder = framework::TConfigManager::GetPdfOutputPath();
            break;
        }
        if (!QDir().mkpath(folder))
            throw framework::Exception(
                QStringLiteral("The output folder %1 cannot be created.").arg(folder));

        etapa = QStringLiteral("Definindo nome do arquivo");
        const QString fileName = ASolicitacao.ReportRequestID + u'.'
            + TConversorReportExportFormat::ReportExportFormatParaTexto(ASolicitacao.ExportFormat);

        etapa = QStringLiteral("Exportando relatório");
        reports->ExportarRelatorio(*prepared.report, folder, fileName, ASolicitacao.ExportFormat);

        etapa = QStringLiteral("Notificando conclusão");
        notify([&] { TNotificationManager::NotificarCompleted(codigo); });
        jobs->FinalizarJobComSucesso(ASolicitacao.ReportRequestID, folder, fileName);
        notify([] { TNotificationManager::NotificarIdle(); });
        const qint64 segundos = inicio.secsTo(QDateTime::currentDateTime());
        writeLine(QStringLiteral("Finalizado o relatório: %1. Tempo de processamento (em "
                                 "segundos): %2")
                      .arg(codigo)
                      .arg(segundos));
    } catch (const std::exception &error) {
        const QString message = MensagemErroJob(etapa, error);
        notify([&] { TNotificationManager::NotificarFailed(codigo > 0 ? codigo : 0); });
        finishWithError(jobs.get(), ASolicitacao.ReportRequestID, message);
        notify([] { TNotificationManager::NotificarIdle(); });
    } catch (...) {
        const QString message
            = QStringLiteral("EXCEPTION - Step: %1, Class: Exception, Message: ").arg(etapa);
        notify([&] { TNotificationManager::NotificarFailed(codigo > 0 ? codigo : 0); });
        finishWithError(jobs.get(), ASolicitacao.ReportRequestID, message);
        notify([] { TNotificationManager::NotificarIdle(); });
    }

    // Limpeza de recursos: the engine goes before the report it points into.
    try {
        viewer.reset();
    } catch (...) {
    }
    try {
        report.reset();
    } catch (...) {
    }
}

} // namespace service
