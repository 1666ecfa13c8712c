#pragma once

#include <string>
#include <string_view>

namespace brassik {

// Windows-1252, the library's fixed 8-bit code page. Encoding turns every character it
// cannot represent into "?" (a surrogate pair is one character, so one "?"). The five
// unassigned bytes map to the control characters of the same value, both ways.
std::string toCp1252(std::u16string_view text);
std::u16string fromCp1252(std::string_view bytes);

// Decodes `count` bytes into `out`; the same as fromCp1252, for results written in place.
void widenCp1252(const unsigned char *bytes, size_t count, char16_t *out);

} // namespace brassik
