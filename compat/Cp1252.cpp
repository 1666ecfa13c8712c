/*
 * Converts between UTF-16 and the 8-bit code page through two lookup tables, one per direction,
 * built together on first use. The second is the inverse of the first, so decoding a byte and
 * encoding the result gives that byte back. Decoding has a vector path for groups of sixteen bytes
 * and a table loop for the rest.
 */
#include "compat/Cp1252.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brassik {
namespace {

// Bytes 0x80..0x9F; zero marks the unassigned ones, which keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

struct Tables
{
    std::array<char16_t, 256> toUnicode {};
    std::array<unsigned char, 65536> toByte {};

    Tables()
    {
        toByte.fill('?');
        for (int b = 0; b < 256; ++b) {
            char16_t u = char16_t(b);
            if (b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80] != 0)
                u = kHighControls[b - 0x80];
            toUnicode[b] = u;
        }
        // Written over the '?' fill, so only units that some byte decodes to escape it: U+20AC
        // gets 0x80, while U+0080, which no byte decodes to, stays '?'.
        for (int b = 0; b < 256; ++b)
            toByte[toUnicode[b]] = static_cast<unsigned char>(b);
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

bool isHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u < 0xDC00;
}
bool isLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u < 0xE000;
}

} // namespace

std::string toCp1252(std::u16string_view text)
{
    const auto &toByte = tables().toByte;
    std::string out;
    out.resize(text.size());
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // The high surrogate itself looks up '?', and skipping its partner keeps the pair to one.
        // A lone surrogate gives '?' too.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i; // one character beyond the code page, one "?"
        out[n++] = static_cast<char>(toByte[u]);
    }
    out.resize(n);
    return out;
}

std::u16string fromCp1252(std::string_view bytes)
{
    std::u16string out;
    out.resize(bytes.size());
    widenCp1252(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), out.data());
    return out;
}

void widenCp1252(const unsigned char *bytes, size_t count, char16_t *out)
{
    // Only bytes 0x80..0x9F differ from their code point, so a run without them is widened
    // sixteen bytes at a time.
    const char16_t *toUnicode = tables().toUnicode.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi8(char(0xE0));
    const __m128i controls = _mm_set1_epi8(char(0x80));
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        // The top three bits are 100 just for 0x80..0x9F: 0x93 & 0xE0 is 0x80, but 0xA5 & 0xE0 is
        // 0xA0. One such byte sends its whole group through the table.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, mask), controls)) == 0) {
            // Interleaving with zero bytes makes each byte the low half of a little-endian unit.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(x, zero));
        } else {
            for (size_t k = 0; k < 16; ++k)
                out[i + k] = toUnicode[bytes[i + k]];
        }
    }
#endif
    // The last count % 16 bytes, or all of them without SSE2.
    for (; i < count; ++i)
        out[i] = toUnicode[bytes[i]];
}

} // namespace brassik
