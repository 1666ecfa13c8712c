#pragma once

#include <memory>

#include <QStringView>

#include "platform/expr/Compiled.h"

namespace expr::detail {

inline constexpr int MaxNesting = 256;
inline constexpr int MaxSourceLength = 64 * 1024;

// Lexes, parses and resolves in one go: names become slots and function pointers here, so
// evaluation does no lookups.
class Compiler
{
public:
    static std::shared_ptr<const Compiled> compile(QStringView text, const Context &context,
                                                   Error *error);
};

} // namespace expr::detail
