#pragma once

// Sizes beyond any real report definition. Names are looked up by hash, so loading stays linear;
// these caps bound what a damaged or hostile definition can cost before it is refused.

#include "platform/rtti/TypeInfo.h"

namespace ostrivo {

// Characters of a variable name or a filter caption (the "_V2" suffixes of clashing names
// included).
inline constexpr int kBIMaxNome = 1024;

// A definition the model refuses to hold; the message names what and the limit.
class EBILimiteExcedido : public platform::rtti::ERttiError
{
    using ERttiError::ERttiError;
};

} // namespace ostrivo
