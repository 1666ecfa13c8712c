#pragma once

// The evaluation of stored defaults (filters, variables): a text naming a registered simple
// function (beginning with ".") yields that function's result; any other value yields itself.
// The expression engines install the evaluator at start-up; until then values yield themselves.

#include <functional>

#include "platform/rtl/Variant.h"

namespace ostrivo {

using SimpleFunctionEvaluator = std::function<platform::rtl::Variant(
    const QString &text, const platform::rtl::Variant &fallback)>;

void SetSimpleFunctionEvaluator(SimpleFunctionEvaluator evaluator);
platform::rtl::Variant EvaluateSimpleFunction(const QString &text,
                                              const platform::rtl::Variant &fallback);

} // namespace ostrivo
