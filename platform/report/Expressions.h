#pragma once

// Report expressions without the script interpreter: references to fields (<DataSet."Field">, or
// DataSet."Field" inside brackets), variables and system values (Page, TotalPages, Line, Date,
// Time), combined with the operators and functions of the native evaluator (platform/expr).
// A whole-reference expression bypasses the evaluator and keeps its raw value.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringView>

#include "platform/expr/Evaluator.h"
#include "platform/report/DataSet.h"
#include "platform/report/Variables.h"

namespace rpt {

class ExpressionError : public std::runtime_error
{
public:
    explicit ExpressionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A piece of memo text: literal text, or the index of an expression.
struct TextPart
{
    QString literal;
    QString expression; // the text between the delimiters
    bool isExpression = false;
};

// Splits memo text at its delimiters ("[,]" or e.g. "<%,%>"). Delimiters inside string literals
// do not count; an unmatched opening delimiter is literal text.
std::vector<TextPart> splitMemoText(QStringView text, QStringView delimiters);

enum class SystemValue { Page, TotalPages, Line, Date, Time };

struct Reference
{
    enum Kind { Field, Variable, System, Aggregate } kind = Field;
    DataSet *dataSet = nullptr;
    int field = -1;
    QString variable; // as listed
    SystemValue system = SystemValue::Page;
    int aggregate = -1; // index into ExpressionEngine::aggregates()
};

struct CompiledExpression;

enum class AggregateFunction { Sum, Count, Avg, Min, Max };

namespace aggregateflag {
inline constexpr int CountInvisible = 1; // rows of an invisible band count too
inline constexpr int Running = 2; // never resets
} // namespace aggregateflag

// SUM(expr [, DataBand [, Flags]]) and its kin, as written in one expression. The builder binds
// it to its data band and feeds and resets it; the engine only holds the running figures.
struct Aggregate
{
    AggregateFunction function = AggregateFunction::Sum;
    std::shared_ptr<const CompiledExpression> argument; // null for COUNT
    QString dataBand; // empty = the footer's own
    int flags = 0;

    // Running figures.
    double sum = 0;
    bool allIntegers = true;
    qint64 rows = 0, values = 0;
    platform::rtl::Variant min, max;

    void reset();
    void add(const platform::rtl::Variant &v); // a row (v is ignored by COUNT)
    platform::rtl::Variant value() const;
};

struct CompiledExpression
{
    QString text;
    std::vector<Reference> refs;
    std::shared_ptr<const expr::Compiled> compiled; // null when the whole text is refs[0]
    int script = -1; // the script's compiled form when the native evaluator cannot take it
    bool usesPage = false;
    bool usesTotalPages = false; // also through variables
    bool usesLine = false;
    // Only Page, TotalPages, Date, Time and constant variables: the value can be filled in once
    // the page numbers are known.
    bool lateBindable = true;
    bool isSingleField() const
    {
        return !compiled && refs.size() == 1 && refs[0].kind == Reference::Field;
    }
};

// What the system values are at the moment of an evaluation.
struct EvalState
{
    int page = 1;
    int totalPages = 0;
    int line = 0;
};

// One per prepare; compiles and evaluates on the building thread.
class ExpressionEngine
{
public:
    ExpressionEngine(const DataSetList &dataSets, const Variables &variables,
                     platform::rtl::FormatSettings settings, std::function<double()> clock = {});

    // Throws ExpressionError.
    std::shared_ptr<const CompiledExpression> compile(QStringView text);

    // Expressions the native evaluator refuses go to the layout script (names of the script,
    // layout objects, script functions). The text handed over has every reference as <__rN>.
    struct ScriptHooks
    {
        std::function<std::optional<int>(const QString &text, QString *error)> compile;
        std::function<platform::rtl::Variant(int expression, const QString &text)> evaluate;
    };
    void setScriptHooks(ScriptHooks hooks) { m_script = std::move(hooks); }
    // For the script's reference getters: values under the current evaluation state.
    platform::rtl::Variant scriptRefValue(int index);
    platform::rtl::Variant variableValue(const QString &name);
    platform::rtl::Variant fieldValue(const DataSet *dataSet, int field) const;
    // The state script events see (Page, Line, ...) outside an expression evaluation.
    void setState(const EvalState &state) { m_state = state; }
    const Variables &variables() const { return m_variables; }
    const DataSetList &dataSets() const { return m_dataSets; }

    // Aggregate calls are recognised only when this answers true for their band argument (or
    // they have none), so a two-argument Max(a, b) stays the plain function. Empty = never.
    void setDataBandCheck(std::function<bool(QStringView)> isDataBand)
    {
        m_isDataBand = std::move(isDataBand);
    }
    std::vector<Aggregate> &aggregates() { return m_aggregates; }

    // While a row is held, fields of that data set read the held values (a group footer shows
    // the row that ended its group, though the data set has moved on). Null releases it.
    void holdRow(const DataSet *dataSet, const std::vector<Value> *values);
    platform::rtl::Variant evaluate(const CompiledExpression &e, const EvalState &state);

    const platform::rtl::FormatSettings &formatSettings() const { return m_settings; }

private:
    platform::rtl::Variant refValue(const Reference &r, const EvalState &state);
    const CompiledExpression &variableExpression(const QString &name);

    const DataSetList &m_dataSets;
    const Variables &m_variables;
    platform::rtl::FormatSettings m_settings;
    std::function<double()> m_clock;
    expr::Evaluator m_evaluator;
    std::map<QString, std::shared_ptr<const CompiledExpression>> m_variableCache; // lower-case
    std::vector<QString> m_compiling; // cycle guard
    std::function<bool(QStringView)> m_isDataBand;
    std::vector<Aggregate> m_aggregates;
    std::vector<std::pair<const DataSet *, const std::vector<Value> *>> m_held;
    ScriptHooks m_script;
    std::vector<Reference> m_scriptRefs;
    EvalState m_state;
    int m_depth = 0;
};

} // namespace rpt
