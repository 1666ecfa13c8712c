#include "core/Ostrivo/render/UBIFastReportBase.h"

#include "core/Ostrivo/UBICamposTipo.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIReportQuery.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "platform/report/Layout.h"
#include "platform/report/Object.h"
#include "platform/report/export/Exporter.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/sql/Connection.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <atomic>
#include <stdexcept>

namespace ostrivo {

using platform::rtl::Variant;

namespace {

const QString kCategoriaTessamo = QStringLiteral(" Tessamo");
const QString kCategoriaFiltros = QStringLiteral(" Filtros");

// One interactive run at a time in the whole process (headless runs do not take it).
std::atomic<bool> gRunning {false};

rpt::FieldType mapType(platform::sql::FieldType t)
{
    using S = platform::sql::FieldType;
    switch (t) {
    case S::Boolean:
        return rpt::FieldType::Boolean;
    case S::SmallInt:
    case S::Integer:
    case S::LargeInt:
        return rpt::FieldType::Integer;
    case S::Float:
        return rpt::FieldType::Float;
    case S::String:
    case S::Memo:
        return rpt::FieldType::String;
    case S::Date:
        return rpt::FieldType::Date;
    case S::Time:
        return rpt::FieldType::Time;
    case S::DateTime:
        return rpt::FieldType::DateTime;
    case S::Blob:
        return rpt::FieldType::Blob;
    default:
        return rpt::FieldType::Unknown;
    }
}

// A filter's value as the report sees it: the literal SQL text of the filter kind, turned back
// into a plain value (quoted text, number or NULL), never compiled.
rpt::Value literalValue(TBIFiltrosParserItem &item)
{
    const QString literal = item.Filtro()->GetValorSQL(item.GetValor(), nullptr);
    return rpt::Variables::constantFromLiteral(literal);
}

} // namespace

// ---- TFSExports ----

TFSExports::TFSExports()
{
    PDF.outline = false;
    PDF.background = false;
    HTML.fixedWidth = true;
    HTML.centred = false;
    HTML.background = false;
    CSV.separator = QStringLiteral(";");
    CSV.dataOnly = false;
    CSV.forceQuotes = false;
    SimpleText.frames = false;
    SimpleText.emptyLines = false;
    SimpleText.pageBreaks = false;
}

std::unique_ptr<rpt::Exporter> TFSExports::CriaExportador(const QString &AFormato) const
{
    const QString id = AFormato.toLower();
    if (id == u"pdf")
        return std::make_unique<rpt::PdfExporter>(PDF);
    if (id == u"html")
        return std::make_unique<rpt::HtmlExporter>(HTML);
    if (id == u"csv")
        return std::make_unique<rpt::CsvExporter>(CSV);
    if (id == u"txt")
        return std::make_unique<rpt::TextExporter>(SimpleText);
    const rpt::ExportFormat *format = rpt::findExportFormat(id);
    if (!format)
        throw rpt::ExportError(
            QStringLiteral("The export format '%1' is not available.").arg(AFormato));
    return format->factory();
}

const TFSExports &SingletonExports()
{
    static const TFSExports exports;
    return exports;
}

// ---- TBIQueryDataSet ----

TBIQueryDataSet::TBIQueryDataSet(QString userName, const QString &connectionName, TBIQuerie *querie)
    : m_name(std::move(userName)), m_querie(querie),
      m_connection(std::make_unique<platform::sql::Connection>(
          platform::sql::Connection::open(connectionName))),
      m_query(std::make_unique<platform::sql::Query>(*m_connection))
{
}

TBIQueryDataSet::~TBIQueryDataSet()
{
    // The query goes before the connection it borrows.
    m_query.reset();
    m_connection.reset();
}

void TBIQueryDataSet::requireOpen() const
{
    if (!m_query->active())
        throw std::runtime_error(
            QStringLiteral("Data set '%1' is not open").arg(m_name).toStdString());
}

int TBIQueryDataSet::fieldCount() const
{
    requireOpen();
    return m_query->fieldCount();
}

rpt::FieldInfo TBIQueryDataSet::field(int i) const
{
    requireOpen();
    const auto &info = m_query->field(i).info();
    rpt::FieldInfo f;
    f.name = info.name;
    f.label = info.name;
    f.type = mapType(info.type);
    if (f.type == rpt::FieldType::Integer || f.type == rpt::FieldType::Float)
        f.alignment = rpt::HAlign::Right;
    aplicaCampoDaQuery(f);
    return f;
}

void TBIQueryDataSet::aplicaCampoDaQuery(rpt::FieldInfo &f) const
{
    // The report query's own field of that name gives the label, the alignment and, for numbers
    // and dates, the display format that memos showing the field alone use.
    const TBICampo *campo = nullptr;
    if (m_querie && m_querie->Campos()) {
        const auto *campos = m_querie->Campos();
        for (int i = 0; i < campos->Count() && !campo; ++i) {
            if (campos->Campo(i)->Nome().compare(f.name, Qt::CaseInsensitive) == 0)
                campo = campos->Campo(i);
        }
    }
    if (!campo)
        return;
    if (!campo->Descricao().isEmpty())
        f.label = campo->Descricao();
    const auto *tipo = static_cast<const TBICampoQuery *>(campo)->TipoCampo();
    const TBICamposTipoOpcoes *opcoes = tipo ? tipo->Opcoes() : nullptr;
    if (!opcoes)
        return;
    switch (opcoes->AlignmentHorz()) {
    case taRightJustify:
        f.alignment = rpt::HAlign::Right;
        break;
    case taCenter:
        f.alignment = rpt::HAlign::Center;
        break;
    default:
        f.alignment = rpt::HAlign::Left;
        break;
    }
    const QString format = opcoes->GetDisplayFormat();
    if (format.isEmpty())
        return;
    if (opcoes->GetTipo() == tcNumero) {
        f.formatKind = rpt::FormatKind::Number;
        f.format = format;
    } else if (opcoes->GetTipo() == tcDataHora) {
        f.formatKind = rpt::FormatKind::Date;
        f.format = format;
    }
}

void TBIQueryDataSet::first()
{
    if (OnFirst)
        OnFirst(*this);
    requireOpen();
    if (m_moved) {
        // A forward cursor cannot go back: run it again with the same text and values.
        m_query->close();
        m_query->open();
        m_moved = false;
    }
}

void TBIQueryDataSet::next()
{
    requireOpen();
    m_moved = true;
    if (!m_query->eof())
        m_query->next();
}

bool TBIQueryDataSet::eof() const
{
    return !m_query->active() || m_query->eof();
}

rpt::Value TBIQueryDataSet::value(int field) const
{
    requireOpen();
    if (m_query->eof())
        return rpt::Value();
    return rpt::toValue(m_query->field(field).value());
}

// ---- TFBIFastReportBase ----

TFBIFastReportBase::TFBIFastReportBase(const QString &AConnectionName, int AIdConexao,
                                       bool AHeadless)
    : m_connectionName(AConnectionName), m_idConexao(AIdConexao), m_headless(AHeadless),
      m_report(std::make_unique<rpt::Report>(rpt::Layout())), m_funcoes(!AHeadless)
{
}

TFBIFastReportBase::~TFBIFastReportBase()
{
    FechaQueries();
    // Data sets first: the report and the parsers they point into go after them.
    m_report.reset();
    m_listaQueries.clear();
    FFiltrosParser.reset();
    FVariaveisParser.reset();
}

QString TFBIFastReportBase::NomeComponenteQuery(const QString &nomeQuery)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString name = QStringLiteral("ODS_") + nomeQuery;
    name.replace(u' ', u'_');
    return identifier.match(name).hasMatch() ? name : QString();
}

QString TFBIFastReportBase::Quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

void TFBIFastReportBase::CarregaRelatorio(TBIReport *ABIReport, const QString &AConnectionName,
                                          int AIdConexao)
{
    if (!ABIReport)
        throw std::invalid_argument("CarregaRelatorio needs a report");
    m_listaQueries.clear();
    FFiltrosParser.reset();
    FVariaveisParser.reset();

    FReport = ABIReport;
    FVariaveisParser
        = std::make_unique<TBIVariaveisParser>(ABIReport->Variaveis(), ABIReport->Queries());
    FFiltrosParser
        = std::make_unique<TBIFiltrosParser>(ABIReport->Filtros(), ABIReport->CodigoFiltros(), true,
                                             FVariaveisParser.get(), AConnectionName, AIdConexao);
    // Nobody is there to read a message: the failure that follows one reports it.
    FFiltrosParser->OnMessage = [](const QString &, TBIMsgKind) {
    };

    // The layout the definition carries; an empty one still gets its data sets.
    rpt::Layout layout;
    if (!ABIReport->FastReportStream.isEmpty())
        layout = rpt::Layout::fromXml(ABIReport->FastReportStream.toUtf8());
    rpt::ReportOptions options;
    options.printIfEmpty = false;
    options.maxMemory = 100LL * 1024 * 1024;
    m_report = std::make_unique<rpt::Report>(std::move(layout), options);

    CarregaQueries(AConnectionName);
    ReloadQueries();
}

void TFBIFastReportBase::CarregaQueries(const QString &AConnectionName)
{
    m_listaQueries.clear();
    TBIQueries *queries = FReport->Queries();
    for (int i = 0; i < queries->Count(); ++i) {
        TBIQuerie *querie = queries->GetItem(i);
        auto dataSet = std::make_shared<TBIQueryDataSet>(querie->Nome(), AConnectionName, querie);
        querie->RefQuerie = &dataSet->Query();
        dataSet->OnFirst = [this](TBIQueryDataSet &ds) {
            OnFirst_ReopenDataSet(ds);
        };
        m_listaQueries.push_back(std::move(dataSet));
    }
    m_filtrosDataSet = criaFiltrosDataSet();
}

void TFBIFastReportBase::ReloadQueries()
{
    auto &list = m_report->dataSets();
    list.clear();
    for (const auto &dataSet : m_listaQueries)
        list.add(dataSet);
    list.add(m_filtrosDataSet);
    ReplaceRodape();
}

void TFBIFastReportBase::ReplaceRodape()
{
    for (rpt::Object *object : m_report->layout().all()) {
        if (object->name().compare(QStringLiteral("MemoVersao"), Qt::CaseInsensitive) == 0) {
            try {
                object->set("Text", QStringLiteral("Korvane ERP [VersaoTessamo]"));
            } catch (const std::exception &) {
                // Not a text object: nothing to replace.
            }
        }
    }
}

std::shared_ptr<rpt::UserDataSet> TFBIFastReportBase::criaFiltrosDataSet()
{
    auto dataSet = std::make_shared<rpt::UserDataSet>(
        QStringLiteral("Filtros"),
        QStringList {QStringLiteral("Descricao"), QStringLiteral("ValorStr"),
                     QStringLiteral("Valor"), QStringLiteral("ValorImp")});
    dataSet->onFirst = [this] {
        FFiltrosDSIndx = 0;
    };
    dataSet->onNext = [this] {
        ++FFiltrosDSIndx;
    };
    dataSet->onEof = [this] {
        return !FFiltrosParser || FFiltrosDSIndx >= int(FFiltrosParser->GetItemsNotNull().size());
    };
    dataSet->onValue = [this](const QString &field) -> rpt::Value {
        if (!FFiltrosParser)
            return {};
        const auto items = FFiltrosParser->GetItemsNotNull();
        if (FFiltrosDSIndx < 0 || FFiltrosDSIndx >= int(items.size()))
            return {};
        TBIFiltrosParserItem *item = items[size_t(FFiltrosDSIndx)].second;
        if (field.compare(QStringLiteral("Descricao"), Qt::CaseInsensitive) == 0)
            return item->Caption();
        if (field.compare(QStringLiteral("ValorStr"), Qt::CaseInsensitive) == 0)
            return item->Filtro()->GetValorSQL(item->GetValor(), nullptr);
        if (field.compare(QStringLiteral("Valor"), Qt::CaseInsensitive) == 0)
            return rpt::toValue(item->GetValor());
        if (field.compare(QStringLiteral("ValorImp"), Qt::CaseInsensitive) == 0) {
            QString text;
            FFiltrosParser->CarregaListaTexto(item);
            item->SetTextoImpressao(text);
            return text;
        }
        return {};
    };
    return dataSet;
}

void TFBIFastReportBase::OnFirst_ReopenDataSet(TBIQueryDataSet &dataSet)
{
    auto &query = dataSet.Query();
    if (query.active() && dataSet.AtFirstRow() && !FVariaveisParser->PrecisaAtualizar(query))
        return;
    OpenReportQuery(query, *dataSet.Querie(), FFiltrosParser.get(), FVariaveisParser.get());
    dataSet.Reset();
}

void TFBIFastReportBase::CarregaVariaveis(rpt::Report &AReport)
{
    auto &vars = AReport.variables();
    const auto &configs = *FReport->Configs();
    vars.deleteCategory(QStringLiteral("Tessamo"));
    vars.addCategory(kCategoriaTessamo);

    const auto put = [&](const char *name, const rpt::Value &value) {
        vars.setConstant(QString::fromLatin1(name), value, kCategoriaTessamo);
    };
    const std::uint32_t hash = FReport->GetHashUID();
    const auto &fs = AReport.formatSettings();
    const Variant modif = FReport->DataModicacao();
    const double modifSerial = modif.isDateTime() ? modif.dateTimeValue() : 0.0;
    const double dataBanco
        = FDataBanco != 0 ? FDataBanco : platform::rtl::fromQDateTime(QDateTime::currentDateTime());

    put("NomeRelatorio", configs.Descricao());
    put("ModuloRelatorio", configs.Modulo);
    put("TipoRelatorio", qint64(configs.Tipo()));
    put("TipoModelo", configs.TipoModelo);
    put("Report_Codigo", QString::number(qint64(configs.CodigoArquivo)));
    put("Report_UID", FReport->UID());
    put("Report_HashUID", qint64(qint32(hash)));
    put("Report_HashUIDStr",
        QLocale::c().toString(qulonglong(hash)).replace(u',', fs.ThousandSeparator));
    put("Report_DataModif", platform::rtl::FormatDateTime(u"DD/MM/YYYY HH:NN:SS", modifSerial, fs));
    put("Report_DateTimeModif", QString::number(modifSerial, 'g', 15));
    put("NomeUsuario", framework::ActiveUserName());
    put("LoginUsuario", framework::ActiveUserLogin());
    put("CodigoUsuario", qint64(framework::ActiveUser()));
    put("VersaoTessamo", framework::HostContext().VersaoPrograma);
    put("DataBanco", platform::rtl::toQDateTime(dataBanco));
    put("DataBancoStr", platform::rtl::FormatDateTime(u"DD/MM/YYYY HH:NN:SS", dataBanco, fs));

    RegistraFuncoes(AReport);
    AReport.setUserFunctionHandler([this](const QString &name, const QList<rpt::Value> &args) {
        return ExecutaFuncao(m_funcoes, name, args);
    });

    SetaVariaveisFiltros(AReport);
}

void TFBIFastReportBase::SetaVariaveisFiltros(rpt::Report &AReport)
{
    auto &vars = AReport.variables();
    vars.deleteCategory(QStringLiteral("Filtros"));
    vars.addCategory(kCategoriaFiltros);
    if (!FFiltrosParser)
        return;
    for (int i = 0; i < FFiltrosParser->Count(); ++i) {
        TBIFiltrosParserItem *item = FFiltrosParser->Item(i);
        QString name = item->Caption();
        name.replace(u' ', u'_');
        vars.setConstant(name, literalValue(*item), kCategoriaFiltros);
    }
}

void TFBIFastReportBase::SetaDataBanco(rpt::Report &AReport, double ADataBanco)
{
    FDataBanco = ADataBanco;
    const auto &fs = AReport.formatSettings();
    AReport.variables().setConstant(QStringLiteral("DataBanco"),
                                    platform::rtl::toQDateTime(ADataBanco), kCategoriaTessamo);
    AReport.variables().setConstant(
        QStringLiteral("DataBancoStr"),
        platform::rtl::FormatDateTime(u"DD/MM/YYYY HH:NN:SS", ADataBanco, fs), kCategoriaTessamo);
}

void TFBIFastReportBase::FechaQueries()
{
    for (const auto &dataSet : m_listaQueries)
        dataSet->Query().close();
}

std::optional<rpt::PrepareResult> TFBIFastReportBase::FiltraRelatorio(bool, bool)
{
    // Interactive runs take turns process-wide; headless runs each have their own engine and
    // data sets, so the service may prepare several reports at once.
    bool expected = false;
    if (!m_headless && !gRunning.compare_exchange_strong(expected, true))
        return std::nullopt;
    struct Release
    {
        bool held;
        ~Release()
        {
            if (held)
                gRunning = false;
        }
    } release {!m_headless};

    NotifyReportStatus(TKvReportStatus::krsBeforeOpenDataSet);
    for (const auto &dataSet : m_listaQueries) {
        OpenReportQuery(dataSet->Query(), *dataSet->Querie(), FFiltrosParser.get(),
                        FVariaveisParser.get());
        dataSet->Reset();
    }
    SetaVariaveisFiltros(*m_report);
    SetaDataBanco(*m_report, platform::rtl::fromQDateTime(QDateTime::currentDateTime()));
    auto result = m_report->prepare();
    NotifyReportStatus(TKvReportStatus::krsAfterOpenDataSet);
    if (result.report && result.status == rpt::PrepareStatus::Completed && GeraArquivoBancario()
        && !FFileName.isEmpty())
        ExportaArquivoBancario(*result.report, FFileName);
    return result;
}

bool TFBIFastReportBase::GeraArquivoBancario() const
{
    return FReport && FReport->Configs()->Tipo() == rtArquivoBanco
        && m_report->layout().root().dotMatrix;
}

QString TFBIFastReportBase::ExtensaoArquivoBancario() const
{
    const auto *tipo = m_report->layout().variables.find(u"TIPO_ARQUIVO");
    const bool comValor
        = tipo && (tipo->isExpression ? !tipo->expression.isEmpty() : !tipo->value.isNull());
    return comValor ? QStringLiteral("csv") : QStringLiteral("txt");
}

bool TFBIFastReportBase::ExportaArquivoBancario(const rpt::PreparedReport &APrepared,
                                                const QString &AFileName)
{
    // Escape model 0 without OEM conversion: the bank file keeps its accented characters.
    rpt::DotMatrixExporter::Settings settings;
    settings.escapeModel = 0;
    settings.graphicFrames = false;
    settings.oemConvert = false;
    settings.dataOnly = false;
    CriaDotMatrixExport(std::move(settings))->writeFile(APrepared, AFileName);
    if (!RemoveUltimaLinha(AFileName))
        return false;
    // The file is complete; a file system that keeps no permissions does not fail the run.
    SetReadOnlyFile(AFileName);
    return true;
}

bool TFBIFastReportBase::RemoveUltimaLinha(const QString &AFileName)
{
    QFile in(AFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw rpt::ExportError(
            QStringLiteral("The file %1 cannot be read: %2").arg(AFileName, in.errorString()));
    const QByteArray data = in.readAll();
    in.close();
    if (data.isEmpty())
        return false;
    QList<QByteArray> lines = data.split('\n');
    if (data.endsWith('\n'))
        lines.removeLast();
    lines.removeLast();
    QByteArray out;
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        out += line + "\r\n";
    }
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw rpt::ExportError(
            QStringLiteral("The file %1 cannot be written: %2").arg(AFileName, file.errorString()));
    return true;
}

bool TFBIFastReportBase::SetReadOnlyFile(const QString &AFileName)
{
    return QFile::setPermissions(
        AFileName, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void TFBIFastReportBase::TraduzAcentos(QString &ALinha)
{
    const auto traduz = [](char16_t c) -> char16_t {
        if (c == u'|')
            return 179;
        if (c == 186)
            return 248;
        if (c >= 192 && c <= 196)
            return u'A';
        if (c == 198 || (c >= 224 && c <= 228))
            return u'a';
        if (c == 199)
            return u'C';
        if (c >= 200 && c <= 203)
            return u'E';
        if (c >= 204 && c <= 207)
            return u'I';
        if (c >= 210 && c <= 214)
            return u'O';
        if (c >= 217 && c <= 220)
            return u'U';
        if (c == 231)
            return u'c';
        if (c >= 232 && c <= 235)
            return u'e';
        if (c >= 236 && c <= 239)
            return u'i';
        if (c >= 242 && c <= 246)
            return u'o';
        if (c >= 249 && c <= 252)
            return u'u';
        return c;
    };
    for (QChar &c : ALinha)
        c = QChar(traduz(c.unicode()));
}

void TFBIFastReportBase::frxDotMatrixExport1Translate(
    const rpt::DotMatrixExporter::Settings &AExport, QString &ALinha)
{
    // The exporter encodes the line to the ANSI code page afterwards; the mapping works on the
    // characters that page holds.
    if (!AExport.oemConvert && AExport.escapeModel == 1)
        TraduzAcentos(ALinha);
}

std::unique_ptr<rpt::DotMatrixExporter>
TFBIFastReportBase::CriaDotMatrixExport(rpt::DotMatrixExporter::Settings ASettings)
{
    const rpt::DotMatrixExporter::Settings hookOf = ASettings;
    ASettings.onTranslate = [hookOf](QString &line) { frxDotMatrixExport1Translate(hookOf, line); };
    return std::make_unique<rpt::DotMatrixExporter>(std::move(ASettings));
}

} // namespace ostrivo
