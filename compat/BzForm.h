#pragma once

#include "compat/BrString.h"

#include <string>
#include <string_view>

namespace brassik {

// The stored "BZ" text form: a bzip2 stream (block size 9) whose first two bytes "BZ" stay
// letters and every further byte becomes two upper-case hexadecimal digits.
BrStrPtr compressToBzForm(std::u16string_view text);
// The text of a "BZ" form; any other text passes through the code page unchanged. Throws
// BrassikError(BR_ERR_TOO_LONG) as soon as the text would pass maxChars characters.
BrStrPtr decompressBzForm(std::u16string_view text, size_t maxChars);

bool isBzForm(std::string_view text8);

// "bzip2 returned: ..." for a libbzip2 return code.
std::string bzipMessage(int code);

} // namespace brassik
