#pragma once

#include <span>

#include <QList>
#include <QStringView>

#include "platform/expr/Node.h"

namespace expr::detail {

using EagerFn = Variant (*)(EvalState &, std::span<const Variant>);
using LazyFn = Variant (*)(EvalState &, std::span<const NodePtr>);

struct FunctionDef
{
    const char16_t *name;
    const char16_t *category;
    const char16_t *model;
    const char16_t *paramDescription;
    int minArgs;
    int maxArgs;
    EagerFn eager; // arguments evaluated left to right; any Null argument answers Null
    LazyFn lazy = nullptr; // the function evaluates only what it needs (IIF, NVL, ISNULL)
};

// Case-insensitive lookup; nullptr when unknown.
const FunctionDef *findFunction(QStringView name);

QList<FunctionInfo> functionInfos();

} // namespace expr::detail
