#pragma once

// Calculated and summary field expressions, evaluated per row by one of two engines chosen per
// field: the expression evaluator or the script engine (a text completed into a function EvalF).
//
// Field values never enter the source: each %NAME% of the authored text is a slot of the
// compiled expression and the row's values are bound to it, so a value holding expression or
// script syntax stays a value. A text is therefore compiled once per list of field names and
// evaluated for every row. Evaluation never raises: a fault gives Null and, when OnEvalError is
// assigned, a message.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/Ostrivo/UBICamposTipo.h"
#include "core/Ostrivo/expressions/UBICodigoExprHandler.h"
#include "core/Ostrivo/expressions/UBIExprFieldsValues.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace expr {
class Evaluator;
}

namespace ostrivo {

// (AMsg, APosition, AExpr): the message, its 0-based offset (-1 when it has none) and the text
// the offset refers to.
using TBIEvalErrorEvent
    = std::function<void(const QString &AMsg, int APosition, const QString &AExpr)>;

class TBIExpressionSERVICE
{
public:
    // ACodigoExprHandler (borrowed, may be null) adds its classes and variables to script-engine
    // expressions. AClock answers the local date and time as a TDateTime; empty = system clock.
    explicit TBIExpressionSERVICE(ICodigoExprHandler *ACodigoExprHandler = nullptr,
                                  const platform::rtl::FormatSettings &ASettings
                                  = platform::rtl::FormatSettings::defaults(),
                                  std::function<double()> AClock = {});
    ~TBIExpressionSERVICE();
    TBIExpressionSERVICE(const TBIExpressionSERVICE &) = delete;
    TBIExpressionSERVICE &operator=(const TBIExpressionSERVICE &) = delete;

    // AFieldsValues may be null (no fields).
    platform::rtl::Variant EvaluateExpr(const QString &AExpr,
                                        const TBIExprFieldsValues *AFieldsValues,
                                        TBIExprEngineType AEngine);
    platform::rtl::Variant EvaluateExprEvaluator(const QString &AExpr,
                                                 const TBIExprFieldsValues *AFieldsValues);
    platform::rtl::Variant EvaluateExprPascalScript(const QString &AExpr,
                                                    const TBIExprFieldsValues *AFieldsValues);

    // The evaluator's function names for eeEvaluator; empty for eePascalScript.
    QStringList ListaMetodosPublicos(TBIExprEngineType AEngine) const;

    // The program a script-engine expression becomes. The wrapping looks at the authored text
    // with the placeholders of AFieldNames left out, so neither a field's name nor its value
    // decides it.
    static QString WrapEvalF(const QString &AExpr, const QStringList &AFieldNames);

    // Per service, not process-wide: an editor that tests an expression sees only its own.
    TBIEvalErrorEvent OnEvalError;

private:
    struct EvaluatorEntry;
    struct ScriptEntry;
    using EvaluateMethod
        = platform::rtl::Variant (TBIExpressionSERVICE::*)(const QString &,
                                                           const TBIExprFieldsValues *);

    EvaluatorEntry &evaluatorEntry(const QString &AExpr, const QStringList &AFields);
    ScriptEntry &scriptEntry(const QString &AExpr, const QStringList &AFields);
    void report(const QString &AMsg, int APosition, const QString &AExpr) const;
    void reportEvaluatorError(const QString &AMessage, const QString &AText, int APosition,
                              const QString &AExpr) const;

    std::array<EvaluateMethod, 2> ExprProcCallArray;
    ICodigoExprHandler *FCodigoExprHandler;
    platform::rtl::FormatSettings m_settings;
    std::function<double()> m_clock;
    std::unique_ptr<expr::Evaluator> AEval;
    std::map<QString, std::unique_ptr<EvaluatorEntry>> m_evaluatorCache;
    std::map<QString, std::unique_ptr<ScriptEntry>> m_scriptCache;
    std::vector<platform::rtl::Variant> m_row;
};

} // namespace ostrivo
