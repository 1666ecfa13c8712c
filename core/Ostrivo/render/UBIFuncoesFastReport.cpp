/*
 * Gives report scripts their callable functions: a table of declarations is registered with the
 * engine, and a dispatcher turns a called name and its parameters into a value. RegistraFuncoes
 * walks the table, and ExecutaFuncao later matches the same names, reads the parameters through a
 * checked positional reader and runs either a pure mask or text function or a framework routine.
 * Two of the functions leave state behind, an e-mail account and an export file name, which are
 * kept in the run's context. A context that publishes also copies them to process-wide values with
 * a mutex of their own, which the free Get functions read.
 */
#include "core/Ostrivo/render/UBIFuncoesFastReport.h"

#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinas.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"

#include "platform/report/DataSet.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ostrivo {

namespace {

const QString kCategoria = QStringLiteral("KORVANE");

struct Funcao
{
    // The routine name inside this text must match a name tested in ExecutaFuncao; a function
    // registered without such a branch would answer an empty value.
    const char16_t *declaracao;
    const char16_t *descricao;
};

// The catalogue in registration order; descriptions use CR LF between lines.
const std::array<Funcao, 14> kFuncoes {{
    {u"function TipoRuc(ATpRuc: Integer): String",
     u"Retorna el tipo de Ruc, Ej: Comercial, Servicio, Imagro"},
    {u"function CriaMascara(AMoeda: Integer; ACifrao: boolean): String",
     u"Retorna la mascara da moeda no formato FS."},
    {u"function SetEmailEnvio(ANome, AEmail: String): String",
     u"Define una cuenta a ser usada para envio de emails."},
    {u"function SetExportFileName(AFileName: String): String",
     u"Define nombre del arquivo padron a Exportar."},
    {u"function Extenso(AMoeda: Integer; AValor: Double): String",
     u"Retorna el valor por extenso."},
    {u"function BuscaCifrao(AMoeda: Integer): String", u"Retorna el símbolo de la moneda."},
    {u"function AvisoDocumentoLegal(): String",
     u"Retorna el aviso si la impresión del documento no tiene valor legal."},
    {u"function ViaImpressao(ATipoModelo: String; AVia: Real ): String",
     u"Retorna la descriptión para el nro. de via impresa."},
    {u"procedure ExecutaRotina(AMethod: String)",
     u"Ejecuta una rutina dentro del bloque PL [begin.. end]."},
    {u"function QtdeDiasUteis(ADataInicio, ADataFinal: String): Variant",
     u"Retorna la cantidad de días útiles en el intervalo. Desconsidera Domingo, Sábado "
     u"(conforme cfggera) y Feriado."},
    {u"function MascaraDinamica(Tipo, Decimais : Integer): String",
     u"Generación de máscaras dinámicas dependiendo del tipo:\r\n\r\nTipo:\r\n1 - ,0.##\r\n"
     u"2 - %2,2n\r\n3 - #,##0.00"},
    {u"function MascaraDinamicaCantidad(Decimales: Integer):String",
     u"Generación de máscaras dinámicas dependiendo del tipo (Cantidades):\r\n\r\nEjemplo: ,0.##"},
    {u"function MascaraDinamicaValores(Moneda: Integer; Decimales: Integer = 0):String",
     u"Generación de máscaras dinámicas dependiendo del tipo (Valores):\r\n\r\n"
     u"Ejemplo: #.##0,00\r\nSi la moneda es Guarani(1) la máscara: #.0,\r\n"
     u"Si la moneda es Dolar o Real (2,3) la máscara: #.##0,00\r\n"
     u"Sino, la mascara respeta las casas decimales definidas"},
    {u"function RemoveAcentos(Texto: String): String",
     u"Elimina acentos en Nombres para impresión Matricial"},
}};

// The routine name of a declaration: the word after "function" / "procedure".
QString nomeDaDeclaracao(const QString &declaracao)
{
    // For "function TipoRuc(ATpRuc..." the first blank is at 8, so start is 9 and the scan stops
    // at the parenthesis at 16, giving "TipoRuc".
    const int start = declaracao.indexOf(u' ') + 1;
    int end = start;
    while (end < declaracao.size()
           && (declaracao[end].isLetterOrNumber() || declaracao[end] == u'_'))
        ++end;
    return declaracao.mid(start, end - start);
}

// What interactive runs published; read by the preview and the grid's export dialogs.
std::mutex gPublicadosMutex;
// Both values are guarded by gPublicadosMutex and hold what the latest publishing run set, empty
// until then.
QString gEmailPublicado;
QString gExportFileNamePublicado;

// Parameters by position, converted as the declaration says; the engine has converted them
// already, so a failure here means a call the declaration does not describe.
class Parametros
{
public:
    // Keeps a reference to the list, so the list must outlive this object.
    explicit Parametros(const QList<rpt::Value> &values) : m_values(values) { }

    // Index i counts from 0 while the messages count from 1: a bad first parameter is reported as
    // "parameter 1". A missing or null value throws in at() before the conversion is tried.
    qint64 inteiro(int i) const
    {
        const rpt::Value &v = at(i);
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument(QStringLiteral("parameter %1 ('%2') is not an integer")
                                            .arg(i + 1)
                                            .arg(v.toString())
                                            .toStdString());
        return n;
    }
    double real(int i) const
    {
        const rpt::Value &v = at(i);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw std::invalid_argument(QStringLiteral("parameter %1 ('%2') is not a number")
                                            .arg(i + 1)
                                            .arg(v.toString())
                                            .toStdString());
        return d;
    }
    // Throws on a missing or null value like the numeric readers, but does not check the
    // conversion itself.
    bool logico(int i) const { return at(i).toBool(); }
    // Goes round at() because a null text is accepted here and read as an empty string; only an
    // absent parameter throws.
    QString texto(int i) const
    {
        if (i >= m_values.size())
            throw std::invalid_argument(
                QStringLiteral("parameter %1 is missing").arg(i + 1).toStdString());
        return m_values[i].isNull() ? QString() : m_values[i].toString();
    }

private:
    const rpt::Value &at(int i) const
    {
        if (i >= m_values.size() || m_values[i].isNull())
            throw std::invalid_argument(
                QStringLiteral("parameter %1 is missing").arg(i + 1).toStdString());
        return m_values[i];
    }
    const QList<rpt::Value> &m_values;
};

// A text read as a date-time in the default format; an unreadable one counts as 0.
double dataDoTexto(const QString &texto)
{
    platform::rtl::TDateTime value = 0;
    if (!platform::rtl::TryStrToDateTime(texto, value, platform::rtl::FormatSettings::defaults()))
        return 0;
    return value;
}

} // namespace

// ---- TBIFuncoesContexto ----

QString TBIFuncoesContexto::EmailEnvio() const
{
    // The returned copy is made while the lock is held, so a caller never sees a text that another
    // thread is replacing.
    std::lock_guard lock(m_mutex);
    return m_email;
}

QString TBIFuncoesContexto::ExportFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_exportFileName;
}

// The context's lock is released before the process-wide one is taken. The two are never held
// together, so no lock order has to be kept between them.
void TBIFuncoesContexto::SetEmailEnvio(const QString &AEmail)
{
    {
        std::lock_guard lock(m_mutex);
        m_email = AEmail;
    }
    if (m_publica) {
        std::lock_guard lock(gPublicadosMutex);
        gEmailPublicado = AEmail;
    }
}

void TBIFuncoesContexto::SetExportFileName(const QString &AFileName)
{
    {
        std::lock_guard lock(m_mutex);
        m_exportFileName = AFileName;
    }
    if (m_publica) {
        std::lock_guard lock(gPublicadosMutex);
        gExportFileNamePublicado = AFileName;
    }
}

QString GetEmailEnvio()
{
    std::lock_guard lock(gPublicadosMutex);
    return gEmailPublicado;
}

QString GetExportFileName()
{
    std::lock_guard lock(gPublicadosMutex);
    return gExportFileNamePublicado;
}

// ---- Pure functions ----

QString TipoRuc(qint64 ATpRuc)
{
    // Negative numbers must stop here: their low bits can be set, and -1 would otherwise name all
    // three kinds.
    if (ATpRuc <= 0)
        return {};
    QString result;
    if (ATpRuc & 1)
        result += QStringLiteral("COMERCIAL, ");
    if (ATpRuc & 2)
        result += QStringLiteral("SERVICIO, ");
    if (ATpRuc & 4)
        result += QStringLiteral("IMAGRO, ");
    // Removes the trailing ", " of the last part: 5 (1 + 4) gives "COMERCIAL, IMAGRO". A value
    // with none of the three bits, such as 8, leaves the text empty, and chopping that is
    // harmless.
    result.chop(2);
    return result;
}

QString MascaraDinamica(qint64 Tipo, qint64 Decimais)
{
    // The clamp keeps the repeat count from going negative and limits the length of the mask a
    // script can ask for.
    const int d = int(std::clamp<qint64>(Decimais, 0, 1000));
    switch (Tipo) {
    case 1:
        return Decimais <= 0 ? QStringLiteral("%2.0n") : QStringLiteral(",0.") + QString(d, u'#');
    case 3:
        // The count sets both runs: 2 gives "#," + "##" + "0." + "00", that is "#,##0.00".
        return Decimais <= 0
            ? QStringLiteral("%2.0n")
            : QStringLiteral("#,") + QString(d, u'#') + QStringLiteral("0.") + QString(d, u'0');
    case 2:
        return QStringLiteral("%2.") + QString::number(Decimais) + u'n';
    default:
        return {};
    }
}

QString MascaraDinamicaCantidad(qint64 Decimales)
{
    if (Decimales <= 0)
        return QStringLiteral("#,0.");
    return QStringLiteral(",0.") + QString(int(qMin<qint64>(Decimales, 1000)), u'#');
}

QString MascaraDinamicaValores(qint64 Moneda, qint64 Decimales)
{
    // Currency 1 ignores Decimales altogether.
    if (Moneda == 1)
        return QStringLiteral("#,0.");
    // Up to two decimals, currencies 2 and 3 share one fixed mask, so the default of 0 still shows
    // two places. A larger count falls through to the general form below.
    if ((Moneda == 2 || Moneda == 3) && Decimales <= 2)
        return QStringLiteral("#,##0.00");
    const int d = int(std::clamp<qint64>(Decimales, 0, 1000));
    return QStringLiteral("#,") + QString(d, u'#') + QStringLiteral("0.") + QString(d, u'0');
}

// The two tables are parallel: the character at a position in the first is replaced by the one at
// the same position in the second, so both must keep equal length and order. Characters not listed
// stay as they are.
QString RemoveAcentos(const QString &Texto)
{
    static const QString comAcento = QStringLiteral("àâêôûãõáéíóúçüñÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑ");
    static const QString semAcento = QStringLiteral("aaeouaoaeioucunAAEOUAOAEIOUCUN");
    QString result = Texto;
    for (QChar &c : result) {
        const int i = comAcento.indexOf(c);
        if (i >= 0)
            c = semAcento[i];
    }
    return result;
}

// Two decimals give "%2.2n", and zero or fewer give "%.0n"; the currency sign and a blank go in
// front only when asked for.
QString MascaraFS(const QString &ACifrao, int ADecimais, bool AComCifrao)
{
    const QString casas = QString::number(ADecimais);
    const QString numero
        = ADecimais <= 0 ? QStringLiteral("%.0n") : u'%' + casas + u'.' + casas + u'n';
    return AComCifrao ? ACifrao + u' ' + numero : numero;
}

// ---- Registration and calls ----

void RegistraFuncoes(rpt::Report &AReport)
{
    for (const Funcao &f : kFuncoes) {
        const QString declaracao = QString::fromUtf16(f.declaracao);
        // A name the report's own script already declares is skipped, so the built-in function is
        // not registered beside it.
        if (AReport.scriptDeclares(nomeDaDeclaracao(declaracao)))
            continue;
        AReport.addFunction(declaracao, kCategoria, QString::fromUtf16(f.descricao));
    }
}

// Names are compared whole and without regard to case, so the order of the branches does not
// matter even where one name begins another, as with MascaraDinamica. A missing or unconvertible
// parameter throws std::invalid_argument, while an unknown name answers an empty value.
rpt::Value ExecutaFuncao(TBIFuncoesContexto &AContexto, const QString &MethodName,
                         const QList<rpt::Value> &Params)
{
    const Parametros p(Params);
    const auto is = [&](const char *name) {
        return MethodName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };

    if (is("TipoRuc"))
        return TipoRuc(p.inteiro(0));
    if (is("CriaMascara")) {
        const auto mascara
            = framework::CriaMascaraMoed(double(p.inteiro(0)), p.logico(1), framework::tdNenhum);
        return MascaraFS(mascara.Cifrao, mascara.Decimais, p.logico(1));
    }
    if (is("SetEmailEnvio")) {
        // Both texts are filled in by one arg() call, so a "%2" inside the name is kept literally
        // instead of being replaced by the address.
        const QString email = QStringLiteral("%1<%2>").arg(p.texto(0), p.texto(1));
        AContexto.SetEmailEnvio(email);
        return email;
    }
    if (is("SetExportFileName")) {
        const QString name = p.texto(0);
        AContexto.SetExportFileName(name);
        return name;
    }
    if (is("Extenso"))
        return framework::GetValorExtenso(int(p.inteiro(0)), p.real(1));
    if (is("BuscaCifrao"))
        return framework::CriaMascaraMoed(double(p.inteiro(0)), true, framework::tdNenhum).Cifrao;
    if (is("AvisoDocumentoLegal"))
        return framework::AvisoDocumentoLegal(QString(), QString());
    if (is("ViaImpressao"))
        return framework::ViaImpressao(p.texto(0), p.real(1));
    if (is("ExecutaRotina")) {
        framework::ExecutaRotina(p.texto(0));
        return {};
    }
    // Dates arrive as text, and one that cannot be read is passed on as 0 rather than raising an
    // error.
    if (is("QtdeDiasUteis"))
        return rpt::toValue(
            framework::QtdeDiasUteis(dataDoTexto(p.texto(0)), dataDoTexto(p.texto(1))));
    if (is("MascaraDinamica"))
        return MascaraDinamica(p.inteiro(0), p.inteiro(1));
    if (is("MascaraDinamicaCantidad"))
        return MascaraDinamicaCantidad(p.inteiro(0));
    // The second parameter is optional in the declaration, so the list size is checked first;
    // reading it directly would throw when it is left out.
    if (is("MascaraDinamicaValores"))
        return MascaraDinamicaValores(p.inteiro(0), Params.size() > 1 ? p.inteiro(1) : 0);
    if (is("RemoveAcentos"))
        return RemoveAcentos(p.texto(0));
    return {};
}

} // namespace ostrivo
