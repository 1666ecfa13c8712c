#pragma once

#include "platform/expr/Node.h"

namespace expr::detail {

// The caller's value of a slot; a missing or Unassigned one is a fault naming the slot.
const Variant *rawSlot(const EvalState &st, int slot, int offset);

// A field outside a literal: Null or '' -> 0, numeric text (with "," read as ".") -> that
// number, anything else as it is.
Variant fieldOperand(const Variant &v);
// A field inside a literal: Null or '' -> "0", a number as its "." text, a String unchanged.
QString fieldText(const Variant &v, const FormatSettings &fs);
// An inner reference: the item's value as text, Null -> ''.
Variant innerOperand(const Variant &v, const FormatSettings &fs);

} // namespace expr::detail
