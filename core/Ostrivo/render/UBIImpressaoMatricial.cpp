#include "core/Ostrivo/render/UBIImpressaoMatricial.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/render/UBIFastReportBase.h"
#include "platform/sql/Connection.h"

namespace ostrivo {

namespace {

// The installed spelling of a printer name, or empty when it is not installed.
QString instalada(const QStringList &AInstaladas, const QString &ANome)
{
    if (ANome.trimmed().isEmpty())
        return QString();
    for (const QString &nome : AInstaladas)
        if (nome.compare(ANome, Qt::CaseInsensitive) == 0)
            return nome;
    return QString();
}

} // namespace

QString CarregaImpressoraPorTipoModelo(const QString &ATipo, const QString &AConnectionName)
{
    auto conn = platform::sql::Connection::open(AConnectionName);
    // The session's dispatch point: a package variable on Oracle, a function of the stand-in
    // schema on PostgreSQL.
    const bool oracle = conn.driver() == platform::sql::DriverKind::Oracle;
    const QString sql = QStringLiteral("SELECT I.CNOMEIMPD\n"
                                       "  FROM CFGIMPD I\n"
                                       " WHERE I.NCODITPDI = (SELECT T.NCODITPDI FROM CFGTPDI T\n"
                                       "                       WHERE T.CNOMETPDI = :CNOMETPDI)\n"
                                       "   AND I.NCOINPTEX = %1\n")
                            .arg(oracle ? QStringLiteral("Tessamo_Pack.pontoExpedicao")
                                        : QStringLiteral("tessamo_pack.pontoexpedicao()"))
        + (oracle ? QStringLiteral("   AND ROWNUM = 1") : QStringLiteral(" LIMIT 1"));
    auto cur
        = conn.query(sql, {{QStringLiteral("CNOMETPDI"), platform::rtl::Variant(ATipo.toUpper())}});
    if (!cur.next() || cur.field(0).isNull())
        return QString();
    return cur.field(0).asString();
}

TConfigImpressora
CarregaConfigImpressora(const QString &ATipoModelo, const TBIFastReportConfig *AConfig,
                        const QStringList &AInstaladas, const QString &AImpressoraAtual,
                        const std::function<QString(const QString &)> &APorTipoModelo)
{
    TConfigImpressora config;
    if (!ATipoModelo.trimmed().isEmpty()) {
        const QString doTipo = APorTipoModelo ? APorTipoModelo(ATipoModelo)
                                              : CarregaImpressoraPorTipoModelo(ATipoModelo);
        config.Impressora = instalada(AInstaladas, doTipo);
    }
    if (config.Impressora.isEmpty() && AConfig)
        config.Impressora = instalada(AInstaladas, AConfig->Printer);
    if (config.Impressora.isEmpty())
        config.Impressora = AImpressoraAtual;
    config.EscModel = AConfig && AConfig->EscModel != 0 ? AConfig->EscModel : 1;
    return config;
}

int ImprimeMatricial(const rpt::PreparedReport &APrepared, const TConfigImpressora &AConfig,
                     const rpt::PageSelection &APages, const rpt::DotMatrixPrintSettings &ASetUp)
{
    return ImprimeMatricial(APrepared, AConfig,
                            rpt::TextPrinter::fromEnvironment(AConfig.Impressora), APages, ASetUp);
}

int ImprimeMatricial(const rpt::PreparedReport &APrepared, const TConfigImpressora &AConfig,
                     const rpt::TextPrinter &APrinter, const rpt::PageSelection &APages,
                     const rpt::DotMatrixPrintSettings &ASetUp)
{
    rpt::DotMatrixPrintSettings settings = ASetUp;
    settings.exporter.escapeModel = AConfig.EscModel;
    // The runner's hook: accents a matrix printer cannot print under escape model 1.
    settings.exporter.onTranslate
        = TFBIFastReportBase::CriaDotMatrixExport(settings.exporter)->settings().onTranslate;
    return rpt::printDotMatrix(APrepared, APrinter, settings, APages);
}

} // namespace ostrivo
