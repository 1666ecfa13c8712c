#pragma once

#include <string_view>

namespace brassik {

// Writes the bytes that `hex` spells into the file and answers whether the file exists
// afterwards. The whole text is checked first: a pair that is not hexadecimal fails with the
// conversion error and leaves the file as it was.
bool writeHexToFile(std::u16string_view fileName, std::u16string_view hex);

} // namespace brassik
