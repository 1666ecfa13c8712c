#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QList>
#include <QStringView>

#include "platform/expr/Compiled.h"
#include "platform/expr/Types.h"

namespace expr {

// Compiles and evaluates expressions. One per report, viewer or editor, used by one thread at a
// time; it holds only settings, the clock and scratch space, so a Compiled may be shared.
// Nothing here throws for a bad expression: faults come back as Error.
class Evaluator
{
public:
    // clock answers the current local date and time as a TDateTime serial; empty = the system
    // clock.
    explicit Evaluator(FormatSettings settings = {}, std::function<double()> clock = {});

    // nullptr and *error on any fault of the text.
    std::shared_ptr<const Compiled> compile(QStringView text, const Context &context, Error *error);
    // slotValues[i] is the value of compiled.slotList()[i]. On any fault: Null and *error; on
    // success *error is left empty.
    Variant evaluate(const Compiled &compiled, std::span<const Variant> slotValues, Error *error);
    // The authored text with each slot written as a literal, as the comment of a false IFEXPR
    // test shows it: numbers in "." form, anything else quoted with control characters blanked.
    QString displayText(const Compiled &compiled, std::span<const Variant> slotValues) const;
    // The functions, sorted by name ignoring case.
    QList<FunctionInfo> identifiers() const;

    const FormatSettings &formatSettings() const { return m_settings; }

private:
    FormatSettings m_settings;
    std::function<double()> m_clock;
    std::vector<Variant> m_scratch;
};

// IFEXPR's test of a result: a Boolean, or a number (true when not 0); anything else,
// Null included, is no truth value.
std::optional<bool> truthValue(const Variant &value);

// IFEXPR's binding of VALOR: a number as the number, anything else as its text (Null -> '').
Variant hostValue(const Variant &value, const FormatSettings &settings);

} // namespace expr
