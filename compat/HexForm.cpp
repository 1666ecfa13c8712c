/*
 * Keeps the upper-case digit pair of each byte value in a table filled at compile time, and
 * decodes digit pairs back into bytes.
 */
#include "compat/HexForm.h"
#include "compat/BrassikError.h"

namespace brassik {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

constexpr HexPairTable::HexPairTable() : pairs {}
{
    for (int b = 0; b < 256; ++b) {
        pairs[b][0] = char16_t(kDigits[b >> 4]);
        pairs[b][1] = char16_t(kDigits[b & 15]);
    }
}

constinit const HexPairTable kHexPairs;

void decodeHexPairs(std::string_view hex, unsigned char *out)
{
    const size_t n = hex.size() / 2;
    const auto *in = reinterpret_cast<const unsigned char *>(hex.data());
    for (size_t i = 0; i < n; ++i) {
        const int hi = detail::kHexDigitValue[in[2 * i]];
        const int lo = detail::kHexDigitValue[in[2 * i + 1]];
        // -1 has all bits set, so the OR is negative if either digit is bad. The pairs before it
        // are already in out when this throws.
        if ((hi | lo) < 0) {
            throw BrassikError(BR_ERR_CONVERT,
                               "'$" + std::string(hex.substr(2 * i, 2))
                                   + "' is not a valid integer value");
        }
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
}

} // namespace brassik
