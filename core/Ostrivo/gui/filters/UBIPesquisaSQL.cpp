#include "core/Ostrivo/gui/filters/UBIPesquisaSQL.h"

#include <cmath>

#include <QRegularExpression>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIQueries.h"
#include "platform/rtl/DateTimeUtils.h"

namespace ostrivo::gui {

namespace {

// Words that end a FROM item instead of naming its alias.
bool palavraChave(const QString &w)
{
    static const QStringList words
        = {"WHERE",  "JOIN",  "INNER", "LEFT", "RIGHT",   "FULL",   "CROSS", "ORDER", "GROUP",
           "HAVING", "UNION", "LIMIT", "ON",   "NATURAL", "OFFSET", "FETCH", "FOR"};
    return words.contains(w.toUpper());
}

// Where a final top-level ORDER BY starts, or -1.
qsizetype orderByFinal(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bORDER\\s+BY\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    qsizetype found = -1;
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        int depth = 0;
        for (qsizetype i = at; i < sql.size(); ++i)
            depth += sql.at(i) == u'(' ? 1 : sql.at(i) == u')' ? -1 : 0;
        if (depth == 0)
            found = at;
    }
    return found;
}

} // namespace

int FilterBoxHeight(int rows)
{
    static const int heights[] = {42,  68,  97,  123, 151, 176, 206, 233, 257, 289,
                                  331, 357, 386, 412, 440, 465, 495, 522, 546, 578};
    if (rows <= 0)
        return 0;
    if (rows <= 20)
        return heights[rows - 1];
    return heights[19] + 28 * (rows - 20);
}

QString TextoCelula(const Variant &v)
{
    if (v.isNull() || v.isUnassigned())
        return {};
    if (v.isDateTime())
        return platform::rtl::DateToStr(v.dateTimeValue(),
                                        platform::rtl::FormatSettings::defaults());
    return platform::rtl::varToStr(v);
}

QString TabelaDoSQL(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("\\bFROM\\s+([A-Za-z_][\\w$]*(?:\\.[A-Za-z_][\\w$]*)?)"
                       "(?:\\s+(?:AS\\s+)?([A-Za-z_][\\w$]*))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return {};
    const QString alias = m.captured(2);
    if (!alias.isEmpty() && !palavraChave(alias))
        return alias;
    return m.captured(1);
}

QString PadraoLike(const QString &text)
{
    if (text.startsWith(u'%') || text.endsWith(u'%'))
        return text;
    return u'%' + text + u'%';
}

TBISQLPesquisa MontaSQLPesquisa(const QString &sql,
                                const std::vector<TBICriterioPesquisa> &criterios, bool upperColumn)
{
    TBISQLPesquisa r;
    const qsizetype order = orderByFinal(sql);
    QString head = order < 0 ? sql : sql.left(order).trimmed();
    const QString tail = order < 0 ? QString() : QStringLiteral(" ") + sql.mid(order);
    const QString tabela = TabelaDoSQL(sql);
    const QString prefixo = tabela.isEmpty() ? QString() : tabela + u'.';
    auto joiner = [&] {
        return head.toUpper().contains(QStringLiteral("WHERE")) ? QStringLiteral(" AND ")
                                                                : QStringLiteral(" WHERE ");
    };
    // Each condition has a parameter of its own: two number boxes never share a value.
    auto param = [&](const QString &base, const Variant &v) {
        int n = 1;
        for (const auto &p : r.Params)
            if (p.first == base || p.first.startsWith(base + u'_'))
                ++n;
        const QString name = n == 1 ? base : base + u'_' + QString::number(n);
        r.Params.emplace_back(name, v);
        return u':' + name;
    };
    for (const TBICriterioPesquisa &c : criterios) {
        const QString coluna = prefixo + c.campo;
        switch (c.tipo) {
        case TBICriterioPesquisa::Numero:
            if (!c.valor.isNull() && !c.valor.isUnassigned() && c.valor.toDouble() > 0)
                head += joiner() + coluna + QStringLiteral(" = ") + param("CODIGO", c.valor);
            break;
        case TBICriterioPesquisa::Data:
            if (!c.inicio.isNull() && c.inicio.dateTimeValue() > 0)
                head += joiner() + coluna + QStringLiteral(" >= ")
                    + param("DATA_INICIO",
                            Variant::fromDateTime(std::floor(c.inicio.dateTimeValue())));
            if (!c.fim.isNull() && c.fim.dateTimeValue() > 0)
                head += joiner() + coluna + QStringLiteral(" <= ")
                    + param("DATA_FIM",
                            Variant::fromDateTime(std::floor(c.fim.dateTimeValue())
                                                  + (86399.0 / 86400.0)));
            break;
        case TBICriterioPesquisa::Texto: {
            const QString text
                = c.valor.isNull() || c.valor.isUnassigned() ? QString() : c.valor.toString();
            if (text.trimmed().isEmpty())
                break;
            const QString col = upperColumn ? QStringLiteral("UPPER(%1)").arg(coluna) : coluna;
            head += joiner() + col + QStringLiteral(" LIKE ")
                + param("TEXTO", Variant(PadraoLike(text).toUpper()));
            break;
        }
        }
    }
    r.SQL = head + tail;
    return r;
}

void PreparaPesquisaFrame(TBIFiltroListaGenerica &filtro, const QString &connectionName)
{
    TBIListaDataSet *query = filtro.DataSet();
    if (!query)
        return;
    query->Close();
    query->ConnectionName = connectionName;
    filtro.SetSQLWithMasterToDataSet(*query);
    if (filtro.FiltroSearchType != tpOnCreate)
        query->SQL += query->SQL.toUpper().contains(QStringLiteral("WHERE"))
            ? QStringLiteral(" AND 1 = 2")
            : QStringLiteral(" WHERE 1 = 2");
    query->Open();
}

std::optional<QString> BuscaCodigoFrame(TBIFiltroListaGenerica &filtro,
                                        const QString &connectionName, std::int64_t code)
{
    TBIListaDataSet *query = filtro.DataSet();
    if (!query || !filtro.BILista() || code <= 0)
        return std::nullopt;
    query->Close();
    query->ConnectionName = connectionName;
    filtro.SetSQLWithMasterToDataSet(*query);
    const QString tabela = TabelaDoSQL(query->SQL);
    const QString prefixo = tabela.isEmpty() ? QString() : tabela + u'.';
    QString nomeCampo;
    for (const auto &[nome, campo] : filtro.BILista()->Campos()->GetListFieldNamesL())
        if (!campo->IsKeyField()) {
            nomeCampo = nome;
            break;
        }
    for (const auto &[nome, campo] : filtro.BILista()->Campos()->GetKeyFieldNamesL()) {
        const QString joiner = query->SQL.toUpper().contains(QStringLiteral("WHERE"))
            ? QStringLiteral(" AND ")
            : QStringLiteral(" WHERE ");
        query->SQL += joiner + prefixo + nome + QStringLiteral(" = :CODIGO");
    }
    query->Params.emplace_back(QStringLiteral("CODIGO"), Variant::fromInteger(code));
    query->Open();
    if (query->IsEmpty())
        return std::nullopt;
    query->First();
    return TextoCelula(query->FieldValue(nomeCampo));
}

} // namespace ostrivo::gui
