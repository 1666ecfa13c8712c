/*
 * Holds the run-time values of report variables and binds them to query parameters and database
 * session settings. The parser builds one item per variable; an item answers with its stored value
 * or, when query-sourced, with a field of its source query's current row. DeclareVariables links a
 * query's parameters to items, and SetVariables and PrecisaAtualizar work from those links, so it
 * must run first and again whenever the query's parameters change. Session values take a separate
 * path: SetSessionValue writes straight to a connection.
 */
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"

#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/UBIVariaveis.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "platform/sql/Connection.h"
#include "platform/sql/NamedParameters.h"

#include <QRegularExpression>

namespace ostrivo {

namespace {

// "BIF" followed by digits only: the placeholders of filter-tag expansion.
bool isFilterPlaceholder(const QString &name)
{
    // The bare name BIF is not a placeholder, so at least one digit must follow: BIF12 and bif3
    // match, BIF1A does not.
    if (name.size() <= 3 || !name.startsWith(QLatin1String("BIF"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 3; i < name.size(); ++i)
        if (!name.at(i).isDigit())
            return false;
    return true;
}

bool sameValue(const Variant &a, const Variant &b)
{
    if (a.identical(b))
        return true;
    // Comparing variants of unlike types can throw; such a pair counts as different, which makes
    // PrecisaAtualizar ask for a refresh.
    try {
        return platform::rtl::varEqual(a, b);
    } catch (...) {
        return false;
    }
}

// The session target is written into the statement for Oracle: only an identifier may go there.
bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    return re.match(s).hasMatch();
}

} // namespace

void ForEachSqlParameter(const QString &sql,
                         const std::function<void(qsizetype, qsizetype, const QString &)> &fn)
{
    // The name arrives as a view and is copied into a QString, so the callback may keep it.
    platform::sql::forEachNamedParameter(
        sql,
        [&](qsizetype at, qsizetype length, QStringView name) { fn(at, length, name.toString()); });
}

// ---- item ----

TBIVariaveisParserItem::TBIVariaveisParserItem(TBIVariaveisParser *parser, TBIVariavel *variavel)
    : m_parser(parser), m_variavel(variavel)
{
    // A query-sourced variable stores its default too, but GetVarValue does not read it.
    m_value = variavel->BuscaValorPadrao();
    if (variavel->OrigemDosDados != voQueries)
        return;
    // A missing source query or field is not an error here; reading the variable reports it.
    try {
        TBIQuerieItem *qi
            = parser->Queries() ? parser->Queries()->GetQueryByName(variavel->Querie()) : nullptr;
        if (!qi || !qi->Querie())
            return;
        // Set before the field lookup: if the field is missing, the type code stays 0 but
        // GetVarValue can still reach the query.
        m_cachedQuerie = qi->Querie();
        auto *campo = dynamic_cast<TBICampoQuery *>(
            m_cachedQuerie->Campos()->GetCampo(variavel->QuerieCampo()));
        if (!campo || !campo->TipoCampo() || !campo->TipoCampo()->Opcoes())
            return;
        m_cachedType = int(campo->TipoCampo()->Opcoes()->GetOracleType());
    } catch (...) {
        m_cachedType = 0;
    }
}

Variant TBIVariaveisParserItem::GetVarValue() const
{
    if (m_variavel->OrigemDosDados != voQueries)
        return m_value;
    if (!m_cachedQuerie)
        throw framework::EAssertionFailed(QStringLiteral("Variable %1: query %2 not found")
                                              .arg(m_variavel->Nome(), m_variavel->Querie()));
    // RefQuerie is read on each call rather than cached, because the opener may point it at
    // another query between calls.
    auto *ds = static_cast<platform::sql::Query *>(m_cachedQuerie->RefQuerie);
    if (!ds || !ds->active())
        throw framework::EAssertionFailed(
            QStringLiteral("Variable %1 necesita que la query %2 este abierta!")
                .arg(m_variavel->Nome(), m_variavel->Querie()));
    // An open source query with no current row yields NULL instead of an error.
    if (ds->eof())
        return Variant::null();
    return ds->fieldByName(m_variavel->QuerieCampo()).value();
}

int TBIVariaveisParserItem::GetVarType() const
{
    switch (m_variavel->OrigemDosDados) {
    case voQueries:
        // This is 0 when the constructor could not resolve the source query or its field.
        return m_cachedType;
    case voAplicacao:
        return 5;
    case voSessao:
        return 0;
    }
    return 0;
}

// ---- parser ----

TBIVariaveisParser::TBIVariaveisParser(TBIVariaveis *variaveis, TBIQueries *queries)
    : m_variaveis(variaveis), m_queries(queries)
{
    // The items ask the parser for Queries() while they are built, so m_queries must be set before
    // this call. As a virtual call from a constructor, it runs this class's version even for a
    // derived object.
    CarregaVariaveis();
}

TBIVariaveisParser::~TBIVariaveisParser()
{
    // The cached links hold raw pointers to the items, so they go first; the items are then
    // destroyed from last to first.
    m_cache.clear();
    while (!m_items.empty())
        m_items.pop_back();
}

void TBIVariaveisParser::CarregaVariaveis()
{
    if (!m_variaveis)
        return;
    for (int i = 0; i < m_variaveis->Count(); ++i)
        m_items.push_back(std::make_unique<TBIVariaveisParserItem>(this, m_variaveis->GetItem(i)));
}

TBIVariaveisParserItem *TBIVariaveisParser::GetParseItem(const QString &descricao) const
{
    // With duplicate names the first item wins, and the later ones cannot be reached by name.
    for (const auto &item : m_items)
        if (item->Variavel()->Nome().compare(descricao, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

Variant TBIVariaveisParser::GetVariable(const QString &varName) const
{
    const auto *item = GetParseItem(varName);
    // This is the stored value, not GetVarValue: a query-sourced variable does not give its
    // current row here, and an unknown name gives null.
    return item ? item->Value() : Variant::null();
}

void TBIVariaveisParser::SetVariableValue(const QString &varName, const Variant &value)
{
    auto *item = GetParseItem(varName);
    if (!item)
        throw framework::EAssertionFailed(QStringLiteral("Variable not defined: ") + varName);
    item->SetValue(value);
}

void TBIVariaveisParser::SetVariableValues(const std::vector<Variant> &pkValues)
{
    // A trailing name without a value is ignored: of five entries, k takes 0 and 2, and the fifth
    // is left out.
    for (size_t k = 0; k + 1 < pkValues.size(); k += 2) {
        auto *item = GetParseItem(platform::rtl::varToStr(pkValues[k]));
        if (item && item->Variavel()->OrigemDosDados == voAplicacao)
            item->SetValue(pkValues[k + 1]);
    }
}

TBIVariaveisParser::CachedDataSet *TBIVariaveisParser::findCache(platform::sql::Query &dataSet)
{
    // Entries are matched by the query's address, not by its SQL text.
    for (const auto &c : m_cache)
        if (c->dataSet == &dataSet)
            return c.get();
    return nullptr;
}

void TBIVariaveisParser::DeclareVariables(platform::sql::Query &dataSet)
{
    CachedDataSet *cache = findCache(dataSet);
    if (!cache) {
        m_cache.push_back(std::make_unique<CachedDataSet>());
        cache = m_cache.back().get();
        cache->dataSet = &dataSet;
    }
    // Old links are dropped because the query may have a new text with other parameters.
    cache->links.clear();
    for (QString name : dataSet.paramNames()) {
        if (name.startsWith(u':'))
            name.remove(0, 1);
        if (isFilterPlaceholder(name))
            continue;
        auto *item = GetParseItem(name);
        if (!item)
            continue;
        cache->links.emplace_back(name, item);
        // The parameter holds the type code for now, for example 5 for an application variable;
        // SetVariables must put the real value in before the query opens.
        dataSet.setParam(name, Variant::fromInteger(item->GetVarType()));
    }
}

void TBIVariaveisParser::SetVariables(platform::sql::Query &dataSet)
{
    CachedDataSet *cache = findCache(dataSet);
    // A query that was never declared is left untouched, without an error.
    if (!cache)
        return;
    for (const auto &[name, item] : cache->links) {
        Variant v = item->GetVarValue();
        // An unassigned value has no parameter form: it goes to the database as NULL.
        dataSet.setParam(name, v.isUnassigned() ? Variant::null() : v);
    }
}

bool TBIVariaveisParser::PrecisaAtualizar(platform::sql::Query &dataSet)
{
    CachedDataSet *cache = findCache(dataSet);
    if (!cache)
        return false;
    // GetVarValue runs before sameValue is entered, so its error about a closed source query
    // reaches the caller and is not taken as a difference.
    for (const auto &[name, item] : cache->links)
        if (!sameValue(dataSet.param(name), item->GetVarValue()))
            return true;
    return false;
}

void TBIVariaveisParser::SetSessionValues(platform::sql::Connection &connection)
{
    for (const auto &item : m_items) {
        const TBIVariavel *v = item->Variavel();
        // Variables without a target are skipped here, since SetSessionValue would throw on an
        // empty one.
        if (v->OrigemDosDados == voAplicacao && !v->VariavelAlvo().trimmed().isEmpty())
            SetSessionValue(v->Nome(), &connection);
    }
}

void TBIVariaveisParser::SetSessionValue(const QString &varName,
                                         platform::sql::Connection *connection)
{
    auto *item = GetParseItem(varName);
    if (!item)
        throw framework::EAssertionFailed(QStringLiteral("Variable not defined: ") + varName);
    const Variant value = item->GetVarValue();
    // An empty text sends nothing and returns before the target and connection are checked. Null
    // and unassigned values are not strings, so they go on and are bound as NULL.
    if (value.isString() && value.toString().isEmpty())
        return;
    const QString alvo = item->Variavel()->VariavelAlvo().trimmed();
    if (!isIdentifier(alvo))
        throw framework::EAssertionFailed(
            QStringLiteral("Variable %1: invalid session target '%2'").arg(varName, alvo));

    // The connection passed in takes precedence over SessionConnection.
    platform::sql::Connection *conn = connection ? connection : SessionConnection;
    if (!conn || !conn->isOpen())
        throw framework::EAssertionFailed(
            QStringLiteral("Variable %1: no open connection to set the session value on")
                .arg(varName));
    const Variant bound = value.isUnassigned() ? Variant::null() : value;
    if (conn->driver() == platform::sql::DriverKind::Oracle) {
        conn->exec(QStringLiteral("begin\r\n  Tessamo_Pack.") + alvo
                       + QStringLiteral(" := :VALORSESSAO;\r\nend;"),
                   {{QStringLiteral("VALORSESSAO"), bound}});
    } else {
        // The session package stand-in keeps its variables as session settings.
        conn->exec(
            QStringLiteral("SELECT set_config(CAST(:NOME AS text), COALESCE(CAST(:VALORSESSAO AS "
                           "text), ''), false)"),
            {{QStringLiteral("NOME"), Variant(QStringLiteral("tessamo_pack.") + alvo.toLower())},
             {QStringLiteral("VALORSESSAO"),
              bound.isNull() ? bound : Variant(platform::rtl::varToStr(bound))}});
    }
}

QString TBIVariaveisParser::TransformSQL(const QString &sql) const
{
    return platform::sql::replaceNamedParameters(sql, [](QStringView name) {
        return QStringLiteral("NULL /*") + name.toString() + QStringLiteral("*/");
    });
}

} // namespace ostrivo
