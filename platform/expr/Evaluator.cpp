/*
 * Runs compiled expressions for a host and turns exceptions from compiling and evaluating into an
 * Error and a null result. evaluate lends its scratch vector to the tree through an EvalState, and
 * this shared buffer is why one evaluator must not be used by two threads at once. displayText
 * does not evaluate: it rebuilds the source text with slot values written in place of the
 * occurrences recorded at compile time.
 */
#include "platform/expr/Evaluator.h"

#include <algorithm>

#include <QDateTime>

#include "platform/expr/Compiler.h"
#include "platform/expr/Functions.h"
#include "platform/expr/Lexer.h"
#include "platform/expr/Node.h"
#include "platform/expr/SlotValues.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/RtlError.h"

namespace expr {
namespace {

// A value written into SQL text must not end the comment line or the literal.
QString blankControls(QString s)
{
    for (QChar &c : s) {
        const QChar::Category cat = c.category();
        // Other_Control covers tab, carriage return and line feed; the two separators are U+2028
        // and U+2029.
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line
            || cat == QChar::Separator_Paragraph)
            c = u' ';
    }
    return s;
}

// Characters that would join a literal to its neighbour into one token.
bool gluesTo(QChar c)
{
    // The quote counts because two literals side by side, 'a''b', would read as one with a doubled
    // quote.
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\'';
}

// Only doubles the inner quotes; the caller adds the outer ones where they are needed.
QString quoted(const QString &s)
{
    QString out = s;
    out.replace(u'\'', QStringLiteral("''"));
    return out;
}

} // namespace

Evaluator::Evaluator(FormatSettings settings, std::function<double()> clock)
    : m_settings(std::move(settings)), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            return platform::rtl::fromQDateTime(QDateTime::currentDateTime());
        };
}

std::shared_ptr<const Compiled> Evaluator::compile(QStringView text, const Context &context,
                                                   Error *error)
{
    try {
        return detail::Compiler::compile(text, context, error);
    } catch (const std::exception &e) {
        // Only resource exhaustion can get here; the text itself never throws.
        if (error)
            *error = Error {QString::fromUtf8(e.what()), -1};
        return nullptr;
    }
}

Variant Evaluator::evaluate(const Compiled &compiled, std::span<const Variant> slotValues,
                            Error *error)
{
    // The buffer only grows, and does so before its address goes into the state, since a resize
    // during evaluation would leave the tree with a stale pointer.
    if (m_scratch.size() < size_t(compiled.m_stackNeed))
        m_scratch.resize(size_t(compiled.m_stackNeed));
    // A caller reusing one Error must not read an earlier fault into a good result.
    if (error && !error->message.isEmpty())
        *error = Error {};
    detail::EvalState state {slotValues, compiled.m_slots, m_settings, m_clock, m_scratch.data()};
    try {
        return compiled.m_root->eval(state);
    } catch (const detail::Fault &f) {
        // Only a Fault knows its place in the text; the handlers below report -1.
        if (error)
            *error = Error {f.message, f.offset};
    } catch (const platform::rtl::EVariantError &e) {
        if (error)
            *error = Error {e.message(), -1};
    } catch (const std::exception &e) {
        if (error)
            *error = Error {QString::fromUtf8(e.what()), -1};
    }
    // Scratch may still hold argument values of the abandoned call.
    std::fill(m_scratch.begin(), m_scratch.end(), Variant());
    return Variant::null();
}

QString Evaluator::displayText(const Compiled &compiled, std::span<const Variant> slotValues) const
{
    const QString &src = compiled.m_text;
    QString out;
    qsizetype at = 0;
    for (const detail::Occurrence &o : compiled.m_occurrences) {
        // Copies the source between two occurrences, which must be in ascending order. For "%A%+1"
        // with A = 2, nothing is copied first, then "2" is written, at becomes 3 and the tail "+1"
        // follows after the loop.
        out += QStringView(src).mid(at, o.offset - at);
        at = o.offset + o.length;
        const Slot &slot = compiled.m_slots.at(o.slot);
        Variant v = size_t(o.slot) < slotValues.size() ? slotValues[size_t(o.slot)] : Variant();
        try {
            // Inside a literal the source already supplies the outer quotes.
            if (o.inLiteral) {
                out += quoted(blankControls(detail::fieldText(v, m_settings)));
                continue;
            }
            if (slot.kind == SlotKind::Field)
                v = detail::fieldOperand(v);
            else if (slot.kind == SlotKind::Inner)
                v = detail::innerOperand(v, m_settings);
            QString literal;
            if (v.isNumeric())
                literal = v.toString(m_settings);
            else
                literal
                    = u'\'' + quoted(blankControls(platform::rtl::varToStr(v, m_settings))) + u'\'';
            // "AND%A%" must not become the one word "AND2".
            if (!out.isEmpty() && gluesTo(out.back()) && gluesTo(literal.front()))
                out += u' ';
            out += literal;
            if (at < src.size() && gluesTo(src[at]) && gluesTo(literal.back()))
                out += u' ';
        } catch (const platform::rtl::EVariantError &) {
            out += QStringLiteral(" '' "); // arrays and objects have no literal
        }
    }
    out += QStringView(src).mid(at);
    return out;
}

QList<FunctionInfo> Evaluator::identifiers() const
{
    return detail::functionInfos();
}

std::optional<bool> truthValue(const Variant &value)
{
    // Checks the kind first because truthOf throws for a value that is no truth value.
    if (value.isBoolean() || value.isNumeric())
        return detail::truthOf(value);
    return std::nullopt;
}

Variant hostValue(const Variant &value, const FormatSettings &settings)
{
    if (value.isNumeric())
        return value;
    return Variant(platform::rtl::varToStr(value, settings));
}

} // namespace expr
