/*
 * Evaluates an expression text for one row of field values, through a method picked from a table
 * by engine. Each engine looks up a compiled entry by text and field names, compiling on a miss,
 * then fills the shared m_row with the row's values and runs. The evaluator engine maps slots to
 * fields, while the script engine first wraps the text into a function EvalF and keeps a live
 * instance beside the program. Failed compilations are cached too, so a bad text is compiled once
 * but reported for each row. Faults and standard exceptions inside either engine end as a report
 * and a Null result.
 */
#include "core/Ostrivo/expressions/UBIExpressionService.h"

#include <QDateTime>

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/expr/Evaluator.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/script/Script.h"

namespace ostrivo {

using platform::rtl::Variant;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Texts tested in an editor pile up; a grid uses a handful. Past this the cache starts over.
constexpr size_t maxCachedTexts = 256;

// A script-engine expression gets less room than a filter script: it runs once per row.
constexpr script::Budget rowBudget {100'000, 100, 200};

// Control characters separate the parts so that different lists cannot run together: fields
// "AB","C" and "A","BC" would otherwise share a key. The names belong in the key because compiled
// slots refer to positions in that list.
QString cacheKey(const QString &text, const QStringList &fields)
{
    return text + QChar(0) + fields.join(QChar(1));
}

// The value a placeholder is bound to: an empty Variant reads like Null (as 0).
Variant bindable(const Variant &value)
{
    return value.isUnassigned() ? Variant::null() : value;
}

QString runErrorText(const script::RunError &e)
{
    return e.message + QStringLiteral(" at ") + e.routine + QLatin1Char('.')
        + QString::number(e.line) + QLatin1Char(':') + QString::number(e.column);
}

} // namespace

struct TBIExpressionSERVICE::EvaluatorEntry
{
    std::shared_ptr<const expr::Compiled> compiled; // null: error holds the compile fault
    expr::Error error;
    // Holds -1 for a slot that is not a field; such a slot still takes a place in the row.
    std::vector<int> fieldOfSlot; // per slot, its entry in the row's field list
};

// The instance is created only when the program compiled, and is then reused for every row while
// the entry stays cached.
struct TBIExpressionSERVICE::ScriptEntry
{
    QString source;
    std::shared_ptr<const script::Program> program; // null: compile failed
    QList<script::Diagnostic> messages;
    std::unique_ptr<script::Instance> instance;
    std::optional<script::ProcRef> evalF;
};

TBIExpressionSERVICE::TBIExpressionSERVICE(ICodigoExprHandler *ACodigoExprHandler,
                                           const platform::rtl::FormatSettings &ASettings,
                                           std::function<double()> AClock)
    : ExprProcCallArray {&TBIExpressionSERVICE::EvaluateExprEvaluator,
                         &TBIExpressionSERVICE::EvaluateExprPascalScript},
      FCodigoExprHandler(ACodigoExprHandler), m_settings(ASettings),
      m_clock(AClock ? std::move(AClock)
                     : [] { return platform::rtl::fromQDateTime(QDateTime::currentDateTime()); })
{
    // Built last because it takes the settings and the clock, which must already be initialised.
    AEval = std::make_unique<expr::Evaluator>(m_settings, m_clock);
}

// Defined here, where the entry types and the evaluator are complete, as unique_ptr needs that to
// delete them.
TBIExpressionSERVICE::~TBIExpressionSERVICE() = default;

Variant TBIExpressionSERVICE::EvaluateExpr(const QString &AExpr,
                                           const TBIExprFieldsValues *AFieldsValues,
                                           TBIExprEngineType AEngine)
{
    // The engine's numeric value is the table index, so the order of the methods in the
    // constructor must follow the enum.
    return (this->*ExprProcCallArray.at(size_t(AEngine)))(AExpr, AFieldsValues);
}

// Completes a text only as far as needed. With field A, "%A% + 1" gets the function header, begin,
// "Result:= %A% + 1;" and end. A text that mentions RESULT gets the header and begin/end, one with
// BEGIN gets just the header, and one with EVALF is returned unchanged.
QString TBIExpressionSERVICE::WrapEvalF(const QString &AExpr, const QStringList &AFieldNames)
{
    QStringList names = AFieldNames;
    // Longest first, so that a name containing a percent sign is removed whole: with fields "A"
    // and "A%B", taking "A" first would turn "%A%B%" into " B%" and leave part of the name in the
    // probe.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // The probe serves the keyword tests alone; the returned source keeps its placeholders. Each
    // one becomes a space, not nothing, so the text on its two sides cannot join into a keyword.
    QString probe = AExpr;
    for (const QString &name : names) {
        if (!name.isEmpty())
            probe.replace(QLatin1Char('%') + name + QLatin1Char('%'), QStringLiteral(" "),
                          Qt::CaseInsensitive);
    }
    if (probe.contains(QLatin1String("EVALF"), Qt::CaseInsensitive))
        return AExpr;
    QString body = AExpr;
    if (!probe.contains(QLatin1String("BEGIN"), Qt::CaseInsensitive)) {
        if (!probe.contains(QLatin1String("RESULT"), Qt::CaseInsensitive))
            body = QStringLiteral("  Result:= ") + body + QLatin1Char(';') + CRLF;
        body = QStringLiteral("begin ") + CRLF + body + QStringLiteral("end; ");
    }
    return QStringLiteral("function EvalF(): Variant; ") + CRLF + body;
}

QStringList TBIExpressionSERVICE::ListaMetodosPublicos(TBIExprEngineType AEngine) const
{
    QStringList names;
    if (AEngine == eeEvaluator) {
        for (const expr::FunctionInfo &info : AEval->identifiers())
            names.append(info.name);
    }
    return names;
}

void TBIExpressionSERVICE::report(const QString &AMsg, int APosition, const QString &AExpr) const
{
    if (OnEvalError)
        OnEvalError(AMsg, APosition, AExpr);
}

// AText is what the message shows, while APosition refers to AExpr; the two texts differ when the
// values have been written in.
void TBIExpressionSERVICE::reportEvaluatorError(const QString &AMessage, const QString &AText,
                                                int APosition, const QString &AExpr) const
{
    report(QStringLiteral("Error: ") + AMessage + CRLF + QStringLiteral("Expresión: ") + AText,
           APosition, AExpr);
}

// The reference lives until the cache is next emptied, so use it before looking up another text.
TBIExpressionSERVICE::EvaluatorEntry &
TBIExpressionSERVICE::evaluatorEntry(const QString &AExpr, const QStringList &AFields)
{
    const QString key = cacheKey(AExpr, AFields);
    if (auto it = m_evaluatorCache.find(key); it != m_evaluatorCache.end())
        return *it->second;
    // Emptied before the insert, so the new entry survives: with 256 texts cached, the next new
    // one leaves a cache of one.
    if (m_evaluatorCache.size() >= maxCachedTexts)
        m_evaluatorCache.clear();
    auto entry = std::make_unique<EvaluatorEntry>();
    expr::Context context;
    context.fields = AFields;
    entry->compiled = AEval->compile(AExpr, context, &entry->error);
    if (entry->compiled) {
        for (const expr::Slot &slot : entry->compiled->slotList())
            entry->fieldOfSlot.push_back(
                slot.kind == expr::SlotKind::Field ? int(AFields.indexOf(slot.name)) : -1);
    }
    return *m_evaluatorCache.emplace(key, std::move(entry)).first->second;
}

Variant TBIExpressionSERVICE::EvaluateExprEvaluator(const QString &AExpr,
                                                    const TBIExprFieldsValues *AFieldsValues)
{
    try {
        const QStringList fields = AFieldsValues ? AFieldsValues->FieldNames() : QStringList();
        EvaluatorEntry &entry = evaluatorEntry(AExpr, fields);
        if (!entry.compiled) {
            reportEvaluatorError(entry.error.message, AExpr, entry.error.offset, AExpr);
            return Variant::null();
        }
        // Both engines refill this one buffer on each call, so calls on the same service must not
        // overlap.
        m_row.clear();
        // Values go in slot order, not field order: a map of 1, -1, 0 gives the second field, an
        // empty Variant and the first field.
        for (int field : entry.fieldOfSlot)
            m_row.push_back(field >= 0 ? bindable(AFieldsValues->Item(field).Value) : Variant());
        expr::Error error;
        Variant result = AEval->evaluate(*entry.compiled, m_row, &error);
        if (!error.message.isEmpty()) {
            // The text as the row made it, each value written as a literal.
            reportEvaluatorError(
                error.message, OnEvalError ? AEval->displayText(*entry.compiled, m_row) : QString(),
                error.offset, AExpr);
            return Variant::null();
        }
        return result;
    } catch (const std::exception &e) {
        reportEvaluatorError(QString::fromUtf8(e.what()), AExpr, -1, AExpr);
        return Variant::null();
    }
}

TBIExpressionSERVICE::ScriptEntry &TBIExpressionSERVICE::scriptEntry(const QString &AExpr,
                                                                     const QStringList &AFields)
{
    const QString key = cacheKey(AExpr, AFields);
    if (auto it = m_scriptCache.find(key); it != m_scriptCache.end())
        return *it->second;
    if (m_scriptCache.size() >= maxCachedTexts)
        m_scriptCache.clear();
    auto entry = std::make_unique<ScriptEntry>();
    entry->source = WrapEvalF(AExpr, AFields);
    TBIScriptLibraries libraries {script::Library::standard()};
    // The standard library comes first, then the host's classes, then its variables; the instance
    // below is likewise given host data before its variables are bound.
    if (FCodigoExprHandler) {
        FCodigoExprHandler->RegisterCompImport(libraries);
        FCodigoExprHandler->RegisterMethods(libraries);
    }
    script::Options options;
    // Placeholders are declared in field order, which lets the caller fill the row by plain index
    // without a slot map.
    options.placeholders = AFields;
    entry->program
        = script::Program::compile(entry->source, std::move(libraries), options, &entry->messages);
    ScriptEntry &stored = *m_scriptCache.emplace(key, std::move(entry)).first->second;
    if (stored.program) {
        // Hints and warnings of a program that compiled are told once, not per row.
        for (const script::Diagnostic &d : stored.messages)
            report(QStringLiteral("Compilador: ") + d.render(), -1, stored.source);
        stored.instance = std::make_unique<script::Instance>(stored.program);
        stored.instance->setFormatSettings(m_settings);
        stored.instance->setClock(m_clock);
        stored.instance->setBudget(rowBudget);
        if (FCodigoExprHandler) {
            FCodigoExprHandler->RegisterExecImport(*stored.instance);
            FCodigoExprHandler->RegisterInstances(*stored.instance);
        }
        stored.evalF = stored.instance->find(u"EvalF");
    }
    return stored;
}

Variant TBIExpressionSERVICE::EvaluateExprPascalScript(const QString &AExpr,
                                                       const TBIExprFieldsValues *AFieldsValues)
{
    // Starts as the authored text so that an exception during compilation still has a text to
    // report; afterwards it is the wrapped source, which the offsets refer to.
    QString source = AExpr;
    try {
        const QStringList fields = AFieldsValues ? AFieldsValues->FieldNames() : QStringList();
        ScriptEntry &entry = scriptEntry(AExpr, fields);
        source = entry.source;
        if (!entry.program) {
            // Only the first error carries its offset. A hint followed by errors at 12 and 30 is
            // reported with -1, 12 and -1, then the closing message with -1.
            bool first = true;
            for (const script::Diagnostic &d : entry.messages) {
                const bool isFirstError = first && d.kind == script::Diagnostic::Error;
                first = first && !isFirstError;
                report(QStringLiteral("Compilador: ") + d.render(), isFirstError ? d.offset : -1,
                       entry.source);
            }
            report(QStringLiteral("Error en la compilación"), -1, entry.source);
            return Variant::null();
        }
        // Can happen when the text merely mentions EVALF, for example in a comment, since
        // WrapEvalF then adds no function.
        if (!entry.evalF) {
            report(QStringLiteral("Function EvalF not found"), -1, entry.source);
            return Variant::null();
        }
        m_row.clear();
        for (int i = 0; i < fields.size(); ++i)
            m_row.push_back(bindable(AFieldsValues->Item(i).Value));
        script::Instance &instance = *entry.instance;
        // Slots are bound before the main body runs, and that body runs for each row ahead of
        // EvalF, so both work with the current row's values.
        instance.setSlots(m_row);
        if (auto err = instance.runMain()) {
            report(runErrorText(*err), err->offset, entry.source);
            return Variant::null();
        }
        Variant result;
        if (auto err = instance.call(*entry.evalF, {}, &result)) {
            report(runErrorText(*err), err->offset, entry.source);
            return Variant::null();
        }
        return result;
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()), -1, source);
        return Variant::null();
    }
}

} // namespace ostrivo
