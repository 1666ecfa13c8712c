#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brassik {

// Byte <-> two hexadecimal digits through lookup tables: on a 10 MB text the hex step would
// otherwise cost as much as bzip2 itself.
struct HexPairTable
{
    char16_t pairs[256][2]; // upper-case digits of each byte
    constexpr HexPairTable();
};
extern const HexPairTable kHexPairs;

namespace detail {
constexpr std::array<signed char, 256> makeHexDigitTable()
{
    std::array<signed char, 256> t {};
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = static_cast<signed char>(10 + i);
        t['a' + i] = static_cast<signed char>(10 + i);
    }
    return t;
}
inline constexpr auto kHexDigitValue = makeHexDigitTable();
} // namespace detail

// Value of one hexadecimal digit in either case, -1 for anything else.
inline int hexDigit(unsigned char c)
{
    return detail::kHexDigitValue[c];
}

// Decodes `hex` (8-bit text) pair by pair into `out` (its size must be hex.size() / 2; a last
// odd digit is ignored). Throws the conversion error for the first pair that is not two
// hexadecimal digits: "'$XY' is not a valid integer value".
void decodeHexPairs(std::string_view hex, unsigned char *out);

} // namespace brassik
