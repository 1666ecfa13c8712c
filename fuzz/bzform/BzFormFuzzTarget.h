#pragma once

// One fuzz input through the "BZ" text reader of the compatibility library, by its C exports.
// The first byte picks the road: even, the rest is a bzip2 stream written out in "BZ" form (the
// reader's real work); odd, the rest is any text (Windows-1252 bytes widened to UTF-16), form or
// not. Invariants: no crash or sanitizer report; a success answers at most the limit's number of
// characters and compresses back to a text that decompresses to the same; a failure answers one
// of the library's statuses with a message and leaves the result variable alone.

#include "compat/brassik.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace bzformfuzz {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline std::u16string take(BrStr &str)
{
    std::u16string text(str ? str : u"", BrStrLen(str));
    BrStrFree(str);
    str = nullptr;
    return text;
}

// Small enough to keep every run fast, large enough for the blocks the fuzzer can make.
inline constexpr uint32_t kLimit = 1u << 20;

inline void fuzzOne(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return;
    std::u16string text;
    if (data[0] % 2 == 0) {
        static const char digits[] = "0123456789ABCDEF";
        // A stream that does not begin with "BZ" gets the header "BZh9" in front, so the fuzzer's
        // bytes reach the decompressor either way.
        const bool own = size >= 3 && data[1] == 'B' && data[2] == 'Z';
        text = own ? u"BZ" : u"BZ6839";
        for (std::size_t i = own ? 3 : 1; i < size; ++i) {
            text += char16_t(digits[data[i] >> 4]);
            text += char16_t(digits[data[i] & 15]);
        }
    } else {
        for (std::size_t i = 1; i < size; ++i)
            text += char16_t(data[i]);
    }
    const uint32_t limit = (data[0] >> 1) % 4 == 0 ? kLimit : (data[0] >> 1) * 97u;

    BrStr arg = BrStrAlloc(text.data(), static_cast<uint32_t>(text.size()));
    check(arg != nullptr);
    BrStr result = BrStrAlloc(u"kept", 4);
    BrStr error = nullptr;
    const BrStatus status = DescomprimirLimiteD2006(arg, limit, &result, &error);
    BrStrFree(arg);
    const std::u16string out = take(result);
    const std::u16string message = take(error);
    if (status != BR_OK) {
        check(status == BR_ERR_BZIP2 || status == BR_ERR_CONVERT || status == BR_ERR_TOO_LONG
              || status == BR_ERR_MEMORY);
        check(!message.empty() && out == u"kept");
        return;
    }
    check(message.empty());
    const bool bzForm = text.size() >= 3 && text[0] == u'B' && text[1] == u'Z';
    if (!bzForm) {
        check(out.size() == text.size());
        return;
    }
    check(out.size() <= limit);

    // What decompressed compresses back to a text that decompresses to the same.
    BrStr plain = BrStrAlloc(out.data(), static_cast<uint32_t>(out.size()));
    BrStr packed = nullptr;
    check(ComprimirD2006(plain, &packed, nullptr) == BR_OK);
    BrStrFree(plain);
    BrStr again = nullptr;
    check(DescomprimirLimiteD2006(packed, limit, &again, nullptr) == BR_OK);
    BrStrFree(packed);
    check(take(again) == out);
}

} // namespace bzformfuzz
