/*
 * Narrows a lookup list's SQL by the first of the values passed in and collects the parameters
 * that go with the new condition. MontaSQLComFiltros takes the text from GetSQLFormatado and then
 * repeats its interval test, so that the names it binds match the placeholders written;
 * SetSQLComFiltros puts the text on a query and then the values. A first value with a slash in it
 * is handled as a date interval, any other as a plain value. ParametrosComoNulos is independent of
 * the rest.
 */
#include "core/Ostrivo/storage/UBISQLUtils.h"

#include "core/Ostrivo/storage/UBILista.h"
#include "framework/Session/TKvConnection.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/sql/NamedParameters.h"

namespace ostrivo {

using platform::rtl::FormatSettings;
using platform::rtl::Variant;

// An end counts as given when it is above zero, so zero and negative dates both read as missing.
TTipoIntervalo TIntervalo::TipoIntervalo() const
{
    if (Inicio > 0 && Fim > 0)
        return tiCompleto;
    if (Inicio > 0)
        return tiInicio;
    if (Fim > 0)
        return tiFim;
    return tiNaoInformado;
}

namespace {

// No value, Null and unassigned all become the empty text, which MontaSQLComFiltros later binds as
// Null.
QString primeiroTexto(std::span<const Variant> values)
{
    if (values.empty() || values[0].isNull() || values[0].isUnassigned())
        return QString();
    return values[0].toString();
}

bool eIntervalo(const QString &texto)
{
    return texto.contains(QLatin1Char('/'));
}

} // namespace

TIntervalo GetIntervalo(std::span<const Variant> values, const FormatSettings &fs)
{
    TIntervalo r;
    QString texto = primeiroTexto(values);
    // A text with a slash but no "<", such as "A/1", gives an empty interval: no condition is
    // added and nothing is bound.
    if (!(texto.contains(QLatin1Char('/')) && texto.contains(QLatin1Char('<'))))
        return r;
    // In "<1:05/03/2024/>" the digit is at index 1 and the date starts at index 3, ten characters
    // long.
    const double primeira = platform::rtl::StrToDateTime(texto.mid(3, 10), fs);
    if (texto.size() > 1 && texto.at(1) == QLatin1Char('2'))
        r.Fim = primeira;
    else
        r.Inicio = primeira;
    // Cutting after the first ">" leaves "<2:10/03/2024/>", where the same offsets apply; with a
    // single part nothing is left and segunda is empty.
    texto = texto.mid(texto.indexOf(QLatin1Char('>')) + 1);
    const QString segunda = texto.mid(3, 10);
    if (!segunda.isEmpty())
        r.Fim = platform::rtl::StrToDateTime(segunda + QStringLiteral(" 23:59:59"), fs);
    return r;
}

QString GetSQLFormatado(const TBILista &lista, QStringList &filtros,
                        std::span<const Variant> values, const FormatSettings &fs)
{
    // The condition is appended at the very end, so the list's SQL must end where one can follow,
    // with no ORDER BY after it.
    const QString juncao = lista.SQL().contains(QStringLiteral("WHERE"), Qt::CaseInsensitive)
        ? QStringLiteral(" AND")
        : QStringLiteral(" WHERE");
    filtros.clear();
    for (const auto &[nome, campo] : lista.Campos()->GetFiltroFieldNamesL())
        filtros << nome;
    QString sql = lista.SQL();
    if (filtros.isEmpty())
        return sql;
    const QString &campo = filtros.first();
    const QString texto = primeiroTexto(values);
    if (eIntervalo(texto)) {
        switch (GetIntervalo(values, fs).TipoIntervalo()) {
        case tiCompleto:
            sql += juncao + QStringLiteral(" %1 BETWEEN :INICIO AND :FIM \r\n").arg(campo);
            break;
        case tiInicio:
            sql += juncao + QStringLiteral(" %1 >= :INICIO \r\n").arg(campo);
            break;
        case tiFim:
            sql += juncao + QStringLiteral(" %1 <= :FIM \r\n").arg(campo);
            break;
        case tiNaoInformado:
            break;
        }
    } else {
        // The field name doubles as the parameter name: CODIGO gives "CODIGO IN (:CODIGO)".
        sql += juncao + QStringLiteral(" %1 IN (:%1) \r\n").arg(campo);
    }
    return sql;
}

TSQLComFiltros MontaSQLComFiltros(const TBILista &lista, std::span<const Variant> values,
                                  const FormatSettings &fs)
{
    TSQLComFiltros r;
    QStringList filtros;
    r.SQL = GetSQLFormatado(lista, filtros, values, fs);
    const QString texto = primeiroTexto(values);
    if (eIntervalo(texto)) {
        // Without a filter field no condition was written, so there is nothing to bind.
        if (filtros.isEmpty())
            return r;
        const TIntervalo iv = GetIntervalo(values, fs);
        const TTipoIntervalo tipo = iv.TipoIntervalo();
        if (tipo == tiCompleto || tipo == tiInicio)
            r.Params.set(QStringLiteral("INICIO"), Variant::fromDateTime(iv.Inicio));
        if (tipo == tiCompleto || tipo == tiFim)
            r.Params.set(QStringLiteral("FIM"), Variant::fromDateTime(iv.Fim));
        return r;
    }
    // With Null bound, the IN condition holds for no row, so an empty master value gives an empty
    // list.
    const Variant valor = texto.isEmpty() ? Variant::null() : Variant(texto);
    // Only the first filter field gets a condition; a further one is bound only where the list's
    // own SQL declares a parameter of its name.
    const QStringList declarados = [&] {
        QStringList nomes;
        platform::sql::forEachNamedParameter(
            lista.SQL(),
            [&](qsizetype, qsizetype, QStringView nome) { nomes << nome.toString().toUpper(); });
        return nomes;
    }();
    for (int i = 0; i < filtros.size(); ++i)
        if (i == 0 || declarados.contains(filtros[i].toUpper()))
            r.Params.set(filtros[i], valor);
    return r;
}

void SetSQLComFiltros(framework::TKvQuery &query, const TBILista &lista,
                      std::span<const Variant> values, const FormatSettings &fs)
{
    const TSQLComFiltros r = MontaSQLComFiltros(lista, values, fs);
    query.SetSQLText(r.SQL);
    for (const auto &[nome, valor] : r.Params.items())
        query.ParamByName(nome).Value = valor;
}

QString ParametrosComoNulos(const QString &sql)
{
    return platform::sql::replaceNamedParameters(sql, [](QStringView name) {
        return QStringLiteral("NULL /*") + name.toString() + QStringLiteral("*/");
    });
}

} // namespace ostrivo
