/*
 * Splits memo text into literal and expression parts, compiles the expressions, and evaluates them
 * against data sets, variables, running aggregates and page state. Compiling replaces each
 * recognised reference by a numbered slot and hands the rest to the native evaluator, or to the
 * script hooks when that refuses. Evaluating fills the slots from the references in their current
 * state, so a compiled expression can be reused row after row. Variables that are expressions
 * themselves are compiled on first use and cached, and aggregates found on the way are collected
 * in the engine for its owner to feed. The script and data band hooks must therefore be set before
 * the expressions that need them are compiled.
 */
#include "platform/report/Expressions.h"

#include <QDateTime>

#include "platform/report/SqlQueryDataSet.h"
#include "platform/rtl/DateTimeUtils.h"

namespace rpt {

using platform::rtl::Variant;

// Scans once from left to right, collecting literal text until an opening delimiter has a matching
// close. "Page [Page] of [TotalPages]" gives the literal "Page ", the expression "Page", the
// literal " of " and the expression "TotalPages".
std::vector<TextPart> splitMemoText(QStringView text, QStringView delimiters)
{
    // The brackets stay in force unless the comma has text on both sides, so neither delimiter can
    // be empty and match everywhere. For "<%,%>" the comma is at 2, which gives "<%" and "%>".
    QStringView open = u"[", close = u"]";
    const qsizetype comma = delimiters.indexOf(u',');
    if (comma > 0 && comma + 1 < delimiters.size()) {
        open = delimiters.left(comma);
        close = delimiters.mid(comma + 1);
    }
    std::vector<TextPart> parts;
    QString literal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!text.mid(i).startsWith(open)) {
            literal += text[i++];
            continue;
        }
        // Find the matching close, skipping string literals and nested opens.
        qsizetype j = i + open.size();
        int depth = 1;
        bool inString = false;
        qsizetype end = -1;
        while (j < n) {
            if (inString) {
                if (text[j] == u'\'')
                    inString = false;
                ++j;
                continue;
            }
            // A doubled quote inside a literal needs no special case: the first one ends the
            // string and the second starts it again.
            if (text[j] == u'\'') {
                inString = true;
                ++j;
            } else if (open != close && text.mid(j).startsWith(open)) {
                // Nested opens count only when the delimiters differ; with equal ones the next
                // occurrence has to be the close. "[a[1]]" goes to depth 2 and back, and yields
                // "a[1]".
                ++depth;
                j += open.size();
            } else if (text.mid(j).startsWith(close)) {
                if (--depth == 0) {
                    end = j;
                    break;
                }
                j += close.size();
            } else {
                ++j;
            }
        }
        // Only the opening delimiter becomes literal and the scan resumes right behind it, so a
        // later pair is still found: "a [b [c]" gives the literal "a [b " and the expression "c".
        if (end < 0) {
            literal += text.mid(i, open.size());
            i += open.size();
            continue;
        }
        // The pending literal goes out before the expression, which keeps the parts in text order
        // and avoids empty literals.
        if (!literal.isEmpty()) {
            parts.push_back({literal, {}, false});
            literal.clear();
        }
        const qsizetype start = i + open.size();
        parts.push_back({{}, text.mid(start, end - start).toString(), true});
        i = end + close.size();
    }
    if (!literal.isEmpty())
        parts.push_back({literal, {}, false});
    return parts;
}

namespace {

bool isIdentStart(QChar c)
{
    return c == u'_' || c.isLetter();
}
bool isIdentPart(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}

struct SystemName
{
    const char16_t *name;
    SystemValue value;
};
constexpr SystemName kSystem[] = {{u"Page", SystemValue::Page},
                                  {u"TotalPages", SystemValue::TotalPages},
                                  {u"Line", SystemValue::Line},
                                  {u"Date", SystemValue::Date},
                                  {u"Time", SystemValue::Time}};

// Shared by compile, which names slot N by this prefix and N, and evaluate, which cuts the prefix
// off to get N back. Text that uses such a name itself would collide with a slot.
const QString kSlotPrefix = QStringLiteral("__r");

struct AggregateName
{
    const char16_t *name;
    AggregateFunction function;
};
constexpr AggregateName kAggregates[] = {{u"SUM", AggregateFunction::Sum},
                                         {u"COUNT", AggregateFunction::Count},
                                         {u"AVG", AggregateFunction::Avg},
                                         {u"MIN", AggregateFunction::Min},
                                         {u"MAX", AggregateFunction::Max}};

// The arguments of a call whose '(' is at open: split at top-level commas, string literals and
// nested parentheses respected. Answers the index after ')' or -1 when unbalanced.
qsizetype callArguments(QStringView text, qsizetype open, QStringList *args)
{
    // The scan starts on the '(' itself, so the call's own commas are met at depth 1. "(a, f(b,
    // c))" gives "a" and "f(b, c)".
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype j = open; j < text.size(); ++j) {
        const QChar c = text[j];
        // Leaves j on the closing quote, which the loop then steps over; commas and parentheses in
        // between are not seen.
        if (c == u'\'') {
            ++j;
            while (j < text.size() && text[j] != u'\'')
                ++j;
        } else if (c == u'"') {
            ++j;
            while (j < text.size() && text[j] != u'"')
                ++j;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth == 0) {
                // An empty last argument is dropped only when it is the sole one: "()" has no
                // arguments, while "(a,)" has two, the second empty.
                const QString last = text.mid(start, j - start).trimmed().toString();
                if (!last.isEmpty() || !args->isEmpty())
                    args->append(last);
                return j + 1;
            }
        } else if (c == u',' && depth == 1) {
            args->append(text.mid(start, j - start).trimmed().toString());
            start = j + 1;
        }
    }
    return -1;
}

// Tells a possible band name from an argument that is an expression, such as "a + b".
bool isIdentifier(QStringView s)
{
    if (s.isEmpty() || !isIdentStart(s[0]))
        return false;
    for (QChar c : s)
        if (!isIdentPart(c))
            return false;
    return true;
}

} // namespace

// Clears the figures only; function, argument, band and flags stay, so the same aggregate can
// start its next group.
void Aggregate::reset()
{
    sum = 0;
    allIntegers = true;
    rows = values = 0;
    min = max = Variant::null();
}

// Counts every row in rows but only usable values in values. After 10, Null and 20, rows is 3 and
// values is 2, so the sum is 30, the average 15 and a COUNT 3.
void Aggregate::add(const Variant &v)
{
    ++rows;
    if (function == AggregateFunction::Count || v.isNull() || v.isUnassigned())
        return;
    ++values;
    switch (function) {
    case AggregateFunction::Sum:
    case AggregateFunction::Avg:
        // One non-integer value makes the sum a floating-point result until the next reset.
        allIntegers &= v.isInteger();
        sum += v.toDouble();
        break;
    case AggregateFunction::Min:
        // The first value is taken without a comparison, because min and max hold Null until then.
        if (values == 1 || platform::rtl::varLess(v, min))
            min = v;
        break;
    case AggregateFunction::Max:
        if (values == 1 || platform::rtl::varGreater(v, max))
            max = v;
        break;
    case AggregateFunction::Count:
        break;
    }
}

// Can be asked at any time and gives the figures so far. With no values a sum is the integer 0,
// while average, minimum and maximum are Null.
Variant Aggregate::value() const
{
    switch (function) {
    case AggregateFunction::Sum:
        return allIntegers ? Variant::fromInteger(qint64(sum)) : Variant::fromDouble(sum);
    case AggregateFunction::Count:
        return Variant::fromInteger(rows);
    case AggregateFunction::Avg:
        return values ? Variant::fromDouble(sum / double(values)) : Variant::null();
    case AggregateFunction::Min:
        return values ? min : Variant::null();
    case AggregateFunction::Max:
        return values ? max : Variant::null();
    }
    return Variant::null();
}

// Keeps references to the data sets and variables, so both must outlive the engine. An empty clock
// is replaced by the current local time; passing one in gives control over Date and Time.
ExpressionEngine::ExpressionEngine(const DataSetList &dataSets, const Variables &variables,
                                   platform::rtl::FormatSettings settings,
                                   std::function<double()> clock)
    : m_dataSets(dataSets), m_variables(variables), m_settings(settings), m_clock(std::move(clock)),
      m_evaluator(settings)
{
    if (!m_clock)
        m_clock = [] {
            return platform::rtl::fromQDateTime(QDateTime::currentDateTime());
        };
}

// The name must be that of a listed variable. The result is cached under its lower-case name for
// the life of the engine, so a change to the variable's text after its first compilation is not
// picked up. The returned reference stays valid because the cache owns the object.
const CompiledExpression &ExpressionEngine::variableExpression(const QString &name)
{
    const QString key = name.toLower();
    auto it = m_variableCache.find(key);
    if (it != m_variableCache.end())
        return *it->second;
    for (const QString &c : m_compiling) {
        if (c == key)
            throw ExpressionError(QStringLiteral("Variable '%1' refers to itself").arg(name));
    }
    // The names being compiled form a stack: if a refers to b and b to a, the second request for a
    // finds it here and throws instead of recursing without end.
    m_compiling.push_back(key);
    const Variables::Entry *e = m_variables.find(name);
    std::shared_ptr<const CompiledExpression> compiled;
    try {
        compiled = compile(e->expression);
    } catch (const ExpressionError &err) {
        // The name must leave the stack on failure too, or a later use of this variable would be
        // reported as a cycle. Each level adds its own name to the message.
        m_compiling.pop_back();
        throw ExpressionError(QStringLiteral("Variable '%1': %2").arg(name, err.message()));
    }
    m_compiling.pop_back();
    return *m_variableCache.emplace(key, compiled).first->second;
}

// One pass over the text builds two versions of it: translated for the native evaluator and
// scriptText for the script. <Orders."Qty"> * 2 becomes __r0 * 2 with the field as refs[0]. String
// literals are copied as they are, and names that are no reference pass through for the evaluator
// or script to judge.
std::shared_ptr<const CompiledExpression> ExpressionEngine::compile(QStringView text)
{
    auto out = std::make_shared<CompiledExpression>();
    out->text = text.toString();
    QString translated;
    QString scriptText; // the same with references the script's way
    QStringList names;

    // Every reference goes through here, which keeps the flags, the reference list and both texts
    // in step.
    auto addRef = [&](Reference r) {
        switch (r.kind) {
        case Reference::System:
            if (r.system == SystemValue::Page)
                out->usesPage = true;
            else if (r.system == SystemValue::TotalPages)
                out->usesTotalPages = true;
            else if (r.system == SystemValue::Line) {
                out->usesLine = true;
                out->lateBindable = false;
            }
            break;
        case Reference::Field:
        case Reference::Aggregate:
            // These values follow the current row or the running figures, which may have moved on
            // by the time the page count is known.
            out->lateBindable = false;
            break;
        case Reference::Variable: {
            const Variables::Entry *e = m_variables.find(r.variable);
            // Compiling the inner expression now passes its page and line use up to this one and
            // brings its errors out early. Late binding is given up even if the inner text uses
            // only Page.
            if (e->isExpression) {
                const CompiledExpression &inner = variableExpression(e->name);
                out->usesPage |= inner.usesPage;
                out->usesTotalPages |= inner.usesTotalPages;
                out->usesLine |= inner.usesLine;
                out->lateBindable = false;
            }
            break;
        }
        }
        // The slot number is the position the reference is about to take in refs, so it must be
        // read before the push.
        const QString slot = kSlotPrefix + QString::number(out->refs.size());
        // Script references are numbered across the whole engine, slots only within one
        // expression. After two earlier references, the first one here is __r0 for the evaluator
        // but <__r2> for the script.
        scriptText += QStringLiteral(" <%1%2> ").arg(kSlotPrefix).arg(m_scriptRefs.size());
        // This copy has to come before the next line moves r away.
        m_scriptRefs.push_back(r);
        out->refs.push_back(std::move(r));
        names << slot;
        // The blanks keep the slot from running into neighbouring text.
        translated += u' ' + slot + u' ';
    };

    // Resolves names to a data set pointer and a column index once, so evaluation needs no lookup.
    // The data set must outlive the expression and keep its column order.
    auto fieldRef = [&](QStringView dataSet, QStringView field) {
        DataSet *ds = m_dataSets.find(dataSet);
        if (!ds)
            throw ExpressionError(QStringLiteral("Data set '%1' is not registered").arg(dataSet));
        const int index = ds->indexOf(field);
        if (index < 0)
            throw ExpressionError(
                QStringLiteral("Field '%1' not found in data set '%2'").arg(field, dataSet));
        Reference r;
        r.kind = Reference::Field;
        r.dataSet = ds;
        r.field = index;
        addRef(std::move(r));
    };

    // A name: a variable first, then a system value. False when it is neither.
    auto nameRef = [&](QStringView name) {
        if (const Variables::Entry *e = m_variables.find(name)) {
            Reference r;
            r.kind = Reference::Variable;
            r.variable = e->name;
            addRef(std::move(r));
            return true;
        }
        for (const SystemName &s : kSystem) {
            if (name.compare(QStringView(s.name), Qt::CaseInsensitive) == 0) {
                Reference r;
                r.kind = Reference::System;
                r.system = s.value;
                addRef(std::move(r));
                return true;
            }
        }
        return false;
    };

    // DataSet."Field" at i (identifier already read up to j); answers the end or -1.
    auto quotedField = [&](qsizetype j) -> std::pair<qsizetype, QString> {
        // For Orders."Qty" with j at 6, the closing quote is at 11, so the answer is 12 and "Qty".
        // Without a closing quote it is no field.
        if (j + 1 < text.size() && text[j] == u'.' && text[j + 1] == u'"') {
            const qsizetype close = text.indexOf(u'"', j + 2);
            if (close > 0)
                return {close + 1, text.mid(j + 2, close - j - 2).toString()};
        }
        return {-1, {}};
    };

    // SUM(expr [, Band [, Flags]]), COUNT([Band [, Flags]]): one aggregate reference. Answers the
    // index after the call, or 0 when ident at k is no aggregate call.
    auto aggregateCall = [&](QStringView ident, qsizetype k, auto &add) -> qsizetype {
        const AggregateName *found = nullptr;
        for (const AggregateName &a : kAggregates) {
            if (ident.compare(QStringView(a.name), Qt::CaseInsensitive) == 0)
                found = &a;
        }
        if (!found)
            return 0;
        qsizetype open = k;
        while (open < text.size() && text[open].isSpace())
            ++open;
        if (open >= text.size() || text[open] != u'(')
            return 0;
        QStringList args;
        const qsizetype end = callArguments(text, open, &args);
        if (end < 0)
            return 0;
        const bool count = found->function == AggregateFunction::Count;
        // COUNT has no value argument, so its band comes first: COUNT(Band, 1) but SUM(x, Band,
        // 1).
        const qsizetype bandArg = count ? 0 : 1;
        const qsizetype maxArgs = count ? 2 : 3;
        if ((!count && args.isEmpty()) || args.size() > maxArgs)
            return 0;
        const bool isBand = [&] {
            return args.size() > bandArg && isIdentifier(args[bandArg]) && m_isDataBand
                && m_isDataBand(args[bandArg]);
        }();
        if (args.size() > bandArg && !isBand)
            return 0; // e.g. Max(a, b): the plain function
        // Without a band check even a one-argument SUM(x) is left as a plain function call.
        if (!m_isDataBand)
            return 0;
        Aggregate a;
        a.function = found->function;
        // The argument is an expression with slots of its own. Compiling it can append further
        // aggregates, so this one's index is taken only after its own push.
        if (!count)
            a.argument = compile(args[0]);
        if (args.size() > bandArg)
            a.dataBand = args[bandArg];
        if (args.size() > bandArg + 1) {
            // The flags must be a plain number. By now the call is known to be an aggregate, so
            // anything else is an error and not a fallback to the plain function.
            bool ok = false;
            a.flags = args[bandArg + 1].toInt(&ok);
            if (!ok)
                throw ExpressionError(QStringLiteral("Aggregate flags must be a number in "
                                                     "expression '%1'")
                                          .arg(text.toString()));
        }
        a.reset();
        m_aggregates.push_back(std::move(a));
        Reference r;
        r.kind = Reference::Aggregate;
        // An index and not a pointer, since the vector may move its elements as it grows.
        r.aggregate = int(m_aggregates.size() - 1);
        add(std::move(r));
        return end;
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        // Literals are copied whole so that a name inside one, as in 'Page', is not replaced. A
        // doubled quote stays inside the literal, and an unterminated one runs to the end of the
        // text.
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == u'\'') {
                    if (j + 1 < n && text[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            translated += text.mid(i, std::min(j + 1, n) - i);
            scriptText += text.mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == u'<') {
            // <Name> or <DataSet."Field">; anything else is the operator.
            qsizetype j = i + 1;
            if (j < n && isIdentStart(text[j])) {
                qsizetype k = j + 1;
                while (k < n && isIdentPart(text[k]))
                    ++k;
                const QStringView ident = text.mid(j, k - j);
                const auto [end, field] = quotedField(k);
                if (end > 0 && end < n && text[end] == u'>') {
                    fieldRef(ident, field);
                    i = end + 1;
                    continue;
                }
                // A name enclosed directly, as in a<b>c, is always a reference, so an unknown one
                // is an error. With a blank after '<', or no '>' right after the name, the sign is
                // the operator.
                if (k < n && text[k] == u'>') {
                    if (!nameRef(ident))
                        throw ExpressionError(QStringLiteral("Unknown variable '%1'").arg(ident));
                    i = k + 1;
                    continue;
                }
            }
            translated += c;
            scriptText += c;
            ++i;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype k = i + 1;
            while (k < n && isIdentPart(text[k]))
                ++k;
            const QStringView ident = text.mid(i, k - i);
            // The order decides what a name means: a quoted field after it wins over an aggregate
            // or system value of the same name, and an aggregate call wins over a variable called
            // Count.
            const auto [end, field] = quotedField(k);
            if (end > 0) {
                fieldRef(ident, field);
                i = end;
                continue;
            }
            if (const qsizetype after = aggregateCall(ident, k, addRef); after > 0) {
                // Skips the whole call, as its arguments were compiled on their own.
                i = after;
                continue;
            }
            if (!nameRef(ident)) {
                translated += ident;
                scriptText += ident;
            }
            i = k;
            continue;
        }
        translated += c;
        scriptText += c;
        ++i;
    }

    // The slot's padding is trimmed first. Any other character, even parentheses as in (<Page>),
    // sends the text to the evaluator.
    const QString trimmed = translated.trimmed();
    if (out->refs.size() == 1 && trimmed == kSlotPrefix + u'0')
        return out;

    expr::Context context;
    // Declares the slots to the evaluator as known names.
    context.names = names;
    expr::Error error;
    out->compiled = m_evaluator.compile(translated, context, &error);
    if (!out->compiled) {
        // When both refuse the text, the script's message is the one reported; the evaluator's is
        // used only if there is no script.
        if (m_script.compile) {
            QString scriptError;
            if (const std::optional<int> index
                = m_script.compile(scriptText.trimmed(), &scriptError)) {
                out->script = *index;
                // The script can read names that left no reference here, so its result is not held
                // back for the page count.
                out->lateBindable = false;
                return out;
            }
            throw ExpressionError(
                QStringLiteral("%1 in expression '%2'").arg(scriptError, text.toString()));
        }
        throw ExpressionError(
            QStringLiteral("%1 in expression '%2'").arg(error.message, text.toString()));
    }
    return out;
}

// Gives the present value of one reference. An expression variable leads back into evaluate with
// the same state, so the two call each other down a chain of variables.
Variant ExpressionEngine::refValue(const Reference &r, const EvalState &state)
{
    switch (r.kind) {
    case Reference::Field:
        return fieldValue(r.dataSet, r.field);
    case Reference::Variable: {
        const Variables::Entry *e = m_variables.find(r.variable);
        if (!e->isExpression)
            return toVariant(e->value);
        // Catches loops that compiling cannot see, such as a script asking for the variable it is
        // computing. 64 levels pass and the next one throws; the count restarts at zero because
        // the throw bypasses the decrements of the enclosing calls.
        if (++m_depth > 64) {
            m_depth = 0;
            throw ExpressionError(
                QStringLiteral("Variable '%1' is nested too deeply").arg(r.variable));
        }
        Variant v = evaluate(variableExpression(e->name), state);
        --m_depth;
        return v;
    }
    case Reference::Aggregate:
        // Reads the figures as they stand now, so a value asked for in mid-group covers only the
        // rows added so far.
        return m_aggregates[size_t(r.aggregate)].value();
    case Reference::System:
        switch (r.system) {
        case SystemValue::Page:
            return Variant::fromInteger(state.page);
        case SystemValue::TotalPages:
            return Variant::fromInteger(state.totalPages);
        case SystemValue::Line:
            return Variant::fromInteger(state.line);
        case SystemValue::Date:
            // The clock is read again for each reference, so values can differ within a report
            // unless the clock passed in is fixed.
            return Variant::fromDateTime(platform::rtl::DateOf(m_clock()));
        case SystemValue::Time:
            return Variant::fromDateTime(platform::rtl::TimeOf(m_clock()));
        }
    }
    return Variant::null();
}

// Dropping the old entry first leaves at most one held row per data set. Only the pointer is kept,
// so the values must live until the row is released or replaced.
void ExpressionEngine::holdRow(const DataSet *dataSet, const std::vector<Value> *values)
{
    std::erase_if(m_held, [&](const auto &h) { return h.first == dataSet; });
    if (values)
        m_held.emplace_back(dataSet, values);
}

// The index is the N of <__rN>; one out of range throws. The state is the one evaluate set for the
// running script, or the last from setState.
Variant ExpressionEngine::scriptRefValue(int index)
{
    return refValue(m_scriptRefs.at(size_t(index)), m_state);
}

// For names the script asks for at run time; the name must be that of a listed variable.
Variant ExpressionEngine::variableValue(const QString &name)
{
    Reference r;
    r.kind = Reference::Variable;
    r.variable = name;
    return refValue(r, m_state);
}

// A held row wins over the data set's current one. It is read by the same column index, so it must
// have the data set's column order.
Variant ExpressionEngine::fieldValue(const DataSet *dataSet, int field) const
{
    for (const auto &[ds, values] : m_held) {
        if (ds == dataSet)
            return toVariant((*values)[size_t(field)]);
    }
    return toVariant(dataSet->value(field));
}

// Takes one of three ways: the script, a single reference whose raw value is returned, or the
// native evaluator with its slots filled.
Variant ExpressionEngine::evaluate(const CompiledExpression &e, const EvalState &state)
{
    if (e.script >= 0) {
        // The script fetches its references through scriptRefValue, which reads m_state. The old
        // state comes back on leaving, even by an exception, so a nested evaluation does not
        // disturb the outer one.
        const EvalState saved = m_state;
        m_state = state;
        struct Restore
        {
            EvalState &target;
            EvalState value;
            ~Restore() { target = value; }
        } restore {m_state, saved};
        return m_script.evaluate(e.script, e.text);
    }
    if (!e.compiled)
        return e.refs.empty() ? Variant::null() : refValue(e.refs[0], state);
    // The values must follow the evaluator's slot list, so each reference is found by the number
    // in the slot's name and not by position: "__r12" reads refs[12].
    std::vector<Variant> slotValues;
    slotValues.reserve(size_t(e.compiled->slotList().size()));
    for (const expr::Slot &s : e.compiled->slotList())
        slotValues.push_back(
            refValue(e.refs.at(size_t(s.name.mid(kSlotPrefix.size()).toInt())), state));
    expr::Error error;
    Variant v = m_evaluator.evaluate(*e.compiled, slotValues, &error);
    // The evaluator reports failure through the message; v is not used then.
    if (!error.message.isEmpty())
        throw ExpressionError(QStringLiteral("%1 in expression '%2'").arg(error.message, e.text));
    return v;
}

} // namespace rpt
