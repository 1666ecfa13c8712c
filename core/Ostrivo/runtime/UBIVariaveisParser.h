#pragma once

// Run-time values of a report's variables and their binding to the ":name" parameters of the
// report's data sets. A data set is a platform::sql::Query; a query definition's RefQuerie,
// when set by the opener, points at the Query running it (read by query-sourced variables).

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "platform/rtl/Variant.h"

namespace platform::sql {
class Connection;
class Query;
} // namespace platform::sql

namespace ostrivo {

using platform::rtl::Variant;

class TBIQuerie;
class TBIQueries;
class TBIVariaveis;
class TBIVariavel;
class TBIVariaveisParser;

class TBIVariaveisParserItem
{
public:
    TBIVariaveisParserItem(TBIVariaveisParser *parser, TBIVariavel *variavel);

    TBIVariavel *Variavel() const { return m_variavel; }
    const Variant &Value() const { return m_value; } // the stored value
    void SetValue(const Variant &v) { m_value = v; }
    TBIQuerie *CachedQuerie() const { return m_cachedQuerie; }

    // The current value: a query-sourced variable reads its source query's current row.
    Variant GetVarValue() const;
    // 5 for application variables, 0 for session ones, the field kind's type code otherwise.
    int GetVarType() const;

private:
    TBIVariaveisParser *m_parser;
    TBIVariavel *m_variavel;
    Variant m_value;
    TBIQuerie *m_cachedQuerie = nullptr;
    int m_cachedType = 0;
};

class TBIVariaveisParser
{
public:
    TBIVariaveisParser(TBIVariaveis *variaveis, TBIQueries *queries);
    ~TBIVariaveisParser();
    TBIVariaveisParser(const TBIVariaveisParser &) = delete;
    TBIVariaveisParser &operator=(const TBIVariaveisParser &) = delete;

    TBIVariaveisParserItem *GetParseItem(const QString &descricao) const;
    Variant GetVariable(const QString &varName) const;
    // Throws EAssertionFailed "Variable not defined: <name>" for an unknown name.
    void SetVariableValue(const QString &varName, const Variant &value);
    // (name, value) pairs; only application variables take a value, other names are skipped.
    virtual void SetVariableValues(const std::vector<Variant> &pkValues);

    void DeclareVariables(platform::sql::Query &dataSet);
    void SetVariables(platform::sql::Query &dataSet);
    bool PrecisaAtualizar(platform::sql::Query &dataSet);

    // Copies the variable's value into the ERP session package variable its VariavelAlvo names,
    // on the connection the report's queries run on: `connection`, else SessionConnection.
    // With neither it fails: a connection of its own would set the value where no report
    // query reads it (and, pooled, where the next job would).
    void SetSessionValue(const QString &varName, platform::sql::Connection *connection = nullptr);
    // SetSessionValue for every application variable with a session target.
    void SetSessionValues(platform::sql::Connection &connection);
    platform::sql::Connection *SessionConnection = nullptr; // not owned

    // The text with every ":name" parameter replaced by "NULL /*name*/" (column discovery).
    virtual QString TransformSQL(const QString &sql) const;

    int Count() const { return int(m_items.size()); }
    TBIVariaveisParserItem *Item(int i) const { return m_items.at(size_t(i)).get(); }
    TBIQueries *Queries() const { return m_queries; }

protected:
    virtual void CarregaVariaveis();

private:
    struct CachedDataSet
    {
        platform::sql::Query *dataSet = nullptr;
        std::vector<std::pair<QString, TBIVariaveisParserItem *>> links;
    };
    CachedDataSet *findCache(platform::sql::Query &dataSet);

    TBIVariaveis *m_variaveis;
    TBIQueries *m_queries;
    std::vector<std::unique_ptr<TBIVariaveisParserItem>> m_items;
    std::vector<std::unique_ptr<CachedDataSet>> m_cache;
};

// Each ":name" parameter of an SQL text, by the same rule the backends bind with
// (platform::sql::forEachNamedParameter): calls fn(offset of the colon, length including it, name).
void ForEachSqlParameter(const QString &sql,
                         const std::function<void(qsizetype, qsizetype, const QString &)> &fn);

} // namespace ostrivo
